// Content authoring and network statistics against the local server.
#include "staff_fixture.h"

#include <QRegularExpression>

#include "core/admin_repository.h"

#include <limits>

namespace {

// Drives an AdminRepository against the local server and checks both ends of a call: the query or
// body the server logged, and the values or error the caller gets back. Writes are followed by a
// fresh read, so a saved step or a created question is judged by what the server returns next. For
// bad or unusual answers a case first plants a reply with answer, answerRaw or fault, then makes
// the call. Loops that plant replies send DELETE /faults before moving on, because later rows can
// reuse the same path.
class AdminRepositoryTest : public StaffDataTest {
protected:
    // Keep the base set-up first, since the repository is built on the fixture's client. The super
    // admin role is chosen here once, so no case below has to pick its own.
    void SetUp() override {
        StaffDataTest::SetUp();
        repo = std::make_unique<AdminRepository>(*client);
        as(kSuperAdmin);
    }
    // Built in SetUp because it needs the client. GoogleTest makes a new fixture object for each
    // test, so no repository is carried from one case to the next.
    std::unique_ptr<AdminRepository> repo;
};

// A complete phase row from which a case can take one key away. Its figures agree with each other:
// 3 published, 1 draft and 396 missing make the total of 400.
QJsonObject validPhase() {
    return QJsonObject{{"code", "A1"},     {"title", "Boshlang'ich"}, {"from", 1},        {"to", 400},
                       {"total", 400},     {"published", 3},          {"draft", 1},       {"missing", 396},
                       {"withVideo", 2},   {"withVocabulary", 3},     {"withQuestions", 3}, {"label", "3/400"},
                       {"percent", 40}};
}

// The page count is the total divided by the page size, rounded up and held between 1 and 9999. So
// 101 rows at 50 a page give 3, while ten million rows would give 200,000 and are cut to 9999. An
// empty list still has one page.
TEST(PageCount, RoundsUpAndStaysInRange) {
    // The extreme values guard the arithmetic: rounding up by adding pageSize - 1 to the total
    // first would overflow qint64 for kMax rows at 50 a page, and for 51 rows at a page size of
    // kMax.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const struct {
        const char* name;
        qint64 total, pageSize, pages;
    } rows[] = {
        {"no rows", 0, 50, 1},          {"one row", 1, 50, 1},          {"a full page", 50, 50, 1},
        {"one more", 51, 50, 2},        {"101 rows", 101, 50, 3},       {"page size 0", 500, 0, 1},
        {"negative total", -7, 50, 1},  {"ten million", 10'000'000, 50, 9999},
        {"largest total", kMax, 50, 9999}, {"largest total, page 1", kMax, 1, 9999},
        {"smallest total", kMin, 50, 1}, {"largest page size", 51, kMax, 1},
        {"negative page size", 100, -50, 1},
    };
    // Both page types run through the same table, so their rounding and limits cannot drift apart.
    // A page size of 0 or below must give 1 page, which also rules out a division by zero.
    for (const auto& r : rows) {
        StepPage s;
        s.total = r.total;
        s.pageSize = r.pageSize;
        QuestionPage q;
        q.total = r.total;
        q.pageSize = r.pageSize;
        EXPECT_EQ(s.pageCount(), r.pages) << r.name;
        EXPECT_EQ(q.pageCount(), r.pages) << r.name;
    }
}

// The raw query text is compared, so the order of the parameters counts too: filters first, then
// page and pageSize. A filter that is nullopt leaves no empty key behind.
TEST_F(AdminRepositoryTest, StepAndQuestionQueriesSendFiltersOnlyWhenGiven) {
    const struct {
        const char* name;
        qint64 page;
        std::optional<QString> phase, state;
        QString raw;
    } steps[] = {
        {"first page, no filter", 1, std::nullopt, std::nullopt, "page=1&pageSize=50"},
        {"phase and state", 4, QString("A1"), QString("TAYYOR"), "phase=A1&state=TAYYOR&page=4&pageSize=50"},
        {"state only", 2, std::nullopt, QString("KIRITILMAGAN"), "state=KIRITILMAGAN&page=2&pageSize=50"},
    };
    for (const auto& r : steps) {
        awaitTask(repo->steps(r.page, r.phase, r.state));
        // The log grows with each row, so last() picks the request this row has just made.
        EXPECT_EQ(server().logOf("GET", "/content/admin/steps").last()["rawQuery"].toString(), r.raw) << r.name;
    }
    awaitTask(repo->questions(1));
    EXPECT_EQ(server().logOf("GET", "/content/questions").last()["rawQuery"].toString(), "page=1&pageSize=50");
    // Questions are filtered by source, where steps use phase and state; page and pageSize follow
    // it in the same way.
    awaitTask(repo->questions(3, QString("MAXSUS")));
    EXPECT_EQ(server().logOf("GET", "/content/questions").last()["rawQuery"].toString(), "source=MAXSUS&page=3&pageSize=50");
}

// Without a filter, 2000 steps at 50 a page make 40 pages, and the first page is full.
TEST_F(AdminRepositoryTest, StepPagesFollowTheFilter) {
    const StepPage all = awaitTask(repo->steps(1));
    EXPECT_EQ(all.total, 2000);
    EXPECT_EQ(all.pageCount(), 40);
    // Must stop the test when it fails, because the lines below index into the list and at() needs
    // a valid position.
    ASSERT_EQ(all.items.size(), 50);
    EXPECT_EQ(all.items.at(0).label, "1-qadam");
    EXPECT_EQ(all.items.at(0).state, "TAYYOR");
    EXPECT_EQ(all.items.at(3).state, "KIRITILMAGAN");
    EXPECT_EQ(all.items.at(9).special, "Nazorat");

    const StepPage ready = awaitTask(repo->steps(1, QString("A1"), QString("TAYYOR")));
    // Comparing whole lists checks the order as well as the members. Three matches fit on one
    // page, hence the page count of 1 below.
    QList<qint64> ids;
    for (const StepRow& s : ready.items) ids << s.stepId;
    EXPECT_EQ(ids, QList<qint64>({1, 2, 10}));
    EXPECT_EQ(ready.pageCount(), 1);
}

// A phase row must fail as a format error both when a key is absent and when it is present but
// null. Each of the thirteen keys gets both trials.
TEST_F(AdminRepositoryTest, EveryPhaseKeyIsRequired) {
    const QStringList keys = validPhase().keys();
    // QJsonObject keeps one value per key, so a name repeated by mistake in validPhase() would
    // shrink the list and be noticed here.
    ASSERT_EQ(keys.size(), 13);
    for (const QString& key : keys) {
        // Starts from a full row each time, so exactly one key is at fault and the failure can be
        // pinned on it.
        QJsonObject phase = validPhase();
        phase.remove(key);
        answer("GET", "/content/summary", QJsonObject{{"phases", QJsonArray{phase}}, {"totalSteps", 2000}});
        const Outcome o = outcomeOf(repo->contentSummary());
        EXPECT_TRUE(o.formatError) << "without " << key.toStdString();
        server().control("DELETE", "/faults");
        // The key was removed above, so this puts it back holding null.
        phase.insert(key, QJsonValue::Null);
        answer("GET", "/content/summary", QJsonObject{{"phases", QJsonArray{phase}}});
        EXPECT_TRUE(outcomeOf(repo->contentSummary()).formatError) << key.toStdString() << " null";
        server().control("DELETE", "/faults");
    }
    // The intact row is the counter-check: it is accepted even though this answer has no
    // totalSteps, so the failures in the loop come from the phase keys.
    answer("GET", "/content/summary", QJsonObject{{"phases", QJsonArray{validPhase()}}});
    const ContentSummary s = awaitTask(repo->contentSummary());
    ASSERT_EQ(s.phases.size(), 1);
    // The JSON holds the whole number 40, and it must still be accepted for a field read as a
    // floating-point value.
    EXPECT_EQ(s.phases.at(0).percent, 40.0);
    server().control("DELETE", "/faults");

    // With the planted answer cleared, this read gets the server's own summary.
    const ContentSummary real = awaitTask(repo->contentSummary());
    ASSERT_EQ(real.phases.size(), 5);
    EXPECT_EQ(real.totalSteps, 2000);
    EXPECT_EQ(real.published, 3);
}

// Both rows save step 7 in turn, the second over the first. An empty title and empty lists are
// still sent, while an empty instruction, text or pronunciation and unset review bounds are left
// out of the body.
TEST_F(AdminRepositoryTest, SavingAStepSendsTheBodyRulesAndShowsUpNext) {
    const struct {
        const char* name;
        // Filled by position, in the order spelled out where the step is saved again below: the
        // development text comes before the monologue text, then the review bounds and the
        // published flag.
        StepSave save;
        // The keys stand in alphabetical order because QJsonObject stores them sorted; a new field
        // has to be put in its sorted place.
        QString body;
    } rows[] = {
        {"bare draft", {7, "LESSON", "", "", std::nullopt, QString(""), std::nullopt, std::nullopt, false, {}, {}},
         R"({"isPublished":false,"kind":"LESSON","title":"","videos":[],"vocabulary":[]})"},
        {"published with rows",
         {7, "DEVELOPMENT", "Hayvonlar", "O'qing", QString("The cat sleeps."), std::nullopt, 1, 6, true,
          {VocabDraft{std::nullopt, "WORD", "cat", "mushuk", QString("")},
           VocabDraft{std::nullopt, "WORD", "dog", "it", QString("dog")}},
          {VideoDraft{std::nullopt, QString(""), QString(""), 95}}},
         R"({"developmentText":"The cat sleeps.","instruction":"O'qing","isPublished":true,"kind":"DEVELOPMENT",)"
         R"("reviewFrom":1,"reviewTo":6,"title":"Hayvonlar","videos":[{"durationSec":95}],)"
         R"("vocabulary":[{"en":"cat","kind":"WORD","uz":"mushuk"},{"en":"dog","kind":"WORD","pronunciation":"dog","uz":"it"}]})"},
    };
    for (const auto& r : rows) {
        const StepSaved saved = awaitTask(repo->saveStep(r.save));
        EXPECT_EQ(compact(server().lastBody("PUT", "/content/steps/7")), r.body) << r.name;
        EXPECT_EQ(saved.stepId, 7) << r.name;
        // Holds because none of these words has an id yet: the bare draft creates 0 questions, the
        // row with cat and dog creates 2.
        EXPECT_EQ(saved.questionsCreated, qint64(r.save.vocabulary.size())) << r.name;
        // The next read of the draft holds what was saved.
        const StepDraft draft = awaitTask(repo->step(7));
        EXPECT_EQ(draft.kind, r.save.kind) << r.name;
        EXPECT_EQ(draft.title, r.save.title) << r.name;
        EXPECT_EQ(draft.vocabulary.size(), r.save.vocabulary.size()) << r.name;
        EXPECT_EQ(draft.reviewFrom, r.save.reviewFrom) << r.name;
        // The first page begins at step 1, so index 6 is step 7. A saved but unpublished step
        // shows as KUTILMOQDA, which differs from the KIRITILMAGAN state seen among the untouched
        // steps.
        const StepRow row = awaitTask(repo->steps(1)).items.at(6);
        EXPECT_EQ(row.state, r.save.isPublished ? "TAYYOR" : "KUTILMOQDA") << r.name;
    }
    // Rows keep the ids they were read with.
    const StepDraft draft = awaitTask(repo->step(7));
    ASSERT_EQ(draft.vocabulary.size(), 2);
    // The words were sent without ids, so these come from the server. The check must stop the
    // test, as the id is dereferenced at the end.
    ASSERT_TRUE(draft.vocabulary.at(0).id.has_value());
    // Sends the draft back as it was read, ids included. The same two words created 2 questions on
    // the first save and must create none now, so saving again does not pile up questions.
    StepSave again{7, draft.kind, draft.title, draft.instruction, draft.developmentText, draft.monologueText,
                   draft.reviewFrom, draft.reviewTo, true, draft.vocabulary, draft.videos};
    const StepSaved saved = awaitTask(repo->saveStep(again));
    EXPECT_EQ(saved.questionsCreated, 0);
    const QJsonObject sent = server().lastBody("PUT", "/content/steps/7");
    EXPECT_EQ(sent["vocabulary"][0]["id"].toString(), *draft.vocabulary.at(0).id);
}

// A step nobody has written still gives a usable draft: kind LESSON, no vocabulary, and its phase
// and checkpoint filled in.
TEST_F(AdminRepositoryTest, DraftOfAStepNeverWritten) {
    const StepDraft draft = awaitTask(repo->step(1005));
    EXPECT_EQ(draft.stepId, 1005);
    EXPECT_EQ(draft.kind, "LESSON");
    EXPECT_TRUE(draft.vocabulary.isEmpty());
    EXPECT_EQ(draft.phaseLabel, "B1 · O'rta");
    EXPECT_EQ(draft.checkpoint, 1010);
    answer("GET", "/content/admin/steps/5", QJsonObject{{"step", QJsonValue::Null}});
    EXPECT_TRUE(outcomeOf(repo->step(5)).formatError);  // no stepId
}

TEST_F(AdminRepositoryTest, QuestionBankCreateDeleteAndGenerate) {
    // Taken as a baseline, so the checks below count changes and do not depend on how many
    // questions the demo data holds.
    const QuestionPage before = awaitTask(repo->questions(1, QString("MAXSUS")));
    // An empty list of distractors leaves the key out of the body; a filled one is sent in the
    // order given.
    awaitTask(repo->createQuestion({12, "EN_TO_UZ", "window", "deraza", {}}));
    EXPECT_EQ(compact(server().lastBody("POST", "/content/questions")),
              R"({"correctAnswer":"deraza","prompt":"window","stepId":12,"type":"EN_TO_UZ"})");
    awaitTask(repo->createQuestion({12, "UZ_TO_EN", "eshik", "door", {"floor", "wall"}}));
    EXPECT_EQ(compact(server().lastBody("POST", "/content/questions")),
              R"({"correctAnswer":"door","distractors":["floor","wall"],"prompt":"eshik","stepId":12,"type":"UZ_TO_EN"})");
    const QuestionPage after = awaitTask(repo->questions(1, QString("MAXSUS")));
    EXPECT_EQ(after.total, before.total + 2);
    EXPECT_EQ(after.countMaxsus, before.countMaxsus + 2);
    EXPECT_EQ(after.fromStep, 1);
    EXPECT_EQ(after.toStep, 2000);

    const QJsonObject removed = awaitTask(repo->deleteQuestion("q-3"));
    EXPECT_EQ(removed.value("message").toString(), "Savol o'chirildi");
    // Two were created and one deleted, which leaves one more than at the start.
    EXPECT_EQ(awaitTask(repo->questions(1, QString("MAXSUS"))).total, before.total + 1);

    // The delete answer's shape never fails the call.
    answerRaw("DELETE", "/content/questions/q-4", "deleted", "text/plain");
    // A plain text answer gives an empty object and no error, so callers must not count on a
    // message being there.
    EXPECT_EQ(awaitTask(repo->deleteQuestion("q-4")), QJsonObject{});
    answerRaw("POST", "/content/questions", "", "application/json");
    // An empty body is not valid JSON, yet the create call succeeds because it does not depend on
    // the answer.
    EXPECT_TRUE(outcomeOf(repo->createQuestion({12, "EN_TO_UZ", "a", "b", {}})).ok);

    // Steps 1 to 3 hold five words, two of them with automatic questions already.
    const QJsonObject generated = awaitTask(repo->generateQuestions(1, 3));
    EXPECT_EQ(compact(server().lastBody("POST", "/content/generate-questions")), R"({"fromStep":1,"toStep":3})");
    EXPECT_EQ(generated.value("created").toInt(), 3);
    EXPECT_EQ(generated.value("skipped").toInt(), 2);
    // Running the same range twice adds nothing: the 3 created before join the 2 skipped, so all 5
    // words are skipped now.
    const QJsonObject again = awaitTask(repo->generateQuestions(1, 3));
    EXPECT_EQ(again.value("created").toInt(), 0);
    EXPECT_EQ(again.value("skipped").toInt(), 5);
}

// The report shares its path with the JSON figures and is told apart by format=csv. The text must
// reach the caller character for character.
TEST_F(AdminRepositoryTest, CsvReportComesBackUnchanged) {
    const QString csv = awaitTask(repo->networkFinanceCsv());
    EXPECT_EQ(server().logOf("GET", "/finance/network").last()["rawQuery"].toString(), "format=csv");
    EXPECT_TRUE(csv.startsWith("Filial,Daromad,Xarajat,Foyda,Marja %\r\n")) << csv.toStdString();
    // The leading line break ties the branch name to the start of a row, and the pattern asks for
    // a decimal point with two digits after it.
    EXPECT_TRUE(QRegularExpression("\r\nYunusobod filiali,\\d+\\.\\d\\d,").match(csv).hasMatch()) << csv.toStdString();
    EXPECT_TRUE(csv.endsWith("\r\n"));

    // Each text would change if the answer were trimmed, parsed as JSON or stripped of its
    // byte-order mark. That mark is a separate literal because a hex escape would otherwise take
    // in the letter a after it.
    const struct {
        const char* name;
        QString raw;
    } rows[] = {
        {"empty", ""},
        {"quotes, blanks and no final newline", QString::fromUtf8("\"Filial, nomi\",  12.50 ,x\r\nG‘alaba;0")},
        {"looks like JSON", R"({"items":[1,2]})"},
        {"leading byte-order mark", QString::fromUtf8("\xEF\xBB\xBF" "a,b\n")},
    };
    for (const auto& r : rows) {
        answerRaw("GET", "/finance/network", r.raw, "text/csv; charset=utf-8");
        EXPECT_EQ(awaitTask(repo->networkFinanceCsv()), r.raw) << r.name;
        server().control("DELETE", "/faults");
    }
    // An error status still has its JSON message read, although the successful answer is plain
    // text.
    answer("GET", "/finance/network", QJsonObject{{"message", "Hisobot tayyor emas"}}, 409);
    const Outcome o = outcomeOf(repo->networkFinanceCsv());
    EXPECT_EQ(o.apiStatus, std::optional<int>(409));
    EXPECT_EQ(o.message, "Hisobot tayyor emas");
}

// Reads the four network figures from the server first, then plants answers with one wrong part
// each to see them refused.
TEST_F(AdminRepositoryTest, NetworkFiguresOfBothBranches) {
    const NetworkFinance finance = awaitTask(repo->networkFinance());
    EXPECT_EQ(server().logOf("GET", "/finance/network").last()["rawQuery"].toString(), "");
    ASSERT_EQ(finance.items.size(), 2);
    EXPECT_FALSE(finance.periodKey.isEmpty());
    EXPECT_TRUE(finance.marginLabel().startsWith("Marja "));

    const BranchCompare compare = awaitTask(repo->branchCompare());
    ASSERT_EQ(compare.items.size(), 2);
    EXPECT_TRUE(compare.items.at(1).isBelowNorm);
    ASSERT_TRUE(compare.alertMessage.has_value());

    const TeacherQualityBoard quality = awaitTask(repo->teacherQuality());
    ASSERT_EQ(quality.items.size(), 3);
    EXPECT_EQ(quality.items.at(0).verdict, "SIFATLI");
    EXPECT_EQ(quality.items.at(2).verdict, "XAVFLI");

    const NetworkOverview overview = awaitTask(repo->networkOverview());
    EXPECT_EQ(overview.students, 55);
    EXPECT_EQ(overview.examToday, 10);

    const struct {
        const char* name;
        const char* path;
        QJsonObject body;
        // The calls return different types, so each is wrapped in a coroutine that drops the
        // result. The lambdas capture nothing and take the repository as a parameter, so the
        // coroutine does not rely on the lambda object staying alive.
        std::function<QCoro::Task<void>(AdminRepository&)> call;
    } broken[] = {
        {"finance row without branchId", "/finance/network", QJsonObject{{"items", QJsonArray{QJsonObject{{"name", "X"}}}}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.networkFinance(); }},
        {"comparison row without branchId", "/stats/branches",
         QJsonObject{{"items", QJsonArray{QJsonObject{{"name", "X"}}}}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.branchCompare(); }},
        {"alert that is a text", "/stats/branches", QJsonObject{{"alert", "diqqat"}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.branchCompare(); }},
        {"quality row without teacherId", "/stats/teacher-quality",
         QJsonObject{{"items", QJsonArray{QJsonObject{{"fullName", "X"}}}}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.teacherQuality(); }},
        {"threshold as text", "/stats/teacher-quality", QJsonObject{{"thresholds", QJsonObject{{"goodMax", "10"}}}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.teacherQuality(); }},
        {"kpi that is a list", "/stats/network-overview", QJsonObject{{"kpi", QJsonArray{}}},
         [](AdminRepository& r) -> QCoro::Task<void> { co_await r.networkOverview(); }},
    };
    for (const auto& r : broken) {
        answer("GET", r.path, r.body);
        const Outcome o = outcomeOf(r.call(*repo));
        EXPECT_TRUE(o.formatError) << r.name;
        // Needed between rows, since two of them plant answers on /stats/branches and two on
        // /stats/teacher-quality.
        server().control("DELETE", "/faults");
    }
}

// A dropped connection has no HTTP status, so it is reported as 0 together with a message that can
// be shown.
TEST_F(AdminRepositoryTest, TransportFailuresReachTheCallerAsStatusZero) {
    server().fault(QJsonObject{{"path", "/stats/branches"}, {"kind", "close"}});
    const Outcome o = outcomeOf(repo->branchCompare());
    EXPECT_EQ(o.apiStatus, std::optional<int>(0));
    EXPECT_FALSE(o.message.isEmpty());
}

}  // namespace
