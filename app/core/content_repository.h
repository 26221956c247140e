// Data access for what a student learns: the current-step page, any step by
// number and the two home-preparation counters (vocabulary cards seen, video
// views). All four keep working without the server: pages are then built on
// the device from the cached answer and the downloaded step, with the queued
// counters merged in so offline progress shows at once.
#pragma once

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/models/content_models.h"
#include "core/student_offline.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class ContentRepository {
public:
    ContentRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<StudentOffline> offline,
                      ConnectivityService& connectivity);

    QCoro::Task<MyCurrentStep> myCurrent();
    QCoro::Task<StepContent> step(qint64 stepId);
    // totalCards is what the page knows; it is not sent.
    QCoro::Task<HomePrepVocabResult> vocabCardSeen(qint64 stepId, qint64 seenCards, qint64 totalCards);
    // watchCount is the view count the page knows; only stepId and videoId are sent.
    QCoro::Task<HomePrepVideoResult> videoWatched(qint64 stepId, qint64 watchCount, qint64 requiredViews,
                                                  std::optional<QString> videoId = std::nullopt);

private:
    QCoro::Task<MyCurrentStep> offlineCurrent();
    QCoro::Task<StepContent> offlineStep(qint64 stepId);
    // Puts the queued counters of the step's own number into its "homePrep".
    QCoro::Task<QJsonObject> withQueuedCounters(QJsonObject step, qint64 stepId);

    const std::shared_ptr<ApiClient> api_;
    const std::shared_ptr<StudentOffline> offline_;
    ConnectivityService* const connectivity_;
};

extern const state::Provider<std::shared_ptr<ContentRepository>> contentRepositoryProvider;
extern const state::FutureProvider<MyCurrentStep> myCurrentStepProvider;
