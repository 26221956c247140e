// The one ApiClient of the application, over the session kept in the
// secure store. Repositories watch it and are rebuilt when it is replaced.
#pragma once

#include "core/api_client.h"
#include "state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider;
