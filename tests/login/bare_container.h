// A root container for the login page alone: the session in memory, no update
// checks and no offline store.
#pragma once

#include "core/api_client_provider.h"
#include "core/offline_store_provider.h"
#include "core/update_service_provider.h"
#include "state/provider_scope.h"

#include <memory>

inline std::unique_ptr<state::Container> bareContainer() {
  return std::make_unique<state::Container>(std::vector<state::Override>{
      secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(std::make_shared<MemoryKeyValueStore>())),
      updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>()),
      offlineStoreProvider.overrideWithValue(std::shared_ptr<OfflineStore>())});
}
