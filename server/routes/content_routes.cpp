// The student's steps: the current-step page, a step by number, and the two
// home-preparation counters (vocabulary cards seen, video views).
#include "demo_org.h"
#include "routes/route_sets.h"
#include "routes/student_ladder.h"

namespace {

Reply forbidden() { return Reply::error(403, QStringLiteral("Faqat o'quvchi uchun")); }

// Builds the row of steps around the current one. The window is cut at step 1 on the left but not
// at the last step on the right. With current 12, before 10 and after 4 it runs from 2 to 16; with
// current 3 it starts at 1. If `to` falls below `from`, items stays empty.
QJsonObject strip(qint64 current, qint64 before, qint64 after) {
    const qint64 from = std::max<qint64>(1, current - before);
    const qint64 to = current + after;
    // Rounds current up to a multiple of kEvery. Subtracting 1 first keeps a step that is itself a
    // checkpoint in place: were kEvery 10, step 10 would give (9 / 10 + 1) * 10 = 10 and step 11
    // would give 20.
    const qint64 nextExam = ((current - 1) / StudentLadder::kEvery + 1) * StudentLadder::kEvery;
    QJsonArray items;
    for (qint64 s = from; s <= to; ++s) {
        const bool checkpoint = s % StudentLadder::kEvery == 0;
        QString state = s < current ? "TEACHER_TASDIQLADI" : s == current ? "OCHIQ" : "QULF";
        // Only the current step can turn into EXAM_TALAB. Checkpoints further ahead keep QULF, and
        // those already passed keep TEACHER_TASDIQLADI.
        if (checkpoint && s == nextExam && s == current) state = "EXAM_TALAB";
        items.append(QJsonObject{{"stepId", s},
                                 {"state", state},
                                 {"isCheckpoint", checkpoint},
                                 {"kindLabel", checkpoint ? "Imtihon" : "Dars"}});
    }
    return QJsonObject{{"from", from},
                       {"to", to},
                       {"items", items},
                       {"nextExam", nextExam},
                       {"examLabel", QStringLiteral("Keyingi imtihon: %1-qadam").arg(nextExam)}};
}

}  // namespace

// The handlers hold `state` by reference, so it must outlive the router. Each one first resolves
// the user, then the student id: no user gives the unauthorized reply, and an account without a
// student id gives 403.
void registerContentRoutes(Router& router, ServerState& state) {
    StudentLadder::of(state);
    router.add("GET", "/content/my-current", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return forbidden();
        StudentLadder& ladder = StudentLadder::of(state);
        // A missing parameter takes the default, while text that is not a number becomes 0, since
        // toLongLong is called without an ok flag. So before=abc starts the strip at the current
        // step itself.
        const qint64 before = req.queryValue("before").value_or("10").toLongLong();
        const qint64 after = req.queryValue("after").value_or("4").toLongLong();
        const qint64 current = ladder.currentStep(*student);
        // A missing row or missing stats ends up as an empty object, so the page is still built.
        // The percent key is then left out, because Qt drops undefined values on insert, and
        // examTalab comes out false.
        const QJsonObject stats =
            state.rowById(QStringLiteral("students"), *student).value_or(QJsonObject{}).value("stats").toObject();
        const QJsonArray phases = state.list(QStringLiteral("phases"));
        QJsonObject page{{"studentId", *student},
                         {"currentStep", current},
                         {"approvedSteps", current - 1},
                         {"totalSteps", StudentLadder::kTotalSteps},
                         {"phase", demo_org::phaseOf(phases, current)},
                         {"phasePath", demo_org::phasePath(phases, current)},
                         {"strip", strip(current, before, after)},
                         {"stats", QJsonObject{{"percent", stats.value("percent")}}},
                         {"nextStep", QJsonObject{{"id", current + 1}, {"kindLabel", "Dars"}}},
                         {"exam", QJsonObject{{"examTalab", stats.value("status") == "EXAM_TALAB"}}}};
        // The page always carries both keys: step is null when there is no content, and
        // stepContentState tells the client which case it has.
        if (StudentLadder::hasContent(current)) {
            page.insert("step", ladder.step(*student, current));
            page.insert("stepContentState", "TAYYOR");
        } else {
            page.insert("step", QJsonValue::Null);
            page.insert("stepContentState", "KUTILMOQDA");
        }
        return Reply::ok(page);
    });

    router.add("GET", "/content/steps/{stepId}", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return forbidden();
        bool ok = false;
        const qint64 stepId = req.params.value("stepId").toLongLong(&ok);
        // The ok flag separates text that is not a number from a real 0, though both are refused
        // here. A valid number without content is no error on this route: it answers 200 with a
        // null step, where the two POST routes below answer 404.
        if (!ok || stepId < 1) return badRequest(QStringLiteral("Qadam raqami noto'g'ri"));
        if (!StudentLadder::hasContent(stepId)) return Reply::ok(QJsonObject{{"step", QJsonValue::Null}});
        return Reply::ok(QJsonObject{{"step", StudentLadder::of(state).step(*student, stepId)}});
    });

    router.add("POST", "/home/vocab-card", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return forbidden();
        const auto body = req.jsonObject();
        if (!body) return badRequest(QStringLiteral("So'rov tanasi noto'g'ri"));
        const auto stepId = intOf(*body, "stepId");
        const auto seen = intOf(*body, "seenCards");
        // The null checks must stay ahead of *seen, since reading an empty optional is undefined
        // behaviour.
        if (!stepId || !seen || *seen < 0) return badRequest(QStringLiteral("stepId va seenCards butun son bo'lishi kerak"));
        if (!StudentLadder::hasContent(*stepId)) return Reply::error(404, QStringLiteral("Qadam topilmadi"));
        // Keep this a reference: the new count has to land in the stored record, and a copy would
        // lose it when the request ends.
        HomePrep& p = StudentLadder::of(state).prep(*student, *stepId);
        const qint64 total = StudentLadder::words(*stepId).size();
        // The counter never drops because of a late or repeated report, and it never passes the
        // number of words. With 20 words and 5 stored, a report of 3 leaves 5, and a report of 40
        // gives 20.
        p.seenCards = std::min(total, std::max(p.seenCards, *seen));
        return Reply::ok(QJsonObject{{"seenCards", p.seenCards},
                                     {"totalCards", total},
                                     {"label", QStringLiteral("%1/%2 so'z").arg(p.seenCards).arg(total)}});
    });

    router.add("POST", "/home/video-watch", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return forbidden();
        const auto body = req.jsonObject();
        if (!body) return badRequest(QStringLiteral("So'rov tanasi noto'g'ri"));
        const auto stepId = intOf(*body, "stepId");
        if (!stepId) return badRequest(QStringLiteral("stepId butun son bo'lishi kerak"));
        if (body->contains("videoId") && !body->value("videoId").isString())
            return badRequest(QStringLiteral("videoId matn bo'lishi kerak"));
        if (!StudentLadder::hasContent(*stepId)) return Reply::error(404, QStringLiteral("Qadam topilmadi"));
        HomePrep& p = StudentLadder::of(state).prep(*student, *stepId);
        // Each accepted call adds one view, repeats included, and the count is not capped, so the
        // label can show more views than required. That is why isReady compares with >= and not
        // with ==.
        ++p.watchCount;
        return Reply::ok(QJsonObject{{"watchCount", p.watchCount},
                                     {"requiredViews", StudentLadder::kRequiredViews},
                                     {"isReady", p.watchCount >= StudentLadder::kRequiredViews},
                                     {"label", QStringLiteral("%1/%2 marta").arg(p.watchCount).arg(StudentLadder::kRequiredViews)}});
    });
}
