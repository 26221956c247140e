// Placeholder: the offline store's opening call, filled by the store's module.
#pragma once

#include <QCoro/QCoroTask>
#include <memory>

class OfflineStore {
public:
    // Opens (creating when needed) the student's offline database. Throws on failure.
    static QCoro::Task<std::shared_ptr<OfflineStore>> open();
};
