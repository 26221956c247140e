#include "core/api_client_provider.h"

#include "core/host_binding.h"
#include "core/secure_store.h"

const state::Provider<std::shared_ptr<KeyValueStore>> secureStoreProvider{
    [](state::Ref&) -> std::shared_ptr<KeyValueStore> {
        // The key ring behind the host's plugin; a module running without a host
        // (tests) keeps its session in memory.
        if (host_binding::messenger()) return std::make_shared<SecureStore>();
        return std::make_shared<MemoryKeyValueStore>();
    }};

const state::Provider<std::shared_ptr<TokenStorage>> tokenStorageProvider{[](state::Ref& ref) {
    auto store = ref.watch(secureStoreProvider);
    // The storage keeps a reference; the deleter keeps the store alive with it.
    return std::shared_ptr<TokenStorage>(new TokenStorage(*store), [store](TokenStorage* t) { delete t; });
}};

const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider{[](state::Ref& ref) {
    auto storage = ref.watch(tokenStorageProvider);
    return std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* c) { delete c; });
}};
