// The host's two method channels. Each creates its channel on the host end of
// the engine's messenger and installs its handler; the channel objects live
// until unregister (called when the view controller goes) or process exit.
#pragma once

#include "engine/binary_messenger.h"

void RegisterAudioChannel(engine::BinaryMessenger& hostMessenger);
void RegisterSpeechChannel(engine::BinaryMessenger& hostMessenger);
// Removes the handlers (the view controller and its messenger are going away).
void UnregisterHostChannels();
