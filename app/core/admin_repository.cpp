/*
 * Builds the paths, queries and bodies of the admin's calls and turns the answers into model
 * objects. The usual path is a client call awaited inside guardNetwork, then the model's
 * fromJson(), which runs outside the guard, so what it throws reaches the caller as it is.
 * Creating and deleting a question go through anyShape instead, since there a successful status
 * counts and not the shape of the body. The optional list filters and step texts are left out of
 * the request when they are not set.
 */
#include "core/admin_repository.h"

#include "core/answer_shape.h"

#include <QJsonArray>

using data_detail::anyShape;

namespace {
// Kept as text because it goes straight into the query; both paged lists use it.
const QString kPageSize = QStringLiteral("50");
}

QCoro::Task<ContentSummary> AdminRepository::contentSummary() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/content/summary")));
    co_return ContentSummary::fromJson(o);
}

QCoro::Task<StepPage> AdminRepository::steps(qint64 page, std::optional<QString> phase,
                                             std::optional<QString> state) const {
    // A filter without a value adds no parameter. With phase unset, state "x" and page 2 the query
    // is state=x, page=2, pageSize=50.
    QueryParams q;
    if (phase) q.append({QStringLiteral("phase"), *phase});
    if (state) q.append({QStringLiteral("state"), *state});
    q.append({QStringLiteral("page"), QString::number(page)});
    q.append({QStringLiteral("pageSize"), kPageSize});
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/content/admin/steps"), std::move(q)));
    co_return StepPage::fromJson(o);
}

QCoro::Task<StepDraft> AdminRepository::step(qint64 stepId) const {
    const QJsonObject o =
        co_await guardNetwork(client_->get(QStringLiteral("/content/admin/steps/") + QString::number(stepId)));
    co_return StepDraft::fromJson(o);
}

// Kind, title, the published flag and the two lists are always in the body; the other fields
// appear only when they hold something. A cleared text is therefore sent as a missing key and not
// as "".
JsonBody AdminRepository::saveBody(const StepSave& s) {
    JsonBody body{{"kind", s.kind}, {"title", s.title}};
    if (!s.instruction.isEmpty()) body.insert("instruction", s.instruction);
    if (s.developmentText && !s.developmentText->isEmpty()) body.insert("developmentText", *s.developmentText);
    if (s.monologueText && !s.monologueText->isEmpty()) body.insert("monologueText", *s.monologueText);
    // Tested for presence alone, unlike the texts above: a value of 0 is sent.
    if (s.reviewFrom) body.insert("reviewFrom", *s.reviewFrom);
    if (s.reviewTo) body.insert("reviewTo", *s.reviewTo);
    body.insert("isPublished", s.isPublished);
    // Inserted even when empty, so a step without words still sends "vocabulary": [] and not a
    // missing key. The videos below follow the same rule.
    JsonList vocabulary;
    for (const VocabDraft& v : s.vocabulary) vocabulary.append(v.toJson());
    body.insert("vocabulary", vocabulary);
    JsonList videos;
    for (const VideoDraft& v : s.videos) videos.append(v.toJson());
    body.insert("videos", videos);
    return body;
}

// The step id goes into the path and is not part of the body. The client may also throw
// FormatError here when the save succeeded but its answer was cut, so that failure does not mean
// the step is unsaved.
QCoro::Task<StepSaved> AdminRepository::saveStep(StepSave save) const {
    const QJsonObject o = co_await guardNetwork(
        client_->put(QStringLiteral("/content/steps/") + QString::number(save.stepId), saveBody(save)));
    co_return StepSaved::fromJson(o);
}

QCoro::Task<QuestionPage> AdminRepository::questions(qint64 page, std::optional<QString> source) const {
    QueryParams q;
    if (source) q.append({QStringLiteral("source"), *source});
    q.append({QStringLiteral("page"), QString::number(page)});
    q.append({QStringLiteral("pageSize"), kPageSize});
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/content/questions"), std::move(q)));
    co_return QuestionPage::fromJson(o);
}

QCoro::Task<void> AdminRepository::createQuestion(NewQuestion n) const {
    JsonBody body{{"stepId", n.stepId}, {"type", n.type}, {"prompt", n.prompt}, {"correctAnswer", n.correctAnswer}};
    if (!n.distractors.isEmpty()) body.insert("distractors", n.distractors);
    // A body that is no JSON object still counts as success here; an error status is thrown as
    // usual.
    co_await anyShape(client_->post(QStringLiteral("/content/questions"), std::move(body)));
}

// The id is text, so it is percent-encoded to stay one path segment: "a/b" goes out as "a%2Fb". An
// answer without a JSON object comes back as an empty object.
QCoro::Task<QJsonObject> AdminRepository::deleteQuestion(QString id) const {
    const QJsonObject o = co_await anyShape(client_->del(QStringLiteral("/content/questions/") + ApiClient::segment(id)));
    co_return o;
}

QCoro::Task<QJsonObject> AdminRepository::generateQuestions(qint64 fromStep, qint64 toStep) const {
    const JsonBody body{{"fromStep", fromStep}, {"toStep", toStep}};
    const QJsonObject o = co_await guardNetwork(client_->post(QStringLiteral("/content/generate-questions"), std::move(body)));
    co_return o;
}

QCoro::Task<NetworkFinance> AdminRepository::networkFinance() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/finance/network")));
    co_return NetworkFinance::fromJson(o);
}

// Asks the same path as networkFinance() with format=csv added, and uses getText() because the
// answer is not JSON and would fail in the object decoder.
QCoro::Task<QString> AdminRepository::networkFinanceCsv() const {
    const QueryParams q{{QStringLiteral("format"), QStringLiteral("csv")}};
    const QString text = co_await guardNetwork(client_->getText(QStringLiteral("/finance/network"), std::move(q)));
    co_return text;
}

QCoro::Task<NetworkOverview> AdminRepository::networkOverview() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/stats/network-overview")));
    co_return NetworkOverview::fromJson(o);
}

QCoro::Task<BranchCompare> AdminRepository::branchCompare() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/stats/branches")));
    co_return BranchCompare::fromJson(o);
}

QCoro::Task<TeacherQualityBoard> AdminRepository::teacherQuality() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/stats/teacher-quality")));
    co_return TeacherQualityBoard::fromJson(o);
}
