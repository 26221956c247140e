#include "core/api_client_provider.h"

#include <stdexcept>

// Placeholder until the session services provide the client.
const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider{
    [](state::Ref&) -> std::shared_ptr<ApiClient> { throw std::logic_error("apiClientProvider is not set up"); }};
