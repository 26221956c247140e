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
// In a quiet room a word ends too once this far under its loudest.
constexpr double kTailDb = 30.0;
// A level this far under the learnt floor, in the listen's first second
// (kEarlyFrames), is a pause in a word the listen opened on; kOpeningRun
// pitched frames above the floor it shows make that word.
constexpr double kPauseDb = 10.0;
constexpr size_t kEarlyFrames = 100;
constexpr int kOpeningRun = 6;
// Learning frames that swing this far (input and filtered alike) hold a word already begun.
constexpr double kSwingDb = 10.0;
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
    early_.clear();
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

    double r = 0;
    for (int i = 0; i < kFrameSamples; ++i) r += double(raw[i]) * raw[i];
    const double rawLevel = energyDb(r / kFrameSamples);

    Verdict v;
    v.periodicity = filled_ >= kHistory ? periodicity() : 0;
    periodic_.push_back(v.periodicity >= kPeriodic);
    if (int(periodic_.size()) > kPitchWindow) periodic_.pop_front();

    // The floor: the room's level while nobody speaks. Taught by the first
    // frames, then it falls at once to a quieter room and rises slowly to a
    // louder one (a word barely moves it; a fan switched on is learnt in seconds).
    // A listen may open on a word: the first pause, far under what was
    // learnt, shows the room at once.
    if (learning || learnt_ == 0) {
        const bool held = int(std::count(periodic_.begin(), periodic_.end(), true)) >= kPitchFrames;
        early_.push_back({level, detected && held});
        // First frames that swing widely hold a word already begun (or the
        // filter settling): the quietest of them is the best guess of the room.
        // The filter's own settling swings too, so the input must swing with it.
        const double frameLevel = energyDb(levels_.back());
        const bool first = learnt_ == 0;
        learnMean_ = first ? level : learnMean_ + (level - learnMean_) / double(learnt_ + 1);
        learnMin_ = first ? frameLevel : std::min(learnMin_, frameLevel);
        learnMax_ = first ? frameLevel : std::max(learnMax_, frameLevel);
        rawMin_ = first ? rawLevel : std::min(rawMin_, rawLevel);
        rawMax_ = first ? rawLevel : std::max(rawMax_, rawLevel);
        rawMean_ = first ? rawLevel : rawMean_ + (rawLevel - rawMean_) / double(learnt_ + 1);
        const bool swung = learnMax_ - learnMin_ > kSwingDb && rawMax_ - rawMin_ > kSwingDb;
        floorDb_ = swung ? learnMin_ : learnMean_;
        ++learnt_;
        return v;
    }
    v.aboveFloorDb = level - floorDb_;
    const bool pitchHeld = int(std::count(periodic_.begin(), periodic_.end(), true)) >= kPitchFrames;
    const bool young = early_.size() < kEarlyFrames;
    if (young) early_.push_back({level, detected && pitchHeld});
    // A pause in the input itself: the filter also falls quiet as it learns a steady hum.
    if (young && level < floorDb_ - kPauseDb && rawLevel < rawMean_ - kPauseDb) {
        floorDb_ = level + kPauseDb / 2;
        // The frames heard so far, against the room as it now shows.
        int run = 0;
        for (size_t i = 0; i < early_.size() && !v.openingWord; ++i) {
            run = early_[i].pitched && early_[i].level - floorDb_ >= kVoiceDb ? run + 1 : 0;
            v.openingWord = run >= kOpeningRun;
        }
    }
    else if (level < floorDb_) floorDb_ += 0.1 * (level - floorDb_);
    else floorDb_ += (inUtterance ? 0.002 : 0.01) * std::min(level - floorDb_, 10.0);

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
