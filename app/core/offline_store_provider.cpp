#include "core/offline_store_provider.h"

// Only start-up's override gives a store.
const state::Provider<std::shared_ptr<OfflineStore>> offlineStoreProvider{
    [](state::Ref&) { return std::shared_ptr<OfflineStore>(); }};
