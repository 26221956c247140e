/*
 * Checks how exam and practice answers in JSON become models, from an attempt with its nested
 * question and result to waiting lists and result cards. Full answers show that keys reach the
 * right fields, and empty ones fix the defaults. Separate tables cover section words and the step
 * range a question shows, which is computed from the section, the interval and the attempt's
 * checkpoint. The closing table lists answers that must be rejected, each with the key at fault.
 */
#include "core/models/exam_models.h"

#include "model_cases.h"

// One attempt carries both a question and a result, so a single parse covers the three nested
// types. Keys that are not compared below, such as resumed or historyNote, still have to be of the
// right type, as the failure table shows.
TEST(ExamModels, FullAttemptWithQuestionAndResult) {
    const ExamAttempt a = ExamAttempt::fromJson(obj(R"({
        "attemptId": "a1", "studentId": "s1", "fullName": "Ali Valiyev", "initials": "AV",
        "checkpoint": 30, "headerTitle": "30-qadam", "attemptNo": 2, "isMock": true,
        "mistakeCount": 1, "maxMistakes": 4, "status": "JARAYONDA", "totalQuestions": 10,
        "answeredCount": 3, "resumed": false,
        "question": {"id": "q1", "counterLabel": "SAVOL 4 / 10", "progressPercent": 40,
            "section": "CHUQUR", "sectionLabel": "Chuqur", "prompt": "olma", "speakText": "apple",
            "speakLang": "uz-UZ", "audioUrl": "a.mp3", "checkpointEvery": 5, "order": "2,0,1",
            "rangeLabel": "R", "number": 4, "total": 10, "stepId": 27,
            "options": [{"index": 0, "letter": "A", "text": "apple"}, {"index": 1, "letter": "B", "text": "pear"}]},
        "result": {"status": "OTDI", "title": "T", "subtitle": "S", "mistakeLabel": "1/4",
            "totalQuestions": 10, "note": "N", "buttonLabel": "OK", "mistakeCount": 1,
            "maxMistakes": 4, "historyNote": "H", "isMock": true}
    })"));
    EXPECT_EQ(a.attemptId, "a1");
    EXPECT_EQ(a.studentId, "s1");
    EXPECT_EQ(a.fullName, "Ali Valiyev");
    EXPECT_EQ(a.initials, "AV");
    EXPECT_EQ(a.checkpoint, 30);
    EXPECT_EQ(a.headerTitle, "30-qadam");
    EXPECT_EQ(a.attemptNo, 2);
    EXPECT_TRUE(a.isMock);
    EXPECT_EQ(a.mistakeCount, 1);
    EXPECT_EQ(a.maxMistakes, 4);
    // The question is optional and is dereferenced on the next line, so a missing one must end the
    // test here. The same holds for the result further down.
    ASSERT_TRUE(a.question);
    const ExamQuestion& q = *a.question;
    EXPECT_EQ(q.id, "q1");
    EXPECT_EQ(q.counterLabel, "SAVOL 4 / 10");
    EXPECT_EQ(q.progressPercent, 40);
    // The section word becomes an enum, while sectionLabel remains the text to display. Code that
    // branches on the section should use the enum, since the label is free text from the answer.
    EXPECT_EQ(q.section, ExamSection::chuqur);
    EXPECT_EQ(q.sectionLabel, "Chuqur");
    EXPECT_EQ(q.prompt, "olma");
    EXPECT_EQ(q.speakText, "apple");
    EXPECT_EQ(q.speakLang, "uz-UZ");
    EXPECT_EQ(q.audioUrl, QString("a.mp3"));
    EXPECT_EQ(q.checkpointEvery, 5);
    // The order stays one text, "2,0,1", and is not split into numbers by the parser. Code that
    // needs the indexes has to split it.
    EXPECT_EQ(q.order, QString("2,0,1"));
    EXPECT_EQ(q.rangeLabel, QString("R"));
    ASSERT_EQ(q.options.size(), 2);
    EXPECT_EQ(q.options[1].index, 1);
    EXPECT_EQ(q.options[1].letter, "B");
    EXPECT_EQ(q.options[1].text, "pear");
    ASSERT_TRUE(a.result);
    EXPECT_EQ(a.result->status, "OTDI");
    // isPassed() is true for the status OTDI and false for the status that an empty result gets,
    // so an answer with no status does not count as a pass.
    EXPECT_TRUE(a.result->isPassed());
    EXPECT_EQ(a.result->title, "T");
    EXPECT_EQ(a.result->subtitle, "S");
    EXPECT_EQ(a.result->mistakeLabel, "1/4");
    EXPECT_EQ(a.result->totalQuestions, 10);
    EXPECT_EQ(a.result->note, "N");
    EXPECT_EQ(a.result->buttonLabel, "OK");
}

// Empty objects must parse for each type here. The defaults are not all zero or empty: an attempt
// starts at number 1 with 3 mistakes allowed, and a question falls back to en-US and a checkpoint
// every 10 steps.
TEST(ExamModels, EmptyAnswersTakeDefaults) {
    const ExamAttempt a = ExamAttempt::fromJson(obj("{}"));
    EXPECT_EQ(a.attemptId, "");
    EXPECT_EQ(a.checkpoint, 0);
    EXPECT_EQ(a.attemptNo, 1);
    EXPECT_FALSE(a.isMock);
    EXPECT_EQ(a.maxMistakes, 3);
    EXPECT_FALSE(a.question);
    EXPECT_FALSE(a.result);

    const ExamAnswerResult r = ExamAnswerResult::fromJson(obj("{}"));
    // A missing recognized means true, while a missing isCorrect means false. An answer without
    // these keys is thus taken as understood but wrong, and does not look like a recognition
    // failure.
    EXPECT_TRUE(r.recognized);
    EXPECT_FALSE(r.isCorrect);
    // Minus one marks that no option was chosen. Zero could not do this, because 0 is the index of
    // the first option, as letter A in the full attempt shows.
    EXPECT_EQ(r.chosenIndex, -1);
    EXPECT_EQ(r.mistakeCount, 0);
    EXPECT_EQ(r.maxMistakes, 3);
    EXPECT_EQ(r.answeredCount, 0);
    EXPECT_EQ(r.totalQuestions, 0);
    EXPECT_EQ(r.status, "JARAYONDA");
    EXPECT_FALSE(r.message);
    EXPECT_FALSE(r.question);
    EXPECT_FALSE(r.result);

    // A null options key gives an empty list, just like a missing key. An object in its place is
    // an error, so null is the one non-list value accepted here.
    const ExamQuestion q = ExamQuestion::fromJson(obj(R"({"audioUrl": null, "options": null})"));
    EXPECT_EQ(q.speakLang, "en-US");
    EXPECT_EQ(q.checkpointEvery, 10);
    EXPECT_EQ(q.section, ExamSection::takror);
    EXPECT_TRUE(q.options.isEmpty());
    EXPECT_FALSE(q.audioUrl);
    EXPECT_FALSE(q.order);
    EXPECT_FALSE(q.rangeLabel);

    const ExamResult res = ExamResult::fromJson(obj("{}"));
    // The default label agrees with the default of 3 allowed mistakes in ExamAttempt and
    // ExamAnswerResult. If that limit changes, this text has to change with it.
    EXPECT_EQ(res.mistakeLabel, "0/3");
    EXPECT_EQ(res.buttonLabel, "Yakunlash");
    EXPECT_FALSE(res.isPassed());

    const ExamWaitingRow w = ExamWaitingRow::fromJson(obj("{}"));
    EXPECT_FALSE(w.canStart);
    EXPECT_FALSE(w.teacherName);
    EXPECT_FALSE(w.resumeAttemptId);
    EXPECT_FALSE(w.blockedReason);

    const ExamResultCard c = ExamResultCard::fromJson(obj("{}"));
    EXPECT_EQ(c.tone, "muted");
    EXPECT_TRUE(c.metrics.isEmpty());
    EXPECT_FALSE(c.wrongStepsNote);

    const PracticeCheck p = PracticeCheck::fromJson(obj("{}"));
    EXPECT_TRUE(p.recognized);
    EXPECT_EQ(p.chosenIndex, -1);
    EXPECT_EQ(p.correctIndex, -1);
    EXPECT_FALSE(p.message);

    EXPECT_EQ(PracticeSet::fromJson(obj("{}")).stepId, 0);
    EXPECT_EQ(ExamWaitingList::fromJson(obj("{}")).items.size(), 0);
}

TEST(ExamModels, WaitingListAndResultCards) {
    const ExamWaitingList l = ExamWaitingList::fromJson(obj(R"({"total": 5, "ready": 2, "items": [
        {"studentId": "s", "fullName": "F", "initials": "I", "teacherName": "T", "checkpointLabel": "10",
         "canStart": true, "resumeAttemptId": "r", "blockedReason": "b", "checkpoint": 10, "status": "X"}]})"));
    // The totals are read from the answer and not counted from the rows: total is 5 and ready is 2
    // although just one row is sent.
    EXPECT_EQ(l.total, 5);
    EXPECT_EQ(l.ready, 2);
    ASSERT_EQ(l.items.size(), 1);
    EXPECT_EQ(l.items[0].teacherName, QString("T"));
    EXPECT_EQ(l.items[0].resumeAttemptId, QString("r"));
    EXPECT_TRUE(l.items[0].canStart);

    const ExamResultCard c = ExamResultCard::fromJson(
        obj(R"({"tone": "pass", "metrics": [3, "4 xato", 2.5, true], "wrongStepsNote": "n"})"));
    EXPECT_EQ(c.tone, "pass");
    // Metrics may mix types, and each becomes display text: 3 turns into "3" without a decimal
    // part, 2.5 into "2.5" and true into "true". The parentheses around the list keep the
    // preprocessor from splitting the macro argument at its commas.
    EXPECT_EQ(c.metrics, (QList<QString>{"3", "4 xato", "2.5", "true"}));
    EXPECT_EQ(c.wrongStepsNote, QString("n"));
}

// Just the exact word CHUQUR selects chuqur. Lower case, empty and absent words all give takror,
// so an unknown section does not make the parse fail.
TEST(ExamModels, SectionWords) {
    struct Row { const char* name; std::optional<QString> word; ExamSection want; };
    const Row rows[] = {
        {"exact CHUQUR", QString("CHUQUR"), ExamSection::chuqur},
        {"lower case", QString("chuqur"), ExamSection::takror},
        {"TAKROR", QString("TAKROR"), ExamSection::takror},
        {"empty", QString(""), ExamSection::takror},
        {"absent", std::nullopt, ExamSection::takror},
    };
    for (const Row& r : rows) EXPECT_EQ(sectionOf(r.word), r.want) << r.name;
}

// With checkpoint 30 and every 10, chuqur covers the last interval, 30 - 10 + 1 = 21 to 30, and
// takror covers what precedes it, 1 to 30 - 10 = 20. An interval of zero or less counts as 10, so
// checkpoint 40 with -5 gives 1 to 30. A non-empty rangeLabel replaces the whole text, section
// label included; an empty one is ignored.
TEST(ExamModels, SectionRangeLabel) {
    struct Row { const char* name; ExamSection section; qint64 every; std::optional<QString> range; qint64 checkpoint; QString want; };
    const Row rows[] = {
        {"deep 21-30", ExamSection::chuqur, 10, std::nullopt, 30, QString::fromUtf8("Bo'lim · 21–30 qadamlar")},
        {"review 1-20", ExamSection::takror, 10, std::nullopt, 30, QString::fromUtf8("Bo'lim · 1–20 qadamlar")},
        {"every 0 uses 10", ExamSection::chuqur, 0, std::nullopt, 30, QString::fromUtf8("Bo'lim · 21–30 qadamlar")},
        {"negative every uses 10", ExamSection::takror, -5, std::nullopt, 40, QString::fromUtf8("Bo'lim · 1–30 qadamlar")},
        {"every 5", ExamSection::chuqur, 5, std::nullopt, 15, QString::fromUtf8("Bo'lim · 11–15 qadamlar")},
        {"range label wins", ExamSection::chuqur, 10, QString("Mashq · 7-qadam"), 30, "Mashq · 7-qadam"},
        {"empty range label ignored", ExamSection::takror, 10, QString(""), 30, QString::fromUtf8("Bo'lim · 1–20 qadamlar")},
    };
    for (const Row& r : rows) {
        // A new question for each row keeps a rangeLabel set by one row from leaking into the
        // next.
        ExamQuestion q;
        q.section = r.section;
        q.sectionLabel = "Bo'lim";
        q.checkpointEvery = r.every;
        q.rangeLabel = r.range;
        // The checkpoint is passed in because it belongs to the attempt; the question itself knows
        // just the interval.
        EXPECT_EQ(q.sectionRangeLabel(r.checkpoint), r.want) << r.name;
    }
}

// Types are not converted: "2" is not a number, 1 is not a boolean, and 2.5 is refused for
// checkpoint because it is not whole. A null inside a list is an error too, as the practice row
// shows, even though a null list is accepted for question options.
TEST(ExamModels, BadAnswersFail) {
    expectAllFail({
        {"attempt question is a string", parserOf<ExamAttempt>(), R"({"question": "q"})", "question"},
        {"attempt result is a list", parserOf<ExamAttempt>(), R"({"result": []})", "result"},
        {"attempt attemptNo is text", parserOf<ExamAttempt>(), R"({"attemptNo": "2"})", "attemptNo"},
        {"attempt checkpoint is real", parserOf<ExamAttempt>(), R"({"checkpoint": 2.5})", "checkpoint"},
        {"attempt status type-tested", parserOf<ExamAttempt>(), R"({"status": 1})", "status"},
        {"attempt resumed type-tested", parserOf<ExamAttempt>(), R"({"resumed": "yes"})", "resumed"},
        {"question options not a list", parserOf<ExamQuestion>(), R"({"options": {}})", "options"},
        {"question option not an object", parserOf<ExamQuestion>(), R"({"options": [1]})", "options"},
        {"question stepId type-tested", parserOf<ExamQuestion>(), R"({"stepId": "7"})", "stepId"},
        {"question section not text", parserOf<ExamQuestion>(), R"({"section": 1})", "section"},
        {"option index is text", parserOf<ExamOption>(), R"({"index": "0"})", "index"},
        {"answer recognized is text", parserOf<ExamAnswerResult>(), R"({"recognized": "true"})", "recognized"},
        {"answer questionId type-tested", parserOf<ExamAnswerResult>(), R"({"questionId": 5})", "questionId"},
        {"answer next question is a number", parserOf<ExamAnswerResult>(), R"({"question": 3})", "question"},
        {"result isMock type-tested", parserOf<ExamResult>(), R"({"isMock": 1})", "isMock"},
        {"result historyNote type-tested", parserOf<ExamResult>(), R"({"historyNote": false})", "historyNote"},
        {"waiting row not an object", parserOf<ExamWaitingList>(), R"({"items": ["s"]})", "items"},
        {"waiting checkpoint type-tested", parserOf<ExamWaitingRow>(), R"({"checkpoint": "10"})", "checkpoint"},
        {"card metrics not a list", parserOf<ExamResultCard>(), R"({"metrics": "3"})", "metrics"},
        {"card isMock type-tested", parserOf<ExamResultCard>(), R"({"isMock": "no"})", "isMock"},
        {"practice question not an object", parserOf<PracticeSet>(), R"({"questions": [null]})", "questions"},
        {"practice note type-tested", parserOf<PracticeSet>(), R"({"note": 1})", "note"},
        {"check correctIndex is text", parserOf<PracticeCheck>(), R"({"correctIndex": "1"})", "correctIndex"},
    });
}
