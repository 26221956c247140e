// What the student's data repositories use of the offline service: the
// outbox counters of a step, the response cache and the downloaded step
// records. The repositories see only this interface, so the offline service
// can be swapped for its adapter without touching them.
#pragma once

#include "core/offline_service.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class StudentOffline {
public:
    virtual ~StudentOffline() = default;

    // Outbox. The queue operations fail with ApiException status 0 without a
    // store or a signed-in student; the counters then read 0.
    // attemptsBefore: the step's count on the server before a send that may
    // have landed; the push then asks first whether it was made.
    virtual QCoro::Task<void> queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions,
                                            std::optional<qint64> attemptsBefore) = 0;
    virtual QCoro::Task<qint64> pendingPracticeAttempts(qint64 stepId) = 0;
    // Queues one more view; the count is the larger of serverCount and the
    // queued one, plus one. Returns it.
    virtual QCoro::Task<qint64> queueVideoWatch(qint64 stepId, std::optional<QString> videoId,
                                                qint64 serverCount) = 0;
    virtual QCoro::Task<qint64> pendingVideoCount(qint64 stepId) = 0;
    // Keeps the larger of seenCards and the queued count.
    virtual QCoro::Task<void> queueVocabSeen(qint64 stepId, qint64 seenCards) = 0;
    virtual QCoro::Task<qint64> pendingVocabSeen(qint64 stepId) = 0;

    // Response cache of the signed-in student (skipped / none without one).
    virtual QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) = 0;

    // Downloaded content; needs only the store.
    virtual QCoro::Task<std::optional<QJsonObject>> cachedStep(qint64 stepId) = 0;
    virtual QCoro::Task<std::optional<QString>> localVideoPath(qint64 stepId) = 0;

    // Pushes the outbox now, or once the push under way has ended.
    virtual void pushWhenFree() = 0;
};

// The offline service seen through this interface.
class ServiceStudentOffline : public StudentOffline {
public:
    explicit ServiceStudentOffline(std::shared_ptr<OfflineService> service) : service_(std::move(service)) {}

    QCoro::Task<void> queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions,
                                    std::optional<qint64> attemptsBefore) override {
        return service_->queuePractice(correctCount, stepId, totalQuestions, attemptsBefore);
    }
    QCoro::Task<qint64> pendingPracticeAttempts(qint64 stepId) override {
        return service_->pendingPracticeAttempts(stepId);
    }
    QCoro::Task<qint64> queueVideoWatch(qint64 stepId, std::optional<QString> videoId, qint64 serverCount) override {
        return service_->queueVideoWatch(stepId, std::move(videoId), serverCount);
    }
    QCoro::Task<qint64> pendingVideoCount(qint64 stepId) override { return service_->pendingVideoCount(stepId); }
    QCoro::Task<void> queueVocabSeen(qint64 stepId, qint64 seenCards) override {
        return service_->queueVocabSeen(stepId, seenCards);
    }
    QCoro::Task<qint64> pendingVocabSeen(qint64 stepId) override { return service_->pendingVocabSeen(stepId); }
    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) override {
        return service_->cacheResponse(std::move(name), std::move(answer));
    }
    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) override {
        return service_->cachedResponse(std::move(name));
    }
    QCoro::Task<std::optional<QJsonObject>> cachedStep(qint64 stepId) override { return service_->cachedStep(stepId); }
    QCoro::Task<std::optional<QString>> localVideoPath(qint64 stepId) override {
        return service_->localVideoPath(stepId);
    }
    void pushWhenFree() override { service_->pushWhenFree(); }

private:
    std::shared_ptr<OfflineService> service_;
};

// The offline side of the student's repositories: the offline service of the
// root container, rebuilt with it.
extern const state::Provider<std::shared_ptr<StudentOffline>> studentOfflineProvider;
