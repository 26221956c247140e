#include "phonetics.h"

#include "espeak_engine.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>

namespace speech {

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
            cur += '\'';
        } else if (c.isLetterOrNumber()) {
            cur += c;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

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
        if (!*p) return;
        if (!out.empty()) out += ' ';
        out += p;
    };
    for (size_t i = 0; i < s.size();) {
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

}  // namespace speech
