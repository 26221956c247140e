#include "secure_storage_plugin.h"

#include "secure_storage.h"

#include <memory>
#include <vector>

extern "C" void SecureStoragePluginRegisterWithRegistrar(engine::PluginRegistrar* registrar) {
    if (!registrar) return;
    // Like the host's other process-wide objects, the plugin lives until exit;
    // its messenger may be gone by then, so it is never destroyed.
    static auto* plugins = new std::vector<SecureStoragePlugin*>();
    plugins->push_back(new SecureStoragePlugin(registrar->messenger()));
}
