#include "voice_gate.h"

#include <algorithm>
#include <cmath>

namespace speech {
namespace {

// Pitch lags at 8 kHz (the whitened input is halved): 60 to 400 Hz.
constexpr int kMinLag = 20;
constexpr int kMaxLag = 133;
constexpr double kPeriodic = 0.5;
// A voice starts this far above the floor; a word goes on while its level stays this far above it.
constexpr double kVoiceDb = 6.0;
constexpr double kSpeechDb = 4.0;
constexpr double kTailDb = 30.0;
// Periodic frames among the last few that make a pitch held, not a chance peak.
constexpr int kPitchWindow = 5;
constexpr int kPitchFrames = 3;

double energyDb(double e) { return 10.0 * std::log10(e + 1.0); }

}  // namespace

void VoiceGate::reset() {
    hist_.fill(0.f);
    filled_ = 0;
    lastRaw_ = lp1_ = lp2_ = 0;
    levels_.clear();
    floorDb_ = 0;
    learnt_ = 0;
    peakDb_ = 0;
    periodic_.clear();
}

double VoiceGate::periodicity() {
    // Halve to 8 kHz: pitch lives low, and the lags cost a quarter.
    float x[kHistory / 2];
    for (int i = 0; i < kHistory / 2; ++i) x[i] = hist_[size_t(2 * i)] + hist_[size_t(2 * i + 1)];
    const int n = kHistory / 2 - kMaxLag;  // the newest samples, against those a lag before
    const float* a = x + kMaxLag;
    double ea = 0;
    for (int i = 0; i < n; ++i) ea += double(a[i]) * a[i];
    if (ea <= 1e-3) return 0;
    double best = 0;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        const float* b = a - lag;
        double ab = 0, eb = 0;
        for (int i = 0; i < n; ++i) {
            ab += double(a[i]) * b[i];
            eb += double(b[i]) * b[i];
        }
        if (eb > 1e-3) best = std::max(best, ab / std::sqrt(ea * eb));
    }
    return best;
}

VoiceGate::Verdict VoiceGate::hear(const int16_t* raw, const int16_t* cleaned, bool detected, bool learning,
                                   bool inUtterance) {
    // Whitened by a first difference (brown and pink noise lose the
    // low-frequency correlation that would pass for a pitch), then kept below
    // about 1 kHz, where a voice's pitch is clearest.
    std::move(hist_.begin() + kFrameSamples, hist_.end(), hist_.begin());
    constexpr float a = 0.675f;  // one pole at 1 kHz
    for (int i = 0; i < kFrameSamples; ++i) {
        const float s = float(raw[i]);
        lp1_ = (1 - a) * (s - lastRaw_) + a * lp1_;
        lp2_ = (1 - a) * lp1_ + a * lp2_;
        hist_[size_t(kHistory - kFrameSamples + i)] = lp2_;
        lastRaw_ = s;
    }
    filled_ = std::min(kHistory, filled_ + kFrameSamples);

    double e = 0;
    for (int i = 0; i < kFrameSamples; ++i) e += double(cleaned[i]) * cleaned[i];
    levels_.push_back(e / kFrameSamples);
    if (levels_.size() > 3) levels_.pop_front();
    double mean = 0;
    for (double l : levels_) mean += l;
    const double level = energyDb(mean / double(levels_.size()));

    Verdict v;
    v.periodicity = filled_ >= kHistory ? periodicity() : 0;
    periodic_.push_back(v.periodicity >= kPeriodic);
    if (int(periodic_.size()) > kPitchWindow) periodic_.pop_front();

    // The floor: the room's level while nobody speaks. Taught by the first
    // frames, then it falls at once to a quieter room and rises slowly to a
    // louder one (a word barely moves it; a fan switched on is learnt in seconds).
    // A steady room is learnt at its mean; first frames that swing widely hold
    // a word already begun, and its quietest frame is the best guess of the room.
    // The swing is judged on the input itself: the filter's first frames settle and swing on their own.
    if (learning || learnt_ == 0) {
        double r = 0;
        for (int i = 0; i < kFrameSamples; ++i) r += double(raw[i]) * raw[i];
        const double rawLevel = energyDb(r / kFrameSamples);
        const double frameLevel = energyDb(levels_.back());
        learnMean_ = learnt_ == 0 ? level : learnMean_ + (level - learnMean_) / double(learnt_ + 1);
        learnQuietest_ = learnt_ == 0 ? frameLevel : std::min(learnQuietest_, frameLevel);
        learnMin_ = learnt_ == 0 ? rawLevel : std::min(learnMin_, rawLevel);
        learnMax_ = learnt_ == 0 ? rawLevel : std::max(learnMax_, rawLevel);
        floorDb_ = openedOnWord() ? learnQuietest_ : learnMean_;
        ++learnt_;
        return v;
    }
    v.aboveFloorDb = level - floorDb_;
    if (level < floorDb_) floorDb_ += 0.1 * (level - floorDb_);
    else floorDb_ += (inUtterance ? 0.002 : 0.01) * std::min(level - floorDb_, 10.0);

    const bool pitchHeld = int(std::count(periodic_.begin(), periodic_.end(), true)) >= kPitchFrames;
    v.voice = detected && pitchHeld && v.aboveFloorDb >= kVoiceDb;
    // In a quiet room a word's breathy tail stays far above the floor: it ends
    // too once it has fallen this far under the word's loudest.
    if (!inUtterance) peakDb_ = level;
    peakDb_ = std::max(peakDb_, level);
    const bool audible = level >= peakDb_ - kTailDb;
    v.speech = audible && (v.aboveFloorDb >= kSpeechDb || (pitchHeld && v.aboveFloorDb >= kSpeechDb / 2));
    return v;
}

}  // namespace speech
