// Turning answer texts into recogniser words: candidates are never pasted into
// a grammar as they stand. Words are lower-cased and reduced to letters, digits
// and inner apostrophes; words the dictionary lacks get pronunciations from
// espeak-ng's phonemes mapped onto the acoustic model's phone set.
#pragma once

#include <string>
#include <vector>

namespace speech {

// "Pear tree!" -> {"pear", "tree"}; "O‘qituvchi" -> {"o'qituvchi"}.
std::vector<std::string> cleanWords(const std::string& text);
// A grammar-safe token for a cleaned word (letters a-z, digits, apostrophes);
// other words get a stable generated name.
std::string grammarToken(const std::string& word);
// IPA phonemes of one word ('_'-separated) in the model's phones, e.g. "P EH R".
std::string ipaToModelPhones(const std::string& ipa, bool flapIsR);
// Distinct pronunciations for a word missing from the dictionary: from the
// English voice first, then the Uzbek one (answers are often Uzbek words).
std::vector<std::string> fallbackPronunciations(const std::string& word);

}  // namespace speech
