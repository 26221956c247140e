/*
 * Hands the secure-storage plugin the registrar the engine gives for its name.
 */
#include "host_plugins.h"

#include "secure_storage/secure_storage_plugin.h"

void RegisterHostPlugins(engine::Engine* engine) {
    SecureStoragePluginRegisterWithRegistrar(engine->registrarForPlugin(kSecureStoragePluginName));
}
