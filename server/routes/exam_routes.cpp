// Spoken exams (started by the exam station for a student, or by a student as
// a MOCK exam), practice sets and checks, and the practice results of home
// preparation. An attempt lives until reset: start, one answer at a time (by
// option index or by the recognised speech), finish.
#include "routes/route_sets.h"
#include "routes/student_ladder.h"

namespace {

const QString kNotRecognised = QStringLiteral("Tushunmadim — qayta gapiring");
// Indexed by option position, so a question may show at most four options. examItems keeps to this
// with three wrong options plus the right one.
const char* const kLetters[] = {"A", "B", "C", "D"};

// Takes the first letter of the first two words, so "anna maria lee" gives "AM". Skipping empty
// parts matters: with a double space, part.at(0) would otherwise read from an empty string. An
// empty name gives an empty result.
QString initialsOf(const QString& fullName) {
    QString out;
    for (const QString& part : fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (out.size() < 2) out += part.at(0).toUpper();
    return out;
}

// The smallest multiple of kEvery that is not below current, by the same rule as nextExam in the
// step strip. A student standing on a checkpoint gets that checkpoint, not the one after it.
qint64 nextCheckpoint(qint64 current) {
    return ((current - 1) / StudentLadder::kEvery + 1) * StudentLadder::kEvery;
}

// The option the speech names: the whole text, else the one option it contains.
int spokenIndex(const QString& spoken, const QStringList& options) {
    const QString t = normalizedSpeech(spoken);
    // Speech with nothing left after normalizing is reported as not recognised, so the caller does
    // not count it as a wrong answer.
    if (t.isEmpty()) return -1;
    QList<int> contained;
    for (int i = 0; i < options.size(); ++i) {
        const QString o = normalizedSpeech(options.at(i));
        if (o == t) return i;
        // Both sides are padded with spaces so that only whole words match: the option "cat" is
        // found in "a cat" but not in "category". An exact match on any option returns at once,
        // even if an earlier option was already contained.
        if ((QLatin1Char(' ') + t + QLatin1Char(' ')).contains(QLatin1Char(' ') + o + QLatin1Char(' '))) contained << i;
    }
    // Two or more contained options are ambiguous. With the options "red" and "apple", the speech
    // "red apple" gives -1 instead of a guess.
    return contained.size() == 1 ? contained.first() : -1;
}

// Builds the six questions of one attempt. The choice is fixed by the checkpoint and the word
// lists, with no randomness, so two attempts at the same checkpoint differ only in their question
// ids as long as the lists stay the same.
QList<ExamItem> examItems(const QString& attemptId, qint64 checkpoint) {
    // Three questions on the review steps, three on the deep ones; wrong
    // options are the words of the neighbouring questions.
    QList<qint64> steps;
    const qint64 start = checkpoint - StudentLadder::kEvery;
    // Review steps come from before the previous checkpoint. Were kEvery 10, checkpoint 20 would
    // give start 10 and steps 2, 5 and 9. At the first checkpoint start is 0 and all three clamp
    // to step 1; the inner max is needed because std::clamp requires its low bound not to exceed
    // the high one.
    for (qint64 s : {qint64(2), start / 2, start - 1}) steps << std::clamp<qint64>(s, 1, std::max<qint64>(1, start));
    for (qint64 s : {start + 2, start + 5, checkpoint - 1}) steps << s;
    // Every second question goes the other way: an Uzbek prompt with English options.
    QList<ExamItem> items;
    for (int j = 0; j < steps.size(); ++j) {
        // A step with fewer than two words cannot supply a wrong option, so the search walks back
        // towards step 1 until it finds one that can.
        qint64 step = steps.at(j);
        while (step > 1 && StudentLadder::words(step).size() < 2) --step;
        QList<LadderWord> words = StudentLadder::words(step);
        // Last resort when the walk ended on step 1 without enough words. Step 2 has to hold
        // words, because the index below is taken modulo words.size().
        if (words.size() < 2) words = StudentLadder::words(2);
        ExamItem it;
        it.id = QStringLiteral("%1-q%2").arg(attemptId).arg(j + 1);
        it.stepId = step;
        // Relies on the order in which steps was filled: the first three are review steps, the
        // last three deep ones.
        it.deep = j >= 3;
        it.toEnglish = j % 2 == 1;
        it.word = words.at(j % words.size());
        // Gives the text in the language of the options. It reads it.toEnglish through the
        // reference at the time of the call, so that field must be set before the first use.
        const auto side = [&](const LadderWord& w) { return it.toEnglish ? w.en : w.uz; };
        QStringList wrong;
        // Leaves out the asked word by id and drops repeated texts, so no two wrong options read
        // the same.
        for (const LadderWord& w : words)
            if (w.id != it.word.id && !wrong.contains(side(w))) wrong << side(w);
        it.correct = j % 4;
        it.options = wrong.mid(0, 3);
        // The right answer moves through positions 0, 1, 2, 3, 0, 1 over the six questions. With
        // fewer wrong options the position is cut to the end of the list: question 4 wants index
        // 3, but with a single wrong option it gets min(3, 1) = 1. Without this cut the insert
        // could fall outside the list.
        it.correct = std::min<int>(it.correct, int(it.options.size()));
        it.options.insert(it.correct, side(it.word));
        items << it;
    }
    return items;
}

// Turns one item into what the client shows. `number` counts from 1, so callers pass a.next + 1.
// The index of the right option is deliberately not among the fields; whoever adds one here must
// keep it out.
QJsonObject questionJson(const Attempt& a, const ExamItem& it, int number) {
    QJsonArray options;
    for (int k = 0; k < it.options.size(); ++k)
        options.append(QJsonObject{{"index", k}, {"letter", kLetters[k]}, {"text", it.options.at(k)}});
    // Used for the counter and for a percentage rounded to the nearest whole in integer
    // arithmetic: question 1 of 6 gives (200 + 6) / 12 = 17, question 2 gives 406 / 12 = 33. An
    // empty attempt would divide by zero.
    const int total = int(a.items.size());
    QJsonObject q{{"id", it.id},
                       {"number", number},
                       {"total", total},
                       {"counterLabel", QStringLiteral("SAVOL %1 / %2").arg(number).arg(total)},
                       {"progressPercent", (200 * number + total) / (2 * total)},
                       {"section", it.deep ? "CHUQUR" : "TAKROR"},
                       {"sectionLabel", it.deep ? "Chuqur" : "Takror"},
                       {"prompt", it.toEnglish ? QStringLiteral("\"%1\" inglizcha qanday?").arg(it.word.uz)
                                               : QStringLiteral("\"%1\" so'zining tarjimasini ayting").arg(it.word.en)},
                       {"speakText", it.toEnglish ? it.word.uz : it.word.en},
                       {"speakLang", it.toEnglish ? "uz-UZ" : "en-US"},
                       {"checkpointEvery", StudentLadder::kEvery},
                       {"stepId", it.stepId},
                       {"options", options}};
    // English audio only where the English word is the prompt.
    if (!it.toEnglish) q.insert("audioUrl", QStringLiteral("https://media.zarvek.uz/a/%1.mp3").arg(it.word.id));
    return q;
}

QString mistakeLabel(const Attempt& a) {
    return QStringLiteral("%1/%2").arg(a.mistakes).arg(StudentLadder::kMaxMistakes);
}

// Treats every status except OTDI as a failure, so it must not be called on a running attempt.
// Both callers check ended() first.
QJsonObject resultJson(const Attempt& a) {
    const bool passed = a.status == QLatin1String("OTDI");
    return QJsonObject{{"status", a.status},
                       {"title", passed ? "Tabriklaymiz!" : "Bu safar o'tmadi"},
                       {"subtitle", passed ? QStringLiteral("%1-qadam imtihonidan o'tdingiz").arg(a.checkpoint)
                                           : QStringLiteral("%1-qadam imtihoni: ertaga qayta urinish").arg(a.checkpoint)},
                       {"mistakeLabel", mistakeLabel(a)},
                       {"mistakeCount", a.mistakes},
                       {"maxMistakes", StudentLadder::kMaxMistakes},
                       {"totalQuestions", a.items.size()},
                       {"note", a.isMock ? "MOCK natija hisobga olinmaydi" : ""},
                       {"historyNote", QStringLiteral("%1-urinish").arg(a.attemptNo)},
                       {"isMock", a.isMock},
                       {"buttonLabel", "Yakunlash"}};
}

// Goes by status alone. `finished` is a separate flag set by the finish route, so an attempt whose
// last answer decided it is ended but not yet finished.
bool ended(const Attempt& a) { return a.status != QLatin1String("JARAYONDA"); }

// The common reply for a new and a resumed attempt. `resumed` is only passed through for the
// client; the content depends on the attempt's own state.
QJsonObject attemptJson(const ServerState& state, const Attempt& a, bool resumed) {
    const QString name = StudentLadder::fullNameOf(state, a.studentId);
    QJsonObject o{{"attemptId", a.id},
                  {"studentId", a.studentId},
                  {"fullName", name},
                  {"initials", initialsOf(name)},
                  {"checkpoint", a.checkpoint},
                  {"headerTitle", a.isMock ? QStringLiteral("MOCK imtihon · %1-qadam").arg(a.checkpoint)
                                           : QStringLiteral("%1-qadam imtihoni").arg(a.checkpoint)},
                  {"attemptNo", a.attemptNo},
                  {"isMock", a.isMock},
                  {"mistakeCount", a.mistakes},
                  {"maxMistakes", StudentLadder::kMaxMistakes},
                  {"status", a.status},
                  {"totalQuestions", a.items.size()},
                  {"answeredCount", a.next},
                  {"resumed", resumed}};
    // Reading items.at(a.next) is valid only while the attempt runs: once next reaches the number
    // of items the status has already changed, and the result is sent instead.
    if (ended(a)) o.insert("result", resultJson(a));
    else o.insert("question", questionJson(a, a.items.at(a.next), a.next + 1));
    return o;
}

// The card for the list of past exams. A non-empty cardStatus wins over the status derived from
// the outcome, while tone and title still follow the outcome itself.
QJsonObject resultCard(const ServerState& state, const Attempt& a) {
    const QString name = StudentLadder::fullNameOf(state, a.studentId);
    const bool passed = a.status == QLatin1String("OTDI");
    QJsonObject card{{"studentId", a.studentId},
                     {"attemptId", a.id},
                     {"fullName", name},
                     {"initials", initialsOf(name)},
                     {"status", !a.cardStatus.isEmpty() ? a.cardStatus : passed ? "TEACHER_TASDIQLADI" : "EXAM_QULFI"},
                     {"tone", passed ? "pass" : "fail"},
                     {"title", QStringLiteral("%1-qadam imtihoni · %2").arg(a.checkpoint).arg(passed ? "o'tdi" : "yiqildi")},
                     {"metrics", QJsonArray{QStringLiteral("%1 savol").arg(a.items.size()),
                                            QStringLiteral("%1 xato").arg(mistakeLabel(a))}},
                     {"mistakeLabel", mistakeLabel(a)},
                     {"isMock", a.isMock}};
    if (!a.wrongSteps.isEmpty()) {
        QStringList steps;
        // wrongSteps gets one entry per wrong answer, so a step asked more than once can be listed
        // more than once.
        for (qint64 s : a.wrongSteps) steps << QString::number(s);
        card.insert("wrongStepsNote", QStringLiteral("Xato qadamlar: ") + steps.join(QStringLiteral(", ")));
    }
    return card;
}

// The students the station knows: the "students" list when there is one,
// else the student accounts.
QList<QString> knownStudents(const ServerState& state) {
    QList<QString> ids;
    for (const QJsonValue& s : state.list(QStringLiteral("students"))) ids << s.toObject().value("id").toString();
    // The accounts are read only when the first list gave nothing; the two sources are never
    // mixed. Users without a student id are passed over.
    if (ids.isEmpty())
        for (const QJsonValue& u : state.list(QStringLiteral("users")))
            if (auto id = StudentLadder::studentIdOf(state, u.toObject())) ids << *id;
    return ids;
}

// Practice: one question per vocabulary card, options shown rotated.
QJsonObject practiceSet(qint64 stepId) {
    QJsonArray out;
    const QJsonArray all = StudentLadder::practiceQuestions(stepId);
    // The stored questions come in pairs, two for each card, so half their number is the number of
    // cards.
    const int n = int(all.size() / 2);
    for (int k = 0; k < n; ++k) {
        // Takes the first of the pair for even k and the second for odd k: cards 0, 1, 2, 3 read
        // entries 0, 3, 4, 7. The set thus alternates between the two forms of a question.
        const QJsonObject q = all.at(2 * k + (k % 2)).toObject();
        const QJsonArray opts = q.value("options").toArray();
        QStringList order;
        QJsonArray shown;
        for (int i = 0; i < opts.size(); ++i) {
            // Maps the shown position to the stored one. With four options, k = 0 shows stored 1,
            // 2, 3, 0 and k = 1 shows 2, 3, 0, 1. The same numbers go out as `order`, which the
            // check route needs back to read an option index correctly.
            const int stored = (i + k + 1) % int(opts.size());
            order << QString::number(stored);
            shown.append(QJsonObject{{"index", i}, {"letter", kLetters[i]}, {"text", opts.at(stored)}});
        }
        out.append(QJsonObject{{"id", q.value("id")},
                               {"number", k + 1},
                               {"total", n},
                               {"counterLabel", QStringLiteral("SAVOL %1 / %2").arg(k + 1).arg(n)},
                               {"progressPercent", (200 * (k + 1) + n) / (2 * n)},
                               {"section", "CHUQUR"},
                               {"sectionLabel", "Mashq"},
                               {"rangeLabel", QStringLiteral("Mashq · %1-qadam").arg(stepId)},
                               {"stepId", stepId},
                               {"prompt", q.value("prompt")},
                               {"speakText", q.value("speakText")},
                               {"speakLang", q.value("type").toString() == "UZ_TO_EN" ? "uz-UZ" : "en-US"},
                               {"order", order.join(',')},
                               {"options", shown}});
    }
    return QJsonObject{{"stepId", stepId}, {"total", n}, {"note", "Har bir so'zdan bitta savol"}, {"questions", out}};
}

std::optional<QJsonObject> practiceQuestion(const QString& id) {
    // Ids read "pq-<step>-<card>-<a|b>".
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pq")) return std::nullopt;
    // Only the step is taken from the id; the full comparison then settles card and letter. The
    // question is looked up afresh from the step's set, so practice needs no attempt on the
    // server.
    for (const QJsonValue& q : StudentLadder::practiceQuestions(parts.at(1).toLongLong()))
        if (q.toObject().value("id").toString() == id) return q.toObject();
    return std::nullopt;
}

}  // namespace

// The exam routes share the ladder's attempts: `attempts` finds one by id and `attemptOrder` keeps
// the order of starting. Start adds to both, answer moves an attempt forward, finish closes it,
// and the two lists read the outcome. `state` is held by reference and must outlive the router.
void registerExamRoutes(Router& router, ServerState& state) {
    StudentLadder::of(state);
    router.add("POST", "/exams/start", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto body = req.jsonObject();
        if (!body) return badRequest(QStringLiteral("So'rov tanasi noto'g'ri"));
        // Wrong types are refused here because toBool and toString would quietly fall back to a
        // default: isMock sent as the text "true" would read as false and ask for a real exam.
        if (body->contains("isMock") && !body->value("isMock").isBool())
            return badRequest(QStringLiteral("isMock mantiqiy qiymat bo'lishi kerak"));
        if (body->contains("studentId") && !body->value("studentId").isString())
            return badRequest(QStringLiteral("studentId matn bo'lishi kerak"));
        const bool isMock = body->value("isMock").toBool(false);
        StudentLadder& ladder = StudentLadder::of(state);
        const QString role = user->value("role").toString();
        QString studentId;
        // The role decides whose exam it is. The station must name a student it knows; a student
        // may start only a MOCK exam and may send a studentId only if it is their own. Other roles
        // get 403.
        if (role == QLatin1String("EXAM_STATION")) {
            if (!body->contains("studentId")) return badRequest(QStringLiteral("O'quvchi tanlanmagan"));
            studentId = body->value("studentId").toString();
            if (!knownStudents(state).contains(studentId)) return Reply::error(404, QStringLiteral("O'quvchi topilmadi"));
        } else if (role == QLatin1String("STUDENT")) {
            studentId = StudentLadder::studentIdOf(state, *user).value_or(QString());
            if (!isMock) return Reply::error(403, QStringLiteral("Imtihon faqat imtihon stansiyasida topshiriladi"));
            if (body->contains("studentId") && body->value("studentId").toString() != studentId)
                return Reply::error(403, QStringLiteral("Faqat o'z MOCK imtihoningiz"));
        } else {
            return Reply::error(403, QStringLiteral("Ruxsat yo'q"));
        }
        qint64 attemptNo = 1;
        for (const QString& id : ladder.attemptOrder) {
            const Attempt& a = ladder.attempts[id];
            if (a.studentId != studentId || a.isMock != isMock) continue;
            // A real attempt still running is handed back instead of starting a second one, so
            // asking again does not cost the student a try. MOCK attempts are not resumed; each
            // start makes a new one.
            if (!a.finished && !ended(a) && !isMock) return Reply::ok(attemptJson(state, a, true));
            // Real and MOCK attempts are numbered apart. After two ended real attempts the next
            // real one is number 3, however many MOCK ones lie between.
            ++attemptNo;
        }
        Attempt a;
        // The id must exist before examItems runs, since the question ids are built on it: att-7
        // yields att-7-q1 to att-7-q6.
        a.id = QStringLiteral("att-%1").arg(ladder.nextAttempt++);
        a.studentId = studentId;
        a.checkpoint = nextCheckpoint(ladder.currentStep(studentId));
        a.isMock = isMock;
        a.attemptNo = attemptNo;
        a.items = examItems(a.id, a.checkpoint);
        ladder.attempts.insert(a.id, a);
        // Needed alongside the insert above: the search for a running attempt and both lists walk
        // attemptOrder, and would not find an attempt missing from it.
        ladder.attemptOrder << a.id;
        return Reply::ok(attemptJson(state, a, false));
    });

    router.add("POST", "/exams/{attemptId}/answer", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        StudentLadder& ladder = StudentLadder::of(state);
        const auto it = ladder.attempts.find(req.params.value("attemptId"));
        if (it == ladder.attempts.end()) return Reply::error(404, QStringLiteral("Urinish topilmadi"));
        // A reference into the stored attempts, so mistakes, position and status carry over to the
        // next request.
        Attempt& a = *it;
        const auto body = req.jsonObject();
        if (!body || !body->value("questionId").isString()) return badRequest(QStringLiteral("questionId kerak"));
        const bool byIndex = body->contains("optionIndex");
        const bool bySpeech = body->contains("givenAnswer");
        // Equal flags mean that both forms of answer were sent or neither was; exactly one is
        // accepted.
        if (byIndex == bySpeech) return badRequest(QStringLiteral("optionIndex yoki givenAnswer — faqat bittasi"));
        // Must stay ahead of the item lookup below. After a pass, next equals the number of items
        // and a.items[a.next] would read past the end.
        if (a.finished || ended(a)) return Reply::error(409, QStringLiteral("Urinish yakunlangan"));
        ExamItem& item = a.items[a.next];
        // Only the current question can be answered. A request sent twice therefore gets 409 the
        // second time, once next has moved on, and is not counted against the following question.
        if (body->value("questionId").toString() != item.id) return Reply::error(409, QStringLiteral("Savol mos emas"));

        int chosen = -1;
        if (byIndex) {
            const auto idx = intOf(*body, "optionIndex");
            // A sent index outside the options is an error, so -1 cannot arrive this way and pass
            // for speech that was not understood.
            if (!idx || *idx < 0 || *idx >= item.options.size())
                return badRequest(QStringLiteral("optionIndex noto'g'ri"));
            chosen = int(*idx);
        } else {
            if (!body->value("givenAnswer").isString()) return badRequest(QStringLiteral("givenAnswer matn bo'lishi kerak"));
            chosen = spokenIndex(body->value("givenAnswer").toString(), item.options);
        }
        QJsonObject out{{"questionId", item.id}};
        if (chosen < 0) {
            // Not heard well: the same question again, no mistake counted.
            out.insert("recognized", false);
            out.insert("isCorrect", false);
            out.insert("chosenIndex", -1);
            out.insert("message", kNotRecognised);
        } else {
            const bool correct = chosen == item.correct;
            item.answered = true;
            out.insert("recognized", true);
            out.insert("isCorrect", correct);
            out.insert("chosenIndex", chosen);
            if (!correct) {
                ++a.mistakes;
                a.wrongSteps << item.stepId;
            }
            // Moves on after a right or a wrong answer alike; only unrecognised speech stays on
            // the same question.
            ++a.next;
            // Failure is tested first, so a last answer that also brings the final allowed mistake
            // gives YIQILDI and not OTDI. Reaching the limit earlier ends the attempt at once,
            // with questions left unasked.
            if (a.mistakes >= StudentLadder::kMaxMistakes) a.status = QStringLiteral("YIQILDI");
            else if (a.next == a.items.size()) a.status = QStringLiteral("OTDI");
        }
        out.insert("mistakeCount", a.mistakes);
        out.insert("maxMistakes", StudentLadder::kMaxMistakes);
        out.insert("answeredCount", a.next);
        out.insert("totalQuestions", a.items.size());
        out.insert("status", a.status);
        // The client needs no further request: it gets the next question, the same one again after
        // unrecognised speech, or the result.
        if (ended(a)) out.insert("result", resultJson(a));
        else out.insert("question", questionJson(a, a.items.at(a.next), a.next + 1));
        return Reply::ok(out);
    });

    router.add("POST", "/exams/{attemptId}/finish", [&state](const Request& req) {
        if (!state.userFor(req)) return ServerState::unauthorized();
        StudentLadder& ladder = StudentLadder::of(state);
        const auto it = ladder.attempts.find(req.params.value("attemptId"));
        if (it == ladder.attempts.end()) return Reply::error(404, QStringLiteral("Urinish topilmadi"));
        // Leaving before the end counts as not passed.
        if (!ended(*it)) it->status = QStringLiteral("YIQILDI");
        // Set for passed and failed attempts alike; the attempts list shows only those with this
        // flag. Calling finish again changes nothing, because an ended status is kept.
        it->finished = true;
        return Reply::ok(QJsonObject{{"ok", true}, {"status", it->status}});
    });

    router.add("GET", "/exams/waiting", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        if (user->value("role").toString() != QLatin1String("EXAM_STATION"))
            return Reply::error(403, QStringLiteral("Faqat imtihon stansiyasi uchun"));
        StudentLadder& ladder = StudentLadder::of(state);
        QJsonArray items;
        qint64 ready = 0;
        // The branch's students sent to a checkpoint exam, and those it holds back.
        const QString branch = user->value("branchId").toString();
        for (const QJsonValue& v : state.list(QStringLiteral("students"))) {
            const QJsonObject s = v.toObject();
            const QString status = s.value("stats").toObject().value("status").toString();
            const bool canStart = s.value("examReady").toBool() && !s.value("isBlocked").toBool();
            if (s.value("branchId").toString() != branch) continue;
            // Students who cannot start are listed only if their status ties them to an exam; the
            // rest of the branch is left out. The blocked reason below relies on this: if the
            // status is not EXAM_QULFI there, it can only be EXAM_TALAB.
            if (!canStart && status != QLatin1String("EXAM_QULFI") && status != QLatin1String("EXAM_TALAB")) continue;
            const QString id = s.value("id").toString();
            const QString name = s.value("fullName").toString();
            const qint64 checkpoint = nextCheckpoint(ladder.currentStep(id));
            const auto teacher = state.userById(s.value("teacherId").toString());
            QJsonObject row{{"studentId", id},
                            {"fullName", name},
                            {"initials", initialsOf(name)},
                            {"teacherName", teacher ? teacher->value("fullName").toString() : QString()},
                            {"checkpoint", checkpoint},
                            {"checkpointLabel", QStringLiteral("%1-qadam imtihoni").arg(checkpoint)},
                            {"canStart", canStart},
                            {"status", canStart ? QStringLiteral("EXAM_TALAB") : status}};
            if (!canStart)
                row.insert("blockedReason", status == QLatin1String("EXAM_QULFI")
                                                ? QStringLiteral("Bugungi urinish ishlatilgan — ertaga qayta")
                                                : QStringLiteral("Ustoz tasdig'i kutilmoqda"));
            // Lets the station offer to continue a real exam that was interrupted. The test
            // matches the one in the start route, which hands back the same running attempt.
            for (const QString& aid : ladder.attemptOrder) {
                const Attempt& a = ladder.attempts[aid];
                if (a.studentId == id && !a.isMock && !a.finished && !ended(a)) row.insert("resumeAttemptId", a.id);
            }
            // `ready` counts the rows that can start now, while `total` also includes those held
            // back.
            if (canStart) ++ready;
            items.append(row);
        }
        return Reply::ok(QJsonObject{{"total", items.size()}, {"ready", ready}, {"items", items}});
    });

    router.add("GET", "/exams/attempts", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        StudentLadder& ladder = StudentLadder::of(state);
        // A teacher sees the exams of their own students.
        const bool teacher = user->value("role").toString() == QLatin1String("TEACHER");
        QJsonArray items;
        // Walks the order of starting backwards, so the newest attempts come first.
        for (auto id = ladder.attemptOrder.crbegin(); id != ladder.attemptOrder.crend(); ++id) {
            const Attempt& a = ladder.attempts[*id];
            if (teacher) {
                const auto s = state.rowById(QStringLiteral("students"), a.studentId);
                // A student no longer in the table is skipped for teachers. The ids are compared
                // as JSON values, so a text id never equals a numeric one.
                if (!s || s->value("teacherId") != user->value("id")) continue;
            }
            if (a.finished) items.append(resultCard(state, a));
        }
        return Reply::ok(QJsonObject{{"items", items}});
    });

    router.add("GET", "/exams/practice", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        bool ok = false;
        // A missing stepId becomes an empty string, which fails the conversion and gives 400 just
        // like text that is not a number.
        const qint64 stepId = req.queryValue("stepId").value_or(QString()).toLongLong(&ok);
        if (!ok) return badRequest(QStringLiteral("stepId kerak"));
        if (!StudentLadder::hasContent(stepId))
            return Reply::error(404, QStringLiteral("%1-qadam mashqi hali kiritilmagan").arg(stepId));
        return Reply::ok(practiceSet(stepId));
    });

    router.add("POST", "/exams/practice/check", [&state](const Request& req) {
        if (!state.userFor(req)) return ServerState::unauthorized();
        const auto body = req.jsonObject();
        if (!body || !body->value("questionId").isString()) return badRequest(QStringLiteral("questionId kerak"));
        const auto q = practiceQuestion(body->value("questionId").toString());
        if (!q) return Reply::error(404, QStringLiteral("Savol topilmadi"));
        const QJsonArray stored = q->value("options").toArray();
        QStringList shown;
        // Rebuilds the options as the student saw them. With order "1,2,3,0" the stored option 0
        // stands at position 3, so if it is the right one, index 3 is correct. Pieces that are not
        // valid positions are dropped.
        for (const QString& piece : body->value("order").toString().split(QLatin1Char(','))) {
            bool ok = false;
            const int i = piece.toInt(&ok);
            if (ok && i >= 0 && i < stored.size()) shown << stored.at(i).toString();
        }
        // Without a usable order the stored one applies. A missing field ends here too, since
        // splitting an empty string gives one empty piece that is not a number.
        if (shown.isEmpty())
            for (const QJsonValue& v : stored) shown << v.toString();
        const int correct = int(shown.indexOf(q->value("correctAnswer").toString()));
        int chosen = -1;
        if (body->contains("optionIndex")) {
            // An index that is not a whole number becomes -1 and is judged wrong, not refused as
            // in the exam route.
            chosen = int(intOf(*body, "optionIndex").value_or(-1));
        } else if (body->contains("givenAnswer")) {
            chosen = spokenIndex(body->value("givenAnswer").toString(), shown);
            // Speech that was not understood does not give the answer away: correctIndex is -1, so
            // the student can try again.
            if (chosen < 0)
                return Reply::ok(QJsonObject{{"recognized", false}, {"isCorrect", false}, {"chosenIndex", -1},
                                             {"correctIndex", -1}, {"message", kNotRecognised}});
        }
        return Reply::ok(QJsonObject{{"recognized", true},
                                     {"isCorrect", chosen >= 0 && chosen == correct},
                                     {"chosenIndex", chosen},
                                     {"correctIndex", correct}});
    });

    router.add("POST", "/home/practice", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return Reply::error(403, QStringLiteral("Faqat o'quvchi uchun"));
        const auto body = req.jsonObject();
        if (!body) return badRequest(QStringLiteral("So'rov tanasi noto'g'ri"));
        const auto stepId = intOf(*body, "stepId");
        const auto total = intOf(*body, "totalQuestions");
        const auto correct = intOf(*body, "correctCount");
        if (!stepId || !total || !correct) return badRequest(QStringLiteral("stepId, totalQuestions va correctCount butun son"));
        // Together the two tests also rule out a negative total. Zero out of zero passes.
        if (*correct < 0 || *correct > *total) return Reply::error(422, QStringLiteral("To'g'ri javoblar soni noto'g'ri"));
        HomePrep& p = StudentLadder::of(state).prep(*student, *stepId);
        // The score is only checked for sense; what is kept is the number of practice rounds for
        // this student and step, one more for each accepted call.
        ++p.attempts;
        return Reply::ok(QJsonObject{{"ok", true}, {"attempts", p.attempts}});
    });
}
