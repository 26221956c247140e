/*
 * Sends exam and practice requests, and can build and mark a practice set on the device from a
 * downloaded step. Exam calls such as start(), answer() and finish() are single requests with no
 * offline path. practice() turns to localPracticeSet() when the server gives no answer; that fills
 * answerKeys_, which practiceCheck() consults before asking the server. savePracticeResult() posts
 * a result or queues it, first comparing attempt counts when the post may have been counted.
 */
#include "core/exam_repository.h"

#include "core/answer_check.h"
#include "core/api_client_provider.h"
#include "core/json_fields.h"
#include "core/offline_access.h"
#include "core/answer_shape.h"
#include "core/models/parse_util.h"
#include "core/app_clock.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <algorithm>
#include <numeric>
#include <random>
#include <QSet>

Q_LOGGING_CATEGORY(lcExam, "zarvek.exam", QtDebugMsg)

namespace {

const QString kNotRecognised = QStringLiteral("Tushunmadim — qayta gapiring");

// k counts from 0 and must not be negative: 0 gives A, 5 gives F, and from 6 on the result is a
// number, so 6 becomes 7.
QString letterOf(qint64 k) {
    static const char* letters[] = {"A", "B", "C", "D", "E", "F"};
    return k < 6 ? QLatin1String(letters[k]) : QString::number(k + 1);
}

// i / n * 100 rounded to the nearest integer, halves away from zero.
qint64 percentOf(qint64 i, qint64 n) { return (200 * i + n) / (2 * n); }

}  // namespace

ExamRepository::ExamRepository(std::shared_ptr<ApiClient> api, std::shared_ptr<StudentOffline> offline,
                               ConnectivityService& connectivity)
    : api_(std::move(api)), offline_(std::move(offline)), connectivity_(&connectivity) {}

QCoro::Task<ExamAttempt> ExamRepository::start(std::optional<QString> studentId, bool isMock) {
    JsonBody body;
    if (studentId) body.insert("studentId", *studentId);
    if (isMock) body.insert("isMock", true);
    auto call = guardNetwork(api_->post(QStringLiteral("/exams/start"), body));
    const QJsonObject answer = co_await std::move(call);
    co_return ExamAttempt::fromJson(answer);
}

QCoro::Task<ExamAnswerResult> ExamRepository::answer(QString attemptId, QString questionId,
                                                     std::optional<qint64> optionIndex,
                                                     std::optional<QString> givenAnswer) {
    JsonBody body{{"questionId", questionId}};
    if (optionIndex) body.insert("optionIndex", *optionIndex);
    if (givenAnswer) body.insert("givenAnswer", *givenAnswer);
    auto call = guardNetwork(api_->post(QStringLiteral("/exams/") + ApiClient::segment(attemptId) + QStringLiteral("/answer"), body));
    const QJsonObject answer = co_await std::move(call);
    co_return ExamAnswerResult::fromJson(answer);
}

QCoro::Task<void> ExamRepository::finish(QString attemptId) {
    // The answer is not read: any success body will do.
    auto call = data_detail::anyShape(api_->post(QStringLiteral("/exams/") + ApiClient::segment(attemptId) + QStringLiteral("/finish"), JsonBody{}));
    co_await call;
}

QCoro::Task<ExamWaitingList> ExamRepository::waiting() {
    auto call = guardNetwork(api_->get(QStringLiteral("/exams/waiting")));
    const QJsonObject answer = co_await std::move(call);
    co_return ExamWaitingList::fromJson(answer);
}

QCoro::Task<QList<ExamResultCard>> ExamRepository::attempts() {
    auto call = guardNetwork(api_->get(QStringLiteral("/exams/attempts"), QueryParams{}));
    const QJsonObject answer = co_await std::move(call);
    co_return json::listOf<ExamResultCard>(answer, "items", &ExamResultCard::fromJson);
}

QCoro::Task<PracticeSet> ExamRepository::practice(qint64 stepId) {
    if (connectivity_->isOnline()) {
        // co_await cannot stand in a catch handler, so the handler only sets the flag and the
        // local set is built after the block.
        bool fallBack = false;
        try {
            auto call = guardNetwork(
                api_->get(QStringLiteral("/exams/practice"), QueryParams{{"stepId", QString::number(stepId)}}));
            const QJsonObject answer = co_await std::move(call);
            co_return PracticeSet::fromJson(answer);
        } catch (const ApiException& e) {
            if (e.statusCode() != 0) throw;
            fallBack = true;
        }
        if (fallBack) qCDebug(lcExam) << "practice: no usable answer, building the set on the device";
    }
    auto local = localPracticeSet(stepId);
    co_return co_await std::move(local);
}

QCoro::Task<PracticeSet> ExamRepository::localPracticeSet(qint64 stepId) {
    auto read = offline_->cachedStep(stepId);
    const std::optional<QJsonObject> record = co_await std::move(read);

    // Stays empty both when no step is stored and when the step has no questions, and both end in
    // the same status 0 error.
    QList<QJsonObject> questions;
    if (record) {
        for (const QJsonValue& v : json::optArray(*record, "practiceQuestions")) {
            if (!v.isObject()) throw FormatError(QStringLiteral("\"practiceQuestions\" ichida obyekt emas"));
            questions.push_back(v.toObject());
        }
    }
    if (questions.isEmpty())
        throw ApiException(0, QString::number(stepId) + QStringLiteral("-qadam mashqi oflayn yo'q"));

    // One generator for every shuffle of this run; no security property needed.
    std::mt19937 rng{std::random_device{}()};
    // Shuffling before the loop below makes keeping the first question of each card a random
    // choice, and the cut at ten random too.
    std::shuffle(questions.begin(), questions.end(), rng);

    // At most one question per vocabulary card, chosen at random.
    QList<QJsonObject> kept;
    QSet<QString> seen;
    for (const QJsonObject& q : questions) {
        const QJsonValue vocab = q.value("vocabId");
        // A question without vocabId is keyed by its own id, so such questions are not taken for
        // duplicates of one another. Of 14 questions where 4 share a card and the rest differ, 11
        // keys remain and 10 are kept.
        const QString key = json::textForm(json::has(q, "vocabId") ? vocab : q.value("id"));
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.push_back(q);
        if (kept.size() == 10) break;
    }
    // At least 1, since an empty list has already thrown, so percentOf() never divides by zero.
    // Question 3 of 8 is 37.5 percent and gives 608 / 16 = 38.
    const qint64 n = kept.size();

    // Build everything first: a bad question leaves the previous keys alone.
    QHash<QString, AnswerKey> keys;
    QList<ExamQuestion> built;
    for (qint64 i = 1; i <= n; ++i) {
        const QJsonObject& q = kept.at(i - 1);
        const QString id = json::requireString(q, "id");
        QStringList options;
        for (const QJsonValue& o : json::optArray(q, "options")) options.push_back(json::textForm(o));
        const qint64 m = options.size();
        // Maps a shown position to a stored one. With options cat, dog, fox and display 2, 0, 1
        // the student sees A fox, B cat, C dog, and order becomes "2,0,1".
        QList<qint64> display(m);
        std::iota(display.begin(), display.end(), 0);
        std::shuffle(display.begin(), display.end(), rng);

        const QJsonValue correct = q.value("correctAnswer");
        // The key keeps the options in stored order; the shown order travels with the question and
        // must come back to practiceCheck() for a chosen index to be read correctly. A missing
        // correctAnswer becomes an empty string.
        keys.insert(id, AnswerKey{options, correct.isString() ? correct.toString()
                                           : json::has(q, "correctAnswer") ? json::textForm(correct)
                                                                           : QString()});

        QStringList orderParts;
        QJsonArray shown;
        for (qint64 k = 0; k < m; ++k) {
            orderParts.push_back(QString::number(display.at(k)));
            shown.append(QJsonObject{{"index", k}, {"letter", letterOf(k)}, {"text", options.at(display.at(k))}});
        }
        QJsonObject out{{"id", id},
                        {"number", i},
                        {"total", n},
                        {"counterLabel", QStringLiteral("SAVOL %1 / %2").arg(i).arg(n)},
                        {"progressPercent", percentOf(i, n)},
                        {"section", "CHUQUR"},
                        {"sectionLabel", QStringLiteral("Mashq")},
                        {"rangeLabel", QStringLiteral("Mashq \u00B7 %1-qadam").arg(stepId)},
                        {"stepId", q.value("stepId")},
                        {"prompt", q.value("prompt")},
                        {"speakText", json::has(q, "speakText") ? q.value("speakText") : QJsonValue(QString())},
                        {"speakLang", q.value("type").toString() == QLatin1String("UZ_TO_EN") ? "uz-UZ" : "en-US"},
                        {"audioUrl", q.value("audioUrl")},
                        {"order", orderParts.join(QLatin1Char(','))},
                        {"options", shown}};
        built.push_back(ExamQuestion::fromJson(out));
    }
    // Replaces the keys of the previous local set as a whole; those of its questions that are not
    // in the new set now go to the server in practiceCheck().
    answerKeys_ = std::move(keys);

    PracticeSet set;
    set.stepId = stepId;
    set.questions = std::move(built);
    co_return set;
}

QCoro::Task<PracticeCheck> ExamRepository::practiceCheck(QString questionId, std::optional<qint64> optionIndex,
                                                         std::optional<QString> order,
                                                         std::optional<QString> givenAnswer) {
    // A local key wins even when the server is reachable. localCheck() runs without suspending, so
    // the reference into answerKeys_ stays valid for the whole call.
    const auto it = answerKeys_.constFind(questionId);
    if (it != answerKeys_.constEnd()) co_return localCheck(*it, optionIndex, order, givenAnswer);

    JsonBody body{{"questionId", questionId}};
    if (order) body.insert("order", *order);
    if (optionIndex) body.insert("optionIndex", *optionIndex);
    if (givenAnswer) body.insert("givenAnswer", *givenAnswer);
    auto call = guardNetwork(api_->post(QStringLiteral("/exams/practice/check"), body));
    const QJsonObject answer = co_await std::move(call);
    co_return PracticeCheck::fromJson(answer);
}

PracticeCheck ExamRepository::localCheck(const AnswerKey& key, const std::optional<qint64>& optionIndex,
                                         const std::optional<QString>& order,
                                         const std::optional<QString>& givenAnswer) const {
    const qint64 m = key.options.size();
    QStringList shown;
    // Rebuilds the option list the student saw. Pieces that are not numbers or lie outside 0 to m
    // - 1 are skipped; for 3 options, "2,0,9" yields the third and the first.
    for (const QString& piece : order.value_or(QString()).split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 idx = piece.trimmed().toLongLong(&ok);
        if (ok && idx >= 0 && idx < m) shown.push_back(key.options.at(idx));
    }
    // A missing order splits into one empty piece that fails to parse, so the stored order is
    // used.
    if (shown.isEmpty()) shown = key.options;

    PracticeCheck r;
    qint64 chosen = -1;
    // An index takes precedence over givenAnswer. Text is matched against the shown order, so its
    // result is a shown position as well.
    if (optionIndex) {
        chosen = *optionIndex;
    } else if (givenAnswer) {
        chosen = matchOptionIndex(*givenAnswer, shown);
        if (chosen < 0) {
            // Returns before the correct option is looked up, so correctIndex keeps its default.
            r.recognized = false;
            r.message = kNotRecognised;
            return r;
        }
    }
    r.chosenIndex = chosen;
    // With neither input chosen is -1, and an index may lie past the end, so the range is tested
    // before at(). For shown fox, cat, dog and correct answer cat, 1 is correct.
    r.isCorrect = chosen >= 0 && chosen < shown.size() && answerMatches(shown.at(chosen), key.correctAnswer);
    for (qint64 k = 0; k < shown.size(); ++k) {
        if (answerMatches(shown.at(k), key.correctAnswer)) {
            r.correctIndex = k;
            break;
        }
    }
    return r;
}

// Ends in one of three ways besides an error: the post succeeds, the count shows the result was
// already counted, or the result goes to the queue. An ApiException with a nonzero status is
// rethrown and queues nothing.
QCoro::Task<void> ExamRepository::savePracticeResult(qint64 correctCount, qint64 stepId, qint64 totalQuestions) {
    std::optional<qint64> before;
    bool answering = false;
    if (connectivity_->isOnline()) {
        bool unanswered = false;
        try {
            auto call = data_detail::anyShape(api_->post(
                QStringLiteral("/home/practice"),
                JsonBody{{"stepId", stepId}, {"totalQuestions", totalQuestions}, {"correctCount", correctCount}}));
            co_await std::move(call);
            co_return;
        } catch (const ApiException& e) {
            if (e.statusCode() != 0) throw;
            unanswered = e.outcomeUnknown();
        }
        if (unanswered) {
            // The server may have counted it: its count of the step says so
            // before the result is kept for a push, which would count it twice.
            auto reading = attemptsBefore(stepId);
            before = co_await std::move(reading);
            // Without an earlier count a fresh one proves nothing, so the look is skipped.
            if (before) {
                std::optional<qint64> now;
                try {
                    auto call = guardNetwork(api_->get(QStringLiteral("/content/steps/") + QString::number(stepId)));
                    now = practiceCountOf((co_await std::move(call)).value(QLatin1String("step")).toObject());
                } catch (const ApiException&) {
                    // Nobody can tell now; the push asks again before it sends.
                } catch (const FormatError&) {
                }
                // The count must have grown: from 2 to 3 the result is taken as made and is not
                // queued, while 2 again means it was not.
                if (now && *now > *before) co_return;
                if (now) {
                    before.reset();  // not made: queued as any result
                    answering = true;
                }
            }
        }
    }
    // before is set only when the outcome was unknown and no fresh count could be read; it then
    // goes into the queue together with the result.
    auto queue = offline_->queuePractice(correctCount, stepId, totalQuestions, before);
    co_await std::move(queue);
    // The server answered the look: its return has been told already, so the
    // push it starts may have found the outbox still without this result.
    if (answering) offline_->pushWhenFree();
}

// The step's practice count on the server when the page was last fetched (the
// stored current-step page, when it is of this step).
QCoro::Task<std::optional<qint64>> ExamRepository::attemptsBefore(qint64 stepId) {
    auto read = offline_->cachedResponse(QStringLiteral("my_current"));
    const std::optional<QJsonObject> page = co_await std::move(read);
    if (!page || json::optInt(*page, "currentStep", -1) != stepId) co_return std::nullopt;
    const QJsonObject step = page->value(QLatin1String("step")).toObject();
    // The stored step can carry another id than currentStep, and its count would then belong to
    // the wrong step. A missing or non-numeric id is let through.
    if (step.value(QLatin1String("id")).isDouble() && step.value(QLatin1String("id")).toInteger() != stepId)
        co_return std::nullopt;
    co_return practiceCountOf(step);
}

// answerKeys_ lives in the repository, so one rebuilt after the client or offline store changes
// starts with no local keys.
const state::Provider<std::shared_ptr<ExamRepository>> examRepositoryProvider{[](state::Ref& ref) {
    return std::make_shared<ExamRepository>(ref.watch(apiClientProvider), ref.watch(studentOfflineProvider),
                                            ref.read(connectivityProvider.notifier()));
}};

// Watches the day without using its value, so the list is fetched again when that provider
// changes.
const state::FutureProvider<ExamWaitingList> examWaitingProvider{
    [](state::Ref& ref) -> QCoro::Task<ExamWaitingList> {
        (void)ref.watch(tashkentDayProvider);
        auto repo = ref.watch(examRepositoryProvider);
        auto call = repo->waiting();
        co_return co_await std::move(call);
    },
    state::Lifetime::AutoDispose};

// Watches nothing but the repository, so neither a new day nor a network change fetches the
// results again.
const state::FutureProvider<QList<ExamResultCard>> examResultsProvider{
    [](state::Ref& ref) -> QCoro::Task<QList<ExamResultCard>> {
        auto repo = ref.watch(examRepositoryProvider);
        auto call = repo->attempts();
        co_return co_await std::move(call);
    },
    state::Lifetime::AutoDispose};
