// data/speech.so: the channel code as the tests link it, behind two C entry points.
#include "speech_module.h"

#include "host_channels.h"

extern "C" __attribute__((visibility("default"))) void zarvek_speech_register(engine::BinaryMessenger* hostMessenger,
                                                                              int channels) {
    if (channels & kSpeechModuleAudio) RegisterAudioChannel(*hostMessenger);
    if (channels & kSpeechModuleSpeech) RegisterSpeechChannel(*hostMessenger);
}

extern "C" __attribute__((visibility("default"))) void zarvek_speech_unregister() { UnregisterHostChannels(); }
