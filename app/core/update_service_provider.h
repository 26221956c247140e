// The one UpdateService; start-up overrides it with the one it created.
#pragma once

#include "core/update_service.h"
#include "state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<UpdateService>> updateServiceProvider;
