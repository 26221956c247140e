// The program's start for the login page alone, as the host mounts it: the
// session in memory, no update checks and no offline store.
#pragma once

#include "core/api_client_provider.h"
#include "core/offline_store_provider.h"
#include "core/update_service_provider.h"
#include "host_mount.h"

#include <memory>

inline zarvek::StartSetup bareSetup() {
  zarvek::StartSetup setup;
  setup.store = std::shared_ptr<OfflineStore>();
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(std::make_shared<MemoryKeyValueStore>()))};
  return setup;
}
