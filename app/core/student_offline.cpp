#include "core/student_offline.h"

#include "core/api_client_provider.h"
#include "core/api_exception.h"
#include "core/offline_store_provider.h"
#include "core/user_role.h"

#include <QFileInfo>

namespace {
const QString kNoStore = QStringLiteral("Oflayn xotira tayyor emas");
const QString kNoStudent = QStringLiteral("Oflayn rejim faqat o'quvchi hisobida ishlaydi");

QString stepKey(const char* prefix, qint64 stepId) { return QLatin1String(prefix) + QString::number(stepId); }
}  // namespace

StoreStudentOffline::StoreStudentOffline(std::shared_ptr<OfflineStore> store,
                                         std::function<std::optional<QString>()> studentId)
    : store_(std::move(store)), studentId_(std::move(studentId)) {}

QString StoreStudentOffline::requireWriter() const {
    if (!store_) throw ApiException(0, kNoStore);
    const auto id = studentId_ ? studentId_() : std::nullopt;
    if (!id) throw ApiException(0, kNoStudent);
    return *id;
}

QCoro::Task<std::optional<QJsonObject>> StoreStudentOffline::queueItem(QString key) {
    const auto id = studentId_ ? studentId_() : std::nullopt;
    if (!store_ || !id) co_return std::nullopt;
    auto read = store_->queueItems(*id);
    const auto items = co_await std::move(read);
    for (const auto& [k, v] : items)
        if (k == key) co_return v;
    co_return std::nullopt;
}

QCoro::Task<void> StoreStudentOffline::queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions) {
    const QString user = requireWriter();
    const QString clientId = newClientId();
    QJsonObject item{{"type", "practice"},
                     {"clientId", clientId},
                     {"stepId", stepId},
                     {"totalQuestions", totalQuestions},
                     {"correctCount", correctCount}};
    auto write = store_->putQueueItem(user, QStringLiteral("practice:") + clientId, item);
    co_await std::move(write);
}

QCoro::Task<qint64> StoreStudentOffline::pendingPracticeAttempts(qint64 stepId) {
    const auto id = studentId_ ? studentId_() : std::nullopt;
    if (!store_ || !id) co_return 0;
    auto read = store_->queueItems(*id);
    const auto items = co_await std::move(read);
    qint64 n = 0;
    for (const auto& [k, v] : items) {
        const QJsonValue step = v.value("stepId");
        if (v.value("type").toString() == QLatin1String("practice") && step.isDouble() && step.toInteger() == stepId)
            ++n;
    }
    co_return n;
}

QCoro::Task<qint64> StoreStudentOffline::pendingVideoCount(qint64 stepId) {
    auto read = queueItem(stepKey("video:", stepId));
    const auto item = co_await std::move(read);
    co_return item ? item->value("watchCount").toInteger(0) : 0;
}

QCoro::Task<qint64> StoreStudentOffline::queueVideoWatch(qint64 stepId, std::optional<QString> videoId,
                                                         qint64 serverCount) {
    const QString user = requireWriter();
    auto pending = pendingVideoCount(stepId);
    const qint64 queued = co_await std::move(pending);
    const qint64 count = std::max(serverCount, queued) + 1;
    QJsonObject item{{"type", "video"}, {"stepId", stepId}};
    if (videoId) item.insert("videoId", *videoId);
    item.insert("watchCount", count);
    item.insert("offlineCount", count);
    auto write = store_->putQueueItem(user, stepKey("video:", stepId), item);
    co_await std::move(write);
    co_return count;
}

QCoro::Task<qint64> StoreStudentOffline::pendingVocabSeen(qint64 stepId) {
    auto read = queueItem(stepKey("vocab:", stepId));
    const auto item = co_await std::move(read);
    co_return item ? item->value("seenCards").toInteger(0) : 0;
}

QCoro::Task<void> StoreStudentOffline::queueVocabSeen(qint64 stepId, qint64 seenCards) {
    const QString user = requireWriter();
    auto pending = pendingVocabSeen(stepId);
    const qint64 queued = co_await std::move(pending);
    QJsonObject item{{"type", "vocab"}, {"stepId", stepId}, {"seenCards", std::max(seenCards, queued)}};
    auto write = store_->putQueueItem(user, stepKey("vocab:", stepId), item);
    co_await std::move(write);
}

QCoro::Task<void> StoreStudentOffline::cacheResponse(QString name, QJsonObject answer) {
    const auto id = studentId_ ? studentId_() : std::nullopt;
    if (!store_ || !id) co_return;
    auto write = store_->putState(*id, QStringLiteral("resp_") + name, answer);
    co_await std::move(write);
}

QCoro::Task<std::optional<QJsonObject>> StoreStudentOffline::cachedResponse(QString name) {
    const auto id = studentId_ ? studentId_() : std::nullopt;
    if (!store_ || !id) co_return std::nullopt;
    auto read = store_->state(*id, QStringLiteral("resp_") + name);
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QJsonObject>> StoreStudentOffline::cachedStep(qint64 stepId) {
    if (!store_) co_return std::nullopt;
    auto read = store_->step(int(stepId));
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QString>> StoreStudentOffline::localVideoPath(qint64 stepId) {
    if (!store_) co_return std::nullopt;
    auto read = store_->assetsOfKind(QStringLiteral("VIDEO"));
    const auto assets = co_await std::move(read);
    for (const QJsonObject& a : assets) {
        const QJsonValue step = a.value("stepId");
        const QString path = a.value("path").toString();
        if (step.isDouble() && step.toInteger() == stepId && !path.isEmpty() && QFileInfo::exists(path))
            co_return path;
    }
    co_return std::nullopt;
}

const state::Provider<std::shared_ptr<StudentOffline>> studentOfflineProvider{[](state::Ref& ref) {
    auto store = ref.watch(offlineStoreProvider);
    auto api = ref.watch(apiClientProvider);
    std::weak_ptr<ApiClient> weak = api;
    return std::shared_ptr<StudentOffline>(
        std::make_shared<StoreStudentOffline>(store, [weak]() -> std::optional<QString> {
            auto client = weak.lock();
            if (!client || !client->session() || client->session()->user.role != UserRole::student)
                return std::nullopt;
            return client->session()->user.id;
        }));
}};
