/*
 * Answers step pages and home-preparation counters from the server first and from StudentOffline
 * when it gives no answer. Each public call sends its request only while the service reports
 * online; an ApiException with status 0 drops to the local path, while other statuses reach the
 * caller. myCurrent() stores its answer, which offlineCurrent() later reads back and combines with
 * the downloaded step. Both offline readers pass the step through withQueuedCounters(), so
 * progress queued by vocabCardSeen() and videoWatched() appears in the page.
 */
#include "core/content_repository.h"

#include "core/api_client_provider.h"
#include "core/json_fields.h"
#include "core/models/parse_util.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcContent, "zarvek.content", QtDebugMsg)

namespace {

const QString kNoCachedPage = QStringLiteral("Avval internet bilan kiring");

// A copy that shares nothing with the stored answer.
QJsonObject deepCopy(const QJsonObject& o) {
    return QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
}

// The step number a step object names itself with, else fallback.
qint64 ownStepId(const QJsonObject& step, qint64 fallback) {
    // Accepts whole numbers only: toInteger() gives 0 for 12.5, which differs from 12.5, so
    // fallback is used, as it is for a string or a missing id.
    const QJsonValue id = step.value("id");
    return id.isDouble() && id.toDouble() == double(id.toInteger()) ? id.toInteger() : fallback;
}

// The error of the fall-back rule that switches to the offline path.
bool isNoAnswer(const ApiException& e) { return e.statusCode() == 0; }

}  // namespace

ContentRepository::ContentRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<StudentOffline> offline,
                                     ConnectivityService& connectivity)
    : api_(std::move(api)), offline_(std::move(offline)), connectivity_(&connectivity) {}

QCoro::Task<MyCurrentStep> ContentRepository::myCurrent() {
    if (connectivity_->isOnline()) {
        // The answer is carried out of the try block because co_await is not allowed in a catch
        // handler, so the offline path has to start after it.
        std::optional<QJsonObject> answer;
        try {
            auto call = guardNetwork(api_->get(QStringLiteral("/content/my-current"),
                                               QueryParams{{"before", QStringLiteral("10")}, {"after", QStringLiteral("4")}}));
            answer = co_await std::move(call);
        } catch (const ApiException& e) {
            if (!isNoAnswer(e)) throw;
        }
        if (answer) {
            // Stored before parsing: a page that fails to parse fails the same way offline.
            auto store = offline_->cacheResponse(QStringLiteral("my_current"), *answer);
            co_await std::move(store);
            co_return MyCurrentStep::fromJson(*answer);
        }
        qCDebug(lcContent) << "my-current: no usable answer, building the page on the device";
    }
    auto local = offlineCurrent();
    co_return co_await std::move(local);
}

QCoro::Task<MyCurrentStep> ContentRepository::offlineCurrent() {
    auto read = offline_->cachedResponse(QStringLiteral("my_current"));
    const std::optional<QJsonObject> cached = co_await std::move(read);
    // Even with the step downloaded, there is no page to place it in without a stored answer.
    if (!cached) throw ApiException(0, kNoCachedPage);

    QJsonObject page = deepCopy(*cached);
    const qint64 current = json::optInt(page, "currentStep", 1);
    const std::optional<QJsonObject> cachedStep = json::maybeObject(page, "step");

    auto readStep = offline_->cachedStep(current);
    const std::optional<QJsonObject> downloaded = co_await std::move(readStep);
    // A downloaded step takes the place of the cached one; with no download the cached one stays,
    // and with neither the page is parsed as stored.
    std::optional<QJsonObject> step = cachedStep;
    if (downloaded) {
        QJsonObject s = deepCopy(*downloaded);
        // The server's counters belong to the step they were given for; those
        // of another step never show on this one.
        QJsonValue prep = QJsonValue::Null;
        // With currentStep 8 and a cached step whose id is 7, prep stays null and the counters
        // start from the queue alone; when the cached id is also 8, its homePrep is carried over.
        if (cachedStep && ownStepId(*cachedStep, current) == current) prep = cachedStep->value("homePrep");
        // Inserting an undefined value would remove the key, so a missing homePrep is written as
        // null.
        s.insert("homePrep", prep.isUndefined() ? QJsonValue::Null : prep);
        step = s;
    }
    if (step) {
        // Uses the step's own number, since without a download the cached step may differ from
        // currentStep and the queue is asked per step.
        auto merge = withQueuedCounters(*step, ownStepId(*step, current));
        page.insert("step", co_await std::move(merge));
    }
    co_return MyCurrentStep::fromJson(page);
}

QCoro::Task<StepContent> ContentRepository::step(qint64 stepId) {
    if (connectivity_->isOnline()) {
        std::optional<QJsonObject> answer;
        try {
            auto call = guardNetwork(api_->get(QStringLiteral("/content/steps/") + QString::number(stepId)));
            answer = co_await std::move(call);
        } catch (const ApiException& e) {
            if (!isNoAnswer(e)) throw;
        }
        if (answer) {
            // An answer without a step is still a server answer, so it ends in status 404 here and
            // does not fall back to a downloaded copy.
            const auto step = json::maybeObject(*answer, "step");
            if (!step)
                throw ApiException(404, QString::number(stepId) + QStringLiteral("-qadam kontenti hali kiritilmagan"));
            co_return StepContent::fromJson(*step);
        }
    }
    auto local = offlineStep(stepId);
    co_return co_await std::move(local);
}

QCoro::Task<StepContent> ContentRepository::offlineStep(qint64 stepId) {
    auto read = offline_->cachedStep(stepId);
    const std::optional<QJsonObject> downloaded = co_await std::move(read);
    if (!downloaded) throw ApiException(0, QString::number(stepId) + QStringLiteral("-qadam oflayn paketda yo'q"));
    auto merge = withQueuedCounters(deepCopy(*downloaded), stepId);
    const QJsonObject step = co_await std::move(merge);
    co_return StepContent::fromJson(step);
}

QCoro::Task<QJsonObject> ContentRepository::withQueuedCounters(QJsonObject step, qint64 stepId) {
    auto videoTask = offline_->pendingVideoCount(stepId);
    const qint64 pendingVideo = co_await std::move(videoTask);
    auto vocabTask = offline_->pendingVocabSeen(stepId);
    const qint64 pendingVocab = co_await std::move(vocabTask);
    auto practiceTask = offline_->pendingPracticeAttempts(stepId);
    const qint64 pendingPractice = co_await std::move(practiceTask);

    QJsonObject prep = json::objectOrEmpty(step, "homePrep");
    QJsonObject video = json::objectOrEmpty(prep, "video");
    QJsonObject vocab = json::objectOrEmpty(prep, "vocab");
    QJsonObject practice = json::objectOrEmpty(prep, "practice");

    // Takes the larger number instead of the sum: 3 views on the server and 4 pending give 4, not
    // 7. With requiredViews 5 the video is then still not ready.
    const qint64 watch = std::max(json::optInt(video, "watchCount", 0), pendingVideo);
    video.insert("watchCount", watch);
    video.insert("isReady", watch >= json::optInt(video, "requiredViews", 5));
    vocab.insert("seenCards", std::max(json::optInt(vocab, "seenCards", 0), pendingVocab));
    // Practice attempts add up instead: 2 counted by the server and 3 pending give 5.
    practice.insert("attempts", json::optInt(practice, "attempts", 0) + pendingPractice);

    // QJsonObject values are copies, so the changed parts must be put back from the inside out, or
    // step would keep the old counters.
    prep.insert("video", video);
    prep.insert("vocab", vocab);
    prep.insert("practice", practice);
    step.insert("homePrep", prep);
    co_return step;
}

QCoro::Task<HomePrepVocabResult> ContentRepository::vocabCardSeen(qint64 stepId, qint64 seenCards, qint64 totalCards) {
    (void)totalCards;
    if (connectivity_->isOnline()) {
        std::optional<QJsonObject> answer;
        try {
            auto call = guardNetwork(
                api_->post(QStringLiteral("/home/vocab-card"), JsonBody{{"stepId", stepId}, {"seenCards", seenCards}}));
            answer = co_await std::move(call);
        } catch (const ApiException& e) {
            if (!isNoAnswer(e)) throw;
        }
        if (answer) co_return HomePrepVocabResult::fromJson(*answer);
    }
    auto queue = offline_->queueVocabSeen(stepId, seenCards);
    co_await std::move(queue);
    // Default-constructed: the queued number is not reported here, but counts once a page is next
    // built offline.
    co_return HomePrepVocabResult{};
}

QCoro::Task<HomePrepVideoResult> ContentRepository::videoWatched(qint64 stepId, qint64 watchCount,
                                                                 qint64 requiredViews, std::optional<QString> videoId) {
    if (connectivity_->isOnline()) {
        std::optional<QJsonObject> answer;
        try {
            JsonBody body{{"stepId", stepId}};
            if (videoId) body.insert("videoId", *videoId);
            auto call = guardNetwork(api_->post(QStringLiteral("/home/video-watch"), body));
            answer = co_await std::move(call);
        } catch (const ApiException& e) {
            if (!isNoAnswer(e)) throw;
        }
        if (answer) co_return HomePrepVideoResult::fromJson(*answer);
    }
    auto queue = offline_->queueVideoWatch(stepId, videoId, watchCount);
    // Readiness follows the count the queue returns, not the watchCount passed in: 5 returned with
    // requiredViews 5 is ready, 4 is not.
    const qint64 count = co_await std::move(queue);
    HomePrepVideoResult r;
    r.watchCount = count;
    r.requiredViews = requiredViews;
    r.isReady = count >= requiredViews;
    co_return r;
}

// The connectivity service is read, not watched, so going offline does not replace the repository.
// It is held by plain pointer and must outlive the repository.
const state::Provider<std::shared_ptr<ContentRepository>> contentRepositoryProvider{[](state::Ref& ref) {
    return std::make_shared<ContentRepository>(ref.watch(apiClientProvider), ref.watch(studentOfflineProvider),
                                               ref.read(connectivityProvider.notifier()));
}};

const state::FutureProvider<MyCurrentStep> myCurrentStepProvider{
    [](state::Ref& ref) -> QCoro::Task<MyCurrentStep> {
        (void)ref.watch(connectivityProvider);
        // The local shared_ptr keeps the repository alive while the call is suspended, even if the
        // provider is rebuilt meanwhile.
        auto repo = ref.watch(contentRepositoryProvider);
        auto call = repo->myCurrent();
        co_return co_await std::move(call);
    },
    state::Lifetime::AutoDispose};
