#include "core/offline_store.h"

#include <stdexcept>

QCoro::Task<std::shared_ptr<OfflineStore>> OfflineStore::open() {
    throw std::runtime_error("offline store not built yet");
    co_return std::shared_ptr<OfflineStore>{};
}
