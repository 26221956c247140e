// The session's services in the root container: the secure key-value store,
// the token storage over it and the one ApiClient.
#pragma once

#include "core/api_client.h"
#include "core/key_value_store.h"
#include "core/token_storage.h"
#include "state/state.h"

#include <memory>

// Start-up overrides this with the host's secure store; until then the
// session lives in memory only.
extern const state::Provider<std::shared_ptr<KeyValueStore>> secureStoreProvider;
extern const state::Provider<std::shared_ptr<TokenStorage>> tokenStorageProvider;
extern const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider;
