// Data access for spoken exams and practice. Exams always go to the server;
// practice keeps working without it: the set is then built on the device from
// the downloaded step, its answers are checked on the device, and the result
// is queued for the next synchronisation.
#pragma once

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/models/exam_models.h"
#include "core/student_offline.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>

class ExamRepository {
public:
    // The key of one question of the last practice set built on the device.
    struct AnswerKey {
        QStringList options;  // in the order the downloaded step stores them
        QString correctAnswer;
    };

    ExamRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<StudentOffline> offline,
                   ConnectivityService& connectivity);

    QCoro::Task<ExamAttempt> start(std::optional<QString> studentId = std::nullopt, bool isMock = false);
    QCoro::Task<ExamAnswerResult> answer(QString attemptId, QString questionId,
                                         std::optional<qint64> optionIndex = std::nullopt,
                                         std::optional<QString> givenAnswer = std::nullopt);
    QCoro::Task<void> finish(QString attemptId);
    QCoro::Task<ExamWaitingList> waiting();
    QCoro::Task<QList<ExamResultCard>> attempts();

    // Offline, or when the server gives no usable answer: the set built on the device.
    QCoro::Task<PracticeSet> practice(qint64 stepId);
    // A question of the last set built on the device is checked on the device,
    // online or not; any other goes to the server.
    QCoro::Task<PracticeCheck> practiceCheck(QString questionId, std::optional<qint64> optionIndex = std::nullopt,
                                             std::optional<QString> order = std::nullopt,
                                             std::optional<QString> givenAnswer = std::nullopt);
    // Offline, or when the server gives no usable answer: queued.
    QCoro::Task<void> savePracticeResult(qint64 correctCount, qint64 stepId, qint64 totalQuestions);

    const QHash<QString, AnswerKey>& answerKeys() const { return answerKeys_; }

private:
    QCoro::Task<PracticeSet> localPracticeSet(qint64 stepId);
    QCoro::Task<std::optional<qint64>> attemptsBefore(qint64 stepId);
    PracticeCheck localCheck(const AnswerKey& key, const std::optional<qint64>& optionIndex,
                             const std::optional<QString>& order, const std::optional<QString>& givenAnswer) const;

    const std::shared_ptr<ApiClient> api_;
    const std::shared_ptr<StudentOffline> offline_;
    ConnectivityService* const connectivity_;
    QHash<QString, AnswerKey> answerKeys_;
};

extern const state::Provider<std::shared_ptr<ExamRepository>> examRepositoryProvider;
extern const state::FutureProvider<ExamWaitingList> examWaitingProvider;
extern const state::FutureProvider<QList<ExamResultCard>> examResultsProvider;
