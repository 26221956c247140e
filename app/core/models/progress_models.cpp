/*
 * Builds the progress, queue, red list, team lead and notification records from JSON. Larger
 * records pass nested objects and lists down to the parsers of their parts: a feed parses its
 * groups, and a group its rows. Absent parts mostly become records with default values, and status
 * words become enums through functions that map unknown words to a fallback. Several dropped keys
 * are still type-checked, so a malformed one fails the record. The parsers keep no state between
 * calls.
 */
#include "core/models/progress_models.h"

#include "core/models/parse_util.h"

#include <QLocale>

using namespace json;

// A missing word and an unknown one both give qulf. The student counterpart oquvchiHolatiFrom
// falls back to ochiq instead, so the two fallbacks are not interchangeable.
QadamHolati qadamHolatiFrom(const std::optional<QString>& word) {
    if (!word) return QadamHolati::qulf;
    const QString& w = *word;
    if (w == QLatin1String("TEACHER_TASDIQLADI")) return QadamHolati::teacherTasdiqladi;
    if (w == QLatin1String("OCHIQ")) return QadamHolati::ochiq;
    if (w == QLatin1String("EXAM_TALAB")) return QadamHolati::examTalab;
    if (w == QLatin1String("EXAM_QULFI")) return QadamHolati::examQulfi;
    if (w == QLatin1String("OTDI")) return QadamHolati::otdi;
    if (w == QLatin1String("YIQILDI")) return QadamHolati::yiqildi;
    return QadamHolati::qulf;
}

namespace {
// Whatever the JSON type, the value's text read as a decimal number; 0 when it is none.
double percentOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return 0;
    bool ok = false;
    // The C locale reads a dot as the decimal point whatever the user's settings. The number 87.5
    // and the text " 87.5 " both give 87.5, while "87%" and true do not parse and give 0.
    const double d = QLocale::c().toDouble(textForm(v).trimmed(), &ok);
    return ok ? d : 0;
}
}  // namespace

ProgressStats ProgressStats::fromJson(const QJsonObject& o) {
    ProgressStats s;
    s.approvedSteps = optInt(o, "approvedSteps", 0);
    s.currentStep = optInt(o, "currentStep", 1);
    s.daysSinceEnroll = optInt(o, "daysSinceEnroll", 1);
    // Read on its own, not taken from percentLabel, so the number and the text agree just as far
    // as the server makes them agree.
    s.percent = percentOf(o, "percent");
    s.percentLabel = optString(o, "percentLabel", QStringLiteral("0%"));
    s.isRedList = optBool(o, "isRedList", false);
    s.examLabel = optString(o, "examLabel", QStringLiteral("0/0"));
    for (const char* k : {"currentStepState", "formulaLabel", "status"}) checkString(o, k);
    for (const char* k : {"passedExams", "requiredExams", "branchRank", "networkRank"}) checkInt(o, k);
    return s;
}

// Without an exam object the record's own defaults stand. The fallbacks below serve an object that
// lacks single keys.
ExamGateInfo ExamGateInfo::fromJson(const std::optional<QJsonObject>& in) {
    ExamGateInfo g;
    if (!in) return g;
    const QJsonObject& o = *in;
    g.nextCheckpoint = optInt(o, "nextCheckpoint", 10);
    // Stays unset when the server names no due checkpoint, unlike nextCheckpoint, which falls back
    // to 10.
    g.checkpointDue = maybeInt(o, "checkpointDue");
    g.examTalab = optBool(o, "examTalab", false);
    g.examQulfi = optBool(o, "examQulfi", false);
    // Falls back to true, unlike the other flags: a missing key does not hold back a retake.
    g.retakeAvailableToday = optBool(o, "retakeAvailableToday", true);
    g.retakeLabel = maybeString(o, "retakeLabel");
    checkString(o, "state");
    return g;
}

ProgressPhase ProgressPhase::fromJson(const QJsonObject& o) {
    ProgressPhase p;
    p.title = optString(o, "title");
    p.percent = optDouble(o, "percent", 0);
    p.label = optString(o, "label");
    p.isCurrent = optBool(o, "isCurrent", false);
    p.startsLabel = maybeString(o, "startsLabel");
    for (const char* k : {"from", "to", "position", "total"}) checkInt(o, k);
    return p;
}

MyProgress MyProgress::fromJson(const QJsonObject& o) {
    MyProgress m;
    // Three ways to treat a missing part: stats stays unset, so callers must test it, while exam
    // and phase become records with default values.
    m.stats = maybeRecord<ProgressStats>(o, "stats");
    m.exam = ExamGateInfo::fromJson(maybeObject(o, "exam"));
    m.phase = ProgressPhase::fromJson(objectOrEmpty(o, "phase"));
    m.phasePath = listOf<ProgressPhase>(o, "phasePath", &ProgressPhase::fromJson);
    checkString(o, "studentId");
    checkString(o, "fullName");
    checkInt(o, "currentStep");
    checkInt(o, "totalSteps");
    // The strip is not kept, but its items must still be well formed.
    const QJsonObject strip = objectOrEmpty(o, "strip");
    checkString(strip, "examLabel");
    // An element that is not an object throws FormatError in checkList. A stepId is required,
    // while state and isCheckpoint may be left out. One bad item fails the whole MyProgress, even
    // though the strip is dropped.
    checkList(strip, "items", [](const QJsonObject& item) {
        (void)requireInt(item, "stepId");
        checkString(item, "state");
        checkBool(item, "isCheckpoint");
    });
    return m;
}

// An absent object gives four zeros, so the result cannot be told from a queue with nothing in it.
QueueKpi QueueKpi::fromJson(const std::optional<QJsonObject>& in) {
    QueueKpi k;
    if (!in) return k;
    k.navbatda = optInt(*in, "navbatda", 0);
    k.bugunTasdiqlandi = optInt(*in, "bugunTasdiqlandi", 0);
    k.examTalab = optInt(*in, "examTalab", 0);
    k.qizilRoyxatda = optInt(*in, "qizilRoyxatda", 0);
    return k;
}

VideoReadiness VideoReadiness::fromJson(const std::optional<QJsonObject>& in) {
    VideoReadiness v;
    if (!in) return v;
    v.label = optString(*in, "label", QStringLiteral("0/0"));
    v.isReady = optBool(*in, "isReady", false);
    checkInt(*in, "watchCount");
    return v;
}

QueueRow QueueRow::fromJson(const QJsonObject& o) {
    QueueRow r;
    r.studentId = requireString(o, "studentId");
    r.fullName = optString(o, "fullName");
    r.stepId = optInt(o, "stepId", 1);
    r.stepLabel = optString(o, "stepLabel");
    r.video = VideoReadiness::fromJson(maybeObject(o, "video"));
    // The nested object is flattened into two fields. When it is missing, the row reads as not
    // ready with a dash for its label.
    const QJsonObject lead = objectOrEmpty(o, "teamLead");
    r.teamLeadReady = optBool(lead, "isReady", false);
    r.teamLeadLabel = optString(lead, "label", QStringLiteral("—"));
    r.examTalab = optBool(o, "examTalab", false);
    r.done = optBool(o, "done", false);
    r.dimmed = optBool(o, "dimmed", false);
    checkString(o, "status");
    return r;
}

TeacherQueue TeacherQueue::fromJson(const QJsonObject& o) {
    TeacherQueue q;
    q.kpi = QueueKpi::fromJson(maybeObject(o, "kpi"));
    q.items = listOf<QueueRow>(o, "items", &QueueRow::fromJson);
    checkString(o, "date");
    return q;
}

RedListRow RedListRow::fromJson(const QJsonObject& o) {
    RedListRow r;
    r.studentId = requireString(o, "studentId");
    r.fullName = optString(o, "fullName");
    // Stays text here, while ProgressStats holds its percent as a double.
    r.percent = optString(o, "percent", QStringLiteral("0"));
    r.summaryLabel = optString(o, "summaryLabel");
    r.formulaLabel = optString(o, "formulaLabel");
    // An unknown status word becomes ochiq and does not fail the row.
    r.status = oquvchiHolatiFrom(optString(o, "status"));
    checkString(o, "blockNote");
    return r;
}

QString RedListRow::stepsLabel() const {
    // Cuts at the first multiplication sign with a space on both sides: "12/20 × 100" gives
    // "12/20". A label without that exact separator, such as "12/20×100", comes back whole.
    const qsizetype at = formulaLabel.indexOf(QStringLiteral(" \u00D7 "));
    return at < 0 ? formulaLabel : formulaLabel.left(at);
}

TeamLeadRow TeamLeadRow::fromJson(const QJsonObject& o) {
    TeamLeadRow r;
    r.studentId = requireString(o, "studentId");
    r.fullName = optString(o, "fullName");
    r.stepId = optInt(o, "stepId", 1);
    r.stepLabel = optString(o, "stepLabel");
    r.videoLabel = optString(o, "videoLabel");
    r.journalLabel = maybeString(o, "journalLabel");
    r.isReady = optBool(o, "isReady", false);
    return r;
}

// total, ready and readyLabel come from their own keys and are not counted from items, so a change
// to a row's isReady leaves them as they were.
TeamLeadBoard TeamLeadBoard::fromJson(const QJsonObject& o) {
    TeamLeadBoard b;
    b.total = optInt(o, "total", 0);
    b.ready = optInt(o, "ready", 0);
    b.readyLabel = optString(o, "readyLabel", QStringLiteral("0/0 tayyor"));
    b.items = listOf<TeamLeadRow>(o, "items", &TeamLeadRow::fromJson);
    return b;
}

// The words are matched in lower case as they stand, so "PASS" gives primary, the same as a
// missing word.
NotifyTone notifyToneFrom(const std::optional<QString>& word) {
    if (!word) return NotifyTone::primary;
    if (*word == QLatin1String("pass")) return NotifyTone::pass;
    if (*word == QLatin1String("fail")) return NotifyTone::fail;
    if (*word == QLatin1String("accent")) return NotifyTone::accent;
    return NotifyTone::primary;
}

NotificationRow NotificationRow::fromJson(const QJsonObject& o) {
    NotificationRow r;
    // The one required key of a notification; the other fields have a fallback or may stay unset.
    r.id = requireString(o, "id");
    r.title = optString(o, "title");
    r.body = maybeString(o, "body");
    r.timeLabel = optString(o, "timeLabel");
    r.isRead = optBool(o, "isRead", false);
    r.tone = notifyToneFrom(maybeString(o, "tone"));
    r.icon = optString(o, "icon", QStringLiteral("•"));
    return r;
}

NotificationGroup NotificationGroup::fromJson(const QJsonObject& o) {
    NotificationGroup g;
    g.day = optString(o, "day");
    g.items = listOf<NotificationRow>(o, "items", &NotificationRow::fromJson);
    return g;
}

// unread and total are the server's numbers, not sums over the groups. Marking a row as read
// changes neither unread nor unreadLabel, so these have to be updated separately.
NotificationFeed NotificationFeed::fromJson(const QJsonObject& o) {
    NotificationFeed f;
    f.groups = listOf<NotificationGroup>(o, "groups", &NotificationGroup::fromJson);
    f.unread = optInt(o, "unread", 0);
    f.unreadLabel = optString(o, "unreadLabel");
    f.total = optInt(o, "total", 0);
    return f;
}
