// The student's progress page, the team-lead board and check, the teacher's
// approval queue and the branch red list.
#include "routes/progress_demo.h"
#include "routes/route_sets.h"

namespace {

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

QJsonObject myPage(const QJsonObject& s) {
    const qint64 step = s.value("currentStep").toInteger();
    const qint64 next = (step / 10 + 1) * 10;
    QJsonArray strip;
    for (qint64 id = std::max<qint64>(1, step - 3); id <= step + 3; ++id)
        strip.append(QJsonObject{{"stepId", id}, {"state", id < step ? "OTDI" : (id == step ? "OCHIQ" : "QULF")}, {"isCheckpoint", id % 10 == 0}});
    QJsonArray path;
    const char* titles[] = {"Boshlang'ich", "O'rta", "Yuqori", "Mohir"};
    for (int i = 0; i < 4; ++i) {
        const qint64 from = i * 500 + 1, to = (i + 1) * 500;
        const bool current = step >= from && step <= to;
        QJsonObject phase{{"title", titles[i]}, {"from", from}, {"to", to}, {"position", i + 1}, {"total", 4},
                          {"percent", current ? (step - from) * 100.0 / 500.0 : (step > to ? 100 : 0)},
                          {"label", QStringLiteral("%1–%2").arg(from).arg(to)}, {"isCurrent", current}};
        if (step < from) phase.insert("startsLabel", QStringLiteral("%1-qadamdan").arg(from));
        path.append(phase);
    }
    QJsonObject current;
    for (const QJsonValue& p : path)
        if (p.toObject().value("isCurrent").toBool()) current = p.toObject();
    return QJsonObject{{"studentId", s.value("id")},
                       {"fullName", s.value("fullName")},
                       {"currentStep", step},
                       {"totalSteps", 2000},
                       {"stats", statsOf(s)},
                       {"exam", QJsonObject{{"nextCheckpoint", next}, {"examTalab", false}, {"examQulfi", false},
                                            {"retakeAvailableToday", true}, {"state", "OCHIQ"}}},
                       {"strip", QJsonObject{{"items", strip}, {"examLabel", "2/2"}}},
                       {"phase", current},
                       {"phasePath", path}};
}

}  // namespace

void registerProgressRoutes(Router& router, ServerState& state) {
    ProgressDemo& d = progressDemo(state);

    router.add("GET", "/progress/my", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto s = demo::studentOfUser(d, *user);
        if (!s) return demo::forbidden();
        return Reply::ok(myPage(*s));
    });

    router.add("GET", "/progress/queue", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "TEACHER")) return demo::forbidden();
        QJsonArray items;
        qint64 waiting = 0, exam = 0, red = 0;
        for (const QJsonValue& v : d.queue) {
            QJsonObject row = v.toObject();
            const QString id = row.value("studentId").toString();
            const bool ready = d.teamLeadReady.value(id).toBool(false);
            const auto s = demo::studentById(d, id);
            if (s && s->contains("teamLeadId"))
                row.insert("teamLead", QJsonObject{{"isReady", ready}, {"label", ready ? "Tayyor" : "Kutilmoqda"}});
            if (!row.value("done").toBool()) ++waiting;
            if (row.value("examTalab").toBool()) ++exam;
            if (s && s->value("isRedList").toBool()) ++red;
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"date", demo::dateText(demo::tashkentToday())},
                                     {"kpi", QJsonObject{{"navbatda", waiting}, {"bugunTasdiqlandi", d.approvedToday},
                                                         {"examTalab", exam}, {"qizilRoyxatda", red}}},
                                     {"items", items}});
    });

    router.add("POST", "/progress/approve", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "TEACHER")) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("stepId").isDouble()) return demo::badBody();
        const QString id = body->value("studentId").toString();
        const qint64 step = body->value("stepId").toInteger();
        for (qsizetype i = 0; i < d.queue.size(); ++i) {
            QJsonObject row = d.queue[i].toObject();
            if (row.value("studentId").toString() != id || row.value("stepId").toInteger() != step) continue;
            if (row.value("done").toBool()) return Reply::error(409, QStringLiteral("Qadam allaqachon tasdiqlangan"));
            row.insert("done", true);
            d.queue[i] = row;
            ++d.approvedToday;
            auto s = demo::studentById(d, id);
            if (!s) return Reply::ok(QJsonObject{{"stats", QJsonValue::Null}});
            s->insert("approvedSteps", step);
            s->insert("currentStep", step + 1);
            demo::putStudent(d, *s);
            return Reply::ok(QJsonObject{{"ok", true}, {"stats", statsOf(*s)}});
        }
        return demo::notFound(QStringLiteral("Navbatda bunday qadam yo'q"));
    });

    router.add("GET", "/progress/team-lead", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto lead = demo::studentOfUser(d, *user);
        if (!lead || !user->value("isTeamLead").toBool()) return demo::forbidden();
        QJsonArray items;
        qint64 ready = 0;
        const QString today = demo::dateText(demo::tashkentToday());
        for (const QJsonValue& v : d.students) {
            const QJsonObject s = v.toObject();
            if (s.value("teamLeadId").toString() != lead->value("id").toString()) continue;
            const bool isReady = d.teamLeadReady.value(s.value("id").toString()).toBool(false);
            if (isReady) ++ready;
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

    router.add("POST", "/progress/team-lead-check", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto lead = demo::studentOfUser(d, *user);
        if (!lead || !user->value("isTeamLead").toBool()) return demo::forbidden();
        const auto body = req.jsonObject();
        if (!body || !body->value("studentId").isString() || !body->value("isReady").isBool()) return demo::badBody();
        const auto s = demo::studentById(d, body->value("studentId").toString());
        if (!s || s->value("teamLeadId").toString() != lead->value("id").toString())
            return demo::notFound(QStringLiteral("O'quvchi topilmadi"));
        d.teamLeadReady.insert(s->value("id").toString(), body->value("isReady").toBool());
        return Reply::ok(QJsonObject{{"studentId", s->value("id")}, {"isReady", body->value("isReady")}});
    });

    router.add("GET", "/stats/red-list", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (!demo::hasRole(*user, "BRANCH_ADMIN") && !demo::hasRole(*user, "SUPER_ADMIN")) return demo::forbidden();
        const QString branch = user->value("branchId").toString();
        QJsonArray items;
        for (const QJsonValue& v : d.students) {
            const QJsonObject s = v.toObject();
            if (!s.value("isRedList").toBool()) continue;
            if (!branch.isEmpty() && s.value("branchId").toString() != branch) continue;
            QJsonObject row = demo::redListRow(s);
            if (s.value("status").toString() == "BLOKLANGAN") row.insert("blockNote", "To'lov kechikkan");
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"items", items}});
    });
}
