/*
 * Presents the OfflineService through the narrower OfflineAccess interface and reads facts out of
 * journal and step JSON. The wrapper holds no state besides the service and forwards each call to
 * it; the provider builds it around the service it watches. The JSON helpers work as a pair:
 * journalIds lists what a day held before a send, and landedJournalEntry later uses that list to
 * spot the entry the send made.
 */
#include "core/offline_access.h"

#include "core/offline_service.h"
#include "core/offline_service_provider.h"

#include <QJsonArray>

namespace {

// The repositories' view of the one OfflineService.
class ServiceOfflineAccess final : public OfflineAccess {
public:
    explicit ServiceOfflineAccess(std::shared_ptr<OfflineService> service) : service_(std::move(service)) {}

    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) override {
        // The task is kept in a local, as in the calls below, so it lives in this coroutine's
        // frame until the await has ended.
        auto t = service_->cacheResponse(std::move(name), std::move(answer));
        co_await std::move(t);
    }
    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) override {
        auto t = service_->cachedResponse(std::move(name));
        co_return co_await std::move(t);
    }
    QCoro::Task<QJsonObject> queueJournalEntry(int hour, QString logDate, QString text,
                                               std::optional<JournalLanding> landing) override {
        auto t = service_->queueJournalEntry(hour, std::move(logDate), std::move(text), std::move(landing));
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

    void pushWhenFree() override { service_->pushWhenFree(); }

private:
    // Shared ownership keeps the service alive as long as this view of it exists.
    const std::shared_ptr<OfflineService> service_;
};

}  // namespace

QStringList journalIds(const QJsonObject& day) {
    QStringList ids;
    // A missing "items" reads as an empty array and a row that is no object as one without an id,
    // so both are passed over.
    for (const QJsonValue& v : day.value(QLatin1String("items")).toArray())
        if (const QString id = v.toObject().value(QLatin1String("id")).toString(); !id.isEmpty()) ids << id;
    return ids;
}

std::optional<QJsonObject> landedJournalEntry(const QJsonObject& day, const QString& text,
                                                              const QStringList& known) {
    // The server keeps the text trimmed; the composer allows one entry an
    // hour, so the same words under a new id are this entry.
    const QString sent = text.trimmed();
    for (const QJsonValue& v : day.value(QLatin1String("items")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString id = e.value(QLatin1String("id")).toString();
        // With "a" known and rows "a" and "c" both saying "Read", "a" is skipped and "c" is
        // returned. The first match in the day's order wins.
        if (!id.isEmpty() && !known.contains(id) && e.value(QLatin1String("text")).toString().trimmed() == sent)
            return e;
    }
    return std::nullopt;
}

qint64 practiceCountOf(const QJsonObject& step) {
    // Each missing level reads as an empty object, so the chain needs no checks and ends at 0.
    return step.value(QLatin1String("homePrep")).toObject().value(QLatin1String("practice")).toObject()
        .value(QLatin1String("attempts")).toInteger(0);
}

const state::Provider<std::shared_ptr<OfflineAccess>> offlineAccessProvider{
    [](state::Ref& ref) -> std::shared_ptr<OfflineAccess> {
        return std::make_shared<ServiceOfflineAccess>(ref.watch(offlineServiceProvider));
    }};
