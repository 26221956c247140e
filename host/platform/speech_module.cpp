// data/speech.so: the channel code as the tests link it, behind three C entry points.
#include "speech_module.h"

#include "host_channels.h"

// Looked up by the string in kSpeechModuleRegister, so the two names must stay equal.
// hostMessenger must not be null once a known bit is set; channels 3 installs both, 0 neither.
extern "C" __attribute__((visibility("default"))) void zarvek_speech_register(engine::BinaryMessenger* hostMessenger,
                                                                              int channels) {
    if (channels & kSpeechModuleAudio) RegisterAudioChannel(*hostMessenger);
    if (channels & kSpeechModuleSpeech) RegisterSpeechChannel(*hostMessenger);
}

extern "C" __attribute__((visibility("default"))) void zarvek_speech_unregister() { UnregisterHostChannels(); }

// Same mask as for registering: 2 prepares speech alone.
extern "C" __attribute__((visibility("default"))) void zarvek_speech_prepare(int channels) {
    if (channels & kSpeechModuleAudio) PrepareAudioChannel();
    if (channels & kSpeechModuleSpeech) PrepareSpeechChannel();
}
