/*
 * Parses spoken-exam and practice records from JSON and words the step range shown with a
 * question. ExamQuestion::fromJson is the shared core: attempts, answer results and practice sets
 * all take their questions through it, and it in turn parses the options. Attempts and answer
 * results also share the ExamResult parser. Totals, counters and verdicts are copied as received,
 * never recomputed from the lists beside them. The one method that derives something is
 * sectionRangeLabel, which works from a parsed question and a checkpoint given by the caller.
 */
#include "core/models/exam_models.h"

#include "core/models/parse_util.h"

using namespace json;

ExamSection sectionOf(const std::optional<QString>& text) {
    // The && binds tighter than ?:, so an absent text is settled before the dereference and yields
    // takror.
    return text && *text == QLatin1String("CHUQUR") ? ExamSection::chuqur : ExamSection::takror;
}

ExamOption ExamOption::fromJson(const QJsonObject& o) {
    ExamOption r;
    r.index = optInt(o, "index", 0);
    r.letter = optString(o, "letter");
    r.text = optString(o, "text");
    return r;
}

ExamQuestion ExamQuestion::fromJson(const QJsonObject& o) {
    ExamQuestion q;
    q.id = optString(o, "id");
    q.counterLabel = optString(o, "counterLabel");
    q.progressPercent = optInt(o, "progressPercent", 0);
    // An absent or unknown section becomes takror, which also decides which range
    // sectionRangeLabel prints.
    q.section = sectionOf(maybeString(o, "section"));
    q.sectionLabel = optString(o, "sectionLabel");
    q.prompt = optString(o, "prompt");
    q.speakText = optString(o, "speakText");
    q.speakLang = optString(o, "speakLang", QStringLiteral("en-US"));
    q.audioUrl = maybeString(o, "audioUrl");
    q.checkpointEvery = optInt(o, "checkpointEvery", 10);
    q.options = listOf<ExamOption>(o, "options", &ExamOption::fromJson);
    // Optional, like rangeLabel below, so a question that lacks the field can be told from one
    // that has it empty.
    q.order = maybeString(o, "order");
    q.rangeLabel = maybeString(o, "rangeLabel");
    checkInt(o, "number");
    checkInt(o, "total");
    checkInt(o, "stepId");
    return q;
}

// Works out the range from the checkpoint and the spacing between checkpoints. With checkpoint 30
// and a spacing of 10, start is 20: chuqur gives 21–30, the steps since the previous checkpoint,
// and takror gives 1–20, all steps before them.
QString ExamQuestion::sectionRangeLabel(qint64 checkpoint) const {
    // A label that came with the question wins over the computed one; an empty label is treated as
    // absent.
    if (rangeLabel && !rangeLabel->isEmpty()) return *rangeLabel;
    // A spacing of 0 or less would put start at or beyond the checkpoint, so 10 stands in for it.
    const qint64 every = checkpointEvery > 0 ? checkpointEvery : 10;
    const qint64 start = checkpoint - every;
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString dash = QStringLiteral("\u2013");
    // The range starts at start + 1 because step start itself belongs to the takror range; the two
    // never overlap.
    if (section == ExamSection::chuqur)
        return sectionLabel + dot + QString::number(start + 1) + dash + QString::number(checkpoint) +
               QStringLiteral(" qadamlar");
    return sectionLabel + dot + QStringLiteral("1") + dash + QString::number(start) + QStringLiteral(" qadamlar");
}

ExamResult ExamResult::fromJson(const QJsonObject& o) {
    ExamResult r;
    // ExamResult::isPassed() compares this word exactly, so any value other than "OTDI" counts as
    // not passed.
    r.status = optString(o, "status");
    r.title = optString(o, "title");
    r.subtitle = optString(o, "subtitle");
    // The ready-made text is what the record keeps; the numeric mistakeCount and maxMistakes are
    // not stored.
    r.mistakeLabel = optString(o, "mistakeLabel", QStringLiteral("0/3"));
    r.totalQuestions = optInt(o, "totalQuestions", 0);
    r.note = optString(o, "note");
    r.buttonLabel = optString(o, "buttonLabel", QStringLiteral("Yakunlash"));
    checkInt(o, "mistakeCount");
    checkInt(o, "maxMistakes");
    checkString(o, "historyNote");
    checkBool(o, "isMock");
    return r;
}

ExamAttempt ExamAttempt::fromJson(const QJsonObject& o) {
    ExamAttempt a;
    a.attemptId = optString(o, "attemptId");
    a.studentId = optString(o, "studentId");
    a.fullName = optString(o, "fullName");
    a.initials = optString(o, "initials");
    a.checkpoint = optInt(o, "checkpoint", 0);
    a.headerTitle = optString(o, "headerTitle");
    a.attemptNo = optInt(o, "attemptNo", 1);
    a.isMock = optBool(o, "isMock", false);
    a.mistakeCount = optInt(o, "mistakeCount", 0);
    a.maxMistakes = optInt(o, "maxMistakes", 3);
    // Question and result are read independently: both, one or neither may be set, so callers must
    // test each before use.
    a.question = maybeRecord<ExamQuestion>(o, "question");
    a.result = maybeRecord<ExamResult>(o, "result");
    checkString(o, "status");
    checkInt(o, "totalQuestions");
    checkInt(o, "answeredCount");
    checkBool(o, "resumed");
    return a;
}

ExamAnswerResult ExamAnswerResult::fromJson(const QJsonObject& o) {
    ExamAnswerResult r;
    // The fallbacks differ on purpose of meaning: an answer with neither flag reads as recognized
    // but not correct.
    r.recognized = optBool(o, "recognized", true);
    r.isCorrect = optBool(o, "isCorrect", false);
    // -1 means no option was chosen; 0 would not do, since it can be the index of an option.
    r.chosenIndex = optInt(o, "chosenIndex", -1);
    r.mistakeCount = optInt(o, "mistakeCount", 0);
    r.maxMistakes = optInt(o, "maxMistakes", 3);
    r.answeredCount = optInt(o, "answeredCount", 0);
    r.totalQuestions = optInt(o, "totalQuestions", 0);
    r.status = optString(o, "status", QStringLiteral("JARAYONDA"));
    r.message = maybeString(o, "message");
    r.question = maybeRecord<ExamQuestion>(o, "question");
    r.result = maybeRecord<ExamResult>(o, "result");
    checkString(o, "questionId");
    return r;
}

ExamWaitingRow ExamWaitingRow::fromJson(const QJsonObject& o) {
    ExamWaitingRow r;
    r.studentId = optString(o, "studentId");
    r.fullName = optString(o, "fullName");
    r.initials = optString(o, "initials");
    r.teacherName = maybeString(o, "teacherName");
    r.checkpointLabel = optString(o, "checkpointLabel");
    // Without the field the row cannot be started, so a missing permission never reads as granted.
    r.canStart = optBool(o, "canStart", false);
    r.resumeAttemptId = maybeString(o, "resumeAttemptId");
    r.blockedReason = maybeString(o, "blockedReason");
    checkInt(o, "checkpoint");
    checkString(o, "status");
    return r;
}

ExamWaitingList ExamWaitingList::fromJson(const QJsonObject& o) {
    ExamWaitingList l;
    // Total and ready come from their own fields and need not equal the number of items.
    l.total = optInt(o, "total", 0);
    l.ready = optInt(o, "ready", 0);
    l.items = listOf<ExamWaitingRow>(o, "items", &ExamWaitingRow::fromJson);
    return l;
}

ExamResultCard ExamResultCard::fromJson(const QJsonObject& o) {
    ExamResultCard c;
    c.fullName = optString(o, "fullName");
    c.initials = optString(o, "initials");
    c.status = optString(o, "status");
    c.tone = optString(o, "tone", QStringLiteral("muted"));
    c.title = optString(o, "title");
    // The metrics are plain values, not objects, so listOf with a record parser does not fit; each
    // value becomes text and keeps its place in the array.
    for (const QJsonValue& v : optArray(o, "metrics")) c.metrics.push_back(textForm(v));
    c.wrongStepsNote = maybeString(o, "wrongStepsNote");
    checkString(o, "studentId");
    checkString(o, "attemptId");
    checkString(o, "mistakeLabel");
    checkBool(o, "isMock");
    return c;
}

PracticeSet PracticeSet::fromJson(const QJsonObject& o) {
    PracticeSet s;
    s.stepId = optInt(o, "stepId", 0);
    // Practice questions have the same form as exam questions, so a change to that parser reaches
    // both.
    s.questions = listOf<ExamQuestion>(o, "questions", &ExamQuestion::fromJson);
    checkInt(o, "total");
    checkString(o, "note");
    return s;
}

PracticeCheck PracticeCheck::fromJson(const QJsonObject& o) {
    PracticeCheck c;
    c.recognized = optBool(o, "recognized", true);
    c.isCorrect = optBool(o, "isCorrect", false);
    c.chosenIndex = optInt(o, "chosenIndex", -1);
    // -1 again means no index, here that the correct option was not given.
    c.correctIndex = optInt(o, "correctIndex", -1);
    c.message = maybeString(o, "message");
    return c;
}
