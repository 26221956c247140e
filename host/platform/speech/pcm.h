// 16-bit PCM buffers and the few conversions the speech layer needs: reading
// any file libsndfile knows, mono 16 kHz for the recogniser, WAV writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace speech {

struct Pcm {
    int sampleRate = 16000;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    int64_t durationMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
};

constexpr int kRecognizerRate = 16000;

// A sound file read a piece at a time, so a long recording starts at once and
// never sits whole in memory.
class SoundStream {
public:
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;
    // Null when libsndfile cannot read the file as sound (only its header is read).
    static std::unique_ptr<SoundStream> open(const std::string& path, std::string* error = nullptr);

    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    int64_t frames() const { return frames_; }
    int64_t durationMs() const { return rate_ > 0 ? frames_ * 1000 / rate_ : 0; }
    // Up to `frames` interleaved frames into out; 0 at the end.
    int64_t read(int16_t* out, int64_t frames);

private:
    SoundStream() = default;
    void* file_ = nullptr;  // SNDFILE
    int rate_ = 0;
    int channels_ = 0;
    int64_t frames_ = 0;
};

// Whole file into memory; false (with a reason) when libsndfile cannot read it.
bool readSoundFile(const std::string& path, Pcm& out, std::string* error = nullptr);
bool writeWavFile(const std::string& path, const Pcm& pcm);
// Down-mixes and resamples (windowed-sinc low-pass) to mono at the given rate.
Pcm toMono(const Pcm& in, int sampleRate);

}  // namespace speech
