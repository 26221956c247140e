// Content authoring for the super admin: the catalogue summary by phase, the
// step list and drafts, saving steps, and the question bank. Authored steps
// live in "authoredSteps", questions in "questionBank", phases in "phases".
#include "routes/staff_common.h"

#include <algorithm>

using namespace staff;

namespace {

// Both ends are valid step numbers. The range also bounds the step list when no phase is given.
constexpr qint64 kFirstStep = 1;
constexpr qint64 kLastStep = 2000;
constexpr qint64 kCheckpointEvery = 10;
// These codes are compared exactly, including case, with what the client sends.
const QStringList kKinds{"LESSON", "DEVELOPMENT", "MONOLOGUE"};
const QStringList kVocabKinds{"LETTER", "WORD", "PHRASE"};
// Not stored anywhere: stateOf() derives them from the saved row, and the step list accepts them
// as a filter.
const QStringList kStates{"TAYYOR", "KUTILMOQDA", "KIRITILMAGAN"};
const QStringList kSources{"AVTO", "MAXSUS"};
// Serves as both the list of accepted question types and the source of their labels.
const QHash<QString, QString> kTypes{{"EN_TO_UZ", "Inglizchadan o'zbekchaga"},
                                     {"UZ_TO_EN", "O'zbekchadan inglizchaga"},
                                     {"LISTENING", "Tinglab tushunish"}};

const QString kAuthored = QStringLiteral("authoredSteps");
const QString kBank = QStringLiteral("questionBank");

// An empty result means that nothing has been saved for the step, not that the number is invalid;
// the range is checked by the routes.
std::optional<QJsonObject> authored(const ServerState& state, qint64 stepId) {
    for (const QJsonValue& v : state.list(kAuthored))
        if (v.toObject().value("stepId").toInteger() == stepId) return v.toObject();
    return std::nullopt;
}

// Keeps one row per stepId: an existing row is replaced in its place, otherwise the step goes to
// the end. The array is a local copy, so the change counts only once setSection() has put it back.
void storeStep(ServerState& state, const QJsonObject& step) {
    QJsonArray a = state.list(kAuthored);
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).toObject().value("stepId").toInteger() == step.value("stepId").toInteger()) {
            a.replace(i, step);
            state.setSection(kAuthored, a);
            return;
        }
    a.append(step);
    state.setSection(kAuthored, a);
}

// Both bounds belong to the phase, and the first phase that covers the step is taken. A step
// outside all of them yields nothing, which the callers turn into empty values.
std::optional<QJsonObject> phaseOf(const ServerState& state, qint64 stepId) {
    for (const QJsonValue& v : state.list("phases")) {
        const QJsonObject p = v.toObject();
        if (stepId >= p.value("from").toInteger() && stepId <= p.value("to").toInteger()) return p;
    }
    return std::nullopt;
}

// No saved row gives KIRITILMAGAN, a saved draft KUTILMOQDA and a published step TAYYOR.
QString stateOf(const std::optional<QJsonObject>& step) {
    if (!step) return "KIRITILMAGAN";
    return step->value("isPublished").toBool() ? "TAYYOR" : "KUTILMOQDA";
}

QString stateLabel(const QString& s) {
    return s == "TAYYOR" ? "Tayyor" : s == "KUTILMOQDA" ? "Kutilmoqda" : "Kiritilmagan";
}

// Takes automatic and custom questions alike, including those switched off, so the counts built on
// it cover them too.
QList<QJsonObject> questionsOf(const ServerState& state, qint64 stepId) {
    return rows(state, kBank, [&](const QJsonObject& q) { return q.value("stepId").toInteger() == stepId; });
}

// Works for a step that was never saved as well: it shows as an untitled LESSON with zero counts
// and "exists" false, so the list can show the gaps. Its questions are still counted, since they
// live in their own section.
QJsonObject stepRow(const ServerState& state, qint64 stepId) {
    const auto step = authored(state, stepId);
    const auto phase = phaseOf(state, stepId);
    const qsizetype videos = step ? step->value("videos").toArray().size() : 0;
    const qsizetype words = step ? step->value("vocabulary").toArray().size() : 0;
    const qsizetype questions = questionsOf(state, stepId).size();
    // Steps 10, 20, 30 and so on are checkpoints; this follows from the number alone and is not
    // stored.
    const bool checkpoint = stepId % kCheckpointEvery == 0;
    const QString st = stateOf(step);
    return QJsonObject{
        {"stepId", stepId},
        {"label", QStringLiteral("%1-qadam").arg(stepId)},
        {"phase", phase ? phase->value("code") : QJsonValue(QString())},
        {"kind", step ? step->value("kind") : QJsonValue("LESSON")},
        {"title", step ? step->value("title") : QJsonValue(QString())},
        {"exists", step.has_value()},
        {"state", st},
        {"stateLabel", stateLabel(st)},
        {"video", QJsonObject{{"label", videos ? QStringLiteral("%1 ta video").arg(videos) : "Video yo'q"}, {"count", videos}}},
        {"vocabulary", QJsonObject{{"label", QStringLiteral("%1 ta so'z").arg(words)}, {"count", words}}},
        {"questions", QJsonObject{{"label", QStringLiteral("%1 ta savol").arg(questions)}, {"total", questions}}},
        {"special", checkpoint ? "Nazorat" : "—"},
        {"isCheckpoint", checkpoint}};
}

// Fills the gaps of a stored row: without a source it counts as AVTO, without isActive as active.
// Only MAXSUS questions are marked editable. The correct answer is stored apart from the
// distractors, so three distractors give an answerCount of 4, and an automatic question with none
// gives 1.
QJsonObject questionRow(const QJsonObject& q) {
    const QString source = q.value("source").toString("AVTO");
    QJsonObject row{{"id", q.value("id")},
                    {"stepId", q.value("stepId")},
                    {"typeLabel", kTypes.value(q.value("type").toString())},
                    {"source", source},
                    {"sourceLabel", source == "AVTO" ? "Avtomatik" : "Maxsus"},
                    {"prompt", q.value("prompt")},
                    {"correctAnswer", q.value("correctAnswer")},
                    {"isActive", q.value("isActive").toBool(true)},
                    {"editable", source == "MAXSUS"},
                    {"answerCount", q.value("distractors").toArray().size() + 1}};
    // Present only on questions made from a word; a custom one is stored without it.
    if (q.value("vocab").isString()) row.insert("vocab", q.value("vocab"));
    return row;
}

// Makes the automatic questions missing for the step's words; returns how
// many were made and how many already existed.
std::pair<qint64, qint64> generateFor(ServerState& state, const QJsonObject& step) {
    const qint64 stepId = step.value("stepId").toInteger();
    // Questions that were switched off are in this list as well, so a word whose question was
    // disabled does not get a new one.
    QStringList have;
    for (const QJsonObject& q : questionsOf(state, stepId))
        if (q.value("source").toString() == "AVTO") have.append(q.value("vocab").toString());
    qint64 created = 0, skipped = 0;
    // New rows are gathered in this copy and written back once after the loop, so nothing in
    // between may change the question bank through the state.
    QJsonArray bank = state.list(kBank);
    for (const QJsonValue& v : step.value("vocabulary").toArray()) {
        const QJsonObject w = v.toObject();
        const QString en = w.value("en").toString();
        // A word is recognised by its exact English text. With "cat" already covered, the words
        // cat, dog, cat give one created and two skipped.
        if (have.contains(en)) {
            ++skipped;
            continue;
        }
        // The id is new, while "vocab" repeats the English word, because that is what the next run
        // compares to find the question again.
        bank.append(QJsonObject{{"id", newId("q-")},
                                {"stepId", stepId},
                                {"type", "EN_TO_UZ"},
                                {"source", "AVTO"},
                                {"prompt", en},
                                {"correctAnswer", w.value("uz")},
                                {"distractors", QJsonArray{}},
                                {"isActive", true},
                                {"vocab", en}});
        // Without this, a word listed twice in the same step would get two questions in one run.
        have.append(en);
        ++created;
    }
    state.setSection(kBank, bank);
    return {created, skipped};
}

// JSON has a single number type, so 3.0 passes and 3.5 does not; a string such as "3" or a missing
// value fails too.
bool isInt(const QJsonValue& v) { return v.isDouble() && v.toDouble() == double(v.toInteger()); }
bool stepInRange(qint64 s) { return s >= kFirstStep && s <= kLastStep; }

// Never refuses the request: a missing or unreadable number becomes the fallback, and one out of
// range is moved to the nearest bound. With a maximum of 100, "abc" gives the fallback, "0" gives
// 1 and "500" gives 100.
qint64 pageArg(const Request& req, const char* key, qint64 fallback, qint64 max) {
    bool ok = false;
    const qint64 v = req.queryValue(QLatin1String(key)).value_or(QString::number(fallback)).toLongLong(&ok);
    return ok ? std::clamp<qint64>(v, 1, max) : fallback;
}

// The save body's checks; "" when it is fine.
QStringList checkSave(const QJsonObject& b) {
    // Messages are collected instead of stopping at the first, so one answer can name several
    // mistakes; an empty list lets the save go on.
    QStringList problems;
    if (!kKinds.contains(b.value("kind").toString())) problems << "Qadam turi noto'g'ri";
    if (!b.value("title").isString()) problems << "Sarlavha noto'g'ri";
    if (!b.value("isPublished").isBool()) problems << "isPublished kerak";
    // A draft may have a blank title, a published step may not.
    if (b.value("isPublished").toBool() && b.value("title").toString().trimmed().isEmpty())
        problems << "Chop etish uchun sarlavha kerak";
    // These texts are optional and checked only when sent; the save route stores a missing one as
    // "".
    for (const char* key : {"instruction", "developmentText", "monologueText"})
        if (b.contains(key) && !b.value(key).isString()) problems << QStringLiteral("%1 noto'g'ri").arg(QLatin1String(key));
    // Each end of the review range may be given alone, but has to be a whole number within the
    // valid steps.
    for (const char* key : {"reviewFrom", "reviewTo"})
        if (b.contains(key) && (!isInt(b.value(key)) || !stepInRange(b.value(key).toInteger())))
            problems << "Takrorlash oralig'i noto'g'ri";
    // The order can be judged only when both ends are there. 20 to 10 is refused, 10 to 10 is
    // accepted.
    if (b.contains("reviewFrom") && b.contains("reviewTo") &&
        b.value("reviewFrom").toInteger() > b.value("reviewTo").toInteger())
        problems << "Takrorlash oralig'i noto'g'ri";
    if (!b.value("vocabulary").isArray()) problems << "vocabulary ro'yxat bo'lsin";
    // For a value that is not a list, toArray() is empty, so the loop adds nothing to the message
    // above.
    for (const QJsonValue& v : b.value("vocabulary").toArray()) {
        const QJsonObject w = v.toObject();
        // kind, en and uz are required, and blanks alone do not count as text. The id may be
        // missing, because saving gives the row a new one, but one that is sent must be a string.
        if (!v.isObject() || !kVocabKinds.contains(w.value("kind").toString()) ||
            w.value("en").toString().trimmed().isEmpty() || w.value("uz").toString().trimmed().isEmpty() ||
            (w.contains("pronunciation") && !w.value("pronunciation").isString()) ||
            (w.contains("id") && !w.value("id").isString())) {
            problems << "Lug'at qatori noto'g'ri";
            // One message stands for the whole list, so the first bad row ends the search.
            break;
        }
    }
    if (!b.value("videos").isArray()) problems << "videos ro'yxat bo'lsin";
    for (const QJsonValue& v : b.value("videos").toArray()) {
        const QJsonObject w = v.toObject();
        // Every field of a video is optional, so an empty object passes; a length must be a whole
        // number of seconds, 0 included.
        if (!v.isObject() || (w.contains("url") && !w.value("url").isString()) ||
            (w.contains("title") && !w.value("title").isString()) ||
            (w.contains("durationSec") && (!isInt(w.value("durationSec")) || w.value("durationSec").toInteger() < 0))) {
            problems << "Video qatori noto'g'ri";
            break;
        }
    }
    return problems;
}

}  // namespace

// Each handler first has caller() check for SUPER_ADMIN and returns its refusal as it is, before
// it looks at the path, query or body. The handlers hold the state by reference, so it has to
// outlive the router.
void registerAuthoringRoutes(Router& router, ServerState& state) {
    router.add("GET", "/content/summary", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        QJsonArray phases;
        qint64 published = 0, draft = 0;
        for (const QJsonValue& v : state.list("phases")) {
            const QJsonObject p = v.toObject();
            const qint64 from = p.value("from").toInteger(), to = p.value("to").toInteger();
            qint64 pub = 0, dr = 0, withVideo = 0, withVocab = 0, withQuestions = 0;
            for (const QJsonValue& s : state.list(kAuthored)) {
                const QJsonObject step = s.toObject();
                const qint64 id = step.value("stepId").toInteger();
                // Authored rows are walked again for each phase, and both bounds belong to it.
                if (id < from || id > to) continue;
                (step.value("isPublished").toBool() ? pub : dr)++;
                if (!step.value("videos").toArray().isEmpty()) ++withVideo;
                if (!step.value("vocabulary").toArray().isEmpty()) ++withVocab;
                if (!questionsOf(state, id).isEmpty()) ++withQuestions;
            }
            // The range includes both ends: 1 to 100 is 100 steps. With 30 published and 10
            // drafts, 60 are missing and the percentage is 30.
            const qint64 total = to - from + 1;
            // The overall figures are sums over the phases, so an authored step that lies in no
            // phase is not part of them.
            published += pub;
            draft += dr;
            phases.append(QJsonObject{{"code", p.value("code")},
                                      {"title", p.value("title")},
                                      {"from", from},
                                      {"to", to},
                                      {"total", total},
                                      {"published", pub},
                                      {"draft", dr},
                                      {"missing", total - pub - dr},
                                      {"withVideo", withVideo},
                                      {"withVocabulary", withVocab},
                                      {"withQuestions", withQuestions},
                                      {"label", QStringLiteral("%1/%2 tayyor").arg(pub).arg(total)},
                                      {"percent", total > 0 ? 100.0 * pub / total : 0.0}});
        }
        return Reply::ok(QJsonObject{{"phases", phases},
                                     {"totalSteps", kLastStep},
                                     {"published", published},
                                     {"draft", draft},
                                     {"note", "Chop etilgan qadamlar o'quvchilarga ko'rinadi"}});
    });

    router.add("GET", "/content/admin/steps", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        // Without a phase the list covers the whole range, and with one it is narrowed to that
        // phase's bounds.
        qint64 from = kFirstStep, to = kLastStep;
        if (const auto code = req.queryValue("phase")) {
            bool found = false;
            for (const QJsonValue& v : state.list("phases"))
                if (v.toObject().value("code").toString() == *code) {
                    from = v.toObject().value("from").toInteger();
                    to = v.toObject().value("to").toInteger();
                    found = true;
                }
            // An unknown code is refused, so a mistyped phase does not look like a phase without
            // steps.
            if (!found) return badRequest(QStringLiteral("Bosqich noto'g'ri"));
        }
        const auto wanted = req.queryValue("state");
        // A missing parameter means no filter, but an empty one, as in "?state=", is present and
        // gets refused.
        if (wanted && !kStates.contains(*wanted)) return badRequest(QStringLiteral("Holat noto'g'ri"));
        // With these maxima page * pageSize stays at or below 100 million, far from overflowing 64
        // bits.
        const qint64 page = pageArg(req, "page", 1, 1000000);
        const qint64 pageSize = pageArg(req, "pageSize", 50, 100);
        QJsonArray items;
        qint64 total = 0;
        // Walks the step numbers and not the saved rows, because steps in the state KIRITILMAGAN
        // have no row to find.
        for (qint64 id = from; id <= to; ++id) {
            if (wanted && stateOf(authored(state, id)) != *wanted) continue;
            // At this point total is the zero-based position among the matching steps: page 2 of
            // 50 takes positions 50 to 99. The loop runs on after the page is full so that total
            // covers all matches, but rows are built only for the page.
            if (total >= (page - 1) * pageSize && total < page * pageSize) items.append(stepRow(state, id));
            ++total;
        }
        return Reply::ok(QJsonObject{{"page", page},
                                     {"pageSize", pageSize},
                                     {"total", total},
                                     {"from", from},
                                     {"to", to},
                                     {"items", items},
                                     {"note", QStringLiteral("%1–%2 qadamlar").arg(from).arg(to)}});
    });

    router.add("GET", "/content/admin/steps/{stepId}", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        bool ok = false;
        const qint64 stepId = req.params.value("stepId").toLongLong(&ok);
        // Text that is not a number and a number out of range both get 404, since neither names a
        // step.
        if (!ok || !stepInRange(stepId)) return notFound(QStringLiteral("Qadam"));
        const auto step = authored(state, stepId);
        const auto phase = phaseOf(state, stepId).value_or(QJsonObject{});
        // Stays null for a valid step that was never saved, which together with "exists" tells an
        // empty form from stored content.
        QJsonValue inner = QJsonValue::Null;
        if (step) {
            QJsonObject s = *step;
            // The number is already given at the top level of the answer.
            s.remove("stepId");
            inner = s;
        }
        // "checkpoint" rounds up to the next multiple of 10: for step 21, (21 + 9) / 10 is 3 in
        // whole numbers, giving 30, and step 30 also gives 30.
        return Reply::ok(QJsonObject{
            {"stepId", stepId},
            {"exists", step.has_value()},
            {"phase", QJsonObject{{"code", phase.value("code")},
                                  {"label", phase.value("code").toString() + " · " + phase.value("title").toString()}}},
            {"checkpoint", ((stepId + kCheckpointEvery - 1) / kCheckpointEvery) * kCheckpointEvery},
            {"isCheckpoint", stepId % kCheckpointEvery == 0},
            {"state", stateOf(step)},
            {"step", inner},
            {"questions", QJsonObject{{"label", QStringLiteral("%1 ta savol").arg(questionsOf(state, stepId).size())}}}});
    });

    router.add("PUT", "/content/steps/{stepId}", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        bool ok = false;
        const qint64 stepId = req.params.value("stepId").toLongLong(&ok);
        if (!ok || !stepInRange(stepId)) return notFound(QStringLiteral("Qadam"));
        const auto body = req.jsonObject();
        if (!body) return badBody();
        // Everything is checked before the first change, so a refused save leaves the stored step
        // and its questions as they were. The code below relies on the checked types.
        const QStringList problems = checkSave(*body);
        if (!problems.isEmpty())
            return Reply::json(400, QJsonObject{{"statusCode", 400}, {"message", QJsonArray::fromStringList(problems)}});
        // Has to be read before storeStep(), which overwrites the row: the version number and the
        // "created" flag both depend on the earlier one.
        const auto old = authored(state, stepId);
        QJsonArray vocabulary;
        for (const QJsonValue& v : body->value("vocabulary").toArray()) {
            QJsonObject w = v.toObject();
            // Rows sent with an id keep it, so a word stays the same row across saves; only new
            // rows get one here.
            if (!w.value("id").isString()) w.insert("id", newId("v-"));
            vocabulary.append(w);
        }
        QJsonArray videos;
        for (const QJsonValue& v : body->value("videos").toArray()) {
            QJsonObject w = v.toObject();
            if (!w.value("id").isString()) w.insert("id", newId("vid-"));
            videos.append(w);
        }
        // The row is built anew and replaces the old one completely, so a text missing from the
        // body becomes "" and is not carried over. The version starts at 1 and grows by one with
        // each save, for drafts as well.
        QJsonObject step{{"stepId", stepId},
                         {"kind", body->value("kind")},
                         {"title", body->value("title")},
                         {"instruction", body->value("instruction").toString()},
                         {"developmentText", body->value("developmentText").toString()},
                         {"monologueText", body->value("monologueText").toString()},
                         {"isPublished", body->value("isPublished")},
                         {"contentVersion", (old ? old->value("contentVersion").toInteger() : 0) + 1},
                         {"vocabulary", vocabulary},
                         {"videos", videos}};
        // A review bound that was not sent stays absent instead of being stored as 0, which is not
        // a valid step. Leaving it out of a later save therefore removes it.
        for (const char* key : {"reviewFrom", "reviewTo"})
            if (body->contains(key)) step.insert(key, body->value(key));
        storeStep(state, step);
        // Runs for drafts too, so the questions exist before the step is published. Words that
        // already have a question are skipped, which makes repeated saves harmless.
        const auto [created, skipped] = generateFor(state, step);
        (void)skipped;
        // The vocabulary is sent back because it now holds the ids given to new words; a client
        // that returns them with its next save keeps the rows the same.
        return Reply::ok(QJsonObject{{"stepId", stepId},
                                     {"created", !old.has_value()},
                                     {"step", QJsonObject{{"isPublished", step.value("isPublished")},
                                                          {"contentVersion", step.value("contentVersion")},
                                                          {"vocabulary", vocabulary}}},
                                     {"questions", QJsonObject{{"created", created}}}});
    });

    router.add("GET", "/content/questions", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto source = req.queryValue("source");
        if (source && !kSources.contains(*source)) return badRequest(QStringLiteral("Manba noto'g'ri"));
        const qint64 page = pageArg(req, "page", 1, 1000000);
        const qint64 pageSize = pageArg(req, "pageSize", 50, 100);
        auto all = rows(state, kBank);
        // A stable sort keeps the bank's order within a step, so the questions of one step do not
        // change places from page to page.
        std::stable_sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("stepId").toInteger() < b.value("stepId").toInteger();
        });
        qint64 avto = 0, maxsus = 0, total = 0;
        QJsonArray items;
        // The counts are taken before the source filter, "total" after it: with 30 AVTO and 5
        // MAXSUS questions and source=MAXSUS, "total" is 5 while "counts" still shows 35, 30 and
        // 5.
        for (const QJsonObject& q : all) {
            (q.value("source").toString() == "AVTO" ? avto : maxsus)++;
            if (source && q.value("source").toString() != *source) continue;
            // The same paging as in the step list: total is the position of this match before it
            // is counted.
            if (total >= (page - 1) * pageSize && total < page * pageSize) items.append(questionRow(q));
            ++total;
        }
        return Reply::ok(QJsonObject{{"fromStep", kFirstStep},
                                     {"toStep", kLastStep},
                                     {"page", page},
                                     {"pageSize", pageSize},
                                     {"total", total},
                                     {"counts", QJsonObject{{"total", avto + maxsus}, {"avto", avto}, {"maxsus", maxsus}}},
                                     {"items", items},
                                     {"note", "Avtomatik savollar lug'atdan yasaladi"}});
    });

    router.add("POST", "/content/questions", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        QJsonArray problems;
        if (!isInt(body->value("stepId")) || !stepInRange(body->value("stepId").toInteger()))
            problems.append("Qadam raqami noto'g'ri");
        if (!kTypes.contains(body->value("type").toString())) problems.append("Savol turi noto'g'ri");
        if (body->value("prompt").toString().trimmed().isEmpty()) problems.append("Savol matni kiritilmagan");
        if (body->value("correctAnswer").toString().trimmed().isEmpty()) problems.append("To'g'ri javob kiritilmagan");
        const QJsonValue distractors = body->value("distractors");
        // Distractors may be left out, but when sent they must be a list with at least one entry,
        // each a non-empty string. An explicit null counts as sent and is refused.
        if (!distractors.isUndefined()) {
            bool fine = distractors.isArray() && !distractors.toArray().isEmpty();
            for (const QJsonValue& d : distractors.toArray()) fine = fine && d.isString() && !d.toString().isEmpty();
            if (!fine) problems.append("Noto'g'ri javoblar ro'yxati noto'g'ri");
        }
        if (!problems.isEmpty()) return invalidFields(problems);
        // The source is fixed to MAXSUS whatever the body says. generateFor() looks only at AVTO
        // rows, so a custom question about a word does not stop its automatic one from being made.
        const QJsonObject q{{"id", newId("q-")},
                            {"stepId", body->value("stepId").toInteger()},
                            {"type", body->value("type")},
                            {"source", "MAXSUS"},
                            {"prompt", body->value("prompt")},
                            {"correctAnswer", body->value("correctAnswer")},
                            {"distractors", distractors.isArray() ? distractors : QJsonArray{}},
                            {"isActive", true}};
        store(state, kBank, q);
        // The answer has the same row form as the list, so a client can add it without loading the
        // page again.
        return Reply::json(201, questionRow(q));
    });

    router.add("DELETE", "/content/questions/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        // This is a copy, so switching the question off takes effect only with store() below.
        auto q = find(state, kBank, req.params.value("id"));
        if (!q) return notFound(QStringLiteral("Savol"));
        // The disabled row still holds its word, and that is what keeps generateFor() from making
        // the question again.
        if (q->value("source").toString() == "AVTO") {
            // Automatic questions come back with the next generation; switch them off instead.
            q->insert("isActive", false);
            store(state, kBank, *q);
            return Reply::ok(QJsonObject{{"ok", true}, {"message", "Avtomatik savol nofaol qilindi"}});
        }
        // Custom questions are not made by generation, so removing the row is final.
        remove(state, kBank, q->value("id").toString());
        return Reply::ok(QJsonObject{{"ok", true}, {"message", "Savol o'chirildi"}});
    });

    router.add("POST", "/content/generate-questions", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QJsonValue f = body->value("fromStep"), t = body->value("toStep");
        // A missing bound fails isInt() and is refused like a wrong one. Both ends count, so equal
        // values select a single step.
        if (!isInt(f) || !isInt(t) || !stepInRange(f.toInteger()) || !stepInRange(t.toInteger()) ||
            f.toInteger() > t.toInteger())
            return badRequest(QStringLiteral("Qadamlar oralig'i noto'g'ri"));
        qint64 created = 0, skipped = 0;
        // Only saved steps are visited, drafts included; numbers without a row add to neither
        // count. generateFor() writes the question bank and not the authored steps, so the rows
        // being walked do not change.
        for (const QJsonObject& step : rows(state, kAuthored, [&](const QJsonObject& s) {
                 const qint64 id = s.value("stepId").toInteger();
                 return id >= f.toInteger() && id <= t.toInteger();
             })) {
            // Running the same range again creates nothing and reports each word as skipped.
            const auto [c1, s1] = generateFor(state, step);
            created += c1;
            skipped += s1;
        }
        return Reply::ok(QJsonObject{{"created", created}, {"skipped", skipped}});
    });
}
