/*
 * Moves 16-bit sound between files and memory through libsndfile and converts it to one channel at
 * a chosen rate. SoundStream keeps a file open and reads on from where it stopped, while
 * readSoundFile takes everything at once into a Pcm. toMono works on such a Pcm, first averaging
 * channels and then resampling.
 */
#include "pcm.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace speech {

SoundStream::~SoundStream() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::unique_ptr<SoundStream> SoundStream::open(const std::string& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        if (error) *error = "bad format";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. Once file_ is set, the
    // destructor closes the file.
    std::unique_ptr<SoundStream> s(new SoundStream);
    s->file_ = f;
    s->rate_ = info.samplerate;
    s->channels_ = info.channels;
    s->frames_ = info.frames;
    return s;
}

int64_t SoundStream::read(int16_t* out, int64_t frames) {
    if (!file_ || frames <= 0) return 0;
    // out must have room for frames times channels() samples. A negative result is turned into 0,
    // which callers see as the end.
    return std::max<sf_count_t>(sf_readf_short(static_cast<SNDFILE*>(file_), out, frames), 0);
}

bool readSoundFile(const std::string& path, Pcm& out, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        if (error) *error = "bad format";
        return false;
    }
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.samples.assign(size_t(info.frames) * size_t(info.channels), 0);
    const sf_count_t got = sf_readf_short(f, out.samples.data(), info.frames);
    // The buffer was sized from the header's frame count; a file that yields fewer frames is cut
    // to what was read.
    out.samples.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(info.channels));
    sf_close(f);
    return true;
}

bool writeWavFile(const std::string& path, const Pcm& pcm) {
    SF_INFO info{};
    info.samplerate = pcm.sampleRate;
    info.channels = pcm.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t n = sf_writef_short(f, pcm.samples.data(), pcm.frames());
    sf_close(f);
    // A short write counts as failure, though the file stays on disk.
    return n == pcm.frames();
}

Pcm toMono(const Pcm& in, int sampleRate) {
    const int ch = std::max(in.channels, 1);
    const int64_t frames = in.frames();
    std::vector<float> mono(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        float s = 0;
        for (int c = 0; c < ch; ++c) s += in.samples[size_t(i * ch + c)];
        // Averaging keeps the level in range: stereo 100 and 300 give 200.
        mono[size_t(i)] = s / float(ch);
    }
    Pcm out;
    out.sampleRate = sampleRate;
    out.channels = 1;
    // At an equal rate only the down-mix is rounded back to 16 bits.
    if (in.sampleRate == sampleRate || frames == 0) {
        out.samples.reserve(mono.size());
        for (float v : mono) out.samples.push_back(int16_t(std::clamp(std::lround(v), -32768L, 32767L)));
        return out;
    }
    // Cut-off below the lower Nyquist so downsampling does not fold noise in.
    const double ratio = double(sampleRate) / in.sampleRate;
    // A fraction of the input's Nyquist: from 32000 to 16000 the ratio is 0.5 and the cut-off
    // 0.475 of 16000 Hz, so 7600 Hz, below the new limit of 8000.
    const double cutoff = std::min(1.0, ratio) * 0.95;
    constexpr int kHalf = 16;
    const int64_t outFrames = int64_t(double(frames) * ratio);
    out.samples.resize(size_t(outFrames));
    for (int64_t j = 0; j < outFrames; ++j) {
        const double centre = double(j) / ratio;
        // Each output sample draws on 32 input samples: for output 5 at ratio 0.5 the centre is 10
        // and k runs from -5 to 26.
        const int64_t first = int64_t(std::floor(centre)) - kHalf + 1;
        double acc = 0;
        for (int64_t k = first; k < first + 2 * kHalf; ++k) {
            // Positions outside the recording count as silence.
            if (k < 0 || k >= frames) continue;
            const double x = (double(k) - centre);
            // At the centre the formula would be 0/0; its limit is 1.
            const double sinc = x == 0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
            const double w = 0.5 + 0.5 * std::cos(M_PI * x / kHalf);  // Hann
            // The cutoff factor keeps the filter's overall gain near 1.
            acc += mono[size_t(k)] * cutoff * sinc * w;
        }
        out.samples[size_t(j)] = int16_t(std::clamp(std::lround(acc), -32768L, 32767L));
    }
    return out;
}

}  // namespace speech
