// Words an Uzbek answer is heard against besides the other options: a broad
// everyday vocabulary, so a word outside the options fits one of them better
// than the option it sounds a little like, while the option said fits itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace speech {

// Cleaned Uzbek Latin words (lower case, ' for the sign and for o' and g').
const std::vector<std::string>& uzbekDecoyWords();

// Edits (insertions, deletions, changes) from one row of symbols to another.
int edits(const std::vector<std::string>& a, const std::vector<std::string>& b);
// Edits between two pronunciations, phone by phone ("K IY T AA B").
int phoneEdits(const std::string& a, const std::string& b);

// The decoys for a set of options: none within maxEdits phones of any
// option's likeliest reading, so an option said is never outdone by a decoy
// that is nearly the same word. optionPhones: each option word's likeliest reading.
// words: each decoy with its likeliest reading.
std::vector<std::string> decoysFor(const std::vector<std::pair<std::string, std::string>>& words,
                                   const std::vector<std::string>& optionPhones, const std::vector<std::string>& leftOut,
                                   int maxEdits = 1);

}  // namespace speech
