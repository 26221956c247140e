#include "core/offline_access.h"

#include "core/offline_service.h"
#include "core/offline_service_provider.h"

namespace {

// The repositories' view of the one OfflineService.
class ServiceOfflineAccess final : public OfflineAccess {
public:
    explicit ServiceOfflineAccess(std::shared_ptr<OfflineService> service) : service_(std::move(service)) {}

    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) override {
        auto t = service_->cacheResponse(std::move(name), std::move(answer));
        co_await std::move(t);
    }
    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) override {
        auto t = service_->cachedResponse(std::move(name));
        co_return co_await std::move(t);
    }
    QCoro::Task<QJsonObject> queueJournalEntry(int hour, QString logDate, QString text) override {
        auto t = service_->queueJournalEntry(hour, std::move(logDate), std::move(text));
        co_return co_await std::move(t);
    }
    QCoro::Task<bool> toggleQueuedJournal(QString id, bool isDone) override {
        auto t = service_->toggleQueuedJournal(std::move(id), isDone);
        co_return co_await std::move(t);
    }
    QCoro::Task<QList<QJsonObject>> queuedJournalEntries(QString date) override {
        auto t = service_->queuedJournalEntries(std::move(date));
        co_return co_await std::move(t);
    }

private:
    const std::shared_ptr<OfflineService> service_;
};

}  // namespace

const state::Provider<std::shared_ptr<OfflineAccess>> offlineAccessProvider{
    [](state::Ref& ref) -> std::shared_ptr<OfflineAccess> {
        return std::make_shared<ServiceOfflineAccess>(ref.watch(offlineServiceProvider));
    }};
