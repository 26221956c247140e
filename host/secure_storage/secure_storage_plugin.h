// The secure-storage plugin: a key-value store in the desktop's key ring,
// answering the method channel kSecureStorageChannel (read, write, delete,
// readAll, deleteAll).
#pragma once

#include "engine/plugin_registrar.h"

inline constexpr const char* kSecureStoragePluginName = "SecureStoragePlugin";

extern "C" void SecureStoragePluginRegisterWithRegistrar(engine::PluginRegistrar* registrar);
