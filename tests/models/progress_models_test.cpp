/*
 * Checks how answers about a student's progress, the teacher's queue, the team lead's board, the
 * red list and notifications turn into models, and which status and tone words map to which enum
 * values. Literals go through obj() into fromJson, and the assertions look at values sent, at
 * defaults for absent keys and at labels computed from them. Unknown words fall back to a fixed
 * enum value, while a wrong JSON type throws FormatError; the closing table covers the second case
 * through expectAllFail. No test depends on another.
 */
#include "core/models/progress_models.h"

#include "model_cases.h"

TEST(ProgressModels, FullProgressPage) {
    // Sends values that differ from the defaults wherever EmptyProgressPage expects one, for
    // instance nextCheckpoint 20 against 10 and retakeAvailableToday false against true, so a key
    // that is not read shows up. The strip is only parsed here; its rules are tested in
    // BadAnswersFail.
    const MyProgress m = MyProgress::fromJson(obj(R"({
        "studentId": "s", "fullName": "F", "currentStep": 12, "totalSteps": 2000,
        "stats": {"approvedSteps": 11, "currentStep": 12, "daysSinceEnroll": 30, "percent": 12.5,
                  "percentLabel": "12.5%", "isRedList": true, "examLabel": "1/2", "currentStepState": "OCHIQ",
                  "formulaLabel": "f", "status": "OCHIQ", "passedExams": 1, "requiredExams": 2,
                  "branchRank": 3, "networkRank": 40},
        "exam": {"nextCheckpoint": 20, "checkpointDue": 10, "examTalab": true, "examQulfi": true,
                 "retakeAvailableToday": false, "retakeLabel": "Ertaga", "state": "EXAM_QULFI"},
        "phase": {"title": "P", "percent": 40, "label": "L", "isCurrent": true, "startsLabel": "S", "from": 1},
        "phasePath": [{"title": "P1"}, {"title": "P2", "percent": 0.5}],
        "strip": {"examLabel": "x", "items": [{"stepId": 1, "state": "OTDI", "isCheckpoint": true}]}
    })"));
    // The stats are optional, so the test must stop here before dereferencing them.
    ASSERT_TRUE(m.stats);
    EXPECT_EQ(m.stats->approvedSteps, 11);
    EXPECT_EQ(m.stats->currentStep, 12);
    EXPECT_EQ(m.stats->daysSinceEnroll, 30);
    EXPECT_DOUBLE_EQ(m.stats->percent, 12.5);
    EXPECT_EQ(m.stats->percentLabel, "12.5%");
    EXPECT_TRUE(m.stats->isRedList);
    EXPECT_EQ(m.stats->examLabel, "1/2");
    EXPECT_EQ(m.exam.nextCheckpoint, 20);
    EXPECT_EQ(m.exam.checkpointDue, 10);
    EXPECT_TRUE(m.exam.examTalab);
    EXPECT_TRUE(m.exam.examQulfi);
    EXPECT_FALSE(m.exam.retakeAvailableToday);
    EXPECT_EQ(m.exam.retakeLabel, QString("Ertaga"));
    EXPECT_EQ(m.phase.title, "P");
    // The answer holds the integer 40, yet the field is a double; the path entry below sends 0.5,
    // which an integer field would lose.
    EXPECT_DOUBLE_EQ(m.phase.percent, 40.0);
    EXPECT_EQ(m.phase.label, "L");
    EXPECT_TRUE(m.phase.isCurrent);
    EXPECT_EQ(m.phase.startsLabel, QString("S"));
    ASSERT_EQ(m.phasePath.size(), 2);
    EXPECT_DOUBLE_EQ(m.phasePath[1].percent, 0.5);
}

TEST(ProgressModels, EmptyProgressPage) {
    const MyProgress m = MyProgress::fromJson(obj("{}"));
    // Absent stats stay absent, while an absent exam or phase becomes an object filled with
    // defaults, so callers can read m.exam and m.phase without a check.
    EXPECT_FALSE(m.stats);
    EXPECT_EQ(m.exam.nextCheckpoint, 10);
    // No due checkpoint tests false, unlike nextCheckpoint, which has the default 10.
    EXPECT_FALSE(m.exam.checkpointDue);
    EXPECT_FALSE(m.exam.examTalab);
    EXPECT_FALSE(m.exam.examQulfi);
    // This flag defaults to true while the two exam flags above default to false, so an answer
    // without an exam part blocks nothing.
    EXPECT_TRUE(m.exam.retakeAvailableToday);
    EXPECT_FALSE(m.exam.retakeLabel);
    EXPECT_EQ(m.phase.title, "");
    EXPECT_EQ(m.phase.percent, 0);
    EXPECT_FALSE(m.phase.startsLabel);
    EXPECT_TRUE(m.phasePath.isEmpty());

    // Parsed directly, because a page without a stats key never reaches these defaults. The step
    // and day counters start at 1, and the labels have their own texts that match the zero values.
    const ProgressStats s = ProgressStats::fromJson(obj("{}"));
    EXPECT_EQ(s.approvedSteps, 0);
    EXPECT_EQ(s.currentStep, 1);
    EXPECT_EQ(s.daysSinceEnroll, 1);
    EXPECT_EQ(s.percent, 0);
    EXPECT_EQ(s.percentLabel, "0%");
    EXPECT_EQ(s.examLabel, "0/0");
}

// Reading this percent is lenient: a number or numeric text gives its value, and whatever else the
// table holds gives 0 without throwing. "12,5" gives 0 and not 12, since the text must be a number
// as a whole, and true gives 0 and not 1. The phase percent is stricter and fails on text.
TEST(ProgressModels, StatsPercentFromAnyType) {
    struct Row { const char* name; const char* json; double want; };
    const Row rows[] = {
        {"number", R"({"percent": 12.5})", 12.5},
        {"integer", R"({"percent": 40})", 40},
        {"text", R"({"percent": "12.5"})", 12.5},
        {"decimal comma", R"({"percent": "12,5"})", 0},
        {"word", R"({"percent": "ko'p"})", 0},
        {"boolean", R"({"percent": true})", 0},
        {"missing", R"({})", 0},
        {"null", R"({"percent": null})", 0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(ProgressStats::fromJson(obj(r.json)).percent, r.want) << r.name;
}

TEST(ProgressModels, QueueAndTeamLead) {
    // The first row fills its keys and the second sends only studentId, the one key a row cannot
    // do without.
    const TeacherQueue q = TeacherQueue::fromJson(obj(R"({"date": "2025-03-01",
        "kpi": {"navbatda": 4, "bugunTasdiqlandi": 2, "examTalab": 1, "qizilRoyxatda": 3},
        "items": [
          {"studentId": "s1", "fullName": "F", "stepId": 7, "stepLabel": "7-qadam",
           "video": {"label": "5/5", "isReady": true, "watchCount": 5},
           "teamLead": {"isReady": true, "label": "Tayyor"}, "examTalab": true, "done": true, "dimmed": true, "status": "X"},
          {"studentId": "s2"}]})"));
    EXPECT_EQ(q.kpi.navbatda, 4);
    EXPECT_EQ(q.kpi.bugunTasdiqlandi, 2);
    EXPECT_EQ(q.kpi.examTalab, 1);
    EXPECT_EQ(q.kpi.qizilRoyxatda, 3);
    ASSERT_EQ(q.items.size(), 2);
    const QueueRow& a = q.items[0];
    EXPECT_EQ(a.stepId, 7);
    EXPECT_EQ(a.video.label, "5/5");
    EXPECT_TRUE(a.video.isReady);
    // The nested teamLead object is flattened into two fields of the row, a flag and a label.
    EXPECT_TRUE(a.teamLeadReady);
    EXPECT_EQ(a.teamLeadLabel, "Tayyor");
    EXPECT_TRUE(a.examTalab);
    EXPECT_TRUE(a.dimmed);
    // The label is worked out from the done flag: the check mark appears only when it is true, and
    // the second row, without the key, gets the bare word.
    EXPECT_EQ(a.doneLabel(), "O'tdi ✓");
    const QueueRow& b = q.items[1];
    // Defaults of a bare row: step 1, "0/0" for the video and a dash for the team lead's label.
    EXPECT_EQ(b.stepId, 1);
    EXPECT_EQ(b.video.label, "0/0");
    EXPECT_FALSE(b.teamLeadReady);
    EXPECT_EQ(b.teamLeadLabel, "—");
    EXPECT_EQ(b.doneLabel(), "O'tdi");
    // A queue without a kpi object still has counters, all starting from defaults such as 0 here;
    // a kpi of another type fails.
    EXPECT_EQ(TeacherQueue::fromJson(obj("{}")).kpi.navbatda, 0);

    // The total of 3 is accepted beside two items, so the counts need not agree with the list.
    const TeamLeadBoard t = TeamLeadBoard::fromJson(obj(R"({"total": 3, "ready": 1, "readyLabel": "1/3 tayyor",
        "items": [{"studentId": "s", "isReady": true, "journalLabel": "J", "stepId": 4, "videoLabel": "V"}, {"studentId": "t"}]})"));
    EXPECT_EQ(t.readyLabel, "1/3 tayyor");
    ASSERT_EQ(t.items.size(), 2);
    // On a row readyLabel() is a method that picks its text from isReady, whereas on the board
    // readyLabel is a plain field with the default "0/0 tayyor".
    EXPECT_EQ(t.items[0].readyLabel(), "Tayyor ✓");
    EXPECT_EQ(t.items[0].journalLabel, QString("J"));
    EXPECT_EQ(t.items[1].readyLabel(), "Tayyor");
    EXPECT_EQ(t.items[1].stepId, 1);
    EXPECT_FALSE(t.items[1].journalLabel);
    EXPECT_EQ(TeamLeadBoard::fromJson(obj("{}")).readyLabel, "0/0 tayyor");
}

TEST(ProgressModels, RedListRows) {
    struct Row { const char* name; const char* json; OquvchiHolati status; QString steps; };
    // stepsLabel() keeps what stands before the first " × ", blanks included: "12 qadam × 0.8"
    // gives "12 qadam", and "a × b × c" gives "a". Without that exact separator the formula is
    // returned whole, as with "a×b". Words that are no student state, such as OTDI or a lower-case
    // spelling, read as ochiq.
    const Row rows[] = {
        {"red list word", R"({"studentId": "s", "status": "QIZIL_ROYXAT", "formulaLabel": "12 qadam × 0.8"})",
         OquvchiHolati::qizilRoyxat, "12 qadam"},
        {"OTDI is no student state", R"({"studentId": "s", "status": "OTDI", "formulaLabel": "12 qadam"})",
         OquvchiHolati::ochiq, "12 qadam"},
        {"blocked, two signs", R"({"studentId": "s", "status": "BLOKLANGAN", "formulaLabel": "a × b × c"})",
         OquvchiHolati::bloklangan, "a"},
        {"exam required, sign without blanks", R"({"studentId": "s", "status": "EXAM_TALAB", "formulaLabel": "a×b"})",
         OquvchiHolati::examTalab, "a×b"},
        {"exam lock, empty formula", R"({"studentId": "s", "status": "EXAM_QULFI"})", OquvchiHolati::examQulfi, ""},
        {"lower case word", R"({"studentId": "s", "status": "bloklangan"})", OquvchiHolati::ochiq, ""},
    };
    for (const Row& r : rows) {
        const RedListRow row = RedListRow::fromJson(obj(r.json));
        EXPECT_EQ(row.status, r.status) << r.name;
        EXPECT_EQ(row.stepsLabel(), r.steps) << r.name;
    }
    // Only studentId is required; the percent is text here, with "0" as its default.
    const RedListRow d = RedListRow::fromJson(obj(R"({"studentId": "s"})"));
    EXPECT_EQ(d.percent, "0");
    EXPECT_EQ(d.fullName, "");
}

TEST(ProgressModels, Notifications) {
    // The total of 0 contradicts the two rows on purpose, to show which of them isEmpty() follows.
    // The reverse case comes below, with total 1 and no groups.
    const NotificationFeed f = NotificationFeed::fromJson(obj(R"({"unread": 2, "unreadLabel": "2 ta", "total": 0,
        "groups": [{"day": "Bugun", "items": [
            {"id": "n1", "title": "T", "body": "B", "timeLabel": "10:00", "isRead": true, "tone": "pass", "icon": "✓"},
            {"id": "n2", "tone": "loud"}]}]})"));
    EXPECT_TRUE(f.isEmpty()) << "the total decides, whatever the groups hold";
    EXPECT_EQ(f.unread, 2);
    EXPECT_EQ(f.unreadLabel, "2 ta");
    ASSERT_EQ(f.groups.size(), 1);
    EXPECT_EQ(f.groups[0].day, "Bugun");
    ASSERT_EQ(f.groups[0].items.size(), 2);
    const NotificationRow& a = f.groups[0].items[0];
    EXPECT_EQ(a.body, QString("B"));
    EXPECT_TRUE(a.isRead);
    EXPECT_EQ(a.tone, NotifyTone::pass);
    EXPECT_EQ(a.icon, "✓");
    const NotificationRow& b = f.groups[0].items[1];
    // The word "loud" is unknown and falls back to primary; the missing icon becomes a bullet, and
    // the missing body stays absent.
    EXPECT_EQ(b.tone, NotifyTone::primary);
    EXPECT_EQ(b.icon, "•");
    EXPECT_FALSE(b.body);
    EXPECT_FALSE(NotificationFeed::fromJson(obj(R"({"total": 1})")).isEmpty());

    struct Tone { const char* word; NotifyTone want; };
    // The last word differs from the first only in case and must not match it. Since primary is
    // also the fallback, its own row cannot tell a match from an unknown word.
    for (const Tone& t : {Tone{"pass", NotifyTone::pass}, Tone{"fail", NotifyTone::fail},
                          Tone{"accent", NotifyTone::accent}, Tone{"primary", NotifyTone::primary},
                          Tone{"PASS", NotifyTone::primary}})
        EXPECT_EQ(notifyToneFrom(QString(t.word)), t.want) << t.word;
    EXPECT_EQ(notifyToneFrom(std::nullopt), NotifyTone::primary);
}

TEST(ProgressModels, QadamHolatiWords) {
    // The word is optional so that the table can hold an absent status next to an empty one.
    struct Row { const char* name; std::optional<QString> word; QadamHolati want; QString text; };
    // Unlike the student states, which fall back to ochiq, step states fall back to qulf. The two
    // vocabularies overlap in words such as EXAM_TALAB but are not interchangeable: QIZIL_ROYXAT
    // is a student state only and reads as qulf here.
    const Row rows[] = {
        {"approved", QString("TEACHER_TASDIQLADI"), QadamHolati::teacherTasdiqladi, "QadamHolati.teacherTasdiqladi"},
        {"open", QString("OCHIQ"), QadamHolati::ochiq, "QadamHolati.ochiq"},
        {"exam required", QString("EXAM_TALAB"), QadamHolati::examTalab, "QadamHolati.examTalab"},
        {"exam lock", QString("EXAM_QULFI"), QadamHolati::examQulfi, "QadamHolati.examQulfi"},
        {"passed", QString("OTDI"), QadamHolati::otdi, "QadamHolati.otdi"},
        {"failed", QString("YIQILDI"), QadamHolati::yiqildi, "QadamHolati.yiqildi"},
        {"QULF itself", QString("QULF"), QadamHolati::qulf, "QadamHolati.qulf"},
        {"lower case", QString("otdi"), QadamHolati::qulf, "QadamHolati.qulf"},
        {"student word", QString("QIZIL_ROYXAT"), QadamHolati::qulf, "QadamHolati.qulf"},
        {"empty", QString(""), QadamHolati::qulf, "QadamHolati.qulf"},
        {"absent", std::nullopt, QadamHolati::qulf, "QadamHolati.qulf"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(qadamHolatiFrom(r.word), r.want) << r.name;
        // The text form is the enum's name, a dot and the enumerator's name, not the word from the
        // answer.
        EXPECT_EQ(toString(qadamHolatiFrom(r.word)), r.text) << r.name;
    }
    EXPECT_EQ(toString(OquvchiHolati::qizilRoyxat), "OquvchiHolati.qizilRoyxat");
}

TEST(ProgressModels, BadAnswersFail) {
    // Defaults apply to keys that are absent; a present key of the wrong type fails, even if
    // nothing else here reads it. Numbers and text are not converted into each other, so studentId
    // 5 fails, and an integer field refuses 1.5. An error deep inside names the inner key: a strip
    // item without stepId reports "stepId", but an item that is no object reports "items".
    expectAllFail({
        {"phase percent is text", parserOf<MyProgress>(), R"({"phase": {"percent": "40"}})", "percent"},
        {"strip item without stepId", parserOf<MyProgress>(), R"({"strip": {"items": [{"state": "OCHIQ"}]}})", "stepId"},
        {"strip item not an object", parserOf<MyProgress>(), R"({"strip": {"items": [7]}})", "items"},
        {"strip is text", parserOf<MyProgress>(), R"({"strip": "x"})", "strip"},
        {"strip examLabel type-tested", parserOf<MyProgress>(), R"({"strip": {"examLabel": 3}})", "examLabel"},
        {"stats is a list", parserOf<MyProgress>(), R"({"stats": []})", "stats"},
        {"exam is text", parserOf<MyProgress>(), R"({"exam": "x"})", "exam"},
        {"totalSteps type-tested", parserOf<MyProgress>(), R"({"totalSteps": "2000"})", "totalSteps"},
        {"stats currentStep is text", parserOf<ProgressStats>(), R"({"currentStep": "1"})", "currentStep"},
        {"stats networkRank type-tested", parserOf<ProgressStats>(), R"({"networkRank": 1.5})", "networkRank"},
        {"gate state type-tested", parserOf<MyProgress>(), R"({"exam": {"state": 1}})", "state"},
        {"queue row without studentId", parserOf<TeacherQueue>(), R"({"items": [{"fullName": "F"}]})", "studentId"},
        {"queue kpi is a list", parserOf<TeacherQueue>(), R"({"kpi": []})", "kpi"},
        {"queue teamLead is text", parserOf<QueueRow>(), R"({"studentId": "s", "teamLead": "x"})", "teamLead"},
        {"queue video watchCount type-tested", parserOf<QueueRow>(), R"({"studentId": "s", "video": {"watchCount": "1"}})", "watchCount"},
        {"queue date type-tested", parserOf<TeacherQueue>(), R"({"date": 20250301})", "date"},
        {"red list row without studentId", parserOf<RedListRow>(), R"({"fullName": "F"})", "studentId"},
        {"red list studentId a number", parserOf<RedListRow>(), R"({"studentId": 5})", "studentId"},
        {"red list blockNote type-tested", parserOf<RedListRow>(), R"({"studentId": "s", "blockNote": 1})", "blockNote"},
        {"team-lead row without studentId", parserOf<TeamLeadBoard>(), R"({"items": [{}]})", "studentId"},
        {"notification without id", parserOf<NotificationFeed>(), R"({"groups": [{"items": [{"title": "T"}]}]})", "id"},
        {"notification tone a number", parserOf<NotificationRow>(), R"({"id": "n", "tone": 1})", "tone"},
        {"feed total is text", parserOf<NotificationFeed>(), R"({"total": "0"})", "total"},
    });
}
