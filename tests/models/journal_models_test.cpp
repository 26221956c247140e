/*
 * Checks the models for a student's hourly journal, the mentor's view of journals and talks, and
 * the rating board. Full answers show where nested keys end up, empty ones fix the default texts
 * and optional fields, and a final table lists answers that must fail. A few values are worked out
 * from the parsed data, such as the talk label of a red-list row and the text sent for a rating
 * scope.
 */
#include "core/models/journal_models.h"

#include "model_cases.h"

// The sample uses 14 hours in a day because the default is 16, so a parser that ignored the hours
// block would be caught. The count label agrees with it, "1/14" against a default of "0/16".
TEST(JournalModels, FullDay) {
    const JournalDay d = JournalDay::fromJson(obj(R"({
        "date": "2025-03-01", "dateTitle": "1-mart", "isToday": true, "studentId": "s", "dayLabel": "Shanba",
        "fullName": "F", "count": 1, "currentHour": 9,
        "hours": {"start": 7, "count": 14, "end": 20}, "countLabel": "1/14", "currentHourLabel": "09:00",
        "canWriteNow": true, "promptLabel": "P", "currentHourFilled": true,
        "items": [{"id": "e1", "timeLabel": "09:00", "text": "o'qidim", "isDone": true, "doneLabel": "Bajarildi", "hour": 9, "source": "SERVER"}],
        "mentorNote": {"text": "Yaxshi", "mentorName": "M", "title": "Izoh", "id": "m1"}
    })"));
    EXPECT_EQ(d.date, "2025-03-01");
    EXPECT_EQ(d.dateTitle, "1-mart");
    EXPECT_TRUE(d.isToday);
    EXPECT_EQ(d.hours.count, 14);
    EXPECT_EQ(d.countLabel, "1/14");
    EXPECT_EQ(d.currentHourLabel, "09:00");
    EXPECT_TRUE(d.canWriteNow);
    EXPECT_EQ(d.promptLabel, "P");
    EXPECT_TRUE(d.currentHourFilled);
    ASSERT_EQ(d.items.size(), 1);
    EXPECT_EQ(d.items[0].id, "e1");
    EXPECT_EQ(d.items[0].timeLabel, "09:00");
    EXPECT_EQ(d.items[0].text, "o'qidim");
    EXPECT_TRUE(d.items[0].isDone);
    EXPECT_EQ(d.items[0].doneLabel, "Bajarildi");
    // The mentor's note is optional and is read through -> below, so its absence has to end the
    // test here.
    ASSERT_TRUE(d.mentorNote);
    EXPECT_EQ(d.mentorNote->text, "Yaxshi");
    EXPECT_EQ(d.mentorNote->mentorName, "M");
    EXPECT_EQ(d.mentorNote->title, "Izoh");
}

TEST(JournalModels, EmptyAnswersTakeDefaults) {
    const JournalDay d = JournalDay::fromJson(obj(R"({"hours": null, "mentorNote": null})"));
    // A null hours block gives the same 16 hours as the default label "0/16" shows. The two
    // defaults have to change together, or an empty day would contradict itself.
    EXPECT_EQ(d.hours.count, 16);
    EXPECT_EQ(d.countLabel, "0/16");
    EXPECT_FALSE(d.isToday);
    EXPECT_FALSE(d.canWriteNow);
    EXPECT_TRUE(d.items.isEmpty());
    EXPECT_FALSE(d.mentorNote);
    EXPECT_EQ(JournalEntry::fromJson(obj("{}")).doneLabel, "Jarayonda");
    EXPECT_EQ(MentorNoteCard::fromJson(obj("{}")).title, "Mentor izohi");

    const MentorJournalRow r = MentorJournalRow::fromJson(obj("{}"));
    EXPECT_EQ(r.noteStateLabel, "Izohsiz");
    EXPECT_FALSE(r.hasNote);
    EXPECT_FALSE(r.quote);
    EXPECT_FALSE(r.noteText);
    // The gap is optional, so a row without the key differs from a gap of 0 days. The quote and
    // the note text are kept apart from empty text in the same way.
    EXPECT_FALSE(r.gapDays);
    EXPECT_EQ(MentorJournalBoard::fromJson(obj("{}")).uncommented, 0);

    const MentorTalkRow t = MentorTalkRow::fromJson(obj("{}"));
    EXPECT_FALSE(t.isDone);
    EXPECT_FALSE(t.note);

    // The scope key holds a list here and is ignored, so its type does not matter, unlike
    // scopeLabel, which must be text. The single empty row shows that rating rows need no key at
    // all.
    const RatingBoard b = RatingBoard::fromJson(obj(R"({"items": [{}], "scope": ["anything"]})"));
    EXPECT_FALSE(b.me);
    EXPECT_FALSE(b.inTop);
    EXPECT_FALSE(b.note);
    ASSERT_EQ(b.items.size(), 1);
    // The label and the number of a position have separate defaults: a dash to show, and an empty
    // optional to compute with. Code should test the number and not compare the label.
    EXPECT_EQ(b.items[0].positionLabel, "—");
    EXPECT_FALSE(b.items[0].position);
    EXPECT_EQ(b.items[0].daysSinceEnroll, 0);
}

TEST(JournalModels, MentorBoardAndRedRows) {
    const MentorJournalBoard b = MentorJournalBoard::fromJson(obj(R"({"date": "2025-03-01", "dateTitle": "T",
        "dayLabel": "D", "uncommented": 2, "total": 3, "uncommentedLabel": "2 ta",
        "items": [{"studentId": "s", "fullName": "F", "summaryLabel": "S", "hasNote": true, "noteStateLabel": "Izohli",
                   "quote": "Q", "note": {"text": "N", "mentorName": "M"}, "gapDays": 2, "branch": "B",
                   "count": 5, "currentStep": 3, "isRedList": false, "percent": "12"}]})"));
    // The count is taken from the answer, which says 2 although one row is sent, so it can cover
    // rows that are not in the list.
    EXPECT_EQ(b.uncommented, 2);
    ASSERT_EQ(b.items.size(), 1);
    EXPECT_TRUE(b.items[0].hasNote);
    EXPECT_EQ(b.items[0].quote, QString("Q"));
    // The note is an object in the JSON, and the row keeps just its text. The mentor's name inside
    // it is still checked for type.
    EXPECT_EQ(b.items[0].noteText, QString("N"));
    EXPECT_EQ(b.items[0].gapDays, 2);

    const MentorRedRow talked = MentorRedRow::fromJson(obj(
        R"({"studentId": "s", "status": "QIZIL_ROYXAT", "talkedToday": true, "lastTalkLabel": "Kecha"})"));
    // A red-list row wraps the general student row, parsed from the same flat JSON object, and
    // adds the data about talks. The studentId is required, so the quiet row below still sends it.
    EXPECT_EQ(talked.row.studentId, "s");
    EXPECT_EQ(talked.row.status, OquvchiHolati::qizilRoyxat);
    // The label depends on talkedToday: true adds the check mark, and a missing value counts as
    // false and leaves it out. The time of the last talk is a separate text and is not part of the
    // label.
    EXPECT_EQ(talked.talkLabel(), "Suhbat o'tkazildi ✓");
    EXPECT_EQ(talked.lastTalkLabel, QString("Kecha"));
    const MentorRedRow quiet = MentorRedRow::fromJson(obj(R"({"studentId": "s"})"));
    EXPECT_EQ(quiet.talkLabel(), "Suhbat o'tkazildi");
    EXPECT_FALSE(quiet.lastTalkLabel);
}

TEST(JournalModels, RatingWithOwnRow) {
    const RatingBoard b = RatingBoard::fromJson(obj(R"({"scopeLabel": "Filial",
        "items": [{"position": 1, "positionLabel": "1", "fullName": "A", "displayName": "A.", "percentLabel": "90%",
                   "isRedList": false, "subLabel": "s", "daysSinceEnroll": 40, "studentId": "x"}],
        "me": {"position": 17, "positionLabel": "17", "isMe": true, "inTop": false, "note": "Siz 17-o'rindasiz"}})"));
    ASSERT_EQ(b.items.size(), 1);
    EXPECT_EQ(b.items[0].position, 1);
    EXPECT_EQ(b.items[0].displayName, "A.");
    EXPECT_EQ(b.items[0].daysSinceEnroll, 40);
    // The user's own row comes apart from the list, so someone at position 17 can be shown below a
    // shorter top list.
    ASSERT_TRUE(b.me);
    EXPECT_EQ(b.me->position, 17);
    EXPECT_TRUE(b.me->isMe);
    // Both inTop and note sit inside me in the JSON but belong to the board in the model. Because
    // false is also the default, the check with true below is what proves that the key is read.
    EXPECT_FALSE(b.inTop);
    EXPECT_EQ(b.note, QString("Siz 17-o'rindasiz"));
    EXPECT_TRUE(RatingBoard::fromJson(obj(R"({"me": {"inTop": true}})")).inTop);
    // These lower-case words are the text form of the enum, so renaming an enumerator must not
    // change them.
    EXPECT_EQ(ratingScopeWire(RatingScope::branch), "branch");
    EXPECT_EQ(ratingScopeWire(RatingScope::network), "network");
}

// Wrong types fail at each level, including keys the tests above do not compare, such as the start
// of the hours or the date of a talk. The row without studentId is the one case of a missing key;
// the others have a key of the wrong type or a list element that is not an object.
TEST(JournalModels, BadAnswersFail) {
    expectAllFail({
        {"entry hour type-tested", parserOf<JournalEntry>(), R"({"hour": "9"})", "hour"},
        {"entry isDone is text", parserOf<JournalEntry>(), R"({"isDone": "true"})", "isDone"},
        {"day entry not an object", parserOf<JournalDay>(), R"({"items": ["e"]})", "items"},
        {"day hours is a number", parserOf<JournalDay>(), R"({"hours": 16})", "hours"},
        {"day hours start type-tested", parserOf<JournalDay>(), R"({"hours": {"start": "6"}})", "start"},
        {"day mentor note is text", parserOf<JournalDay>(), R"({"mentorNote": "N"})", "mentorNote"},
        {"day currentHour type-tested", parserOf<JournalDay>(), R"({"currentHour": "9"})", "currentHour"},
        {"note id type-tested", parserOf<MentorNoteCard>(), R"({"id": 1})", "id"},
        {"board row not an object", parserOf<MentorJournalBoard>(), R"({"items": [1]})", "items"},
        {"board total type-tested", parserOf<MentorJournalBoard>(), R"({"total": "3"})", "total"},
        {"board row note is text", parserOf<MentorJournalRow>(), R"({"note": "N"})", "note"},
        {"board row note mentorName type-tested", parserOf<MentorJournalRow>(), R"({"note": {"mentorName": 1}})", "mentorName"},
        {"board row gapDays is text", parserOf<MentorJournalRow>(), R"({"gapDays": "2"})", "gapDays"},
        {"board row isRedList type-tested", parserOf<MentorJournalRow>(), R"({"isRedList": "no"})", "isRedList"},
        {"talk date type-tested", parserOf<MentorTalkRow>(), R"({"date": 20250301})", "date"},
        {"red row without studentId", parserOf<MentorRedRow>(), R"({"talkedToday": true})", "studentId"},
        {"red row talkedToday is text", parserOf<MentorRedRow>(), R"({"studentId": "s", "talkedToday": "yes"})", "talkedToday"},
        {"rating me is text", parserOf<RatingBoard>(), R"({"me": "x"})", "me"},
        {"rating me inTop is text", parserOf<RatingBoard>(), R"({"me": {"inTop": "no"}})", "inTop"},
        {"rating scopeLabel type-tested", parserOf<RatingBoard>(), R"({"scopeLabel": 1})", "scopeLabel"},
        {"rating row position is text", parserOf<RatingRow>(), R"({"position": "1"})", "position"},
        {"rating row studentId type-tested", parserOf<RatingRow>(), R"({"studentId": 7})", "studentId"},
    });
}
