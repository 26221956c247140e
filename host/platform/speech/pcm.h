// 16-bit PCM buffers and the few conversions the speech layer needs: reading
// any file libsndfile knows, mono 16 kHz for the recogniser, WAV writing.
#pragma once

#include <cstdint>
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

// Whole file into memory; false (with a reason) when libsndfile cannot read it.
bool readSoundFile(const std::string& path, Pcm& out, std::string* error = nullptr);
bool writeWavFile(const std::string& path, const Pcm& pcm);
// Down-mixes and resamples (windowed-sinc low-pass) to mono at the given rate.
Pcm toMono(const Pcm& in, int sampleRate);

}  // namespace speech
