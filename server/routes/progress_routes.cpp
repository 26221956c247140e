// The student's progress page, the team-lead board and check, the teacher's
// approval queue and the branch red list.
#include "demo_org.h"
#include "routes/progress_demo.h"
#include "routes/route_sets.h"
#include "routes/student_ladder.h"

namespace {

// Expects a flattened student, since it reads the figures from the top level of the row. The
// formula text is borrowed from redListRow, so the student's page and the red list word it the
// same way.
QJsonObject statsOf(const QJsonObject& s) {
    return QJsonObject{{"approvedSteps", s.value("approvedSteps")},
                       {"currentStep", s.value("currentStep")},
                       {"currentStepState", "OCHIQ"},
                       {"daysSinceEnroll", s.value("daysSinceEnroll")},
                       {"percent", s.value("percent")},
                       {"percentLabel", demo::percentLabel(s)},
                       {"formulaLabel", demo::redListRow(s).value("formulaLabel")},
                       {"status", s.value("status")},
                       {"isRedList", s.value("isRedList")},
                       {"passedExams", 2},
                       {"requiredExams", 2},
                       {"examLabel", "2/2"}};
}

QJsonObject myPage(const QJsonObject& s, const QJsonArray& phases) {
    const qint64 step = s.value("currentStep").toInteger();
    // The checkpoint strictly after the current step: step 9 gives 10, but step 10 gives 20.
    const qint64 next = (step / 10 + 1) * 10;
    QJsonArray strip;
    // A window of three steps to either side, cut off at 1. At step 2 it runs from 1 to 5, with 1
    // as OTDI, 2 as OCHIQ and 3 to 5 as QULF.
    for (qint64 id = std::max<qint64>(1, step - 3); id <= step + 3; ++id)
        strip.append(QJsonObject{{"stepId", id}, {"state", id < step ? "OTDI" : (id == step ? "OCHIQ" : "QULF")}, {"isCheckpoint", id % 10 == 0}});
    const QJsonArray path = demo_org::phasePath(phases, step);
    const QJsonObject current = demo_org::phaseOf(phases, step);
    // The exam block's own state passes on just the two exam statuses and turns any other into
    // OCHIQ, so a status that has nothing to do with exams does not show up there. The full status
    // is still sent within stats.
    return QJsonObject{{"studentId", s.value("id")},
                       {"fullName", s.value("fullName")},
                       {"currentStep", step},
                       {"totalSteps", 2000},
                       {"stats", statsOf(s)},
                       {"exam", QJsonObject{{"nextCheckpoint", next},
                                            {"examTalab", s.value("status") == "EXAM_TALAB"},
                                            {"examQulfi", s.value("status") == "EXAM_QULFI"},
                                            {"retakeAvailableToday", s.value("status") != "EXAM_QULFI"},
                                            {"state", s.value("status") == "EXAM_TALAB" || s.value("status") == "EXAM_QULFI"
                                                          ? s.value("status")
                                                          : QJsonValue("OCHIQ")}}},
                       {"strip", QJsonObject{{"items", strip}, {"examLabel", "2/2"}}},
                       {"phase", current},
                       {"phasePath", path}};
}

// A queue request as the teacher sees it, the name and state from the student.
QJsonObject queueRow(const QJsonObject& request, const QJsonObject& s) {
    const qint64 step = request.value("stepId").toInteger();
    const qint64 views = request.value("watchCount").toInteger();
    // Five views make the video ready. The label is capped while the count is not: 7 views give
    // "5/5" with watchCount 7, and 3 views give "3/5" with the row dimmed.
    const bool videoReady = views >= 5;
    // A request already done no longer asks for an exam, whatever the student's status says.
    const bool examTalab = s.value("status") == "EXAM_TALAB" && !request.value("done").toBool();
    return QJsonObject{{"studentId", s.value("id")},
                       {"fullName", s.value("fullName")},
                       {"stepId", step},
                       {"stepLabel", QStringLiteral("%1-qadam").arg(step)},
                       {"video", QJsonObject{{"label", QStringLiteral("%1/5").arg(std::min<qint64>(views, 5))},
                                             {"isReady", videoReady},
                                             {"watchCount", views}}},
                       {"examTalab", examTalab},
                       {"done", request.value("done").toBool()},
                       {"dimmed", !videoReady},
                       {"status", examTalab ? QJsonValue("EXAM_TALAB") : s.value("status")}};
}

}  // namespace

// The handlers keep references to state and to the shared ProgressDemo, so both must live as long
// as the router. Each handler on the router settles who is asking before it reads a body or builds
// an answer: 401 without a user, then 403 for the wrong role or student. The two control routes
// check only their body.
void registerProgressRoutes(Router& router, ServerState& state) {
    ProgressDemo& d = progressDemo(state);

    router.add("GET", "/progress/my", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto s = demo::studentOfUser(state, *user);
        if (!s) return demo::forbidden();
        return Reply::ok(myPage(*s, state.list(QStringLiteral("phases"))));
    });

    // The waiting, exam and red-list figures are counted in the same loop that builds the rows, so
    // they cover just this teacher's requests.
    router.add("GET", "/progress/queue", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "TEACHER")) return demo::forbidden();
        QJsonArray items;
        qint64 waiting = 0, exam = 0, red = 0;
        for (const QJsonValue& v : d.queue) {
            const QJsonObject request = v.toObject();
            const QString id = request.value("studentId").toString();
            const auto s = demo::studentById(state, id);
            // Requests whose student is gone or belongs to another teacher are passed over before
            // any counting.
            if (!s || s->value("teacherId") != user->value("id")) continue;
            QJsonObject row = queueRow(request, *s);
            const bool ready = d.teamLeadReady.value(id).toBool(false);
            // The team-lead mark is sent only for students who have a team lead; for others the
            // field is absent, which differs from a mark that is still waiting.
            if (s->contains("teamLeadId"))
                row.insert("teamLead", QJsonObject{{"isReady", ready}, {"label", ready ? "Tayyor" : "Kutilmoqda"}});
            if (!row.value("done").toBool()) ++waiting;
            if (row.value("examTalab").toBool()) ++exam;
            if (s->value("isRedList").toBool()) ++red;
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"date", demo::dateText(demo::tashkentToday())},
                                     {"kpi", QJsonObject{{"navbatda", waiting}, {"bugunTasdiqlandi", d.approvedToday},
                                                         {"examTalab", exam}, {"qizilRoyxatda", red}}},
                                     {"items", items}});
    });

    // Approving finishes one queued step and moves the student to the one after it. The request is
    // matched on student and step together, so an approval naming a step that was never queued
    // changes nothing.
    router.add("POST", "/progress/approve", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "TEACHER")) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("stepId").isDouble()) return demo::badBody();
        const QString id = body->value("studentId").toString();
        const qint64 step = body->value("stepId").toInteger();
        const auto student = demo::studentById(state, id);
        // An unknown student, another teacher's student and a step missing from the queue share
        // one reply, so the answer does not reveal which case it was.
        if (!student || student->value("teacherId") != user->value("id"))
            return demo::notFound(QStringLiteral("Navbatda bunday qadam yo'q"));
        for (qsizetype i = 0; i < d.queue.size(); ++i) {
            QJsonObject row = d.queue[i].toObject();
            if (row.value("studentId").toString() != id || row.value("stepId").toInteger() != step) continue;
            // A repeated approval stops here, before the counter and the move, so one request is
            // counted once and advances the student once.
            if (row.value("done").toBool()) return Reply::error(409, QStringLiteral("Qadam allaqachon tasdiqlangan"));
            row.insert("done", true);
            // The row is a copy taken out of the array, so it has to be put back for the done mark
            // to hold.
            d.queue[i] = row;
            ++d.approvedToday;
            demo::moveStep(state, id, step + 1);
            // Read again after the move, because the copy fetched earlier still holds the old
            // step. Approving step 12 thus answers with currentStep 13. The lookup succeeds since
            // the student was found above and moveStep keeps the row.
            const auto s = demo::studentById(state, id);
            return Reply::ok(QJsonObject{{"ok", true}, {"stats", statsOf(*s)}});
        }
        return demo::notFound(QStringLiteral("Navbatda bunday qadam yo'q"));
    });

    // The team lead is a student too, so access rests on the isTeamLead flag of their student
    // record and not on a user role.
    router.add("GET", "/progress/team-lead", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto lead = demo::studentOfUser(state, *user);
        if (!lead || !lead->value("isTeamLead").toBool()) return demo::forbidden();
        QJsonArray items;
        qint64 ready = 0;
        const QString today = demo::dateText(demo::tashkentToday());
        for (const QJsonObject& s : demo::students(state)) {
            if (s.value("teamLeadId").toString() != lead->value("id").toString()) continue;
            const bool isReady = d.teamLeadReady.value(s.value("id").toString()).toBool(false);
            if (isReady) ++ready;
            // A student without a journal, or without one for today, falls through the empty
            // objects to a size of 0 and shows "0/16".
            const qint64 written = d.journals.value(s.value("id").toString()).toObject().value(today).toArray().size();
            items.append(QJsonObject{{"studentId", s.value("id")},
                                     {"fullName", s.value("fullName")},
                                     {"stepId", s.value("currentStep")},
                                     {"stepLabel", QStringLiteral("%1-qadam").arg(s.value("currentStep").toInteger())},
                                     {"videoLabel", "5/5"},
                                     {"journalLabel", QStringLiteral("%1/16").arg(written)},
                                     {"isReady", isReady}});
        }
        return Reply::ok(QJsonObject{{"total", items.size()}, {"ready", ready},
                                     {"readyLabel", QStringLiteral("%1/%2 tayyor").arg(ready).arg(items.size())},
                                     {"items", items}});
    });

    // Stores the mark for a student of this team lead and, when it is true, makes sure the step is
    // in the teacher's queue. Taking the mark back later leaves the queued request where it is.
    router.add("POST", "/progress/team-lead-check", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto lead = demo::studentOfUser(state, *user);
        if (!lead || !lead->value("isTeamLead").toBool()) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("isReady").isBool()) return demo::badBody();
        const auto s = demo::studentById(state, body->value("studentId").toString());
        if (!s || s->value("teamLeadId").toString() != lead->value("id").toString())
            return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        const QString id = s->value("id").toString();
        d.teamLeadReady.insert(id, body->value("isReady").toBool());
        // Ready sends the current step to the teacher's queue, once, with the views counted so far.
        const qint64 step = s->value("currentStep").toInteger();
        bool queued = false;
        // Requests already done count as queued as well, so marking a student ready again does not
        // bring back an approved step. A student at step 12 marked ready twice has one request for
        // 12; after moving to 13, a new mark adds a second request.
        for (const QJsonValue& v : d.queue)
            queued = queued || (v.toObject().value("studentId").toString() == id && v.toObject().value("stepId").toInteger() == step);
        if (body->value("isReady").toBool() && !queued)
            d.queue.append(QJsonObject{{"studentId", id},
                                       {"stepId", step},
                                       {"watchCount", StudentLadder::of(state).prepOf(id, step).watchCount},
                                       {"done", false}});
        return Reply::ok(QJsonObject{{"studentId", s->value("id")}, {"isReady", body->value("isReady")}});
    });

    // Test controls: {"studentId", "currentStep"} moves a student on the ladder;
    // {"at": "YYYY-MM-DDTHH:mm"} or {"hour": H} fixes the Tashkent clock, {} frees it.
    state.controlRoutes().add("POST", "/ladder", [&state](const Request& req) {
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("currentStep").isDouble())
            return Reply::error(400, QStringLiteral("studentId va currentStep kerak"));
        const qint64 step = body->value("currentStep").toInteger();
        // The upper limit has to be checked here, as moveStep only guards the lower one.
        if (step < 1 || step > 2000) return Reply::error(400, QStringLiteral("Qadam 1 dan 2000 gacha"));
        if (!demo::moveStep(state, body->value("studentId").toString(), step))
            return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        return Reply::ok(QJsonObject{{"ok", true}, {"studentId", body->value("studentId")}, {"currentStep", step}});
    });

    // "at" is looked at first and wins when "hour" is sent too. An empty object reaches the last
    // branch and frees the clock, while a body that is no JSON object gets a 400.
    state.controlRoutes().add("POST", "/clock", [](const Request& req) {
        const auto body = req.jsonObject();
        if (!body) return Reply::error(400, QStringLiteral("So'rov tanasi noto'g'ri"));
        if (body->value("at").isString()) {
            const QDateTime at = QDateTime::fromString(body->value("at").toString(), Qt::ISODate);
            if (!at.isValid()) return Reply::error(400, QStringLiteral("Vaqt noto'g'ri"));
            // Only the date and the time of day are carried over, so an offset written in the text
            // does not shift the clock.
            fixTashkentClock(QDateTime(at.date(), at.time()));
        } else if (body->value("hour").isDouble()) {
            // An hour that is not a whole number, such as 9.5, becomes -1 and is refused by the
            // range check; a minute that is missing or not whole counts as 0.
            const int hour = body->value("hour").toInt(-1);
            const int minute = body->value("minute").toInt(0);
            if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return Reply::error(400, QStringLiteral("Soat noto'g'ri"));
            // The clock is freed first so that tashkentDate gives the real day. Otherwise, after a
            // clock fixed to another date, {"hour": 9} would mean 09:00 on that old date and not
            // today.
            fixTashkentClock(std::nullopt);
            fixTashkentClock(QDateTime(tashkentDate(), QTime(hour, minute)));
        } else {
            fixTashkentClock(std::nullopt);
        }
        return Reply::ok(QJsonObject{{"ok", true}, {"now", tashkentNow().toString(Qt::ISODate)}});
    });

    router.add("GET", "/stats/red-list", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "BRANCH_ADMIN") && !demo::hasRole(*user, "SUPER_ADMIN")) return demo::forbidden();
        const QString branch = user->value("branchId").toString();
        QJsonArray items;
        for (const QJsonObject& s : demo::students(state)) {
            if (!s.value("isRedList").toBool()) continue;
            // An admin without a branch sees the red list of all branches.
            if (!branch.isEmpty() && s.value("branchId").toString() != branch) continue;
            QJsonObject row = demo::redListRow(s);
            // The reason is added for blocked students only, so other rows have no blockNote field
            // at all.
            if (s.value("status").toString() == "BLOKLANGAN") row.insert("blockNote", s.value("blockReason").toString());
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"items", items}});
    });
}
