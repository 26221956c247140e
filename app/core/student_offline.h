// What the student's data repositories use of the offline service: the
// outbox counters of a step, the response cache and the downloaded step
// records. The repositories see only this interface, so the offline service
// can be swapped for its adapter without touching them.
//
// StoreStudentOffline is the plain implementation over the offline store and
// the signed-in student; it writes the outbox items and cache records in the
// same layout as the offline service, so both read each other's data.
#pragma once

#include "core/offline_store.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class StudentOffline {
public:
    virtual ~StudentOffline() = default;

    // Outbox. The queue operations fail with ApiException status 0 without a
    // store or a signed-in student; the counters then read 0.
    virtual QCoro::Task<void> queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions) = 0;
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
};

class StoreStudentOffline : public StudentOffline {
public:
    // store may be null; studentId gives the signed-in student's user id, or
    // none when nobody or a staff account is signed in.
    StoreStudentOffline(std::shared_ptr<OfflineStore> store, std::function<std::optional<QString>()> studentId);

    QCoro::Task<void> queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions) override;
    QCoro::Task<qint64> pendingPracticeAttempts(qint64 stepId) override;
    QCoro::Task<qint64> queueVideoWatch(qint64 stepId, std::optional<QString> videoId, qint64 serverCount) override;
    QCoro::Task<qint64> pendingVideoCount(qint64 stepId) override;
    QCoro::Task<void> queueVocabSeen(qint64 stepId, qint64 seenCards) override;
    QCoro::Task<qint64> pendingVocabSeen(qint64 stepId) override;
    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer) override;
    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name) override;
    QCoro::Task<std::optional<QJsonObject>> cachedStep(qint64 stepId) override;
    QCoro::Task<std::optional<QString>> localVideoPath(qint64 stepId) override;

private:
    // The student's user id; throws the outbox's ApiException when a write
    // cannot happen (the store is checked first).
    QString requireWriter() const;
    QCoro::Task<std::optional<QJsonObject>> queueItem(QString key);

    std::shared_ptr<OfflineStore> store_;
    std::function<std::optional<QString>()> studentId_;
};

// The offline side of the student's repositories. Built over the offline
// store and the API client's session user.
extern const state::Provider<std::shared_ptr<StudentOffline>> studentOfflineProvider;
