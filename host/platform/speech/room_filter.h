// What a microphone in a room hands the recogniser: WebRTC's audio processing
// over 10 ms frames of 16 kHz mono (high-pass, noise suppression, voice
// activity). Steady noise (fans, traffic, the hum of a room) is learnt as the
// floor when a listen starts and followed while nobody speaks, so it never
// passes for a voice.
#pragma once

#include <cstdint>
#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace speech {

class RoomFilter {
public:
    static constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz

    // How hard steady noise is suppressed: 0 low .. 3 very high. Low: on the
    // spoken matrix stronger suppression cost the decoder right answers.
    explicit RoomFilter(int suppression = kDefaultSuppression);
    static constexpr int kDefaultSuppression = 0;
    ~RoomFilter();
    RoomFilter(const RoomFilter&) = delete;
    RoomFilter& operator=(const RoomFilter&) = delete;

    // Forgets the room: the next frames learn its floor afresh.
    void reset();
    // Cleans one frame in place; true when it holds a voice. stronger, when
    // given, gets the same frame from a second filter that suppresses harder,
    // what a loud room is heard through, and strongerVoice its detector's verdict.
    bool process(int16_t* frame, int16_t* stronger = nullptr, bool* strongerVoice = nullptr);
    // In a hissing room moderate suppression keeps the consonants apart; in a
    // quiet one it only wears the speech down (the spoken matrix shows both).
    static constexpr int kLoudRoomSuppression = 1;

private:
    std::unique_ptr<webrtc::AudioProcessing> apm_, loudApm_;
    int suppression_;
};

}  // namespace speech
