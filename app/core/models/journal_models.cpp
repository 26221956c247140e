/*
 * Builds the journal, mentor board, talk, red list and rating records from JSON objects. Each
 * parser copies the keys it keeps, with a fallback or an empty optional for absent ones, and
 * passes some unused keys through the check helpers, so a wrong type there still fails the record.
 * Boards and days hand their nested objects and lists to the parsers of the smaller records. The
 * parsers share no state, so they can be called in any order.
 */
#include "core/models/journal_models.h"

#include "core/models/parse_util.h"

using namespace json;

JournalEntry JournalEntry::fromJson(const QJsonObject& o) {
    JournalEntry e;
    e.id = optString(o, "id");
    e.timeLabel = optString(o, "timeLabel");
    e.text = optString(o, "text");
    e.isDone = optBool(o, "isDone", false);
    // The fallback is a fixed text and does not look at isDone, so the two keys have to agree in
    // the input.
    e.doneLabel = optString(o, "doneLabel", QStringLiteral("Jarayonda"));
    checkInt(o, "hour");
    checkString(o, "source");
    return e;
}

// Takes an optional so that JournalDay can pass on the result of maybeObject directly; an absent
// object gives the default of 16 hours.
JournalHours JournalHours::fromJson(const std::optional<QJsonObject>& in) {
    JournalHours h;
    if (!in) return h;
    h.count = optInt(*in, "count", 16);
    checkInt(*in, "start");
    checkInt(*in, "end");
    return h;
}

MentorNoteCard MentorNoteCard::fromJson(const QJsonObject& o) {
    MentorNoteCard n;
    n.text = optString(o, "text");
    n.mentorName = optString(o, "mentorName");
    n.title = optString(o, "title", QStringLiteral("Mentor izohi"));
    checkString(o, "id");
    return n;
}

JournalDay JournalDay::fromJson(const QJsonObject& o) {
    JournalDay d;
    d.date = optString(o, "date");
    d.dateTitle = optString(o, "dateTitle");
    d.isToday = optBool(o, "isToday", false);
    d.hours = JournalHours::fromJson(maybeObject(o, "hours"));
    // This fallback does not follow hours.count: with a count of 12 and no countLabel, the label
    // is still "0/16".
    d.countLabel = optString(o, "countLabel", QStringLiteral("0/16"));
    d.currentHourLabel = optString(o, "currentHourLabel");
    d.canWriteNow = optBool(o, "canWriteNow", false);
    d.promptLabel = optString(o, "promptLabel");
    d.currentHourFilled = optBool(o, "currentHourFilled", false);
    d.items = listOf<JournalEntry>(o, "items", &JournalEntry::fromJson);
    // A missing or null note leaves the optional empty, so a day without a note can be told from a
    // note with empty text.
    d.mentorNote = maybeRecord<MentorNoteCard>(o, "mentorNote");
    for (const char* k : {"studentId", "dayLabel", "fullName"}) checkString(o, k);
    checkInt(o, "count");
    checkInt(o, "currentHour");
    return d;
}

MentorJournalRow MentorJournalRow::fromJson(const QJsonObject& o) {
    MentorJournalRow r;
    r.studentId = optString(o, "studentId");
    r.fullName = optString(o, "fullName");
    r.summaryLabel = optString(o, "summaryLabel");
    r.hasNote = optBool(o, "hasNote", false);
    r.noteStateLabel = optString(o, "noteStateLabel", QStringLiteral("Izohsiz"));
    r.quote = maybeString(o, "quote");
    // The nested note is flattened into the row. When it is missing, the empty object leaves
    // noteText unset. hasNote comes from its own key and is not derived from the text.
    const QJsonObject note = objectOrEmpty(o, "note");
    r.noteText = maybeString(note, "text");
    // Stays unset when absent, which is different from a gap of 0 days.
    r.gapDays = maybeInt(o, "gapDays");
    for (const char* k : {"branch", "buttonLabel", "status", "percent"}) checkString(o, k);
    checkInt(o, "count");
    checkInt(o, "currentStep");
    checkBool(o, "isRedList");
    // Looks inside the nested note, unlike the checks above, which look at the row itself.
    checkString(note, "mentorName");
    return r;
}

MentorJournalBoard MentorJournalBoard::fromJson(const QJsonObject& o) {
    MentorJournalBoard b;
    b.date = optString(o, "date");
    b.dateTitle = optString(o, "dateTitle");
    b.dayLabel = optString(o, "dayLabel");
    b.uncommented = optInt(o, "uncommented", 0);
    b.items = listOf<MentorJournalRow>(o, "items", &MentorJournalRow::fromJson);
    checkInt(o, "total");
    checkString(o, "uncommentedLabel");
    return b;
}

MentorTalkRow MentorTalkRow::fromJson(const QJsonObject& o) {
    MentorTalkRow r;
    r.dateLabel = optString(o, "dateLabel");
    r.isDone = optBool(o, "isDone", false);
    r.mentorName = optString(o, "mentorName");
    r.note = maybeString(o, "note");
    checkString(o, "id");
    checkString(o, "date");
    return r;
}

MentorRedRow MentorRedRow::fromJson(const QJsonObject& o) {
    MentorRedRow r;
    // The same object is read twice: the talk keys stand beside the red list keys, not around a
    // nested row. RedListRow requires a studentId, so this record does too.
    r.row = RedListRow::fromJson(o);
    r.talkedToday = optBool(o, "talkedToday", false);
    r.lastTalkLabel = maybeString(o, "lastTalkLabel");
    return r;
}

RatingRow RatingRow::fromJson(const QJsonObject& o) {
    RatingRow r;
    // A row without a rank keeps this unset; positionLabel then shows a dash unless the server
    // sent its own label.
    r.position = maybeInt(o, "position");
    r.positionLabel = optString(o, "positionLabel", QStringLiteral("—"));
    r.fullName = optString(o, "fullName");
    r.displayName = optString(o, "displayName");
    r.isMe = optBool(o, "isMe", false);
    r.percentLabel = optString(o, "percentLabel");
    r.isRedList = optBool(o, "isRedList", false);
    r.subLabel = optString(o, "subLabel");
    r.daysSinceEnroll = optInt(o, "daysSinceEnroll", 0);
    checkString(o, "studentId");
    return r;
}

RatingBoard RatingBoard::fromJson(const QJsonObject& o) {
    RatingBoard b;
    b.items = listOf<RatingRow>(o, "items", &RatingRow::fromJson);
    // The object is kept instead of being parsed by maybeRecord, because inTop and note are read
    // from inside "me" but stored on the board. Without "me" they stay false and unset.
    const std::optional<QJsonObject> me = maybeObject(o, "me");
    if (me) {
        b.me = RatingRow::fromJson(*me);
        b.inTop = optBool(*me, "inTop", false);
        b.note = maybeString(*me, "note");
    }
    checkString(o, "scopeLabel");
    return b;
}

QString ratingScopeWire(RatingScope s) {
    // A value other than network becomes "branch".
    return s == RatingScope::network ? QStringLiteral("network") : QStringLiteral("branch");
}
