// The one espeak-ng instance of the process (espeak-ng keeps global state):
// synthesis into memory for the voice and the test recordings, and phonemes
// for recogniser pronunciations. Any thread: one call at a time, behind a lock
// that a long synthesis gives up between sentences.
#pragma once

#include "pcm.h"

#include <atomic>
#include <string>

namespace speech::espeak {

constexpr const char* kDefaultVoice = "en-us";

bool ensureInitialized();
// The espeak-ng voice for a language hint such as "uz-UZ" or "en-US": the full
// tag, else its language, when espeak-ng has that voice; else the default.
std::string voiceForLanguage(const std::string& languageHint);
// Phonemes as IPA, phonemes of a word separated by '_', words by ' '.
std::string phonemesIpa(const std::string& voice, const std::string& text);
// Whole utterance at espeak-ng's own rate (22050 Hz mono). A set `cancel`
// stops it soon after and answers false. pitch 0..99; below 0 the voice's own.
bool synthesize(const std::string& text, const std::string& voice, int wordsPerMinute, Pcm& out,
                const std::atomic<bool>* cancel = nullptr, int pitch = -1);

}  // namespace speech::espeak
