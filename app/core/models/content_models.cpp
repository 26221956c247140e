/*
 * Builds the step-content records from JSON objects, top down: MyCurrentStep::fromJson hands
 * nested objects to the phase, strip and step parsers, and StepContent::fromJson does the same for
 * videos, vocabulary and home preparation. Values to keep pass through the require, opt and maybe
 * readers into a record returned by value. The check calls name fields that the record at hand
 * does not store, and nothing uses their results. The parsers share no state, so each can also be
 * called alone.
 */
#include "core/models/content_models.h"

#include "core/models/parse_util.h"

using namespace json;

// Matching is exact and case-sensitive: "ochiq" in lower case ends in qulf, just as an absent word
// does. A new state needs a comparison here as well as an enumerator, or it will be taken for
// qulf.
QadamLentaHolati qadamLentaHolatiFrom(const std::optional<QString>& word) {
    if (!word) return QadamLentaHolati::qulf;
    if (*word == QLatin1String("TEACHER_TASDIQLADI")) return QadamLentaHolati::teacherTasdiqladi;
    if (*word == QLatin1String("OCHIQ")) return QadamLentaHolati::ochiq;
    if (*word == QLatin1String("EXAM_TALAB")) return QadamLentaHolati::examTalab;
    if (*word == QLatin1String("EXAM_QULFI")) return QadamLentaHolati::examQulfi;
    return QadamLentaHolati::qulf;
}

HomePrepState HomePrepState::fromJson(const std::optional<QJsonObject>& o) {
    HomePrepState s;
    // Leaves before the checks below, so they run only when there is an object to look at.
    if (!o) return s;
    const QJsonObject video = objectOrEmpty(*o, "video");
    const QJsonObject vocab = objectOrEmpty(*o, "vocab");
    const QJsonObject practice = objectOrEmpty(*o, "practice");
    s.watchCount = optInt(video, "watchCount", 0);
    // The fallback 5 repeats the member's initializer. Keep the two equal, or a record made
    // without an object would differ from one whose object lacks this field.
    s.requiredViews = optInt(video, "requiredViews", 5);
    s.seenCards = optInt(vocab, "seenCards", 0);
    s.attempts = optInt(practice, "attempts", 0);
    checkBool(video, "isReady");
    checkInt(vocab, "knownCards");
    checkInt(vocab, "totalCards");
    return s;
}

VocabCard VocabCard::fromJson(const QJsonObject& o) {
    VocabCard c;
    // Only the id goes through a require reader; the other kept fields have a fallback or stay
    // empty optionals.
    c.id = requireString(o, "id");
    c.en = optString(o, "en");
    c.uz = optString(o, "uz");
    c.pronunciation = maybeString(o, "pronunciation");
    c.audioUrl = maybeString(o, "audioUrl");
    checkString(o, "kind");
    return c;
}

StepVideoInfo StepVideoInfo::fromJson(const QJsonObject& o) {
    StepVideoInfo v;
    v.id = requireString(o, "id");
    v.url = maybeString(o, "url");
    v.durationLabel = maybeString(o, "durationLabel");
    checkString(o, "title");
    checkInt(o, "durationSec");
    checkString(o, "sizeBytes");
    return v;
}

StepContent StepContent::fromJson(const QJsonObject& o) {
    StepContent s;
    s.id = requireInt(o, "id");
    s.kind = optString(o, "kind", QStringLiteral("LESSON"));
    s.kindLabel = maybeString(o, "kindLabel");
    s.title = maybeString(o, "title");
    s.instruction = maybeString(o, "instruction");
    s.developmentText = maybeString(o, "developmentText");
    s.monologueText = maybeString(o, "monologueText");
    // The label is lifted out of the nested review object; nothing else of that object is kept.
    s.reviewLabel = maybeString(objectOrEmpty(o, "review"), "label");
    s.videos = listOf<StepVideoInfo>(o, "videos", &StepVideoInfo::fromJson);
    s.vocabulary = listOf<VocabCard>(o, "vocabulary", &VocabCard::fromJson);
    // Passes an optional rather than an empty object, so HomePrepState::fromJson itself decides
    // what a step without homePrep gets.
    s.homePrep = HomePrepState::fromJson(maybeObject(o, "homePrep"));
    checkString(o, "phase");
    checkInt(o, "contentVersion");
    return s;
}

PhaseInfo PhaseInfo::fromJson(const QJsonObject& o) {
    PhaseInfo p;
    p.title = optString(o, "title");
    checkString(o, "code");
    // These four share one type, so a loop covers them; like the rest of the phase except its
    // title, they are not stored.
    for (const char* k : {"from", "to", "position", "total"}) checkInt(o, k);
    checkNumber(o, "percent");
    checkString(o, "label");
    checkBool(o, "isCurrent");
    checkString(o, "startsLabel");
    return p;
}

StripItem StripItem::fromJson(const QJsonObject& o) {
    StripItem i;
    i.stepId = requireInt(o, "stepId");
    i.state = qadamLentaHolatiFrom(maybeString(o, "state"));
    checkBool(o, "isCheckpoint");
    checkString(o, "kindLabel");
    return i;
}

StepStripData StepStripData::fromJson(const QJsonObject& o) {
    StepStripData s;
    s.items = listOf<StripItem>(o, "items", &StripItem::fromJson);
    s.nextExam = optInt(o, "nextExam", 10);
    s.examLabel = optString(o, "examLabel");
    checkInt(o, "from");
    checkInt(o, "to");
    return s;
}

MyCurrentStep MyCurrentStep::fromJson(const QJsonObject& o) {
    MyCurrentStep m;
    m.currentStep = optInt(o, "currentStep", 1);
    m.phase = PhaseInfo::fromJson(objectOrEmpty(o, "phase"));
    m.strip = StepStripData::fromJson(objectOrEmpty(o, "strip"));
    // Stays optional, so a page without a step can be told from a step with empty fields.
    m.step = maybeRecord<StepContent>(o, "step");
    m.percent = maybeString(objectOrEmpty(o, "stats"), "percent");
    const QJsonObject next = objectOrEmpty(o, "nextStep");
    m.nextStepId = maybeInt(next, "id");
    m.nextStepKindLabel = maybeString(next, "kindLabel");
    m.examTalab = optBool(objectOrEmpty(o, "exam"), "examTalab", false);
    checkString(o, "studentId");
    checkInt(o, "approvedSteps");
    checkInt(o, "totalSteps");
    checkString(o, "stepContentState");
    // Runs the full PhaseInfo parser on the entries and drops the results, so a stricter rule
    // added there applies to this list too.
    checkList(o, "phasePath", [](const QJsonObject& p) { (void)PhaseInfo::fromJson(p); });
    return m;
}

HomePrepVocabResult HomePrepVocabResult::fromJson(const QJsonObject& o) {
    checkInt(o, "seenCards");
    checkInt(o, "totalCards");
    checkString(o, "label");
    return {};
}

HomePrepVideoResult HomePrepVideoResult::fromJson(const QJsonObject& o) {
    HomePrepVideoResult r;
    r.watchCount = optInt(o, "watchCount", 0);
    r.requiredViews = optInt(o, "requiredViews", 5);
    // Taken from the answer, not worked out from the counters: 5 watched of 5 required with no
    // isReady field still gives false.
    r.isReady = optBool(o, "isReady", false);
    checkString(o, "label");
    return r;
}
