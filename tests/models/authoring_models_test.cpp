/*
 * Feeds JSON literals to the authoring models' fromJson readers and compares the resulting fields,
 * the request bodies they write back and the filters they copy. Full objects show where nested
 * values land; objects cut down to their required keys show the defaults. The last test turns to
 * input the readers must refuse, so a default pinned earlier covers an absent key, not a key of
 * the wrong type. Page arithmetic is checked both directly and through the page models. The tests
 * share only the constant phase object and can run in any order.
 */
#include "core/models/authoring_models.h"

#include "model_cases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>

namespace {
// QJsonObject keeps its keys sorted, so the text comes out in alphabetical order, not in the order
// of the literal. That is fine for input to a parser but not for comparing bodies byte by byte.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
// Must hold the complete set of phase keys: one test reads it as a valid phase, another removes
// one key at a time and expects a failure. The line break sits between two JSON members, so it is
// plain whitespace to the parser.
const char* kPhase = R"({"code": "P1", "title": "Boshlang'ich", "from": 1, "to": 100, "draft": 4, "label": "1-100",
    "percent": 40, "total": 100, "published": 96, "missing": 0, "withVideo": 90, "withVocabulary": 95, "withQuestions": 80})";
}  // namespace

// The result stays within 1 to 9999, whatever the signs and sizes of the inputs.
TEST(AuthoringModels, PageCount) {
    // At these limits the usual rounding up, (total + size - 1) / size, overflows: kMax + 49 does
    // not fit in a qint64. Neither does kMin / -1, whose quotient is one more than kMax.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Row { const char* name; qint64 total; qint64 size; qint64 want; };
    // Division rounds up: 51 rows at 50 give 2 pages. Ten million rows at 50 would be 200000 pages
    // and are cut to 9999, while 499950 rows reach that cap exactly. A size of 0 gives 1 page.
    // With a negative size, 100 / -10 falls below the floor and gives 1, but kMin with -1 is a
    // huge positive quotient and gives 9999.
    const Row rows[] = {
        {"no rows", 0, 50, 1},
        {"one row", 1, 50, 1},
        {"one full page", 50, 50, 1},
        {"one row over", 51, 50, 2},
        {"101 rows", 101, 50, 3},
        {"page size 0", 500, 0, 1},
        {"negative total", -7, 50, 1},
        {"ten million rows", 10'000'000, 50, 9999},
        {"exactly 9999 pages", 9999 * 50, 50, 9999},
        {"largest total", kMax, 50, 9999},
        {"largest total, largest size", kMax, kMax, 1},
        {"largest size", 1, kMax, 1},
        {"smallest total", kMin, 50, 1},
        {"negative size", 100, -10, 1},
        {"smallest total, negative size", kMin, -1, 9999},
    };
    for (const Row& r : rows) EXPECT_EQ(pageCount(r.total, r.size), r.want) << r.name;
    // No pageSize is sent, so the default of 50 applies: 101 rows need 3 pages.
    EXPECT_EQ(StepPage::fromJson(obj(R"({"total": 101})")).pageCount(), 3);
    // A zero pageSize in the answer must reach the count without a division by zero.
    EXPECT_EQ(QuestionPage::fromJson(obj(R"({"total": 10, "pageSize": 0})")).pageCount(), 1);
}

TEST(AuthoringModels, SummaryAndStepPage) {
    // The joined QByteArray is a temporary that lives until the end of this full expression, so
    // its constData pointer is valid while obj reads it. Storing that pointer for later use would
    // leave it dangling.
    const ContentSummary s = ContentSummary::fromJson(obj(
        (QByteArray(R"({"totalSteps": 2000, "published": 1500, "draft": 20, "note": "n", "phases": [)") + kPhase + "]}").constData()));
    EXPECT_EQ(s.totalSteps, 2000);
    EXPECT_EQ(s.published, 1500);
    EXPECT_EQ(s.draft, 20);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(s.phases.size(), 1);
    const PhaseCard& p = s.phases[0];
    EXPECT_EQ(p.code, "P1");
    EXPECT_EQ(p.title, "Boshlang'ich");
    EXPECT_EQ(p.from, 1);
    EXPECT_EQ(p.to, 100);
    EXPECT_EQ(p.draft, 4);
    EXPECT_EQ(p.label, "1-100");
    EXPECT_DOUBLE_EQ(p.percent, 40.0);
    // An empty object is a valid summary: the missing list reads as empty and the missing count as
    // 0.
    const ContentSummary none = ContentSummary::fromJson(obj("{}"));
    EXPECT_TRUE(none.phases.isEmpty());
    EXPECT_EQ(none.totalSteps, 0);

    // The first row fills the nested video, vocabulary and questions objects, which the row
    // flattens into its own labels and count. The second has only stepId and label, the two keys a
    // row cannot do without.
    const StepPage page = StepPage::fromJson(obj(R"({"page": 2, "pageSize": 25, "total": 60, "note": "N", "from": 26, "to": 50,
        "items": [{"stepId": 26, "label": "26-qadam", "exists": true, "state": "TAYYOR", "stateLabel": "Tayyor",
                   "video": {"label": "1 video", "count": 1}, "vocabulary": {"label": "8 so'z", "count": 8},
                   "questions": {"label": "10 savol", "total": 10}, "special": "Nazorat", "phase": "P1",
                   "kind": "LESSON", "title": "T", "isCheckpoint": false},
                  {"stepId": 27, "label": "27-qadam"}]})"));
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(page.pageSize, 25);
    EXPECT_EQ(page.note, "N");
    // 60 rows at 25 a page are two full pages and one of 10.
    EXPECT_EQ(page.pageCount(), 3);
    ASSERT_EQ(page.items.size(), 2);
    const StepRow& a = page.items[0];
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(a.state, "TAYYOR");
    EXPECT_EQ(a.stateLabel, "Tayyor");
    EXPECT_EQ(a.videoLabel, "1 video");
    EXPECT_EQ(a.videoCount, 1);
    EXPECT_EQ(a.vocabularyLabel, "8 so'z");
    EXPECT_EQ(a.questionsLabel, "10 savol");
    EXPECT_EQ(a.special, "Nazorat");
    const StepRow& b = page.items[1];
    EXPECT_FALSE(b.exists);
    // An absent state gets a named code, not an empty string, so code that switches on the state
    // must expect this value.
    EXPECT_EQ(b.state, "KIRITILMAGAN");
    EXPECT_EQ(b.videoLabel, "");
    EXPECT_EQ(b.videoCount, 0);
    // The fallback here is a dash, whereas a missing video label stays empty.
    EXPECT_EQ(b.special, "—");
    const StepPage empty = StepPage::fromJson(obj("{}"));
    EXPECT_EQ(empty.page, 1);
    EXPECT_EQ(empty.pageSize, 50);
}

TEST(AuthoringModels, DraftAndSave) {
    // The draft is flat although the answer is nested: kind, title, texts, review range and lists
    // come from "step", and the phase label from "phase".
    const StepDraft d = StepDraft::fromJson(obj(R"({"stepId": 30, "checkpoint": 30, "isCheckpoint": true,
        "exists": true, "state": "TAYYOR", "phase": {"label": "1-100", "code": "P1"}, "questions": {"label": "10"},
        "step": {"kind": "DEVELOPMENT", "title": "T", "instruction": "I", "developmentText": "D", "monologueText": "M",
                 "reviewFrom": 21, "reviewTo": 29, "isPublished": true, "contentVersion": 4,
                 "vocabulary": [{"id": "w1", "kind": "WORD", "en": "apple", "uz": "olma", "pronunciation": "ap-l"}],
                 "videos": [{"id": "v1", "title": "Dars", "url": "u", "durationSec": 190}, {}]}})"));
    EXPECT_EQ(d.stepId, 30);
    EXPECT_EQ(d.phaseLabel, "1-100");
    EXPECT_EQ(d.checkpoint, 30);
    EXPECT_TRUE(d.isCheckpoint);
    EXPECT_EQ(d.kind, "DEVELOPMENT");
    EXPECT_EQ(d.title, "T");
    EXPECT_EQ(d.instruction, "I");
    EXPECT_EQ(d.developmentText, "D");
    EXPECT_EQ(d.monologueText, "M");
    EXPECT_EQ(d.reviewFrom, 21);
    EXPECT_EQ(d.reviewTo, 29);
    ASSERT_EQ(d.vocabulary.size(), 1);
    EXPECT_EQ(d.vocabulary[0].id, QString("w1"));
    EXPECT_EQ(d.vocabulary[0].pronunciation, QString("ap-l"));
    ASSERT_EQ(d.videos.size(), 2);
    EXPECT_EQ(d.videos[0].durationSec, 190);
    // The second video was sent as an empty object and is still accepted. These checks test that
    // the optionals hold no value, so a duration of 0 would count as present and fail here.
    EXPECT_FALSE(d.videos[1].id);
    EXPECT_FALSE(d.videos[1].durationSec);

    // A null step reads like an absent one and leaves the defaults, with LESSON as the kind. A
    // step of another type, such as text, is refused in BadAnswersFail.
    const StepDraft bare = StepDraft::fromJson(obj(R"({"stepId": 5, "step": null})"));
    EXPECT_EQ(bare.kind, "LESSON");
    EXPECT_EQ(bare.title, "");
    EXPECT_EQ(bare.phaseLabel, "");
    EXPECT_FALSE(bare.reviewFrom);
    EXPECT_FALSE(bare.reviewTo);
    EXPECT_TRUE(bare.vocabulary.isEmpty());
    EXPECT_TRUE(bare.videos.isEmpty());

    // Two keys are called "created": the flag at the top and the number inside "questions". The
    // count must come from the nested one, here 8, and is 0 when "questions" is absent.
    const StepSaved saved = StepSaved::fromJson(obj(R"({"stepId": 30, "created": true, "questions": {"created": 8},
        "step": {"isPublished": true, "contentVersion": 5, "vocabulary": []}})"));
    EXPECT_EQ(saved.stepId, 30);
    EXPECT_EQ(saved.questionsCreated, 8);
    EXPECT_EQ(StepSaved::fromJson(obj(R"({"stepId": 30})")).questionsCreated, 0);
}

// Pins which fields are left out of a request body and which are sent even when empty.
TEST(AuthoringModels, DraftBodies) {
    // The wanted text is compared byte for byte, so key order and the lack of spaces matter as
    // well as the values.
    struct Row { const char* name; JsonBody got; QByteArray want; };
    // A vocabulary body drops a null id and a null or empty pronunciation, but keeps en and uz
    // even when empty. A video body drops null or empty texts, yet still sends a duration of 0,
    // since only a missing duration is left out. A wholly empty video therefore becomes {}.
    const Row rows[] = {
        {"vocab new row, empty pronunciation", VocabDraft{std::nullopt, "WORD", "apple", "olma", QString("")}.toJson(),
         R"({"kind":"WORD","en":"apple","uz":"olma"})"},
        {"vocab with id and pronunciation", VocabDraft{QString("w1"), "PHRASE", "hi", "salom", QString("hai")}.toJson(),
         R"({"id":"w1","kind":"PHRASE","en":"hi","uz":"salom","pronunciation":"hai"})"},
        {"vocab empty sides still sent", VocabDraft{std::nullopt, "LETTER", "", "", std::nullopt}.toJson(),
         R"({"kind":"LETTER","en":"","uz":""})"},
        {"video with only a duration", VideoDraft{std::nullopt, QString(""), QString(""), 190}.toJson(),
         R"({"durationSec":190})"},
        {"video with id, empty texts", VideoDraft{QString("v1"), QString(""), std::nullopt, std::nullopt}.toJson(),
         R"({"id":"v1"})"},
        {"video full", VideoDraft{QString("v1"), QString("Dars"), QString("u"), 0}.toJson(),
         R"({"id":"v1","title":"Dars","url":"u","durationSec":0})"},
        {"video new and empty", VideoDraft{}.toJson(), "{}"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got.toJson(), r.want) << r.name;
    // What the draft reads comes back unchanged.
    const VocabDraft read = VocabDraft::fromJson(obj(R"({"id": "w", "kind": "WORD", "en": "a", "uz": "b"})"));
    // The first toJson builds the body and the second turns it into bytes. The pronunciation that
    // was never sent must stay out, not come back as null.
    EXPECT_EQ(read.toJson().toJson(), R"({"id":"w","kind":"WORD","en":"a","uz":"b"})");
}

TEST(AuthoringModels, QuestionPage) {
    const QuestionPage q = QuestionPage::fromJson(obj(R"({"fromStep": 10, "toStep": 20, "page": 2, "pageSize": 25,
        "total": 30, "note": "n", "counts": {"total": 30, "avto": 20, "maxsus": 10},
        "items": [{"id": "q1", "stepId": 11, "typeLabel": "EN→UZ", "source": "MAXSUS", "sourceLabel": "Maxsus",
                   "prompt": "apple", "correctAnswer": "olma", "isActive": false, "editable": true, "vocab": "w1",
                   "answerCount": 4},
                  {"id": "q2", "stepId": 12}]})"));
    // The first item sets source, isActive and editable to the opposite of their defaults, so a
    // reader that ignored those keys would fail. The second item carries only the required id and
    // stepId and shows the defaults: AVTO, active and not editable.
    EXPECT_EQ(q.fromStep, 10);
    EXPECT_EQ(q.toStep, 20);
    EXPECT_EQ(q.countTotal, 30);
    EXPECT_EQ(q.countAvto, 20);
    EXPECT_EQ(q.countMaxsus, 10);
    EXPECT_EQ(q.pageCount(), 2);
    ASSERT_EQ(q.items.size(), 2);
    EXPECT_EQ(q.items[0].source, "MAXSUS");
    EXPECT_FALSE(q.items[0].isActive);
    EXPECT_TRUE(q.items[0].editable);
    EXPECT_EQ(q.items[0].vocab, QString("w1"));
    EXPECT_EQ(q.items[1].source, "AVTO");
    EXPECT_TRUE(q.items[1].isActive);
    EXPECT_FALSE(q.items[1].editable);
    EXPECT_FALSE(q.items[1].vocab);
    const QuestionPage empty = QuestionPage::fromJson(obj("{}"));
    // With no range in the answer, the page covers steps 1 to 2000.
    EXPECT_EQ(empty.fromStep, 1);
    EXPECT_EQ(empty.toStep, 2000);
    EXPECT_EQ(empty.page, 1);
    EXPECT_EQ(empty.pageSize, 50);
    EXPECT_EQ(empty.countAvto, 0);
}

// Each optional argument of copyWith has three meanings: left out keeps the old value, nullopt
// clears it, and a value replaces it. The page is always given.
TEST(AuthoringModels, FilterCopies) {
    // Page 4 is wanted by no row below, so a copy that kept the old page would show up.
    const StepFilter start{QString("P2"), QString("TAYYOR"), 4};
    struct Row { const char* name; StepFilter got; std::optional<QString> phase; std::optional<QString> state; qint64 page; };
    // Phase comes before state, so changing the state alone means passing the unchanged marker for
    // the phase; nullopt there would clear it. The last row chains two copies to show that a
    // cleared phase stays cleared when only the page moves.
    const Row rows[] = {
        {"page only keeps both", start.copyWith(2), QString("P2"), QString("TAYYOR"), 2},
        {"null phase clears it", start.copyWith(1, std::nullopt), std::nullopt, QString("TAYYOR"), 1},
        {"new phase, state kept", start.copyWith(1, QString("P3")), QString("P3"), QString("TAYYOR"), 1},
        {"state cleared, phase kept", start.copyWith(1, unchanged, std::nullopt), QString("P2"), std::nullopt, 1},
        {"both set", start.copyWith(1, "P1", "KUTILMOQDA"), QString("P1"), QString("KUTILMOQDA"), 1},
        {"then a page", start.copyWith(1, std::nullopt).copyWith(2), std::nullopt, QString("TAYYOR"), 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.got.phase, r.phase) << r.name;
        EXPECT_EQ(r.got.state, r.state) << r.name;
        EXPECT_EQ(r.got.page, r.page) << r.name;
    }
    const StepFilter initial;
    EXPECT_FALSE(initial.phase);
    EXPECT_FALSE(initial.state);
    EXPECT_EQ(initial.page, 1);

    // The question filter follows the same rule with source as its single optional field.
    const QuestionFilter q{QString("AVTO"), 3};
    EXPECT_EQ(q.copyWith(5).source, QString("AVTO"));
    EXPECT_EQ(q.copyWith(5).page, 5);
    EXPECT_FALSE(q.copyWith(1, std::nullopt).source);
    EXPECT_EQ(q.copyWith(1, QString("MAXSUS")).source, QString("MAXSUS"));
    EXPECT_FALSE(QuestionFilter{}.source);
}

// Each row pairs a parser with an answer it must refuse and the key at fault.
TEST(AuthoringModels, BadAnswersFail) {
    std::vector<BadAnswer> rows;
    // The rows keep bare char pointers into these strings, so the strings must outlive the rows.
    static std::vector<std::string> phases;
    // A phase lacking any one of its thirteen keys fails the summary.
    for (const char* key : {"code", "title", "from", "to", "draft", "label", "percent", "total", "published",
                            "missing", "withVideo", "withVocabulary", "withQuestions"}) {
        // A fresh copy is parsed on each round, so exactly one key is missing from each phase.
        QJsonObject phase = obj(kPhase);
        phase.remove(QLatin1String(key));
        phases.push_back(std::string(R"({"phases": [)") + compact(phase).toStdString() + "]}");
    }
    // Must keep the same order as the list in the loop above, because keys[i] names the key
    // removed from phases[i].
    const char* keys[] = {"code", "title", "from", "to", "draft", "label", "percent", "total", "published",
                          "missing", "withVideo", "withVocabulary", "withQuestions"};
    // Runs only after the vector has stopped growing: adding a string can move the others and
    // invalidate pointers taken from c_str.
    for (size_t i = 0; i < phases.size(); ++i)
        rows.push_back({"phase without a key", parserOf<ContentSummary>(), phases[i].c_str(), keys[i]});
    // The key named is the innermost one at fault: a text duration inside a video gives
    // "durationSec", while a list item that is not an object gives the list's own key, "videos" or
    // "items". Optional keys appear here too, since a wrong type is an error even where absence is
    // allowed.
    const std::vector<BadAnswer> more = {
        {"phase percent is text", parserOf<PhaseCard>(), R"({"code": "P", "title": "T", "from": 1, "to": 2, "draft": 0,
            "label": "L", "percent": "40", "total": 1, "published": 1, "missing": 0, "withVideo": 0,
            "withVocabulary": 0, "withQuestions": 0})", "percent"},
        {"summary note type-tested", parserOf<ContentSummary>(), R"({"note": 1})", "note"},
        {"step row without label", parserOf<StepPage>(), R"({"items": [{"stepId": 1}]})", "label"},
        {"step row without stepId", parserOf<StepRow>(), R"({"label": "L"})", "stepId"},
        {"step row video is text", parserOf<StepRow>(), R"({"stepId": 1, "label": "L", "video": "v"})", "video"},
        {"step row questions total type-tested", parserOf<StepRow>(), R"({"stepId": 1, "label": "L", "questions": {"total": "1"}})", "total"},
        {"step row isCheckpoint type-tested", parserOf<StepRow>(), R"({"stepId": 1, "label": "L", "isCheckpoint": 1})", "isCheckpoint"},
        {"step page item not an object", parserOf<StepPage>(), R"({"items": [1]})", "items"},
        {"step page from type-tested", parserOf<StepPage>(), R"({"from": "1"})", "from"},
        {"draft without stepId", parserOf<StepDraft>(), R"({"step": {}})", "stepId"},
        {"draft step is text", parserOf<StepDraft>(), R"({"stepId": 1, "step": "s"})", "step"},
        {"draft vocab without uz", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"vocabulary": [{"kind": "WORD", "en": "a"}]}})", "uz"},
        {"draft vocab without kind", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"vocabulary": [{"en": "a", "uz": "b"}]}})", "kind"},
        {"draft video not an object", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"videos": ["v"]}})", "videos"},
        {"draft video duration is text", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"videos": [{"durationSec": "9"}]}})", "durationSec"},
        {"draft reviewFrom is text", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"reviewFrom": "1"}})", "reviewFrom"},
        {"draft phase code type-tested", parserOf<StepDraft>(), R"({"stepId": 1, "phase": {"code": 1}})", "code"},
        {"draft isPublished type-tested", parserOf<StepDraft>(), R"({"stepId": 1, "step": {"isPublished": "yes"}})", "isPublished"},
        {"saved without stepId", parserOf<StepSaved>(), R"({"questions": {"created": 1}})", "stepId"},
        {"saved created type-tested", parserOf<StepSaved>(), R"({"stepId": 1, "created": 1})", "created"},
        {"saved vocabulary type-tested", parserOf<StepSaved>(), R"({"stepId": 1, "step": {"vocabulary": {}}})", "vocabulary"},
        {"question row without id", parserOf<QuestionPage>(), R"({"items": [{"stepId": 1}]})", "id"},
        {"question row without stepId", parserOf<QuestionRow>(), R"({"id": "q"})", "stepId"},
        {"question answerCount type-tested", parserOf<QuestionRow>(), R"({"id": "q", "stepId": 1, "answerCount": "4"})", "answerCount"},
        {"question counts is a list", parserOf<QuestionPage>(), R"({"counts": []})", "counts"},
        {"question page note type-tested", parserOf<QuestionPage>(), R"({"note": 1})", "note"},
    };
    // Copying the rows is enough, as their texts are string literals that last for the whole
    // program.
    rows.insert(rows.end(), more.begin(), more.end());
    expectAllFail(rows);
}
