// The entry points of data/speech.so, the host's speech and audio channels
// with the libraries behind them (PocketSphinx, espeak-ng, sndfile, WebRTC
// audio processing, SpeexDSP, Qt Multimedia). The program opens it on the
// first call to either channel, so none of these is mapped at start.
#pragma once

#include "engine/binary_messenger.h"

extern "C" {
// Installs the channels' handlers on the messenger (bit 0 audio, bit 1 speech).
using ZarvekSpeechRegisterFn = void (*)(engine::BinaryMessenger* hostMessenger, int channels);
using ZarvekSpeechUnregisterFn = void (*)();
}

inline constexpr const char* kSpeechModuleRegister = "zarvek_speech_register";
inline constexpr const char* kSpeechModuleUnregister = "zarvek_speech_unregister";
inline constexpr int kSpeechModuleAudio = 1;
inline constexpr int kSpeechModuleSpeech = 2;
