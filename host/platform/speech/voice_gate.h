// Whether a frame holds a voice, beyond the room filter's own detector: a
// voice is periodic (a pitch held over several frames) and stands above the
// room's learnt floor after suppression. Steady noise of any colour has no
// pitch; a hum has one but sits at the floor, which follows the room. A word
// ends when the level falls back to that floor, however loud the room is.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace speech {

class VoiceGate {
public:
    static constexpr int kFrameSamples = 160;

    struct Verdict {
        bool voice = false;   // may start an utterance: voiced, periodic, above the floor
        bool speech = false;  // keeps one going: clearly above the floor
        double periodicity = 0;  // best normalised correlation over the pitch lags
        double aboveFloorDb = 0;
        // A pause showed the room quieter than learnt, and against it the
        // listen's first frames held a voice: a word it opened on.
        bool openingWord = false;
    };

    void reset();
    // raw: the frame as it came; cleaned: after the room filter; detected: its detector's verdict.
    // learning: the floor is being taught, nothing is a voice yet.
    Verdict hear(const int16_t* raw, const int16_t* cleaned, bool detected, bool learning, bool inUtterance);
    double floorDb() const { return floorDb_; }
    // How far the input swung in the frames that taught the floor: a room's
    // noise mostly 3-8 dB, a word the listen opened on 10 and more.
    double learntSpreadDb() const { return rawMax_ - rawMin_; }

private:
    double periodicity();

    static constexpr int kHistory = 640;  // 40 ms of whitened input
    std::array<float, kHistory> hist_{};
    int filled_ = 0;
    float lastRaw_ = 0, lp1_ = 0, lp2_ = 0;
    std::deque<double> levels_;  // the last frames' cleaned energy
    double floorDb_ = 0;
    double peakDb_ = 0;  // the loudest of this utterance
    int learnt_ = 0;
    double learnMean_ = 0, learnMin_ = 0, learnMax_ = 0, rawMin_ = 0, rawMax_ = 0, rawMean_ = 0;
    std::deque<bool> periodic_;  // the last frames' pitch verdicts
    struct Early {
        double level;
        bool pitched;
    };
    std::vector<Early> early_;  // the listen's first second
};

}  // namespace speech
