#include "core/offline_access.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/offline_store.h"
#include "core/offline_store_provider.h"
#include "core/user_role.h"

#include <algorithm>

namespace {

const QString kLocalPrefix = QStringLiteral("local-");

QString hourLabel(qint64 hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

QJsonObject localRow(const QString& clientId, const QJsonObject& item) {
    const bool done = item.value("isDone").toBool(false);
    const qint64 hour = item.value("hour").toInteger();
    return QJsonObject{{"id", kLocalPrefix + clientId},
                       {"hour", hour},
                       {"timeLabel", hourLabel(hour)},
                       {"text", item.value("text").toString()},
                       {"isDone", done},
                       {"doneLabel", done ? QStringLiteral("Bajarildi") : QStringLiteral("Jarayonda")},
                       {"source", QStringLiteral("OFLAYN")}};
}

// Over the offline store, for the student signed in on the client.
class StoreOfflineAccess final : public OfflineAccess {
public:
    StoreOfflineAccess(std::shared_ptr<OfflineStore> store, std::shared_ptr<ApiClient> client)
        : store_(std::move(store)), client_(std::move(client)) {}

    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) override {
        const auto user = studentUserId();
        if (!store_ || !user) co_return;
        auto put = store_->putState(*user, QStringLiteral("resp_") + name, answer);
        co_await put;
    }

    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) override {
        const auto user = studentUserId();
        if (!store_ || !user) co_return std::nullopt;
        auto read = store_->state(*user, QStringLiteral("resp_") + name);
        auto found = co_await read;
        co_return found;
    }

    QCoro::Task<QJsonObject> queueJournalEntry(int hour, QString logDate, QString text) override {
        const QString user = requireStudent();
        const QString clientId = newClientId();
        const QJsonObject item{{"type", "journal"}, {"clientId", clientId}, {"logDate", logDate},
                               {"hour", hour},      {"text", text},         {"isDone", false}};
        auto put = store_->putQueueItem(user, QStringLiteral("journal:") + clientId, item);
        co_await put;
        QJsonObject row = localRow(clientId, item);
        row.insert("date", logDate);
        co_return row;
    }

    QCoro::Task<bool> toggleQueuedJournal(QString id, bool isDone) override {
        const auto user = studentUserId();
        if (!store_ || !user) co_return false;
        QString clientId = id;
        const qsizetype at = clientId.indexOf(kLocalPrefix);
        if (at >= 0) clientId.remove(at, kLocalPrefix.size());
        const QString key = QStringLiteral("journal:") + clientId;
        auto read = store_->queueItems(*user);
        const auto items = co_await read;
        for (const auto& [k, item] : items) {
            if (k != key) continue;
            QJsonObject changed = item;
            changed.insert("isDone", isDone);
            auto put = store_->putQueueItem(*user, key, changed);
            co_await put;
            co_return true;
        }
        co_return false;
    }

    QCoro::Task<QList<QJsonObject>> queuedJournalEntries(QString date) override {
        const auto user = studentUserId();
        if (!store_ || !user) co_return QList<QJsonObject>{};
        auto read = store_->queueItems(*user);
        const auto items = co_await read;
        QList<QJsonObject> rows;
        for (const auto& [k, item] : items) {
            if (item.value("type").toString() != QLatin1String("journal")) continue;
            if (item.value("logDate").toString() != date) continue;
            rows.append(localRow(item.value("clientId").toString(), item));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("hour").toInteger() < b.value("hour").toInteger();
        });
        co_return rows;
    }

private:
    std::optional<QString> studentUserId() const {
        if (!client_) return std::nullopt;
        const auto& session = client_->session();
        if (!session || session->user.role != UserRole::student) return std::nullopt;
        return session->user.id;
    }
    QString requireStudent() const {
        if (!store_) throw ApiException(0, QStringLiteral("Oflayn xotira tayyor emas"));
        const auto user = studentUserId();
        if (!user) throw ApiException(0, QStringLiteral("Oflayn rejim faqat o'quvchi hisobida ishlaydi"));
        return *user;
    }

    std::shared_ptr<OfflineStore> store_;
    std::shared_ptr<ApiClient> client_;
};

}  // namespace

const state::Provider<std::shared_ptr<OfflineAccess>> offlineAccessProvider{
    [](state::Ref& ref) -> std::shared_ptr<OfflineAccess> {
        return std::make_shared<StoreOfflineAccess>(ref.watch(offlineStoreProvider), ref.watch(apiClientProvider));
    }};
