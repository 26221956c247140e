// The speech voice: espeak-ng synthesis handed to an audio sink. Speaking
// returns at once: the text is synthesised on a worker thread and starts
// sounding when it is ready, so the window keeps drawing meanwhile. A new text
// (or a purge) drops what is sounding and what is still being prepared.
//
// Rate: the channel's scale runs from -10 (slowest) to 10 (fastest), 0 normal.
// As with the system voice it stands in for, +10 is three times and -10 a third
// of the normal pace: words per minute = round(175 x 3^(rate / 10)), held
// within espeak-ng's 80..450 (so -10..-8 all give 80 and +8..+10 give 423..450).
#pragma once

#include "audio_sink.h"
#include "host_clock.h"

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace speech {

constexpr unsigned kSpeakAsync = 1;
constexpr unsigned kSpeakPurgeBeforeSpeak = 2;

class Voice {
public:
    // Null when espeak-ng cannot start.
    static std::unique_ptr<Voice> create(HostClock& clock);
    explicit Voice(std::unique_ptr<AudioSink> sink);
    ~Voice();

    static int wordsPerMinute(long rate);
    int32_t setRate(long rate);
    long rate() const { return rate_; }
    // Takes the text and returns; with the purge flag what is sounding or being
    // prepared is dropped first; an empty text only silences. languageHint picks
    // an espeak-ng voice when it has one.
    int32_t speak(const std::string& text, unsigned flags, const std::string& languageHint = {});
    // A text is still being prepared.
    bool preparing() const { return bool(job_); }
    // The espeak-ng voice the last text was spoken with.
    const std::string& lastVoice() const { return lastVoice_; }
    AudioSink& sink() { return *sink_; }

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    void drop();

    std::unique_ptr<AudioSink> sink_;
    long rate_ = 0;
    std::string lastVoice_;
    std::shared_ptr<Job> job_;
    // One worker: prepared texts come back in order; a dropped one ends early.
    QThreadPool worker_;
    // Results are delivered on the voice's thread through this object, and
    // never after the voice is gone.
    std::unique_ptr<QObject> home_;
};

}  // namespace speech
