#include "voice.h"

#include "espeak_engine.h"

#include <algorithm>
#include <cmath>

namespace speech {

std::unique_ptr<Voice> Voice::create(HostClock& clock) {
    if (!espeak::ensureInitialized()) return nullptr;
    return std::make_unique<Voice>(createAudioSink("voice", clock));
}

int Voice::wordsPerMinute(long rate) {
    const long r = std::clamp(rate, -10L, 10L);
    const long wpm = std::lround(175.0 * std::pow(3.0, double(r) / 10.0));
    return int(std::clamp(wpm, 80L, 450L));
}

int32_t Voice::setRate(long rate) {
    if (rate < -10 || rate > 10) return int32_t(0x80070057);
    rate_ = rate;
    return 0;
}

int32_t Voice::speak(const std::string& text, unsigned flags, const std::string& languageHint) {
    if (flags & kSpeakPurgeBeforeSpeak) sink_->stop();
    if (text.empty()) return 0;
    const std::string voice = espeak::voiceForLanguage(languageHint);
    Pcm pcm;
    if (!espeak::synthesize(text, voice, wordsPerMinute(rate_), pcm)) return int32_t(0x80004005);
    lastVoice_ = voice;
    const std::string label = "\"" + text + "\" rate=" + std::to_string(rate_) + " wpm=" +
                              std::to_string(wordsPerMinute(rate_)) + " voice=" + voice;
    return sink_->play(pcm, label) ? 0 : int32_t(0x80004005);
}

}  // namespace speech
