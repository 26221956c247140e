// The student's hourly journal, the mentor's journal board and notes, the
// mentor's talks and red list.
#include "routes/progress_demo.h"
#include "routes/route_sets.h"

#include "uzbek_text.h"

#include <QDateTime>
#include <algorithm>

namespace {

constexpr int kStart = 6;
constexpr int kEnd = 21;
// Both ends count: 21 - 6 + 1 = 16 hours, so the three constants must change together.
constexpr int kSlots = 16;

// Pads the hour to two digits with zeros: 6 gives "06:00", 21 gives "21:00".
QString hourLabel(qint64 h) { return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')); }
int tashkentHour() { return tashkentNow().time().hour(); }
QString dayTitle(const QDate& d) { return uztext::calendarDate(d); }

// Turns a stored entry into the row sent to the client. The GET, POST and PATCH journal routes
// share it, so an entry looks the same when listed, just written or just ticked. A missing isDone
// reads as false.
QJsonObject entryRow(const QJsonObject& e) {
    const bool done = e.value("isDone").toBool();
    return QJsonObject{{"id", e.value("id")},
                       {"hour", e.value("hour")},
                       {"timeLabel", hourLabel(e.value("hour").toInteger())},
                       {"text", e.value("text")},
                       {"isDone", done},
                       {"doneLabel", done ? "Bajarildi" : "Jarayonda"},
                       {"source", "SERVER"}};
}

// Journals are nested: student id, then date text, then an array of entries in the order they were
// written. An unknown student or day falls through the empty defaults of QJsonValue and gives an
// empty array, so callers need no check.
QJsonArray entriesOf(ProgressDemo& d, const QString& studentId, const QString& date) {
    return d.journals.value(studentId).toObject().value(date).toArray();
}

// Replaces the whole list of one day and leaves the student's other days as they are. Qt JSON
// containers are values, so a changed copy has to be put back at each level; without this call an
// edit to the array from entriesOf is lost.
void putEntries(ProgressDemo& d, const QString& studentId, const QString& date, const QJsonArray& entries) {
    QJsonObject days = d.journals.value(studentId).toObject();
    days.insert(date, entries);
    d.journals.insert(studentId, days);
}

// Builds the full journal page for one student and day: the entries sorted by hour, labels, the
// writing window and the mentor's note. It only reads the stored data, and the caller has already
// checked who may see it.
QJsonObject dayAnswer(ProgressDemo& d, const QJsonObject& s, const QDate& day) {
    const QString date = demo::dateText(day);
    const QDate today = demo::tashkentToday();
    const bool isToday = day == today;
    const int h = tashkentHour();
    // The hour is compared without minutes, so 21:59 still counts as writable (h is 21) while
    // 05:59 and 22:00 do not. A past or future day is not writable at any hour.
    const bool canWrite = isToday && h >= kStart && h <= kEnd;
    QJsonArray items;
    bool filled = false;
    QJsonArray entries = entriesOf(d, s.value("id").toString(), date);
    QList<QJsonObject> sorted;
    for (const QJsonValue& v : entries) sorted.append(v.toObject());
    // The stable sort keeps the written order inside one hour. POST can add several entries in the
    // same hour, and hours 9a, 8, 9b come out as 8, 9a, 9b.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return a.value("hour").toInteger() < b.value("hour").toInteger(); });
    for (const QJsonObject& e : sorted) {
        if (e.value("hour").toInteger() == h) filled = true;
        items.append(entryRow(e));
    }
    QJsonObject answer{{"studentId", s.value("id")},
                       {"fullName", s.value("fullName")},
                       {"date", date},
                       {"dateTitle", dayTitle(day)},
                       {"dayLabel", isToday ? "Bugun" : (day == today.addDays(-1) ? "Kecha" : "")},
                       {"isToday", isToday},
                       {"hours", QJsonObject{{"start", kStart}, {"count", kSlots}, {"end", kEnd}}},
                       {"count", items.size()},
                       {"countLabel", QStringLiteral("%1/%2").arg(items.size()).arg(kSlots)},
                       {"currentHour", h},
                       {"currentHourLabel", hourLabel(h)},
                       {"canWriteNow", canWrite},
                       {"currentHourFilled", filled},
                       {"promptLabel", canWrite ? QStringLiteral("Hozirgi soat — %1. Nima qilyapsiz?").arg(hourLabel(h))
                                                : QStringLiteral("Jurnal soatlari 06:00–21:00")},
                       {"items", items},
                       {"mentorNote", QJsonValue::Null}};
    // Notes are stored under "studentId|date". No note gives an empty object, and then mentorNote
    // keeps the JSON null set above, so the key is present in either case.
    const QJsonObject note = d.notes.value(s.value("id").toString() + "|" + date).toObject();
    if (!note.isEmpty())
        answer.insert("mentorNote", QJsonObject{{"id", note.value("id")}, {"text", note.value("text")},
                                                {"mentorName", note.value("mentorName")}, {"title", "Mentor izohi"}});
    return answer;
}

// The day of the "date" query; today when absent. None when it is not a date.
std::optional<QDate> askedDay(const Request& req) {
    const auto q = req.queryValue(QStringLiteral("date"));
    if (!q) return demo::tashkentToday();
    // A malformed date gives an empty optional, which the routes turn into a 400 rather than
    // quietly showing today.
    return demo::parseDate(*q);
}

// Looks up the district of the student's branch; an unknown branch id gives an empty string
// instead of failing the whole row.
QString branchName(const ServerState& state, const QJsonObject& s) {
    const auto b = state.rowById(QStringLiteral("branches"), s.value("branchId").toString());
    return b ? b->value("district").toString() : QString();
}

// Compares the JSON values themselves, type included, so the text "5" and the number 5 would not
// match. Every mentor route below uses it to limit the mentor to their own students.
bool mentorOf(const QJsonObject& s, const QJsonObject& user) { return s.value("mentorId") == user.value("id"); }

}  // namespace

void registerJournalRoutes(Router& router, ServerState& state) {
    // The handlers keep references to state and d and run long after this function returns, so
    // both must outlive the router.
    ProgressDemo& d = progressDemo(state);

    router.add("GET", "/journal", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        // The student is derived from the signed-in user and not from the request, so this route
        // shows only the caller's own journal. A user with no student record gets the forbidden
        // reply.
        const auto s = demo::studentOfUser(state, *user);
        if (!s) return demo::forbidden();
        const auto day = askedDay(req);
        if (!day) return Reply::error(400, QStringLiteral("Sana noto'g'ri"));
        return Reply::ok(dayAnswer(d, *s, *day));
    });

    // Adds an entry to today's journal. The date and hour come from the server's Tashkent clock
    // and not from the body, so the client cannot choose the slot.
    router.add("POST", "/journal", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto s = demo::studentOfUser(state, *user);
        if (!s) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("text").isString()) return demo::badBody();
        // Trimmed before the check, so text made only of spaces is refused as empty.
        const QString text = body->value("text").toString().trimmed();
        if (text.isEmpty()) return Reply::error(400, QStringLiteral("Matn bo'sh bo'lmasin"));
        const QString date = demo::dateText(demo::tashkentToday());
        QJsonArray entries = entriesOf(d, s->value("id").toString(), date);
        // The nextId counter is shared with notes and talks, so numbers may skip within one
        // prefix: j-7, note-8, j-9.
        const QJsonObject e{{"id", QStringLiteral("j-%1").arg(d.nextId++)}, {"hour", tashkentHour()}, {"text", text}, {"isDone", false}};
        entries.append(e);
        putEntries(d, s->value("id").toString(), date, entries);
        return Reply::ok(entryRow(e));
    });

    // Sets the done flag of one of the student's own entries, on whatever day it was written.
    router.add("PATCH", "/journal/{id}", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto s = demo::studentOfUser(state, *user);
        if (!s) return demo::forbidden();
        const auto body = req.jsonObject();
        // Only a JSON boolean passes; 1 or "true" is a bad body.
        if (!body || !body->value("isDone").isBool()) return demo::badBody();
        const QString id = req.params.value("id");
        const QString sid = s->value("id").toString();
        const QJsonObject days = d.journals.value(sid).toObject();
        // The request carries no date, so each day is searched for the id. The loop walks a copy
        // of the days, and putEntries changes the stored object, so the iterator and it.key() stay
        // valid.
        for (auto it = days.begin(); it != days.end(); ++it) {
            QJsonArray entries = it.value().toArray();
            for (qsizetype i = 0; i < entries.size(); ++i) {
                QJsonObject e = entries[i].toObject();
                if (e.value("id").toString() != id) continue;
                e.insert("isDone", body->value("isDone"));
                entries[i] = e;
                putEntries(d, sid, it.key(), entries);
                return Reply::ok(entryRow(e));
            }
        }
        return demo::notFound(QStringLiteral("Yozuv topilmadi"));
    });

    // Saves the mentor's note on a student's day.
    router.add("PUT", "/journal/note", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "MENTOR")) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("text").isString() ||
            !body->value("logDate").isString() || !demo::parseDate(body->value("logDate").toString()))
            return demo::badBody();
        const auto s = demo::studentById(state, body->value("studentId").toString());
        // A student of another mentor gets the same answer as an unknown id, so the reply does not
        // tell the two apart.
        if (!s || !mentorOf(*s, *user)) return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        const QString text = body->value("text").toString().trimmed();
        if (text.isEmpty()) return Reply::error(400, QStringLiteral("Izoh bo'sh bo'lmasin"));
        // Same "studentId|date" shape that dayAnswer and the students board look up; change all
        // three together.
        const QString key = s->value("id").toString() + "|" + body->value("logDate").toString();
        // One note per student and day: insert overwrites the earlier note, and the new one takes
        // a fresh id.
        d.notes.insert(key, QJsonObject{{"id", QStringLiteral("note-%1").arg(d.nextId++)}, {"text", text},
                                        {"mentorName", user->value("fullName")}});
        return Reply::ok(QJsonObject{{"ok", true}, {"buttonLabel", "Izoh yuborildi ✓"}});
    });

    // The mentor's board for one day: a row per own student, with or without entries, plus the
    // number still lacking a note.
    router.add("GET", "/journal/students", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "MENTOR")) return demo::forbidden();
        const auto day = askedDay(req);
        if (!day) return Reply::error(400, QStringLiteral("Sana noto'g'ri"));
        const QString date = demo::dateText(*day);
        QJsonArray items;
        qint64 uncommented = 0;
        for (const QJsonObject& s : demo::students(state)) {
            if (!mentorOf(s, *user)) continue;
            const QString sid = s.value("id").toString();
            const QJsonArray entries = entriesOf(d, sid, date);
            const QJsonObject note = d.notes.value(sid + "|" + date).toObject();
            const bool hasNote = !note.isEmpty();
            // Counted after the mentor filter, so it fits total: five own students, two with
            // notes, gives total 5 and uncommented 3.
            if (!hasNote) ++uncommented;
            QJsonObject row{{"studentId", sid},
                            {"fullName", s.value("fullName")},
                            {"branch", branchName(state, s)},
                            {"percent", s.value("percent")},
                            {"currentStep", s.value("currentStep")},
                            {"isRedList", s.value("isRedList")},
                            {"status", s.value("status")},
                            {"count", entries.size()},
                            {"summaryLabel", QStringLiteral("%1/16 soat yozilgan").arg(entries.size())},
                            {"hasNote", hasNote},
                            {"noteStateLabel", hasNote ? "Izoh yozilgan" : "Izohsiz"},
                            {"buttonLabel", hasNote ? "Izohni o'zgartirish" : "Izoh yozish"}};
            // The quote is the entry written last, since the stored array is in writing order and
            // is not sorted here. With no entries the key is left out.
            if (!entries.isEmpty()) row.insert("quote", entries.last().toObject().value("text"));
            if (entries.isEmpty()) row.insert("gapDays", 1);
            if (hasNote) row.insert("note", QJsonObject{{"text", note.value("text")}, {"mentorName", note.value("mentorName")}});
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"date", date},
                                     {"dateTitle", dayTitle(*day)},
                                     {"dayLabel", *day == demo::tashkentToday() ? "Bugun" : ""},
                                     {"total", items.size()},
                                     {"uncommented", uncommented},
                                     {"uncommentedLabel", QStringLiteral("%1 ta izohsiz").arg(uncommented)},
                                     {"items", items}});
    });

    router.add("POST", "/mentor/talk", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "MENTOR")) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("isDone").isBool()) return demo::badBody();
        const auto s = demo::studentById(state, body->value("studentId").toString());
        if (!s || !mentorOf(*s, *user)) return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        const QString sid = s->value("id").toString();
        const bool done = body->value("isDone").toBool();
        // This flag is what the red list shows as talkedToday; the dated history is kept apart in
        // d.talks.
        d.talkedToday.insert(sid, done);
        const QString today = demo::dateText(demo::tashkentToday());
        QJsonArray rows = d.talks.value(sid).toArray();
        // Keeps at most one row per day at the front. Posting true and later false on the same day
        // leaves a single row for today with isDone false, and yesterday's row stays second.
        if (!rows.isEmpty() && rows.first().toObject().value("date").toString() == today) rows.removeFirst();
        // Prepended so that the newest talk is first; the check above and the red list's
        // lastTalkLabel both rely on this order. A talk marked not done is recorded too.
        rows.prepend(QJsonObject{{"id", QStringLiteral("t-%1").arg(d.nextId++)}, {"date", today}, {"dateLabel", "Bugun"},
                                 {"isDone", done}, {"mentorName", user->value("fullName")}});
        d.talks.insert(sid, rows);
        return Reply::ok(QJsonObject{{"studentId", sid}, {"isDone", done}});
    });

    router.add("GET", "/mentor/talks", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "MENTOR")) return demo::forbidden();
        const auto sid = req.queryValue(QStringLiteral("studentId"));
        if (!sid) return Reply::error(400, QStringLiteral("studentId kerak"));
        const auto s = demo::studentById(state, *sid);
        if (!s || !mentorOf(*s, *user)) return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        // A student without talks gives an empty items array, not an error.
        return Reply::ok(QJsonObject{{"items", d.talks.value(*sid).toArray()}});
    });

    router.add("GET", "/mentor/red-list", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "MENTOR")) return demo::forbidden();
        QJsonArray items;
        for (const QJsonObject& s : demo::students(state)) {
            // Both conditions must hold: the mentor's own student, and one flagged as red list.
            if (!mentorOf(s, *user) || !s.value("isRedList").toBool()) continue;
            const QString sid = s.value("id").toString();
            QJsonObject row = demo::redListRow(s);
            // A student for whom no talk was ever posted has no stored flag and reads as false.
            row.insert("talkedToday", d.talkedToday.value(sid).toBool(false));
            const QJsonArray talks = d.talks.value(sid).toArray();
            // The first row is the newest talk; with no history the key is left out of the row.
            if (!talks.isEmpty()) row.insert("lastTalkLabel", talks.first().toObject().value("dateLabel"));
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"items", items}});
    });
}
