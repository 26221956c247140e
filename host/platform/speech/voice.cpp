/*
 * Synthesises text on a one-thread pool and plays the samples back on the thread that owns home_,
 * which needs a running event loop. job_ names the newest request and is touched only on that
 * side, while the worker sees just the shared cancelled flag. A result sounds only if its job is
 * still current.
 */
#include "voice.h"

#include "espeak_engine.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace speech {

std::unique_ptr<Voice> Voice::create(HostClock& clock) {
    if (!espeak::ensureInitialized()) return nullptr;
    return std::make_unique<Voice>(createAudioSink("voice", clock));
}

Voice::Voice(std::unique_ptr<AudioSink> sink) : sink_(std::move(sink)), home_(std::make_unique<QObject>()) {
    worker_.setMaxThreadCount(1);
}

Voice::~Voice() {
    // Cancelling first shortens the wait, which must come before home_ is freed because the worker
    // holds its raw pointer.
    drop();
    worker_.waitForDone();
    // Results still queued for home_ go with it.
    home_.reset();
}

int Voice::wordsPerMinute(long rate) {
    const long r = std::clamp(rate, -10L, 10L);
    // Rate 5 gives 175 x 1.732, rounded to 303.
    const long wpm = std::lround(175.0 * std::pow(3.0, double(r) / 10.0));
    return int(std::clamp(wpm, 80L, 450L));
}

int32_t Voice::setRate(long rate) {
    if (rate < -10 || rate > 10) return int32_t(0x80070057);
    rate_ = rate;
    return 0;
}

void Voice::drop() {
    if (job_) job_->cancelled = true;
    job_.reset();
}

int32_t Voice::speak(const std::string& text, unsigned flags, const std::string& languageHint) {
    if (flags & kSpeakPurgeBeforeSpeak) {
        drop();
        sink_->stop();
    }
    if (text.empty()) return 0;
    auto job = std::make_shared<Job>();
    job_ = job;
    const int wpm = wordsPerMinute(rate_);
    const std::string label = "\"" + text + "\" rate=" + std::to_string(rate_) + " wpm=" + std::to_string(wpm);
    QObject* home = home_.get();
    worker_.start([this, job, text, languageHint, wpm, label, home] {
        if (job->cancelled) return;
        const std::string voice = espeak::voiceForLanguage(languageHint);
        auto pcm = std::make_shared<Pcm>();
        const bool ok = espeak::synthesize(text, voice, wpm, *pcm, &job->cancelled);
        if (job->cancelled) return;
        QMetaObject::invokeMethod(
            home,
            [this, job, ok, voice, pcm, label] {
                // Without the purge flag speak() replaces job_ but leaves the older job
                // uncancelled, so its finished result is discarded here.
                if (job != job_ || job->cancelled) return;
                // Cleared before the failure check, so preparing() turns false even when synthesis
                // fails.
                job_.reset();
                if (!ok) return;
                lastVoice_ = voice;
                sink_->play(*pcm, label + " voice=" + voice);
            },
            Qt::QueuedConnection);
    });
    return 0;
}

}  // namespace speech
