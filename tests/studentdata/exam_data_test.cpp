// Exams and practice through ExamRepository against the local server.
#include "student_fixture.h"

#include "core/content_repository.h"
#include "core/exam_repository.h"
#include "core/offline_service_provider.h"

#include <QSet>
#include <QTest>

namespace {

// Runs exams and practice through the exam repository against the local server and checks the
// requests sent as well as the results. An exam lives on the server: each answer brings the next
// question until none is left. A practice set comes from the server or, when no usable answer
// arrives, from the downloaded step; the answer keys kept for a device set decide that its checks
// stay on the device. Results are sent or put in the outbox, and the table at the end follows a
// result whose answer was lost until it is counted once. Keys and outbox carry over between steps
// of a test, so the order of rows matters.
class ExamDataTest : public StudentDataTest {
protected:
    std::shared_ptr<ExamRepository> exams() { return container->read(examRepositoryProvider); }

    // English word -> Uzbek translation and back, of the first twenty steps,
    // read as the student through the content repository (the exam asks these
    // words, every second question from Uzbek to English).
    QHash<QString, QString> dictionary() {
        // Signs in as the student and leaves that account signed in, so a caller must sign in
        // again for any other role.
        signIn(kStudent);
        auto content = container->read(contentRepositoryProvider);
        // Both directions share one table, so a question can be looked up by its spoken text
        // without knowing its direction. A word met twice keeps its last translation.
        QHash<QString, QString> out;
        // Steps 1 to 20 cover the exam at checkpoint 20, whose sections ask steps 1–10 and 11–20.
        for (qint64 s = 1; s <= 20; ++s)
            for (const VocabCard& c : awaitTask(content->step(s)).vocabulary) out.insert(c.en, c.uz), out.insert(c.uz, c.en);
        return out;
    }

    // Gives the index carried by the option, which is what the server expects back, and -1 when no
    // option has this text.
    static int indexOf(const ExamQuestion& q, const QString& text) {
        for (const ExamOption& o : q.options)
            if (o.text == text) return int(o.index);
        return -1;
    }
};

// The first exam is answered correctly, tapping and speaking in turn; the second is answered
// wrongly until it ends. The teacher's list at the end depends on both being finished in this
// order.
TEST_F(ExamDataTest, WholeExamAtTheStationPassesAndAMockExamFails) {
    // Has to come before the station signs in, because building the table switches to the
    // student's account.
    const QHash<QString, QString> uz = dictionary();

    // The station starts the exam of the student it lists.
    signIn(kStation);
    const ExamWaitingList waiting = awaitTask(exams()->waiting());
    ASSERT_FALSE(waiting.items.isEmpty());
    const ExamWaitingRow row = waiting.items.first();
    EXPECT_EQ(row.studentId, "s-1");
    EXPECT_TRUE(row.canStart);
    clearLog();

    ExamAttempt attempt = awaitTask(exams()->start(row.studentId));
    EXPECT_EQ(onlyBody("POST", "/exams/start"), QJsonObject({{"studentId", "s-1"}})) << "isMock is sent only when true";
    EXPECT_EQ(attempt.checkpoint, 20);
    EXPECT_FALSE(attempt.isMock);
    EXPECT_EQ(attempt.maxMistakes, 3);
    ASSERT_TRUE(attempt.question);
    EXPECT_EQ(attempt.question->sectionRangeLabel(attempt.checkpoint), "Takror \u00B7 1\u201310 qadamlar");

    std::optional<ExamQuestion> q = attempt.question;
    ExamAnswerResult last;
    int turn = 0;
    bool sawDeep = false;
    while (q) {
        const QString right = uz.value(q->speakText);
        // Stops here on a word missing from the table; otherwise the search for the option would
        // give -1 and that would be sent as an answer.
        ASSERT_FALSE(right.isEmpty()) << "no translation for " << q->speakText.toStdString();
        const QString path = "/exams/" + attempt.attemptId + "/answer";
        clearLog();
        if (q->section == ExamSection::chuqur) {
            sawDeep = true;
            EXPECT_EQ(q->sectionRangeLabel(attempt.checkpoint), "Chuqur \u00B7 11\u201320 qadamlar");
        }
        // The turn is not advanced here. The same question is still open and is answered properly
        // further down in the same pass, by speech since 1 is odd. The log is cleared in between
        // so that the body check sees one request.
        if (turn == 1) {
            // Speech that names no option: the same question comes back, no mistake.
            last = awaitTask(exams()->answer(attempt.attemptId, q->id, std::nullopt, QString("hmm, bilmayman")));
            EXPECT_FALSE(last.recognized);
            EXPECT_EQ(last.chosenIndex, -1);
            EXPECT_EQ(last.mistakeCount, 0);
            EXPECT_EQ(last.message.value_or(""), "Tushunmadim — qayta gapiring");
            ASSERT_TRUE(last.question);
            EXPECT_EQ(last.question->id, q->id);
            clearLog();
        }
        // Odd turns speak and even turns tap, so both kinds of answer are used. The spoken text
        // puts a word before the right answer, which must still be recognized inside the phrase.
        if (turn % 2 == 1) {
            last = awaitTask(exams()->answer(attempt.attemptId, q->id, std::nullopt, "menimcha " + right));
            EXPECT_EQ(onlyBody("POST", path), QJsonObject({{"questionId", q->id}, {"givenAnswer", "menimcha " + right}}))
                << "turn " << turn;
        } else {
            last = awaitTask(exams()->answer(attempt.attemptId, q->id, qint64(indexOf(*q, right))));
            // A tap sends the index and no givenAnswer key; the spoken form above does the
            // reverse.
            EXPECT_EQ(onlyBody("POST", path), QJsonObject({{"questionId", q->id}, {"optionIndex", indexOf(*q, right)}}))
                << "turn " << turn;
        }
        EXPECT_TRUE(last.recognized) << "turn " << turn;
        EXPECT_TRUE(last.isCorrect) << "turn " << turn;
        EXPECT_EQ(last.chosenIndex, indexOf(*q, right)) << "turn " << turn;
        // The answer carries the next question. It is empty once the exam is over, and that ends
        // the loop.
        q = last.question;
        ++turn;
    }
    EXPECT_TRUE(sawDeep);
    EXPECT_EQ(turn, 6);
    EXPECT_EQ(last.status, "OTDI");
    ASSERT_TRUE(last.result);
    EXPECT_TRUE(last.result->isPassed());
    EXPECT_EQ(last.result->mistakeLabel, "0/3");
    clearLog();
    awaitTask(exams()->finish(attempt.attemptId));
    // Finishing sends an empty object as its body.
    EXPECT_EQ(onlyBody("POST", "/exams/" + attempt.attemptId + "/finish"), QJsonObject());

    // The student's own MOCK exam, answered wrongly three times.
    signIn(kStudent);
    // The student gives no id: the exam is for the signed-in account, and isMock is sent because
    // it is true.
    const ExamAttempt mock = awaitTask(exams()->start(std::nullopt, true));
    EXPECT_EQ(onlyBody("POST", "/exams/start"), QJsonObject({{"isMock", true}}));
    EXPECT_TRUE(mock.isMock);
    q = mock.question;
    int wrong = 0;
    while (q) {
        const int right = indexOf(*q, uz.value(q->speakText));
        // Picks the option after the right one, wrapping round: right 3 gives 0. This relies on
        // four options with the indices 0 to 3.
        last = awaitTask(exams()->answer(mock.attemptId, q->id, qint64((right + 1) % 4)));
        EXPECT_FALSE(last.isCorrect);
        // The server's count must rise by one with each wrong answer: 1, 2, 3. The macro evaluates
        // its arguments once, so the increment happens once per pass.
        EXPECT_EQ(last.mistakeCount, ++wrong);
        q = last.question;
    }
    // The third mistake ends the exam although it has 6 questions: reaching the limit already
    // fails, it need not be exceeded.
    EXPECT_EQ(wrong, 3);
    EXPECT_EQ(last.status, "YIQILDI");
    ASSERT_TRUE(last.result);
    EXPECT_FALSE(last.result->isPassed());
    EXPECT_EQ(last.result->mistakeLabel, "3/3");
    awaitTask(exams()->finish(mock.attemptId));

    // The teacher sees both, newest first, before the demo's three finished exams.
    signIn(kTeacher);
    const QList<ExamResultCard> cards = awaitTask(container->readFuture(examResultsProvider));
    // Two exams finished here and the demo's three make 5. The mock was finished last, so it is
    // card 0, and the station's passed exam is card 1.
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0].tone, "fail");
    EXPECT_EQ(cards[0].metrics, (QList<QString>{"6 savol", "3/3 xato"}));
    // The note on wrong steps is present for the failed exam and absent for the passed one.
    EXPECT_TRUE(cards[0].wrongStepsNote.has_value());
    EXPECT_EQ(cards[1].tone, "pass");
    EXPECT_FALSE(cards[1].wrongStepsNote.has_value());
}

TEST_F(ExamDataTest, StartSendsStudentIdAndIsMockOnlyWhenGiven) {
    struct Row {
        const char* name;
        std::optional<QString> studentId;
        bool isMock;
        QJsonObject body;
        // Here 0 means that the start succeeds. In an Outcome a status of 0 means something else,
        // a failure without a server answer, so the two are not compared with each other.
        int status;  // what the station gets
    };
    // A station has no student of its own, so both rows without an id end in 400, the mock
    // included.
    const Row rows[] = {
        {"no arguments", std::nullopt, false, QJsonObject{}, 400},
        {"student only", QString("s-1"), false, QJsonObject{{"studentId", "s-1"}}, 0},
        {"mock only", std::nullopt, true, QJsonObject{{"isMock", true}}, 400},
        {"student and mock", QString("s-1"), true, QJsonObject{{"studentId", "s-1"}, {"isMock", true}}, 0},
    };
    signIn(kStation);
    for (const Row& r : rows) {
        clearLog();
        const Outcome o = outcomeOf(exams()->start(r.studentId, r.isMock));
        // The body is checked for refused starts too; a key that was not given must be absent, not
        // null or false.
        EXPECT_EQ(onlyBody("POST", "/exams/start"), r.body) << r.name;
        if (r.status == 0) {
            EXPECT_TRUE(o.ok) << r.name << ": " << describe(o).toStdString();
        } else {
            EXPECT_EQ(o.apiStatus.value_or(-1), r.status) << r.name << ": " << describe(o).toStdString();
        }
    }
    // A status that is no transport failure reaches the caller with the server's text.
    const Outcome o = outcomeOf(exams()->start());
    EXPECT_EQ(o.message, "O'quvchi tanlanmagan");
}

TEST_F(ExamDataTest, OfflinePracticeIsBuiltOnTheDeviceWithoutARequest) {
    struct Row {
        const char* name;
        int questions;
        int cards;
        QList<qint64> progress;
    };
    // A set has one question per card and at most 10: 25 questions on 12 cards give 10, 6
    // questions on 2 cards give 2. Progress is the rounded share of the current question: with
    // three questions 33.3 becomes 33, 66.7 becomes 67, and the last is 100.
    const Row rows[] = {
        {"25 questions on 12 cards", 25, 12, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"4 questions on 4 cards", 4, 4, {25, 50, 75, 100}},
        {"3 questions on 3 cards", 3, 3, {33, 67, 100}},
        {"6 questions on 2 cards", 6, 2, {50, 100}},
    };
    signIn(kStudent);
    goOffline();
    for (const Row& r : rows) {
        putStep(7, downloadedStep(7, r.questions, r.cards));
        clearLog();
        const PracticeSet set = awaitTask(exams()->practice(7));
        EXPECT_EQ(requestCount(), 0) << r.name << ": offline sends nothing";
        EXPECT_EQ(set.stepId, 7) << r.name;
        // The length is asserted because the loop indexes the expected progress with the same
        // counter.
        ASSERT_EQ(set.questions.size(), r.progress.size()) << r.name;
        QSet<QString> answers;
        for (int i = 0; i < set.questions.size(); ++i) {
            const ExamQuestion& q = set.questions[i];
            const QString n = QString::number(set.questions.size());
            EXPECT_EQ(q.counterLabel, QStringLiteral("SAVOL %1 / %2").arg(i + 1).arg(n)) << r.name;
            EXPECT_EQ(q.progressPercent, r.progress[i]) << r.name << " question " << i + 1;
            EXPECT_EQ(q.section, ExamSection::chuqur) << r.name;
            // The section is the same as in the deep part of an exam, yet the label names the one
            // practised step instead of a range.
            EXPECT_EQ(q.sectionRangeLabel(7), "Mashq \u00B7 7-qadam") << r.name;
            EXPECT_EQ(q.speakLang, "en-US") << r.name;
            EXPECT_TRUE(exams()->answerKeys().contains(q.id)) << r.name;
            // The right answer names the card: one question per card.
            answers.insert(exams()->answerKeys().value(q.id).correctAnswer);
        }
        EXPECT_EQ(answers.size(), set.questions.size()) << r.name << ": two questions drill one card";
        // The new set's keys replace the former ones. The rows leave 10, 4, 3 and 2 keys; if old
        // keys stayed, the later rows would find more.
        EXPECT_EQ(exams()->answerKeys().size(), set.questions.size()) << r.name;
    }
}

// Eight options are needed to see what follows the letter F: the seventh and eighth option are
// marked with their numbers.
TEST_F(ExamDataTest, OptionLettersOrderAndSpokenLanguageOfADeviceSet) {
    const QStringList eight{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
    QJsonObject record{{"id", 7},
                       {"practiceQuestions",
                        QJsonArray{practiceQuestion("q-8", std::nullopt, eight, "a3", 7, "UZ_TO_EN")}}};
    putStep(7, record);
    signIn(kStudent);
    goOffline();
    const PracticeSet set = awaitTask(exams()->practice(7));
    ASSERT_EQ(set.questions.size(), 1);
    const ExamQuestion& q = set.questions.first();
    // The question goes from Uzbek to English, so the prompt is spoken in Uzbek. The sets of the
    // test before this one are spoken in English.
    EXPECT_EQ(q.speakLang, "uz-UZ");
    QStringList letters, texts;
    for (const ExamOption& o : q.options) letters << o.letter, texts << o.text;
    EXPECT_EQ(letters, QStringList({"A", "B", "C", "D", "E", "F", "7", "8"}));
    ASSERT_TRUE(q.order);
    // The order lists, for each shown place, the index of the stored option. "2,0,1" would show
    // the third stored option first.
    const QStringList order = q.order->split(',');
    QStringList sorted = order;
    // The shuffled order is not known beforehand, so it is checked to hold each index once.
    // Sorting as text works because the indices are single digits.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));
    // Ties the shown texts to the order string. A later check gets this string back and must find
    // the same option under the same place.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(texts[k], eight[order[k].toInt()]) << "shown option " << k;
}

TEST_F(ExamDataTest, DeviceSetIsCheckedOnTheDeviceEvenOnline) {
    putStep(7, QJsonObject{{"id", 7},
                           {"practiceQuestions",
                            QJsonArray{practiceQuestion("q-1", QString("c1"), {"olma", "nok", "uzum"}, "olma")}}});
    signIn(kStudent);
    goOffline();
    // Built while offline, so its answer keys are on the device. They must still decide the checks
    // after the connection returns.
    const PracticeSet set = awaitTask(exams()->practice(7));
    ASSERT_EQ(set.questions.size(), 1);
    const ExamQuestion q = set.questions.first();
    // The options are shuffled, so the place of the right one is looked up instead of written
    // down.
    int shownRight = -1;
    for (const ExamOption& o : q.options)
        if (o.text == "olma") shownRight = int(o.index);

    goOnline();
    clearLog();
    struct Row {
        const char* name;
        std::optional<qint64> index;
        std::optional<QString> order;
        std::optional<QString> spoken;
        bool recognized, correct;
        qint64 chosen, correctIndex;
    };
    // In "so'z,1,9" the word and the 9 are dropped, which leaves stored option 1, "nok", as the
    // one option shown: tapping 0 is wrong, and the right index is -1 because "olma" is not shown.
    // "x,y" leaves nothing, so the stored order applies and "olma" sits at 0. With neither a tap
    // nor speech the answer counts as wrong, not as misunderstood.
    const Row rows[] = {
        {"tap the right option", qint64(shownRight), q.order, std::nullopt, true, true, shownRight, shownRight},
        {"tap a wrong option", qint64((shownRight + 1) % 3), q.order, std::nullopt, true, false, (shownRight + 1) % 3,
         shownRight},
        {"say the right option", std::nullopt, q.order, QString("bu olma"), true, true, shownRight, shownRight},
        {"say nothing known", std::nullopt, q.order, QString("bilmadim"), false, false, -1, -1},
        {"order of a word, 1 and 9 shows the second only", qint64(0), QString("so'z,1,9"), std::nullopt, true, false, 0,
         -1},
        {"order without a valid index keeps the stored order", qint64(0), QString("x,y"), std::nullopt, true, true, 0, 0},
        {"no order keeps the stored order", qint64(1), std::nullopt, std::nullopt, true, false, 1, 0},
        {"neither index nor speech", std::nullopt, q.order, std::nullopt, true, false, -1, shownRight},
    };
    for (const Row& r : rows) {
        const PracticeCheck c = awaitTask(exams()->practiceCheck(q.id, r.index, r.order, r.spoken));
        EXPECT_EQ(c.recognized, r.recognized) << r.name;
        EXPECT_EQ(c.isCorrect, r.correct) << r.name;
        EXPECT_EQ(c.chosenIndex, r.chosen) << r.name;
        EXPECT_EQ(c.correctIndex, r.correctIndex) << r.name;
        // The message to speak again belongs to unrecognized speech; a wrong answer carries none.
        EXPECT_EQ(c.message.value_or(""), r.recognized ? "" : "Tushunmadim — qayta gapiring") << r.name;
    }
    // The device is online by now, so what keeps these checks off the wire is the set's answer
    // keys.
    EXPECT_EQ(requests("POST", "/exams/practice/check").size(), 0) << "a device set is never checked by the server";
}

TEST_F(ExamDataTest, OnlinePracticeFallsBackOnlyWithoutAUsableAnswer) {
    putStep(7, downloadedStep(7, 4, 4));
    signIn(kStudent);

    // From the server: its questions, and checks go to it.
    const PracticeSet served = awaitTask(exams()->practice(7));
    ASSERT_EQ(requests("GET", "/exams/practice").size(), 1);
    EXPECT_EQ(requests("GET", "/exams/practice").first()["body"].toString(), "");
    EXPECT_EQ(requests("GET", "/exams/practice").first()["query"].toObject(), QJsonObject({{"stepId", "7"}}));
    // The downloaded record has 4 questions, so 12 show that the set came from the server.
    ASSERT_EQ(served.questions.size(), 12);
    EXPECT_TRUE(exams()->answerKeys().isEmpty()) << "a served set leaves the device keys alone";
    const ExamQuestion sq = served.questions.first();
    clearLog();
    const PracticeCheck served1 = awaitTask(exams()->practiceCheck(sq.id, qint64(3), sq.order));
    // No device key exists for this question, so the check goes to the server, with the order the
    // question was shown in.
    EXPECT_EQ(onlyBody("POST", "/exams/practice/check"),
              QJsonObject({{"questionId", sq.id}, {"order", *sq.order}, {"optionIndex", 3}}));
    EXPECT_TRUE(served1.isCorrect) << "the server's rotation puts its first stored option last";
    clearLog();
    (void)awaitTask(exams()->practiceCheck(sq.id, std::nullopt, std::nullopt, QString("one")));
    // With no order and no index given, both keys are left out of the body.
    EXPECT_EQ(onlyBody("POST", "/exams/practice/check"), QJsonObject({{"questionId", sq.id}, {"givenAnswer", "one"}}));

    struct Row {
        const char* name;
        QJsonObject fault;
        int status;  // -1: the device set
        QString message;
    };
    // A server error or a broken connection counts as having no usable answer and gives the device
    // set. A 404 is an answer about this step, so it reaches the page although a record of step 7
    // is downloaded.
    const Row rows[] = {
        {"503 gives the device set", {{"path", "/exams/practice"}, {"status", 503}, {"times", 1}}, -1, ""},
        {"500 gives the device set", {{"path", "/exams/practice"}, {"status", 500}, {"times", 1}}, -1, ""},
        {"a closed connection gives the device set", {{"path", "/exams/practice"}, {"kind", "close"}, {"times", 1}}, -1, ""},
        {"404 reaches the page",
         {{"path", "/exams/practice"},
          {"status", 404},
          {"times", 1},
          {"body", QJsonObject{{"statusCode", 404}, {"message", "7-qadam mashqi hali kiritilmagan"}}}},
         404,
         "7-qadam mashqi hali kiritilmagan"},
    };
    for (const Row& r : rows) {
        // A dropped connection reads as unreachable; each row starts online.
        goOnline();
        fault(r.fault);
        clearLog();
        const Outcome o = outcomeOf(exams()->practice(7));
        // Nothing is sent twice on the wire, a dropped connection included.
        EXPECT_EQ(requests("GET", "/exams/practice").size(), 1) << r.name;
        if (r.status < 0) {
            EXPECT_TRUE(o.ok) << r.name << ": " << describe(o).toStdString();
            // The downloaded record has 4 questions on 4 cards, so 4 keys show that the device set
            // was built.
            EXPECT_EQ(exams()->answerKeys().size(), 4) << r.name;
        } else {
            EXPECT_EQ(o.apiStatus.value_or(-1), r.status) << r.name;
            EXPECT_EQ(o.message, r.message) << r.name;
        }
    }
    // The real server's own 404 for a step it has no practice of.
    goOnline();
    // Step 2001 is asked without a fault in place, so the status and the text are the server's
    // own.
    const Outcome missing = outcomeOf(exams()->practice(2001));
    EXPECT_EQ(missing.apiStatus.value_or(-1), 404);
    EXPECT_EQ(missing.message, "2001-qadam mashqi hali kiritilmagan");
}

TEST_F(ExamDataTest, DeviceSetWithoutQuestionsFailsAndKeepsTheKeys) {
    putStep(7, downloadedStep(7, 3, 3));
    signIn(kStudent);
    goOffline();
    (void)awaitTask(exams()->practice(7));
    // Remembers the keys of a good set. The failures that follow must not touch them, or the
    // questions already on screen could no longer be checked on the device.
    const auto keys = exams()->answerKeys().keys();
    ASSERT_EQ(keys.size(), 3);

    struct Row {
        const char* name;
        std::optional<QJsonObject> record;
    };
    // The row without a record has to come first: the later rows store one for step 8, and it
    // stays.
    const Row rows[] = {
        {"no downloaded record", std::nullopt},
        {"no practice questions", QJsonObject{{"id", 8}}},
        {"empty list", QJsonObject{{"id", 8}, {"practiceQuestions", QJsonArray{}}}},
        {"null list", QJsonObject{{"id", 8}, {"practiceQuestions", QJsonValue::Null}}},
    };
    for (const Row& r : rows) {
        if (r.record) putStep(8, *r.record);
        const Outcome o = outcomeOf(exams()->practice(8));
        EXPECT_EQ(o.apiStatus.value_or(-1), 0) << r.name;
        // A missing record, a missing list, an empty list and a null list all end in the same
        // message and status 0.
        EXPECT_EQ(o.message, "8-qadam mashqi oflayn yo'q") << r.name;
        EXPECT_EQ(exams()->answerKeys().keys(), keys) << r.name;
    }
    // A question without a text id is a format failure, not an ApiException.
    putStep(9, QJsonObject{{"id", 9}, {"practiceQuestions", QJsonArray{QJsonObject{{"id", 5}, {"options", QJsonArray{"a"}}}}}});
    const Outcome bad = outcomeOf(exams()->practice(9));
    EXPECT_TRUE(bad.formatError) << describe(bad).toStdString();
    // Building broke off in the middle of a set here, and the old keys are still in place: they
    // are replaced after a whole set has been built, not question by question.
    EXPECT_EQ(exams()->answerKeys().keys(), keys);
}

TEST_F(ExamDataTest, PracticeResultIsSentOrQueued) {
    signIn(kStudent);
    struct Row {
        const char* name;
        bool offline;
        QJsonObject fault;
        qint64 correct;
        int status;  // 0: completes
        // Counts what has piled up over the rows, not what the row itself added: 0, then 1 after
        // the 500, still 1 after the refusal, and 2 after the offline row.
        qint64 queued;  // practice results queued for step 7 afterwards
        int requests;
    };
    // A 500 leaves the result unsaved, so it is queued. The 422 comes from 9 correct answers out
    // of 4; the server has refused that result, so it is not queued and the caller gets the error.
    const Row rows[] = {
        // Coming back online pushes the outbox, so the offline row comes last.
        {"online: sent", false, {}, 3, 0, 0, 1},
        {"online 500: queued", false, {{"path", "/home/practice"}, {"status", 500}, {"times", 1}}, 2, 0, 1, 1},
        {"online 422: the server's refusal", false, {}, 9, 422, 1, 1},
        {"offline: queued without a request", true, {}, 2, 0, 2, 0},
    };
    for (const Row& r : rows) {
        r.offline ? goOffline() : goOnline();
        if (!r.fault.isEmpty()) fault(r.fault);
        clearLog();
        const Outcome o = outcomeOf(exams()->savePracticeResult(r.correct, 7, 4));
        if (r.status == 0) {
            EXPECT_TRUE(o.ok) << r.name << ": " << describe(o).toStdString();
        } else {
            EXPECT_EQ(o.apiStatus.value_or(-1), r.status) << r.name << ": " << describe(o).toStdString();
        }
        // One request at most in each row: a failed POST goes to the outbox and is not repeated at
        // once.
        EXPECT_EQ(int(requests("POST", "/home/practice").size()), r.requests) << r.name;
        if (r.requests == 1) {
            EXPECT_EQ(onlyBody("POST", "/home/practice"),
                      QJsonObject({{"stepId", 7}, {"totalQuestions", 4}, {"correctCount", r.correct}}))
                << r.name;
        }
        EXPECT_EQ(awaitTask(offline()->pendingPracticeAttempts(7)), r.queued) << r.name;
    }
    EXPECT_EQ(awaitTask(offline()->pendingPracticeAttempts(8)), 0) << "counts belong to their step";
}

TEST_F(ExamDataTest, QueueingWithoutAStudentOrAStoreFails) {
    // A teacher has no outbox.
    signIn(kTeacher);
    goOffline();
    // Saving cannot fall back to the queue for this account, so the caller gets an error instead
    // of a result that is silently dropped.
    Outcome o = outcomeOf(exams()->savePracticeResult(1, 7, 4));
    EXPECT_EQ(o.apiStatus.value_or(-1), 0);
    EXPECT_EQ(o.message, "Oflayn rejim faqat o'quvchi hisobida ishlaydi");

    // No offline store: the store is checked first.
    state::Container bare(overrides(std::shared_ptr<OfflineStore>()));
    // The teacher is still signed in, so either check could refuse. The text about the store shows
    // which one runs first.
    o = outcomeOf(bare.read(examRepositoryProvider)->savePracticeResult(1, 7, 4));
    EXPECT_EQ(o.apiStatus.value_or(-1), 0);
    EXPECT_EQ(o.message, "Oflayn xotira tayyor emas");
    // For practice a missing store reads the same as a step that was not downloaded.
    o = outcomeOf(bare.read(examRepositoryProvider)->practice(7));
    EXPECT_EQ(o.message, "7-qadam mashqi oflayn yo'q");
}

TEST_F(ExamDataTest, RepositoryStaysAcrossConnectivityChangesAndWaitingListLoads) {
    signIn(kStation);
    // Keeps the first instance alive for the comparison, so a rebuilt repository could not take
    // over its address. A rebuilt one would also have lost the answer keys of a set in use.
    auto before = exams();
    goOffline();
    goOnline();
    EXPECT_EQ(exams().get(), before.get()) << "going offline and back does not rebuild the repository";
    const ExamWaitingList w = awaitTask(container->readFuture(examWaitingProvider));
    EXPECT_EQ(w.ready, 2);
    EXPECT_GE(w.total, 1);
    EXPECT_EQ(requests("GET", "/exams/waiting").first()["rawQuery"].toString(), "");
}

}  // namespace

// A practice result whose POST went out and got no answer head may have been
// counted. The step's count on the server says so before the result is kept
// for a push (at once, or at the push when the count cannot be read then), so
// it counts once whatever was lost.
namespace {

struct LostPracticeRow {
    const char* name;
    QJsonObject post;                  // the fault on POST /home/practice
    std::optional<QJsonObject> count;  // a fault on the look at the step's count, when it fails too
    bool counted;                      // the server counted it from the POST
    bool waits;                        // it waits in the outbox until the server answers again
    bool pushed;                       // a push carried it
};

// Builds on the exam fixture, so each row runs with the same accounts, server and store helpers as
// the tests above.
class LostPracticeAnswer : public ExamDataTest, public ::testing::WithParamInterface<LostPracticeRow> {};

// Asks the server directly and not through the content repository, which would add the queued runs
// to the figure. A key missing on the way down gives 0.
qint64 practiceCount(ApiClient& api) {
    const QJsonObject answer = awaitTask(api.get("/content/steps/12"));
    return answer.value("step").toObject().value("homePrep").toObject().value("practice").toObject().value("attempts").toInteger();
}

}  // namespace

TEST_P(LostPracticeAnswer, TheResultCountsOnce) {
    const LostPracticeRow& row = GetParam();
    signIn(kStudent);
    auto service = container->read(offlineServiceProvider);
    (void)awaitTask(container->read(contentRepositoryProvider)->myCurrent());  // the page the practice starts from
    // The baseline has to be read before the faults are set, because a row's fault on this same
    // path would otherwise be used up here.
    const qint64 before = practiceCount(*api);
    QJsonObject post = row.post;
    post.insert("method", "POST");
    post.insert("path", "/home/practice");
    post.insert("times", 1);
    fault(post);
    // Breaks the look at the step's count once. The result then cannot be settled at once and
    // waits; the look made at the push succeeds.
    if (row.count) {
        QJsonObject f = *row.count;
        f.insert("method", "GET");
        f.insert("path", "/content/steps/12");
        f.insert("times", 1);
        fault(f);
    }
    clearLog();
    api->setDeadline(4000);  // the silent answer ends at the client's own deadline
    awaitTask(exams()->savePracticeResult(3, 12, 4));
    // Restored before the next request, so the short deadline affects the lost POST and the look
    // that follows it, nothing later.
    api->setDeadline(ApiClient::kDeadlineMs);
    // Removes a fault that was not used up, so the rest of the test meets a server that answers
    // normally.
    server().control("DELETE", "/faults");
    EXPECT_EQ(requests("POST", "/home/practice").size(), 1) << "posted once";
    // Counted or waiting; a result found not counted is pushed at once, as the server answers.
    if (row.waits || row.counted) {
        // The row that is neither counted nor waiting is left out: its push starts at once and may
        // or may not be over by now.
        EXPECT_EQ(awaitTask(offline()->pendingPracticeAttempts(12)), row.waits ? 1 : 0);
    }

    // The server answers again; what was queued is pushed.
    goOnline();
    (void)awaitTask(service->syncNow());
    // Waits for an idle service with an empty outbox. Reading the totals earlier could miss a push
    // that is still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->syncing() && service->pendingCount() == 0; }, 10000));

    // The local server keeps pushed results apart from this count, so a pushed result leaves it
    // unchanged and the two figures can be added below.
    const qint64 counted = practiceCount(*api) - before;
    qint64 pushed = 0;
    for (const QJsonValue& v : server().control("GET", "/sync").value("taken").toObject().value("practices").toArray())
        pushed += v.toObject().value("stepId").toInteger() == 12;
    EXPECT_EQ(counted, row.counted ? 1 : 0);
    EXPECT_EQ(pushed, row.pushed ? 1 : 0);
    // A sum of 2 would mean a result counted from the POST and pushed again; 0 would mean a result
    // that was lost.
    EXPECT_EQ(counted + pushed, 1) << "the result counts exactly once";
}

// The kinds differ in what the server did: with "lost" it counted the result and the answer
// vanished, with "silent" and "close" it counted nothing. In the second row the count read at the
// push shows the result, so the queued copy is dropped and not sent.
INSTANTIATE_TEST_SUITE_P(
    Rows, LostPracticeAnswer,
    ::testing::Values(LostPracticeRow{"lost, the count shows it", {{"kind", "lost"}}, std::nullopt, true, false, false},
                      LostPracticeRow{"lost, the count unreadable until the push", {{"kind", "lost"}},
                                      QJsonObject{{"kind", "close"}}, true, true, false},
                      LostPracticeRow{"no answer and never counted, the count unreadable", {{"kind", "silent"}},
                                      QJsonObject{{"kind", "close"}}, false, true, true},
                      LostPracticeRow{"cut before it was counted", {{"kind", "close"}}, std::nullopt, false, false, true}),
    [](const ::testing::TestParamInfo<LostPracticeRow>& info) {
        // Test names may hold letters, digits and underscores, so other characters are replaced:
        // "lost, the count shows it" becomes "lost__the_count_shows_it". Row names must stay
        // distinct after this change.
        QString n = QString::fromLatin1(info.param.name);
        for (QChar& c : n)
            if (!c.isLetterOrNumber()) c = u'_';
        return n.toStdString();
    });
