// Data access of the super admin: content authoring (catalogue summary, step
// pages and drafts, saving steps, the question bank) and the network
// statistics (finance with its CSV export, key figures, branch comparison,
// teacher quality). Stateless; one HTTP call per operation.
#pragma once

#include "core/api_client.h"
#include "core/models/authoring_models.h"
#include "core/models/stats_models.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

struct StepSave {
    qint64 stepId = 0;
    QString kind;
    QString title;                          // always sent
    QString instruction;                    // "" leaves it out
    std::optional<QString> developmentText;  // none or "" leaves it out
    std::optional<QString> monologueText;    // none or "" leaves it out
    std::optional<qint64> reviewFrom;
    std::optional<qint64> reviewTo;
    bool isPublished = false;
    QList<VocabDraft> vocabulary;
    QList<VideoDraft> videos;
};

struct NewQuestion {
    qint64 stepId = 0;
    QString type;  // "EN_TO_UZ", "UZ_TO_EN", "LISTENING"
    QString prompt;
    QString correctAnswer;
    QStringList distractors;  // left out when empty
};

class AdminRepository {
public:
    explicit AdminRepository(ApiClient& client) : client_(&client) {}

    // Authoring.
    QCoro::Task<ContentSummary> contentSummary() const;
    QCoro::Task<StepPage> steps(qint64 page, std::optional<QString> phase = std::nullopt,
                                std::optional<QString> state = std::nullopt) const;
    QCoro::Task<StepDraft> step(qint64 stepId) const;
    QCoro::Task<StepSaved> saveStep(StepSave save) const;
    QCoro::Task<QuestionPage> questions(qint64 page, std::optional<QString> source = std::nullopt) const;
    // The answer is not read; any successful answer will do.
    QCoro::Task<void> createQuestion(NewQuestion question) const;
    // The answer object as it came (it may hold a "message" to show).
    QCoro::Task<QJsonObject> deleteQuestion(QString id) const;
    // The answer object as it came; callers read "created" and "skipped".
    QCoro::Task<QJsonObject> generateQuestions(qint64 fromStep, qint64 toStep) const;

    // Network statistics.
    QCoro::Task<NetworkFinance> networkFinance() const;
    // The report as the server wrote it, unparsed.
    QCoro::Task<QString> networkFinanceCsv() const;
    QCoro::Task<NetworkOverview> networkOverview() const;
    QCoro::Task<BranchCompare> branchCompare() const;
    QCoro::Task<TeacherQualityBoard> teacherQuality() const;

    // The body saveStep() sends.
    static JsonBody saveBody(const StepSave& save);

private:
    ApiClient* const client_;
};
