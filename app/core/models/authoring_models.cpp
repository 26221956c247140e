/*
 * Reads the step and question authoring answers into plain records and writes vocabulary and video
 * drafts back as request bodies. Each fromJson takes its required fields with the require
 * functions and lets the others fall back, then passes some fields it does not keep to check
 * functions. Lists go through listOf with the record's own fromJson, so one bad row throws and the
 * whole page is lost with it. Drafts with optional fields leave out absent ones when written.
 */
#include "core/models/authoring_models.h"

#include "core/models/parse_util.h"

#include <QJsonArray>

using namespace json;

// Rounds up and keeps the result within 1 to 9999. With 50 per page, 100 entries give 149 / 50 = 2
// pages and 101 give 150 / 50 = 3.
qint64 pageCount(qint64 total, qint64 pageSize) {
    constexpr qint64 kMax = 9999;
    // Avoids a division by zero; a page size of 0 can arrive, since readers use their default only
    // for a missing or null value.
    if (pageSize == 0) return 1;
    // (total + pageSize - 1) / pageSize, truncating, without the sum overflowing.
    __extension__ using Wide = __int128;
    const Wide pages = (Wide(total) + Wide(pageSize) - 1) / Wide(pageSize);
    // An empty list still has one page: with 50 per page, 49 / 50 truncates to 0. Negative results
    // end here too.
    if (pages < 1) return 1;
    if (pages > kMax) return kMax;
    // Both limits have been applied, so the narrowing loses nothing.
    return static_cast<qint64>(pages);
}

PhaseCard PhaseCard::fromJson(const QJsonObject& o) {
    PhaseCard p;
    p.code = requireString(o, "code");
    p.title = requireString(o, "title");
    p.from = requireInt(o, "from");
    p.to = requireInt(o, "to");
    p.draft = requireInt(o, "draft");
    p.label = requireString(o, "label");
    // Read as a double because it may have a fraction; the other numbers on the card must be
    // whole.
    p.percent = requireDouble(o, "percent");
    // These counts are not kept, yet each must be there as a whole number, or the card is
    // rejected.
    for (const char* k : {"total", "published", "missing", "withVideo", "withVocabulary", "withQuestions"})
        (void)requireInt(o, k);
    return p;
}

ContentSummary ContentSummary::fromJson(const QJsonObject& o) {
    ContentSummary s;
    s.phases = listOf<PhaseCard>(o, "phases", &PhaseCard::fromJson);
    // The totals are taken as sent and not added up from the phases, so the two need not agree.
    s.totalSteps = optInt(o, "totalSteps", 0);
    s.published = optInt(o, "published", 0);
    s.draft = optInt(o, "draft", 0);
    checkString(o, "note");
    return s;
}

StepRow StepRow::fromJson(const QJsonObject& o) {
    StepRow r;
    // Only stepId and label are required; a row with just these two gets the defaults below.
    r.stepId = requireInt(o, "stepId");
    r.label = requireString(o, "label");
    r.exists = optBool(o, "exists", false);
    // The default goes with exists being false: a row that sends neither gets both.
    r.state = optString(o, "state", QStringLiteral("KIRITILMAGAN"));
    r.stateLabel = optString(o, "stateLabel");
    const QJsonObject video = objectOrEmpty(o, "video");
    const QJsonObject vocabulary = objectOrEmpty(o, "vocabulary");
    const QJsonObject questions = objectOrEmpty(o, "questions");
    r.videoLabel = optString(video, "label");
    // Read from the video object, not from the row, so a count placed directly on the row is
    // ignored.
    r.videoCount = optInt(video, "count", 0);
    r.vocabularyLabel = optString(vocabulary, "label");
    r.questionsLabel = optString(questions, "label");
    r.special = optString(o, "special", QStringLiteral("—"));
    for (const char* k : {"phase", "kind", "title"}) checkString(o, k);
    checkInt(vocabulary, "count");
    checkInt(questions, "total");
    checkBool(o, "isCheckpoint");
    return r;
}

StepPage StepPage::fromJson(const QJsonObject& o) {
    StepPage p;
    // Missing paging fields mean page 1 with 50 per page and a total of 0, for which pageCount
    // gives 1.
    p.page = optInt(o, "page", 1);
    p.pageSize = optInt(o, "pageSize", 50);
    p.total = optInt(o, "total", 0);
    p.items = listOf<StepRow>(o, "items", &StepRow::fromJson);
    p.note = optString(o, "note");
    checkInt(o, "from");
    checkInt(o, "to");
    return p;
}

VocabDraft VocabDraft::fromJson(const QJsonObject& o) {
    VocabDraft v;
    // Stays empty when the entry has no id, and toJson then leaves the key out instead of sending
    // null.
    v.id = maybeString(o, "id");
    v.kind = requireString(o, "kind");
    v.en = requireString(o, "en");
    v.uz = requireString(o, "uz");
    v.pronunciation = maybeString(o, "pronunciation");
    return v;
}

JsonBody VocabDraft::toJson() const {
    JsonBody o;
    if (id) o.insert(QStringLiteral("id"), *id);
    // These three are sent even when empty, as fromJson requires them to be present.
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("en"), en);
    o.insert(QStringLiteral("uz"), uz);
    // An empty pronunciation is left out like an absent one, so clearing the field sends no empty
    // text.
    if (pronunciation && !pronunciation->isEmpty()) o.insert(QStringLiteral("pronunciation"), *pronunciation);
    return o;
}

// Nothing is required here: an empty object gives a draft with all four fields absent.
VideoDraft VideoDraft::fromJson(const QJsonObject& o) {
    VideoDraft v;
    v.id = maybeString(o, "id");
    v.title = maybeString(o, "title");
    v.url = maybeString(o, "url");
    v.durationSec = maybeInt(o, "durationSec");
    return v;
}

JsonBody VideoDraft::toJson() const {
    JsonBody o;
    if (id) o.insert(QStringLiteral("id"), *id);
    if (title && !title->isEmpty()) o.insert(QStringLiteral("title"), *title);
    if (url && !url->isEmpty()) o.insert(QStringLiteral("url"), *url);
    // Tests only for presence, so a duration of 0 is sent, while an empty title or url is left
    // out.
    if (durationSec) o.insert(QStringLiteral("durationSec"), *durationSec);
    return o;
}

StepDraft StepDraft::fromJson(const QJsonObject& o) {
    StepDraft d;
    // Required at the top level, unlike the content below, which comes from the nested step and
    // may be missing.
    d.stepId = requireInt(o, "stepId");
    const QJsonObject phase = objectOrEmpty(o, "phase");
    const QJsonObject step = objectOrEmpty(o, "step");
    const QJsonObject questions = objectOrEmpty(o, "questions");
    d.phaseLabel = optString(phase, "label");
    d.checkpoint = optInt(o, "checkpoint", 0);
    d.isCheckpoint = optBool(o, "isCheckpoint", false);
    // A step without a kind is treated as a LESSON.
    d.kind = optString(step, "kind", QStringLiteral("LESSON"));
    d.title = optString(step, "title");
    d.instruction = optString(step, "instruction");
    d.developmentText = optString(step, "developmentText");
    d.monologueText = optString(step, "monologueText");
    // Both bounds stay optional, so a missing one can be told from 0.
    d.reviewFrom = maybeInt(step, "reviewFrom");
    d.reviewTo = maybeInt(step, "reviewTo");
    // Keeps the order of the list as sent; a missing list gives an empty one.
    d.vocabulary = listOf<VocabDraft>(step, "vocabulary", &VocabDraft::fromJson);
    d.videos = listOf<VideoDraft>(step, "videos", &VideoDraft::fromJson);
    checkBool(o, "exists");
    checkString(phase, "code");
    checkBool(step, "isPublished");
    checkInt(step, "contentVersion");
    checkString(questions, "label");
    checkString(o, "state");
    return d;
}

StepSaved StepSaved::fromJson(const QJsonObject& o) {
    StepSaved s;
    s.stepId = requireInt(o, "stepId");
    const QJsonObject step = objectOrEmpty(o, "step");
    // This created is a number inside questions; the created checked next is a different key at
    // the top level.
    s.questionsCreated = optInt(objectOrEmpty(o, "questions"), "created", 0);
    checkBool(o, "created");
    checkBool(step, "isPublished");
    checkInt(step, "contentVersion");
    checkArray(step, "vocabulary");
    return s;
}

QuestionRow QuestionRow::fromJson(const QJsonObject& o) {
    QuestionRow q;
    q.id = requireString(o, "id");
    q.stepId = requireInt(o, "stepId");
    q.typeLabel = optString(o, "typeLabel");
    q.source = optString(o, "source", QStringLiteral("AVTO"));
    q.sourceLabel = optString(o, "sourceLabel");
    q.prompt = optString(o, "prompt");
    q.correctAnswer = optString(o, "correctAnswer");
    // The defaults differ on purpose of use: a question that sends neither flag counts as active
    // but not editable.
    q.isActive = optBool(o, "isActive", true);
    q.editable = optBool(o, "editable", false);
    // Left empty when the question names none, instead of falling back to an empty text.
    q.vocab = maybeString(o, "vocab");
    checkInt(o, "answerCount");
    return q;
}

QuestionPage QuestionPage::fromJson(const QJsonObject& o) {
    QuestionPage p;
    // Without bounds in the answer the range is steps 1 to 2000; these are step numbers, not
    // positions on the page.
    p.fromStep = optInt(o, "fromStep", 1);
    p.toStep = optInt(o, "toStep", 2000);
    p.page = optInt(o, "page", 1);
    p.pageSize = optInt(o, "pageSize", 50);
    p.total = optInt(o, "total", 0);
    const QJsonObject counts = objectOrEmpty(o, "counts");
    // Kept apart from the page's own total, which is read above from another key; nothing here
    // compares them.
    p.countTotal = optInt(counts, "total", 0);
    p.countAvto = optInt(counts, "avto", 0);
    p.countMaxsus = optInt(counts, "maxsus", 0);
    p.items = listOf<QuestionRow>(o, "items", &QuestionRow::fromJson);
    checkString(o, "note");
    return p;
}
