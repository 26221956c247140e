#include "core/api_client_provider.h"

#include "core/secure_store.h"
#include "core/token_storage.h"

namespace {

// The client and the stores it keeps its session in, released together.
struct ClientParts {
    SecureStore secure;
    TokenStorage tokens{secure};
    ApiClient client{tokens};
};

}  // namespace

const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider{[](state::Ref&) {
    auto parts = std::make_shared<ClientParts>();
    return std::shared_ptr<ApiClient>(parts, &parts->client);
}};
