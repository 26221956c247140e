/*
 * Picks the words that compete with a set of answer options, by comparing pronunciations rather
 * than spellings. decoysFor takes words already paired with readings and asks phoneEdits how far
 * each lies from the options; phoneEdits cuts both readings into phones and leaves the counting to
 * edits. The vocabulary holds spellings only, so it needs readings before decoysFor can use it.
 */
#include "decoys.h"

#include "phonetics.h"

#include <algorithm>
#include <sstream>

namespace speech {

// Built on the first call and shared afterwards, so the reference stays good until exit. Keep new
// entries in cleaned form: decoysFor compares words with leftOut exactly, and "Tosh" would not
// match "tosh".
const std::vector<std::string>& uzbekDecoyWords() {
    // Everyday words by theme: the body, people, the home, food, nature,
    // animals, the town, travel, school, colours, numbers, time, doing and
    // describing, and the small words of speech.
    static const std::vector<std::string> words = {
        "bosh", "ko'z", "quloq", "burun", "og'iz", "tish", "til", "barmoq", "yurak", "soch", "bo'yin", "yelka", "qorin",
        "tizza", "tirsak", "bola", "o'g'il", "ayol", "erkak", "odam", "opa", "uka", "bobo", "amaki", "xola", "kelin",
        "kuyov", "qo'shni", "mehmon", "xona", "devor", "gilam", "karavot", "kalit", "oyna", "parda", "ayvon", "hovli",
        "sut", "tuz", "shakar", "asal", "yog'", "un", "kartoshka", "pomidor", "bodring", "karam", "uzum", "nok",
        "shaftoli", "anor", "qovun", "olcha", "gilos", "yong'oq", "palov", "sho'rva", "somsa", "lag'mon", "qatiq",
        "pishloq", "qahva", "sharbat", "muz", "mayiz", "daryo", "ko'l", "tosh", "qum", "yer", "o'rmon", "dala",
        "maysa", "barg", "shox", "ildiz", "kun", "tun", "havo", "olov", "tutun", "tuproq", "cho'l", "orol", "to'lqin",
        "mushuk", "echki", "tovuq", "xo'roz", "o'rdak", "baliq", "qush", "ilon", "ayiq", "bo'ri", "tulki", "quyon",
        "sher", "fil", "tuya", "eshak", "chumoli", "asalari", "kapalak", "baqa", "toshbaqa", "qishloq", "bino",
        "do'kon", "masjid", "maydon", "yo'l", "bekat", "vokzal", "kasalxona", "dorixona", "pochta", "mehmonxona",
        "oshxona", "kutubxona", "universitet", "sinf", "dars", "imtihon", "avtobus", "velosiped", "tramvay", "metro",
        "taksi", "kema", "qayiq", "arava", "ruchka", "sumka", "doska", "parta", "o'quvchi", "talaba", "savol", "javob",
        "so'z", "harf", "raqam", "xat", "rasm", "xarita", "qizil", "yashil", "ko'k", "qora", "jigarrang", "pushti",
        "kulrang", "binafsha", "bir", "ikki", "uch", "to'rt", "besh", "olti", "yetti", "sakkiz", "to'qqiz", "o'n",
        "yigirma", "o'ttiz", "qirq", "ellik", "ming", "bugun", "ertaga", "hafta", "yil", "soat", "daqiqa", "ertalab",
        "kechqurun", "tush", "kuz", "bormoq", "kelmoq", "o'qimoq", "yozmoq", "gapirmoq", "tinglamoq", "ko'rmoq",
        "yemoq", "ichmoq", "uxlamoq", "o'ynamoq", "ishlamoq", "yugurmoq", "sotmoq", "bermoq", "ochmoq", "yopmoq",
        "kulmoq", "yig'lamoq", "o'tirmoq", "turmoq", "katta", "kichik", "yaxshi", "yomon", "chiroyli", "issiq",
        "sovuq", "yangi", "eski", "uzun", "qisqa", "baland", "past", "tez", "sekin", "shirin", "achchiq", "nordon",
        "oson", "qiyin", "og'ir", "yengil", "toza", "iflos", "kambag'al", "quvnoq", "xursand", "ish", "narx", "vaqt",
        "kiyim", "ko'ylak", "shim", "poyabzal", "shapka", "ro'mol", "telefon", "kompyuter", "televizor", "radio",
        "gazeta", "jurnal", "musiqa", "o'yin", "futbol", "sport", "salom", "rahmat", "xayr", "mana", "juda", "bilan",
        "uchun", "lekin", "keyin", "oldin", "hozir", "doim", "hech", "hamma", "nima", "kim", "qayer", "qachon",
        "qanday", "nega",
    };
    return words;
}

// Counts whole phones, not letters: "T AA SH" and "T OW SH" differ in two letters but are one edit
// apart.
int phoneEdits(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        std::istringstream in(s);
        for (std::string p; in >> p;) out.push_back(p);
        return out;
    };
    return edits(split(a), split(b));
}

// Only two rows of the edit table are kept: prev[j] is the cost of turning the first i - 1 symbols
// of x into the first j of y, and cur[j] the same for i symbols.
int edits(const std::vector<std::string>& x, const std::vector<std::string>& y) {
    std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
    // Reaching j symbols from none takes j insertions; when x is empty this row is already the
    // answer.
    for (size_t j = 0; j <= y.size(); ++j) prev[j] = int(j);
    for (size_t i = 1; i <= x.size(); ++i) {
        cur[0] = int(i);
        for (size_t j = 1; j <= y.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
        // The finished row becomes prev, so the result is read from prev after the loop.
        std::swap(prev, cur);
    }
    return prev[y.size()];
}

std::vector<std::string> decoysFor(const std::vector<std::pair<std::string, std::string>>& words,
                                   const std::vector<std::string>& optionPhones, const std::vector<std::string>& leftOut,
                                   int maxEdits) {
    std::vector<std::string> out;
    for (const auto& [word, phones] : words) {
        // A word without a reading cannot be measured against the options, so it is skipped like a
        // left-out one.
        if (phones.empty() || std::find(leftOut.begin(), leftOut.end(), word) != leftOut.end()) continue;
        bool near = false;
        // The limit is inclusive: with maxEdits 1, "T AA SH" is one change from an option "B AA
        // SH" and is dropped.
        for (const std::string& o : optionPhones) near = near || phoneEdits(phones, o) <= maxEdits;
        if (!near) out.push_back(word);
    }
    return out;
}

}  // namespace speech
