// The application's binding to the engine that loaded it: the messenger end on
// which the host's channels answer. Set once by the entry point (or a test)
// before anything reads it; like the UI toolkit's own binding, process-wide.
#pragma once

#include "engine/binary_messenger.h"

namespace host_binding {

void setMessenger(engine::BinaryMessenger* messenger);
// The messenger; nullptr until set (channel clients then answer as unavailable).
engine::BinaryMessenger* messenger();

}  // namespace host_binding
