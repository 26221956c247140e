// The entry points of data/speech.so, the host's speech and audio channels
// with the libraries behind them (PocketSphinx, espeak-ng, sndfile, WebRTC
// audio processing, SpeexDSP, Qt Multimedia). The program opens it on the
// first call to either channel, so none of these is mapped at start; the
// opening and the prepare entry point run on a worker.
#pragma once

#include "engine/binary_messenger.h"

extern "C" {
// Installs the channels' handlers on the messenger (bit 0 audio, bit 1 speech).
using ZarvekSpeechRegisterFn = void (*)(engine::BinaryMessenger* hostMessenger, int channels);
using ZarvekSpeechUnregisterFn = void (*)();
// The one-time set-up of the channels given, safe off the GUI thread and before
// register; what it made is taken on their first use.
using ZarvekSpeechPrepareFn = void (*)(int channels);
}

inline constexpr const char* kSpeechModuleRegister = "zarvek_speech_register";
inline constexpr const char* kSpeechModuleUnregister = "zarvek_speech_unregister";
inline constexpr const char* kSpeechModulePrepare = "zarvek_speech_prepare";
inline constexpr int kSpeechModuleAudio = 1;
inline constexpr int kSpeechModuleSpeech = 2;
