// Shared by the repository providers: a repository over the watched client,
// holding the client for as long as the repository lives.
#pragma once

#include "core/api_client_provider.h"

#include <memory>

namespace data_detail {

template <class Repository>
std::shared_ptr<Repository> repositoryOver(state::Ref& ref) {
    std::shared_ptr<ApiClient> client = ref.watch(apiClientProvider);
    return std::shared_ptr<Repository>(new Repository(*client), [client](Repository* r) { delete r; });
}

}  // namespace data_detail
