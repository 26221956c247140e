/*
 * Each repository method makes one request, awaits the JSON answer and returns a parsed model or a
 * single field of it; failures travel to the caller as exceptions. my() is the one method that
 * also uses the offline side: it stores the answer it gets and falls back to that copy when the
 * request fails with status 0. The providers build the repository from the watched client and
 * offline access and wrap its read calls as futures. The writing calls refresh no provider, so
 * their caller has to renew what they changed.
 */
#include "core/progress_repository.h"

#include "core/api_client_provider.h"
#include "core/app_clock.h"
#include "core/connectivity_service.h"
#include "core/json_fields.h"
#include "core/off_thread.h"
#include "core/answer_shape.h"

namespace {
// my() stores and reads its copy under this name. A new name would leave the copies stored earlier
// unread.
const QString kProgressCache = QStringLiteral("progress_my");
}

QCoro::Task<MyProgress> ProgressRepository::my() const {
    // Carries the failure out of the catch block, because C++ allows no co_await inside a handler
    // and the stored copy has to be awaited.
    std::optional<ApiException> unreachable;
    try {
        auto call = guardNetwork(client_->get(QStringLiteral("/progress/my")));
        const QJsonObject answer = co_await std::move(call);
        // Stored before parsing: the copy is the server's answer as it came.
        auto store = offline_->cacheResponse(kProgressCache, answer);
        co_await std::move(store);
        co_return MyProgress::fromJson(answer);
    } catch (const ApiException& e) {
        // Only status 0 leads to the stored copy. With a real HTTP status, say 403, the server did
        // answer, so the error goes on to the caller and no old page covers it.
        if (e.statusCode() != 0) throw;
        unreachable = e;
    }
    // Reached only from the catch block with status 0, since the try block otherwise returns or
    // throws; unreachable therefore holds a value here.
    auto read = offline_->cachedResponse(kProgressCache);
    const auto cached = co_await std::move(read);
    // Without a copy the caller gets the request's own failure, not an empty page.
    if (!cached) throw *unreachable;
    co_return MyProgress::fromJson(*cached);
}

QCoro::Task<TeacherQueue> ProgressRepository::queue() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/progress/queue"), QueryParams{}));
    const QJsonObject answer = co_await std::move(call);
    co_return TeacherQueue::fromJson(answer);
}

// An answer without a "stats" object still counts as a made approval: the result is std::nullopt,
// while a failed request throws. Callers must not take the empty result for a refusal.
QCoro::Task<std::optional<ProgressStats>> ProgressRepository::approve(qint64 stepId, QString studentId) const {
    const JsonBody body{{"studentId", studentId}, {"stepId", stepId}};
    auto call = guardNetwork(client_->post(QStringLiteral("/progress/approve"), body));
    const QJsonObject answer = co_await std::move(call);
    const auto stats = json::maybeObject(answer, "stats");
    if (!stats) co_return std::nullopt;
    co_return ProgressStats::fromJson(*stats);
}

QCoro::Task<TeamLeadBoard> ProgressRepository::teamLead() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/progress/team-lead")));
    const QJsonObject answer = co_await std::move(call);
    co_return TeamLeadBoard::fromJson(answer);
}

QCoro::Task<bool> ProgressRepository::teamLeadCheck(bool isReady, qint64 stepId, QString studentId) const {
    const JsonBody body{{"studentId", studentId}, {"stepId", stepId}, {"isReady", isReady}};
    auto call = guardNetwork(client_->post(QStringLiteral("/progress/team-lead-check"), body));
    const QJsonObject answer = co_await std::move(call);
    // The value sent is the fallback: after sending true, an answer of {} gives true and
    // {"isReady": false} gives false.
    co_return json::optBool(answer, "isReady", isReady);
}

QCoro::Task<QList<RedListRow>> ProgressRepository::redList() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/stats/red-list")));
    const QJsonObject answer = co_await std::move(call);
    // The reader captures nothing and works only on the object handed to it, so it depends on
    // neither the repository nor this coroutine's locals.
    auto reading = readAnswer<QList<RedListRow>>(answer, "items", [](const QJsonObject& o) {
        return json::listOf<RedListRow>(o, "items", &RedListRow::fromJson);
    });
    co_return co_await std::move(reading);
}

QCoro::Task<NotificationFeed> ProgressRepository::notifications() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/notifications")));
    const QJsonObject answer = co_await std::move(call);
    co_return NotificationFeed::fromJson(answer);
}

QCoro::Task<qint64> ProgressRepository::unreadCount() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/notifications/unread-count")));
    const QJsonObject answer = co_await std::move(call);
    // A missing "unread" counts as 0, so 0 does not prove that the server sent a number.
    co_return json::optInt(answer, "unread", 0);
}

QCoro::Task<void> ProgressRepository::markRead(QString id) const {
    // No body at all, not even an empty object.
    auto call = data_detail::anyShape(
        client_->patch(QStringLiteral("/notifications/") + ApiClient::segment(id) + QStringLiteral("/read")));
    co_await call;
}

// Unlike markRead() this passes a body, an empty JsonBody. The count and the feed already fetched
// stay as they are until their providers run again.
QCoro::Task<void> ProgressRepository::readAll() const {
    auto call = data_detail::anyShape(client_->post(QStringLiteral("/notifications/read-all"), JsonBody{}));
    co_await std::move(call);
}

// The repository's two pointers are const, so a changed client or offline access is taken up by
// building a new repository, and the providers watching this one follow.
const state::Provider<std::shared_ptr<ProgressRepository>> progressRepositoryProvider{
    [](state::Ref& ref) {
        return std::make_shared<ProgressRepository>(ref.watch(apiClientProvider), ref.watch(offlineAccessProvider));
    }};

const state::FutureProvider<MyProgress> myProgressProvider{
    [](state::Ref& ref) -> QCoro::Task<MyProgress> {
        // Watched so the page is fetched again on each change of network state and day.
        (void)ref.watch(connectivityProvider);
        (void)ref.watch(tashkentDayProvider);
        // The local shared_ptr keeps the repository alive across the await: my() still uses its
        // offline_ member after the request has ended, even if the provider has built another by
        // then.
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->my();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

// Watches the repository alone; unlike myProgressProvider it names neither the network state nor
// the day as a reason to fetch again.
const state::FutureProvider<TeacherQueue> teacherQueueProvider{
    [](state::Ref& ref) -> QCoro::Task<TeacherQueue> {
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->queue();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<QList<RedListRow>> redListProvider{
    [](state::Ref& ref) -> QCoro::Task<QList<RedListRow>> {
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->redList();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<TeamLeadBoard> teamLeadBoardProvider{
    [](state::Ref& ref) -> QCoro::Task<TeamLeadBoard> {
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->teamLead();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

// The count comes from its own request and is not derived from notificationFeedProvider, so after
// a change both have to be fetched again to agree.
const state::FutureProvider<qint64> unreadNotificationsProvider{
    [](state::Ref& ref) -> QCoro::Task<qint64> {
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->unreadCount();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<NotificationFeed> notificationFeedProvider{
    [](state::Ref& ref) -> QCoro::Task<NotificationFeed> {
        auto repo = ref.watch(progressRepositoryProvider);
        auto task = repo->notifications();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};
