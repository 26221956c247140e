/*
 * Turns text into words and words into rows of phone names for the recogniser's model. There are
 * two ways to a pronunciation: uzbekPronunciations reads Uzbek Latin spelling letter by letter,
 * and fallbackPronunciations asks espeak-ng for IPA, which ipaToModelPhones maps through a rule
 * table. The spelling functions expect words as cleanWords leaves them, in lower case with a plain
 * apostrophe. Apart from espeak-ng's own state, only constant tables are shared between calls.
 */
#include "phonetics.h"

#include "espeak_engine.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>

namespace speech {

// "Qo‘shni, salom!" gives "qo'shni" and "salom": the comma ends the first word, and the space
// after it finds nothing to flush.
std::vector<std::string> cleanWords(const std::string& text) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size())).toLower();
    std::vector<std::string> words;
    QString cur;
    auto flush = [&] {
        while (cur.startsWith('\'')) cur.remove(0, 1);
        while (cur.endsWith('\'')) cur.chop(1);
        if (!cur.isEmpty()) words.push_back(cur.toStdString());
        cur.clear();
    };
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Uzbek Latin writes o‘ and g‘ with several apostrophe look-alikes.
        if (u == '\'' || u == 0x2018 || u == 0x2019 || u == 0x02BB || u == 0x02BC || u == '`') {
            // Folding the look-alikes into one sign lets later comparisons and the letter table
            // know a single form.
            cur += '\'';
        } else if (c.isLetterOrNumber()) {
            cur += c;
        } else {
            flush();
        }
    }
    // The last word has no separator after it, so it is flushed here.
    flush();
    return words;
}

// Words of a-z, digits and apostrophes stand for themselves. Others, the empty word included,
// become "zw" and a number from their hash, so the same word gets the same token throughout a run.
std::string grammarToken(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'';
    });
    if (plain) return word;
    return "zw" + std::to_string(std::hash<std::string>{}(word) % 100000000ULL);
}

namespace {

struct PhoneRule {
    const char* ipa;
    const char* phones;  // empty: dropped
};

// Longest match first; stress and length marks are dropped before matching.
const PhoneRule kRules[] = {
    {"tʃ", "CH"}, {"tS", "CH"}, {"dʒ", "JH"}, {"dZ", "JH"}, {"ts", "T S"},
    {"aɪ", "AY"}, {"aʊ", "AW"}, {"eɪ", "EY"}, {"oʊ", "OW"}, {"əʊ", "OW"}, {"ɔɪ", "OY"},
    {"ɛə", "EH R"}, {"ɪə", "IH R"}, {"ʊə", "UH R"}, {"ɜː", "ER"},
    {"ɑ", "AA"}, {"a", "AA"}, {"ɒ", "AA"}, {"æ", "AE"}, {"ʌ", "AH"}, {"ə", "AH"}, {"ɐ", "AH"},
    {"ɔ", "AO"}, {"ɛ", "EH"}, {"e", "EY"}, {"ɜ", "ER"}, {"ɚ", "ER"}, {"ɝ", "ER"},
    {"ɪ", "IH"}, {"ᵻ", "IH"}, {"ɨ", "IH"}, {"i", "IY"}, {"y", "IY"}, {"ʏ", "IH"},
    {"ʊ", "UH"}, {"u", "UW"}, {"ɯ", "UW"}, {"o", "OW"}, {"ɵ", "OW"}, {"ø", "ER"}, {"œ", "ER"},
    {"p", "P"}, {"b", "B"}, {"t", "T"}, {"d", "D"}, {"k", "K"}, {"g", "G"}, {"ɡ", "G"},
    {"q", "K"}, {"f", "F"}, {"v", "V"}, {"ʋ", "V"}, {"w", "W"}, {"θ", "TH"}, {"ð", "DH"},
    {"s", "S"}, {"z", "Z"}, {"ʃ", "SH"}, {"ʒ", "ZH"}, {"h", "HH"}, {"x", "HH"}, {"χ", "HH"},
    {"ç", "HH"}, {"ʁ", "G"}, {"ɣ", "G"}, {"m", "M"}, {"n", "N"}, {"ŋ", "NG"}, {"ɲ", "N Y"},
    {"l", "L"}, {"ɫ", "L"}, {"ɬ", "L"}, {"ʎ", "L"}, {"ɹ", "R"}, {"r", "R"}, {"ɻ", "R"},
    {"j", "Y"}, {"ʔ", ""}, {"ʲ", ""}, {"ʰ", ""},
};

}  // namespace

// Works in two passes, because a mark standing between two symbols would hide a pair: with the tie
// bar gone, "t͡ʃ" becomes "tʃ" and matches as CH.
std::string ipaToModelPhones(const std::string& ipa, bool flapIsR) {
    std::string s;
    // Drop stress (ˈ ˌ), length (ː ˑ), separators and the tie bar.
    for (size_t i = 0; i < ipa.size();) {
        static const char* kDrop[] = {"ˈ", "ˌ", "ː", "ˑ", "͡", "_", "-"};
        bool dropped = false;
        for (const char* d : kDrop) {
            const size_t n = std::strlen(d);
            if (ipa.compare(i, n, d) == 0) {
                i += n;
                dropped = true;
                break;
            }
        }
        if (!dropped) s += ipa[i++];
    }
    std::string out;
    auto add = [&](const char* p) {
        // An empty rule consumes its symbol but adds no phone and no extra space.
        if (!*p) return;
        if (!out.empty()) out += ' ';
        out += p;
    };
    for (size_t i = 0; i < s.size();) {
        // Handled outside the table since its phone depends on the voice's language, not on the
        // symbol alone.
        if (s.compare(i, std::strlen("ɾ"), "ɾ") == 0) {
            // English voices use the flap for t/d; Uzbek for r.
            add(flapIsR ? "R" : "D");
            i += std::strlen("ɾ");
            continue;
        }
        const PhoneRule* best = nullptr;
        size_t bestLen = 0;
        for (const auto& r : kRules) {
            const size_t n = std::strlen(r.ipa);
            // The longest rule wins whatever the table order, so "tʃ" gives CH and not T SH.
            if (n > bestLen && s.compare(i, n, r.ipa) == 0) {
                best = &r;
                bestLen = n;
            }
        }
        if (best) {
            add(best->phones);
            i += bestLen;
        } else {
            // An unknown symbol: skip one UTF-8 character.
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// The English reading comes first, then the Uzbek one if it differs. The result is empty when
// espeak-ng gives no phonemes for either voice.
std::vector<std::string> fallbackPronunciations(const std::string& word) {
    std::vector<std::string> result;
    for (const char* voice : {"en-us", "uz"}) {
        const std::string ipa = espeak::phonemesIpa(voice, word);
        const std::string phones = ipaToModelPhones(ipa, std::strcmp(voice, "uz") == 0);
        if (!phones.empty() && std::find(result.begin(), result.end(), phones) == result.end())
            result.push_back(phones);
    }
    return result;
}

// Accepts just what the letter table can read: no w, and c only as part of ch. Digits and capitals
// fail too.
bool spelledAsUzbekLatin(const std::string& word) {
    if (word.empty()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '\'') continue;
        if (c < 'a' || c > 'z' || c == 'w') return false;
        if (c == 'c' && (i + 1 >= word.size() || word[i + 1] != 'h')) return false;
    }
    return true;
}

// Looks for o' or g' anywhere in the word: "yo'q" is marked, while "kitob" and "don't" are not.
bool markedUzbek(const std::string& word) {
    return word.find("o'") != std::string::npos || word.find("g'") != std::string::npos;
}

namespace {

struct Grapheme {
    const char* letters;
    std::vector<const char*> phones;  // the likeliest first; "" drops the sound
};

// Uzbek Latin onto the model's English phones. Vowels have a tense and a lax
// reading; v is [v] or [w] (suv); x and g' lie between English sounds.
const std::vector<Grapheme>& uzbekGraphemes() {
    static const std::vector<Grapheme> g = {
        {"o'", {"OW", "UH"}}, {"g'", {"G", "HH"}}, {"sh", {"SH"}}, {"ch", {"CH"}}, {"ng", {"NG", "N G"}},
        {"a", {"AE", "AA"}}, {"b", {"B"}}, {"d", {"D"}}, {"e", {"EY", "EH"}}, {"f", {"F"}}, {"g", {"G"}},
        {"h", {"HH"}}, {"i", {"IY", "IH"}}, {"j", {"JH", "ZH"}}, {"k", {"K"}}, {"l", {"L"}}, {"m", {"M"}},
        {"n", {"N"}}, {"o", {"AA", "AO"}}, {"p", {"P"}}, {"q", {"K"}}, {"r", {"R"}}, {"s", {"S"}},
        {"t", {"T"}}, {"u", {"UW", "UH"}}, {"v", {"V", "W"}}, {"x", {"HH", "K"}}, {"y", {"Y"}},
        {"z", {"Z"}}, {"'", {""}},
    };
    return g;
}

}  // namespace

// Returns at most limit different readings, the likeliest first. For "suv" these are "S UW V", "S
// UH V", "S UW W" and "S UH W". An empty list means the word is not in Uzbek Latin spelling, has
// no sound, or limit is 0.
std::vector<std::string> uzbekPronunciations(const std::string& word, size_t limit) {
    if (!spelledAsUzbekLatin(word) || limit == 0) return {};
    // The word as a row of sounds, each with its renderings.
    std::vector<std::vector<const char*>> sounds;
    for (size_t i = 0; i < word.size();) {
        const Grapheme* best = nullptr;
        for (const Grapheme& g : uzbekGraphemes()) {
            const size_t n = std::strlen(g.letters);
            if (word.compare(i, n, g.letters) != 0) continue;
            // n before g' is its own sound (ming'...), not ng.
            if (std::strcmp(g.letters, "ng") == 0 && word.compare(i + 2, 1, "'") == 0) continue;
            // The longest spelling wins, so "sh" is one sound and not s followed by h.
            if (!best || n > std::strlen(best->letters)) best = &g;
        }
        if (!best) return {};
        const size_t n = std::strlen(best->letters);
        // Copied, because a final b or d may add a rendering that must not reach the shared table.
        std::vector<const char*> phones = best->phones;
        // A final b or d is often devoiced (kitob, maktab).
        if (i + n == word.size() && (word[i] == 'b' || word[i] == 'd') && n == 1) phones.push_back(word[i] == 'b' ? "P" : "T");
        sounds.push_back(std::move(phones));
        i += n;
    }
    // pick[k] is the index of the rendering used for sound k; 0 is the likeliest.
    auto render = [&](const std::vector<size_t>& pick) {
        std::string out, last;
        for (size_t k = 0; k < sounds.size(); ++k) {
            const std::string p = sounds[k][pick[k]];
            // Doubled letters are one longer sound to the model.
            if (p.empty() || p == last) continue;
            if (!out.empty()) out += ' ';
            out += p;
            // Only the last phone is remembered, so after "N G" a following G is dropped as
            // doubled.
            last = p.substr(p.rfind(' ') + 1);
        }
        return out;
    };
    std::vector<std::string> result;
    auto keep = [&](const std::vector<size_t>& pick) {
        std::string r = render(pick);
        // Different picks can give the same row once doubled phones merge, so repeats are refused.
        // Past the limit the loops go on but add nothing.
        if (!r.empty() && result.size() < limit && std::find(result.begin(), result.end(), r) == result.end())
            result.push_back(std::move(r));
    };
    // The likeliest reading, then one sound changed at a time, then two.
    std::vector<size_t> pick(sounds.size(), 0);
    keep(pick);
    for (size_t a = 0; a < sounds.size(); ++a)
        for (size_t x = 1; x < sounds[a].size(); ++x) {
            // Each change is undone after use, so every round starts from the likeliest reading.
            pick[a] = x;
            keep(pick);
            pick[a] = 0;
        }
    // Two changes are the most tried: "kitob" has three sounds with a second rendering, giving 1 +
    // 3 + 3 = 7 readings, and "K IH T AO P" with all three changed is not among them.
    for (size_t a = 0; a < sounds.size(); ++a)
        for (size_t b = a + 1; b < sounds.size(); ++b)
            for (size_t x = 1; x < sounds[a].size(); ++x)
                for (size_t y = 1; y < sounds[b].size(); ++y) {
                    pick[a] = x;
                    pick[b] = y;
                    keep(pick);
                    pick[a] = pick[b] = 0;
                }
    return result;
}

}  // namespace speech
