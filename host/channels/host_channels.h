// The host's two method channels. Each creates its channel on the host end of
// the engine's messenger and installs its handler; the channel objects live
// until unregister (called when the view controller goes) or process exit.
#pragma once

#include "engine/binary_messenger.h"

void RegisterAudioChannel(engine::BinaryMessenger& hostMessenger);
void RegisterSpeechChannel(engine::BinaryMessenger& hostMessenger);
// The channels' one-time set-up that needs neither the GUI thread nor an event
// loop (the voice engine started; the recogniser's models read), for a loader
// to run on a worker before the channel's first message; the channel takes
// what it made on first use instead of making it then.
void PrepareAudioChannel();
void PrepareSpeechChannel();
// Removes the handlers (the view controller and its messenger are going away).
void UnregisterHostChannels();
