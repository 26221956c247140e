/*
 * Checks how JSON answers about a learner's current step turn into C++ models, and how they fail.
 * Each test passes JSON through a type's fromJson and compares the result, covering a full answer,
 * missing or null keys, and the state words of the strip. The last test gives a table of malformed
 * answers to a shared helper. Together they fix the contract: missing or null optional data
 * becomes a default, while a present value of the wrong type is an error.
 */
#include "core/models/content_models.h"

#include "model_cases.h"

// The sample fills the nested blocks with values that differ from the defaults where a default
// exists, so a key that is not read shows up as a mismatch. For example, nextExam is 20 here and
// 10 when absent, and requiredViews is 4 here and 5 when absent.
TEST(ContentModels, FullCurrentStep) {
    const MyCurrentStep m = MyCurrentStep::fromJson(obj(R"({
        "currentStep": 12, "studentId": "s", "approvedSteps": 11, "totalSteps": 2000,
        "stepContentState": "TAYYOR",
        "phase": {"title": "Boshlang'ich", "code": "P1", "from": 1, "to": 100, "percent": 12.5, "isCurrent": true},
        "phasePath": [{"title": "A"}, {"title": "B", "percent": 3}],
        "strip": {"nextExam": 20, "examLabel": "20-qadam", "from": 8, "to": 16, "items": [
            {"stepId": 11, "state": "TEACHER_TASDIQLADI", "isCheckpoint": false},
            {"stepId": 12, "state": "OCHIQ", "kindLabel": "Dars"}]},
        "step": {"id": 12, "kind": "DEVELOPMENT", "kindLabel": "Rivojlantirish", "title": "T",
            "instruction": "I", "developmentText": "D", "monologueText": "M", "review": {"label": "R"},
            "phase": "P1", "contentVersion": 3,
            "videos": [{"id": "v1", "url": "http://x/v.mp4", "durationLabel": "3:10", "title": "t", "durationSec": 190, "sizeBytes": "1024"}],
            "vocabulary": [{"id": "w1", "en": "apple", "uz": "olma", "pronunciation": "ap-l", "audioUrl": "a.mp3", "kind": "WORD"}],
            "homePrep": {"video": {"watchCount": 1, "requiredViews": 4, "isReady": false},
                         "vocab": {"seenCards": 3, "knownCards": 2, "totalCards": 9},
                         "practice": {"attempts": 2}}},
        "stats": {"percent": "12.5"},
        "nextStep": {"id": 13, "kindLabel": "Dars"},
        "exam": {"examTalab": true}
    })"));
    EXPECT_EQ(m.currentStep, 12);
    EXPECT_EQ(m.phase.title, "Boshlang'ich");
    EXPECT_EQ(m.strip.nextExam, 20);
    EXPECT_EQ(m.strip.examLabel, "20-qadam");
    // The size check has to be an ASSERT, because it leaves the test on failure. With EXPECT the
    // next lines would still run and index past the end of a short list.
    ASSERT_EQ(m.strip.items.size(), 2);
    EXPECT_EQ(m.strip.items[0].stepId, 11);
    EXPECT_EQ(m.strip.items[0].state, QadamLentaHolati::teacherTasdiqladi);
    EXPECT_EQ(m.strip.items[1].state, QadamLentaHolati::ochiq);
    // The step is optional, so its presence must be settled before the reference below
    // dereferences it. The reference stays valid because m lives to the end of the test.
    ASSERT_TRUE(m.step);
    const StepContent& s = *m.step;
    EXPECT_EQ(s.id, 12);
    EXPECT_TRUE(s.isDevelopment());
    EXPECT_EQ(s.kindLabel, QString("Rivojlantirish"));
    EXPECT_EQ(s.title, QString("T"));
    EXPECT_EQ(s.instruction, QString("I"));
    EXPECT_EQ(s.developmentText, QString("D"));
    EXPECT_EQ(s.monologueText, QString("M"));
    // The JSON holds review as an object with a label, and the model keeps just that text. A
    // review sent as plain text is an error, as the failure table shows.
    EXPECT_EQ(s.reviewLabel, QString("R"));
    ASSERT_TRUE(s.video());
    EXPECT_EQ(s.video()->id, "v1");
    EXPECT_TRUE(s.video()->isPlayable());
    EXPECT_EQ(s.video()->durationLabel, QString("3:10"));
    ASSERT_EQ(s.vocabulary.size(), 1);
    EXPECT_EQ(s.vocabulary[0].en, "apple");
    EXPECT_EQ(s.vocabulary[0].uz, "olma");
    EXPECT_EQ(s.vocabulary[0].pronunciation, QString("ap-l"));
    EXPECT_EQ(s.vocabulary[0].audioUrl, QString("a.mp3"));
    // The model flattens three JSON objects into one homePrep: watchCount and requiredViews come
    // from video, seenCards from vocab and attempts from practice. The four numbers 1, 4, 3 and 2
    // all differ, so mixing up two sources cannot pass unnoticed.
    EXPECT_EQ(s.homePrep.watchCount, 1);
    EXPECT_EQ(s.homePrep.requiredViews, 4);
    EXPECT_EQ(s.homePrep.seenCards, 3);
    EXPECT_EQ(s.homePrep.attempts, 2);
    // This percent is lifted out of stats and stays text. The percent inside phase is a JSON
    // number instead, and the failure table rejects each one in the other's form.
    EXPECT_EQ(m.percent, QString("12.5"));
    EXPECT_EQ(m.nextStepId, 13);
    EXPECT_EQ(m.nextStepKindLabel, QString("Dars"));
    EXPECT_TRUE(m.examTalab);
}

// Three blocks are sent as null and the others are left out, and neither may fail. Plain fields
// then take a default such as step 1 or exam 10, while optional fields stay empty so that callers
// can tell that nothing was sent.
TEST(ContentModels, EmptyAnswersTakeDefaults) {
    const MyCurrentStep m = MyCurrentStep::fromJson(obj(R"({"phase": null, "strip": null, "stats": null})"));
    EXPECT_EQ(m.currentStep, 1);
    EXPECT_EQ(m.phase.title, "");
    EXPECT_TRUE(m.strip.items.isEmpty());
    EXPECT_EQ(m.strip.nextExam, 10);
    EXPECT_EQ(m.strip.examLabel, "");
    EXPECT_FALSE(m.step);
    EXPECT_FALSE(m.percent);
    EXPECT_FALSE(m.nextStepId);
    EXPECT_FALSE(m.nextStepKindLabel);
    EXPECT_FALSE(m.examTalab);

    // The id is there because a step without one is rejected, so this is close to the smallest
    // step that parses. The kind falls back to LESSON, which makes isDevelopment() false.
    const StepContent s = StepContent::fromJson(obj(R"({"id": 5, "videos": [{"id": "v", "url": ""}]})"));
    EXPECT_EQ(s.kind, "LESSON");
    EXPECT_FALSE(s.isDevelopment());
    EXPECT_FALSE(s.title);
    EXPECT_FALSE(s.reviewLabel);
    EXPECT_EQ(s.homePrep.watchCount, 0);
    EXPECT_EQ(s.homePrep.requiredViews, 5);
    EXPECT_EQ(s.homePrep.seenCards, 0);
    EXPECT_EQ(s.homePrep.attempts, 0);
    // A video with an empty url is still returned by video(); isPlayable() is what reports that it
    // cannot be played. Callers therefore need both checks, since video() is empty when the step
    // has no videos.
    ASSERT_TRUE(s.video());
    EXPECT_FALSE(s.video()->isPlayable()) << "an empty url is not playable";
    EXPECT_FALSE(StepContent::fromJson(obj(R"({"id": 5})")).video());

    const VocabCard v = VocabCard::fromJson(obj(R"({"id": "w"})"));
    EXPECT_EQ(v.en, "");
    EXPECT_EQ(v.uz, "");
    EXPECT_FALSE(v.pronunciation);
    EXPECT_FALSE(v.audioUrl);

    const HomePrepVideoResult r = HomePrepVideoResult::fromJson(obj("{}"));
    EXPECT_EQ(r.watchCount, 0);
    EXPECT_EQ(r.requiredViews, 5);
    EXPECT_FALSE(r.isReady);
    // The home preparation state also accepts std::nullopt, which stands for a step without that
    // block. It must give the same 5 required views as an empty video result, or the two would
    // disagree about the goal.
    EXPECT_EQ(HomePrepState::fromJson(std::nullopt).requiredViews, 5);
}

// Matching is exact and case-sensitive. Any other word in the table, and an absent one, gives
// qulf, so a state the program does not know is not shown as open: "ochiq" in lower case gives
// qulf although "OCHIQ" gives ochiq.
TEST(ContentModels, StripWords) {
    struct Row { const char* name; std::optional<QString> word; QadamLentaHolati want; };
    const Row rows[] = {
        {"approved", QString("TEACHER_TASDIQLADI"), QadamLentaHolati::teacherTasdiqladi},
        {"open", QString("OCHIQ"), QadamLentaHolati::ochiq},
        {"exam required", QString("EXAM_TALAB"), QadamLentaHolati::examTalab},
        {"exam lock", QString("EXAM_QULFI"), QadamLentaHolati::examQulfi},
        {"lower case", QString("ochiq"), QadamLentaHolati::qulf},
        {"QULF", QString("QULF"), QadamLentaHolati::qulf},
        {"OTDI is not a strip word", QString("OTDI"), QadamLentaHolati::qulf},
        {"absent", std::nullopt, QadamLentaHolati::qulf},
    };
    for (const Row& r : rows) EXPECT_EQ(qadamLentaHolatiFrom(r.word), r.want) << r.name;
}

// Each row holds a label, a parser, an answer that must be rejected and the key at fault. For
// nested data that is the innermost bad key: a strip item without an id names stepId, not strip. A
// list element that is not an object has no key of its own, so the list's key is named, as with
// phasePath.
TEST(ContentModels, BadAnswersFail) {
    // Rows marked as type-tested cover keys whose type is checked even where the tests above do
    // not read their value. Dropping such a key from a parser as unneeded would make its row fail.
    expectAllFail({
        {"strip item without stepId", parserOf<MyCurrentStep>(), R"({"strip": {"items": [{"state": "OCHIQ"}]}})", "stepId"},
        {"strip item stepId is text", parserOf<StripItem>(), R"({"stepId": "3"})", "stepId"},
        {"strip is a list", parserOf<MyCurrentStep>(), R"({"strip": []})", "strip"},
        {"phase is text", parserOf<MyCurrentStep>(), R"({"phase": "P1"})", "phase"},
        {"stats is a number", parserOf<MyCurrentStep>(), R"({"stats": 3})", "stats"},
        {"stats percent is a number", parserOf<MyCurrentStep>(), R"({"stats": {"percent": 12}})", "percent"},
        {"nextStep id is text", parserOf<MyCurrentStep>(), R"({"nextStep": {"id": "13"}})", "id"},
        {"exam examTalab is text", parserOf<MyCurrentStep>(), R"({"exam": {"examTalab": "true"}})", "examTalab"},
        {"phasePath element not object", parserOf<MyCurrentStep>(), R"({"phasePath": [1]})", "phasePath"},
        {"phasePath element bad title", parserOf<MyCurrentStep>(), R"({"phasePath": [{"title": 1}]})", "title"},
        {"stepContentState type-tested", parserOf<MyCurrentStep>(), R"({"stepContentState": 1})", "stepContentState"},
        {"step without id", parserOf<MyCurrentStep>(), R"({"step": {"kind": "LESSON"}})", "id"},
        {"step id is text", parserOf<StepContent>(), R"({"id": "5"})", "id"},
        {"step review is text", parserOf<StepContent>(), R"({"id": 5, "review": "R"})", "review"},
        {"step contentVersion type-tested", parserOf<StepContent>(), R"({"id": 5, "contentVersion": "3"})", "contentVersion"},
        {"vocab card without id", parserOf<StepContent>(), R"({"id": 5, "vocabulary": [{"en": "a"}]})", "id"},
        {"vocab kind type-tested", parserOf<VocabCard>(), R"({"id": "w", "kind": 1})", "kind"},
        {"video without id", parserOf<StepVideoInfo>(), R"({"url": "u"})", "id"},
        {"video sizeBytes must be text", parserOf<StepVideoInfo>(), R"({"id": "v", "sizeBytes": 1024})", "sizeBytes"},
        {"homePrep is a list", parserOf<StepContent>(), R"({"id": 5, "homePrep": []})", "homePrep"},
        {"homePrep video count is text", parserOf<StepContent>(), R"({"id": 5, "homePrep": {"video": {"watchCount": "1"}}})", "watchCount"},
        {"homePrep vocab knownCards type-tested", parserOf<StepContent>(), R"({"id": 5, "homePrep": {"vocab": {"knownCards": true}}})", "knownCards"},
        {"phase percent is text", parserOf<PhaseInfo>(), R"({"percent": "4"})", "percent"},
        {"video result isReady is text", parserOf<HomePrepVideoResult>(), R"({"isReady": "yes"})", "isReady"},
        {"vocab result label type-tested", parserOf<HomePrepVocabResult>(), R"({"label": 3})", "label"},
    });
}
