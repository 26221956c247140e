#include "host_plugins.h"

#ifdef ZARVEK_HAVE_SECURE_STORAGE
#include "secure_storage/secure_storage_plugin.h"
#endif

void RegisterHostPlugins([[maybe_unused]] engine::Engine* engine) {
#ifdef ZARVEK_HAVE_SECURE_STORAGE
    SecureStoragePluginRegisterWithRegistrar(engine->registrarForPlugin(kSecureStoragePluginName));
#endif
}
