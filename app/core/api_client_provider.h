// The one ApiClient of the root container.
#pragma once

#include "core/api_client.h"
#include "state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider;
