// Answer sets for the end-to-end runs: each row is spoken by espeak-ng and
// recognised against its five-option set.
#pragma once

#include <string>
#include <vector>

namespace speech_e2e {

struct AnswerSet {
    const char* voice;  // espeak-ng voice that speaks the answers
    std::vector<std::string> options;
};

inline const std::vector<AnswerSet>& englishSets() {
    static const std::vector<AnswerSet> sets = {
        {"en-us", {"Apple", "Pear tree", "Orange juice", "Banana", "Green grapes"}},
        {"en-us", {"I am a student", "She is a teacher", "We go to school", "They play football", "He reads a book"}},
        {"en-us", {"Good morning", "Thank you very much", "See you later", "How are you", "Nice to meet you"}},
        {"en-us", {"The weather is cold", "My favourite colour is blue", "It is raining today",
                   "The sun is shining", "Open the window"}},
    };
    return sets;
}

inline const std::vector<AnswerSet>& uzbekSets() {
    static const std::vector<AnswerSet> sets = {
        {"uz", {"kitob", "daraxt", "o'qituvchi", "maktab", "olma"}},
        {"uz", {"qalam", "do'st", "bahor", "oila", "yulduz"}},
    };
    return sets;
}

}  // namespace speech_e2e
