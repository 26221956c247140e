// The student's offline store, opened at start-up; null when it could not be opened.
#pragma once

#include "core/offline_store.h"
#include "state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<OfflineStore>> offlineStoreProvider;
