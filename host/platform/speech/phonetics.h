// Turning answer texts into recogniser words: candidates are never pasted into
// a grammar as they stand. Words are lower-cased and reduced to letters, digits
// and inner apostrophes; words the dictionary lacks get pronunciations from
// espeak-ng's phonemes mapped onto the acoustic model's phone set; Uzbek words
// get theirs by rule from the Uzbek Latin spelling.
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

// Spelled with Uzbek Latin letters only (no c outside ch, no w); "o'qituvchi", "olma".
bool spelledAsUzbekLatin(const std::string& word);
// Written with o' or g', letters no English word has.
bool markedUzbek(const std::string& word);
// Pronunciations of an Uzbek Latin word in the model's phones, the likeliest
// first: where a sound has two plausible renderings both are given, at most
// `limit` in all (a cleaned word; empty when it is not Uzbek Latin).
std::vector<std::string> uzbekPronunciations(const std::string& word, size_t limit = 8);

}  // namespace speech
