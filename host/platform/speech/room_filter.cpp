#include "room_filter.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace speech {

RoomFilter::RoomFilter(int suppression) : suppression_(suppression) { reset(); }

RoomFilter::~RoomFilter() = default;

void RoomFilter::reset() {
    loudApm_.reset(webrtc::AudioProcessing::Create());
    if (loudApm_) {
        loudApm_->high_pass_filter()->Enable(true);
        loudApm_->noise_suppression()->set_level(webrtc::NoiseSuppression::Level(kLoudRoomSuppression));
        loudApm_->noise_suppression()->Enable(true);
        loudApm_->voice_detection()->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood);
        loudApm_->voice_detection()->set_frame_size_ms(10);
        loudApm_->voice_detection()->Enable(true);
    }
    apm_.reset(webrtc::AudioProcessing::Create());
    if (!apm_) return;
    apm_->high_pass_filter()->Enable(true);
    apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::Level(std::clamp(suppression_, 0, 3)));
    apm_->noise_suppression()->Enable(true);
    // The strictest detector: a missed first syllable is caught by the
    // recogniser's lead-in, a room taken for a voice would be an answer.
    apm_->voice_detection()->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood);
    apm_->voice_detection()->set_frame_size_ms(10);
    apm_->voice_detection()->Enable(true);
}

bool RoomFilter::process(int16_t* frame, int16_t* stronger, bool* strongerVoice) {
    // What the second filter's caller hears if a filter cannot run: the frame as it came.
    if (stronger) std::copy(frame, frame + kFrameSamples, stronger);
    if (strongerVoice) *strongerVoice = false;
    if (!apm_) return false;
    webrtc::AudioFrame f;
    f.sample_rate_hz_ = 16000;
    f.num_channels_ = 1;
    f.samples_per_channel_ = kFrameSamples;
    std::copy(frame, frame + kFrameSamples, f.data_);
    webrtc::AudioFrame g;
    if (stronger) g.CopyFrom(f);
    if (apm_->ProcessStream(&f) != webrtc::AudioProcessing::kNoError) return false;
    std::copy(f.data_, f.data_ + kFrameSamples, frame);
    if (stronger) {
        // Without the second filter the decoder hears the first one's frame.
        const bool ok = loudApm_ && loudApm_->ProcessStream(&g) == webrtc::AudioProcessing::kNoError;
        std::copy(ok ? g.data_ : f.data_, (ok ? g.data_ : f.data_) + kFrameSamples, stronger);
        if (strongerVoice)
            *strongerVoice = ok ? loudApm_->voice_detection()->stream_has_voice() : apm_->voice_detection()->stream_has_voice();
    }
    return apm_->voice_detection()->stream_has_voice();
}

}  // namespace speech
