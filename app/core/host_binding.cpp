/*
 * Keeps one plain pointer for the process; it does not own the messenger, so whoever sets it keeps
 * it alive.
 */
#include "core/host_binding.h"

namespace host_binding {
namespace {
engine::BinaryMessenger* g_messenger = nullptr;
}

void setMessenger(engine::BinaryMessenger* messenger) { g_messenger = messenger; }
engine::BinaryMessenger* messenger() { return g_messenger; }

}  // namespace host_binding
