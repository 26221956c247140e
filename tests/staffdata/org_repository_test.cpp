// Staff, students and branches against the local server: body presence,
// the three-state assignment, the bare branch array and required keys.
#include "staff_fixture.h"

#include "core/org_repository.h"

namespace {

// Adds an OrgRepository, rebuilt for each test, to the shared fixture. Tests pick an account with
// as(), run a repository call through awaitTask or outcomeOf, then compare both the parsed result
// and the request the server logged.
class OrgRepositoryTest : public StaffDataTest {
protected:
    void SetUp() override {
        StaffDataTest::SetUp();
        // The repository is built on the client the base SetUp prepares, so the base call has to
        // come first.
        repo = std::make_unique<OrgRepository>(*client);
    }
    // Finds a row by id, or gives nullptr when the page lacks it. The pointer goes into
    // page.items, so the page must be a named variable that outlives it; passing the result of
    // awaitTask directly would leave it dangling.
    const StudentRow* studentOf(const Paged<StudentRow>& page, const QString& id) {
        for (const StudentRow& s : page.items)
            if (s.id == id) return &s;
        return nullptr;
    }
    std::unique_ptr<OrgRepository> repo;
};

// The smallest student row the repository accepts. Failure cases start from it and break one thing
// each, so a rejection can only come from that one change.
QJsonObject validStudent() {
    return QJsonObject{{"id", "s-9"}, {"userId", "u-9"}, {"branchId", "b-1"}, {"fullName", "Ali Valiyev"}};
}

TEST_F(OrgRepositoryTest, StaffListAndCreatedAccountsShowUpNext) {
    as(kBranchAdmin);
    // The total is taken first and compared as a difference later, so the test does not depend on
    // how many staff accounts the server starts with.
    const Paged<StaffUser> before = awaitTask(repo->staff());
    EXPECT_EQ(server().logOf("GET", "/users").last()["rawQuery"].toString(), "includeInactive=true&pageSize=100");

    const struct {
        const char* name;
        NewStaff staff;
        QString body;
    } rows[] = {
        {"no password", {"Nodira Qodirova", "", "+998901234001", "MENTOR"},
         R"({"fullName":"Nodira Qodirova","phone":"+998901234001","role":"MENTOR"})"},
        {"with password", {"Sardor Aliyev", "parol12345", "+998901234002", "TEACHER"},
         R"({"fullName":"Sardor Aliyev","password":"parol12345","phone":"+998901234002","role":"TEACHER"})"},
    };
    for (const auto& r : rows) {
        const CreatedAccount<StaffUser> created = awaitTask(repo->createStaff(r.staff));
        // Bodies are compared as text. QJsonObject keeps its keys sorted, so the expected strings
        // list keys alphabetically whatever order the repository inserts them in. The empty
        // password of the first row must be missing from the body, not sent as "".
        EXPECT_EQ(compact(server().lastBody("POST", "/users")), r.body) << r.name;
        EXPECT_EQ(created.account.fullName, r.staff.fullName) << r.name;
        EXPECT_TRUE(created.account.isActive) << r.name;
    }
    const Paged<StaffUser> after = awaitTask(repo->staff());
    // One new account for each of the two rows; the second read has to show both.
    EXPECT_EQ(after.total, before.total + 2);

    const StaffUser off = awaitTask(repo->setStaffActive("u-teacher3", false));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/users/u-teacher3")), R"({"isActive":false})");
    EXPECT_FALSE(off.isActive);
    EXPECT_EQ(off.role, UserRole::teacher);
}

TEST_F(OrgRepositoryTest, ResetPasswordHandsBackTheTemporaryPasswordOrNone) {
    as(kBranchAdmin);
    const std::optional<QString> temporary = awaitTask(repo->resetPassword("u-teacher"));
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(temporary.has_value());
    EXPECT_GE(temporary->size(), 8);
    // The request carries an empty JSON object as its body, not zero bytes.
    EXPECT_EQ(server().logOf("POST", "/users/u-teacher/reset-password").last()["body"].toString(), "{}");

    // A canned answer without temporaryPassword is a success that yields nullopt. With the key
    // present but numeric, as in the 1234 case below, the call must fail as a format error and not
    // pass for "no password".
    answer("POST", "/users/u-mentor/reset-password", QJsonObject{{"ok", true}});
    EXPECT_EQ(awaitTask(repo->resetPassword("u-mentor")), std::nullopt);
    // Drops the canned answer so that the next one for the same path takes its place.
    server().control("DELETE", "/faults");
    answer("POST", "/users/u-mentor/reset-password", QJsonObject{{"temporaryPassword", 1234}});
    EXPECT_TRUE(outcomeOf(repo->resetPassword("u-mentor")).formatError);
}

TEST_F(OrgRepositoryTest, EnrolSendsOptionalKeysOnlyWhenGiven) {
    as(kBranchAdmin);
    // An empty password and a false isTeamLead count as not given, just like nullopt, and their
    // keys stay out of the body. Grade and enrolment date are sent in every row.
    const struct {
        const char* name;
        Enrolment enrolment;
        QString body;
    } rows[] = {
        {"nothing optional",
         {"2026-12-01", "Laylo Ergasheva", 7, false, std::nullopt, "", "+998905550001", std::nullopt, std::nullopt},
         R"({"enrolledAt":"2026-12-01","fullName":"Laylo Ergasheva","grade":7,"phone":"+998905550001"})"},
        {"everything",
         {"2026-12-02", "Otabek Saidov", 10, true, QString("u-mentor"), "uzunparol1", "+998905550002",
          QString("u-teacher"), QString("s-1")},
         R"({"enrolledAt":"2026-12-02","fullName":"Otabek Saidov","grade":10,"isTeamLead":true,"mentorId":"u-mentor",)"
         R"("password":"uzunparol1","phone":"+998905550002","teacherId":"u-teacher","teamLeadId":"s-1"})"},
        {"teacher only",
         {"2026-12-03", "Kamola Nazarova", 8, false, std::nullopt, "", "+998905550003", QString("u-teacher3"),
          std::nullopt},
         R"({"enrolledAt":"2026-12-03","fullName":"Kamola Nazarova","grade":8,"phone":"+998905550003","teacherId":"u-teacher3"})"},
    };
    for (const auto& r : rows) {
        const CreatedAccount<StudentRow> created = awaitTask(repo->enroll(r.enrolment));
        EXPECT_EQ(compact(server().lastBody("POST", "/students")), r.body) << r.name;
        EXPECT_EQ(created.account.fullName, r.enrolment.fullName) << r.name;
        EXPECT_EQ(created.account.isTeamLead, r.enrolment.isTeamLead) << r.name;
        // The next read of the list holds the new student.
        const Paged<StudentRow> list = awaitTask(repo->students());
        const StudentRow* listed = studentOf(list, created.account.id);
        // Stops the test before the null pointer would be read below.
        ASSERT_NE(listed, nullptr) << r.name;
        // Checks that the teacher link was stored: the first row gives no teacher and must list
        // none, the other two must list one.
        EXPECT_EQ(listed->teacher.has_value(), r.enrolment.teacherId.has_value()) << r.name;
        EXPECT_EQ(listed->grade, std::optional<qint64>(r.enrolment.grade)) << r.name;
    }
}

// Each of the three links can be left unchanged (no key sent), cleared (null sent) or set (id
// sent). Unlike enrolment, isTeamLead goes out every time, even when false.
TEST_F(OrgRepositoryTest, AssignTellsLeftOutFromNullFromAnId) {
    as(kBranchAdmin);
    // s-2 starts with teacher u-teacher, mentor u-mentor and team lead s-1.
    const struct {
        const char* name;
        Assignment assignment;
        QString body;
        // The rows build on each other, because all of them patch s-2. The teacher cleared in the
        // second row is still absent in the third, which does not mention it, and returns only
        // when the fourth sets u-teacher3. Reordering rows changes these expectations.
        bool teacher, mentor, teamLead;  // what the answer still holds
    } rows[] = {
        {"nothing given", {false}, R"({"isTeamLead":false})", true, true, true},
        {"teacher cleared", {true, std::nullopt}, R"({"isTeamLead":true,"teacherId":null})", false, true, true},
        {"mentor set, team lead cleared", {false, unchanged, QString("u-mentor"), std::nullopt},
         R"({"isTeamLead":false,"mentorId":"u-mentor","teamLeadId":null})", false, true, false},
        {"teacher set again", {false, QString("u-teacher3")}, R"({"isTeamLead":false,"teacherId":"u-teacher3"})", true,
         true, false},
    };
    for (const auto& r : rows) {
        const StudentRow row = awaitTask(repo->assign("s-2", r.assignment));
        const QJsonObject sent = server().lastBody("PATCH", "/students/s-2/assign");
        EXPECT_EQ(compact(sent), r.body) << r.name;
        EXPECT_EQ(row.teacher.has_value(), r.teacher) << r.name;
        EXPECT_EQ(row.mentor.has_value(), r.mentor) << r.name;
        EXPECT_EQ(row.teamLead.has_value(), r.teamLead) << r.name;
        EXPECT_EQ(row.isTeamLead, r.assignment.isTeamLead) << r.name;
    }
    // Reads the list again to show that the last assignment was stored and not merely echoed in
    // the PATCH answer.
    const Paged<StudentRow> list = awaitTask(repo->students());
    const StudentRow* listed = studentOf(list, "s-2");
    ASSERT_NE(listed, nullptr);
    ASSERT_TRUE(listed->teacher.has_value());
    EXPECT_EQ(listed->teacher->id, "u-teacher3");
}

TEST_F(OrgRepositoryTest, AssignableOptionsOfTheBranch) {
    as(kBranchAdmin);
    const AssignableOptions o = awaitTask(repo->assignable());
    // The size is asserted before at() is used, because an index past the end would abort the
    // whole run instead of failing one test.
    ASSERT_EQ(o.teachers.size(), 2);
    EXPECT_EQ(o.teachers.at(0).id, "u-teacher");
    ASSERT_EQ(o.teamLeads.size(), 2);
    EXPECT_EQ(o.teamLeads.at(0).id, "s-1");
    EXPECT_EQ(o.teamLeads.at(1).id, "s-3");
    // One null element among the mentors is enough to fail the whole answer; it is not skipped.
    answer("GET", "/students/assignable", QJsonObject{{"mentors", QJsonArray{QJsonValue::Null}}});
    EXPECT_TRUE(outcomeOf(repo->assignable()).formatError);
}

TEST_F(OrgRepositoryTest, StudentListsAreScopedAndSorted) {
    const struct {
        const char* name;
        DemoUser user;
        QString sort;
        // An empty list here checks nothing about the head, since mid(0, 0) is empty too.
        QStringList first;  // the head of the list
        qint64 total;       // the branch's, or the teacher's own students
    } rows[] = {
        {"branch admin, recent", kBranchAdmin, "recent", {}, 40},
        {"teacher, by percent", kTeacher, "percent", {"s-3", "s-1"}, 15},
        {"other branch's teacher", kTeacher2, "percent", {"n-1", "n-2", "n-3"}, 10},
    };
    for (const auto& r : rows) {
        as(r.user);
        // For "recent" the argument is left out on purpose: the query check at the end of the loop
        // then proves that it is the default sort.
        const Paged<StudentRow> page = awaitTask(r.sort == "recent" ? repo->students() : repo->students(r.sort));
        QStringList ids;
        for (const StudentRow& s : page.items) ids << s.id;
        EXPECT_EQ(ids.mid(0, r.first.size()), r.first) << r.name;
        EXPECT_EQ(page.total, r.total) << r.name;
        // The largest total, 40, fits in the page size of 50, so the single page must hold
        // everyone.
        EXPECT_EQ(page.items.size(), r.total) << r.name;
        for (qsizetype i = 0; i < page.items.size(); ++i) {
            // Each row is compared with the one before it, so the first has no partner. Equal
            // neighbours pass; only a rise breaks the descending order.
            if (i == 0) continue;
            const StudentRow& a = page.items.at(i - 1);
            const StudentRow& b = page.items.at(i);
            if (r.sort == "recent")
                EXPECT_GE(a.enrolledOn, b.enrolledOn) << r.name;
            else
                EXPECT_GE(a.stats->percent.toDouble(), b.stats->percent.toDouble()) << r.name;
        }
        EXPECT_EQ(server().logOf("GET", "/students").last()["rawQuery"].toString(), "sort=" + r.sort + "&pageSize=50")
            << r.name;
    }
}

TEST_F(OrgRepositoryTest, RowsWithoutTheirRequiredKeysFail) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        const char* path;
        QJsonObject row;
    } rows[] = {
        {"student without userId", "/students", [] { auto o = validStudent(); o.remove("userId"); return o; }()},
        {"student without branchId", "/students", [] { auto o = validStudent(); o.remove("branchId"); return o; }()},
        {"student with a numeric branchId", "/students", [] { auto o = validStudent(); o["branchId"] = 3; return o; }()},
        {"student without id", "/students", [] { auto o = validStudent(); o.remove("id"); return o; }()},
        {"student teacher without fullName", "/students",
         [] { auto o = validStudent(); o["teacher"] = QJsonObject{{"id", "t"}}; return o; }()},
        {"staff without role", "/users", QJsonObject{{"id", "u-1"}, {"fullName", "Ali"}}},
        {"staff without fullName", "/users", QJsonObject{{"id", "u-1"}, {"role", "TEACHER"}}},
    };
    // Checks in this loop are EXPECTs, so a failing row still reaches the line that removes its
    // canned answer and cannot spoil the next one.
    for (const auto& r : rows) {
        answer("GET", r.path, QJsonObject{{"items", QJsonArray{r.row}}, {"total", 1}});
        // The table uses just two paths, so whatever is not /students goes to staff().
        const Outcome o = QString(r.path) == "/students" ? outcomeOf(repo->students()) : outcomeOf(repo->staff());
        EXPECT_TRUE(o.formatError) << r.name;
        // No API status means the request itself was not refused: the failure comes from reading
        // the row.
        EXPECT_FALSE(o.apiStatus.has_value()) << r.name;
        server().control("DELETE", "/faults");
    }
    // The same row with everything required reads, though the record keeps neither id.
    answer("GET", "/students", QJsonObject{{"items", QJsonArray{validStudent()}}});
    EXPECT_EQ(awaitTask(repo->students()).items.size(), 1);
}

TEST_F(OrgRepositoryTest, BranchesComeAsABareArray) {
    as(kSuperAdmin);
    const QList<BranchRow> branches = awaitTask(repo->branches());
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches.at(0).id, "b-chilonzor");
    EXPECT_EQ(branches.at(0).studentCount, 40);
    EXPECT_EQ(branches.at(1).name, "Yunusobod filiali");
    EXPECT_EQ(branches.at(1).monthlyFee, "400000.00");

    // An empty body reads as an empty list, while an object in place of the array is an error. One
    // bad element rejects everything: in the fourth row the first branch is complete, yet the 1
    // after it fails the call.
    const struct {
        const char* name;
        QString raw;
        bool fails;
        int count;
    } rows[] = {
        {"empty body", "", false, 0},
        {"empty array", "[]", false, 0},
        {"an object", R"({"items":[]})", true, 0},
        {"an element that is no object", R"([{"id":"b","name":"n","district":"d"},1])", true, 0},
        {"an element without district", R"([{"id":"b","name":"n"}])", true, 0},
    };
    for (const auto& r : rows) {
        answerRaw("GET", "/branches", r.raw, "application/json");
        // Filled by hand instead of through outcomeOf because the list itself is needed for the
        // count. Only FormatError is caught; any other exception ends the test as a failure.
        Outcome o;
        QList<BranchRow> got;
        try {
            got = awaitTask(repo->branches());
            o.ok = true;
        } catch (const FormatError&) {
            o.formatError = true;
        }
        EXPECT_EQ(o.formatError, r.fails) << r.name;
        // Rows that fail have no list to count, so their 0 is never compared.
        if (!r.fails) {
            EXPECT_EQ(got.size(), r.count) << r.name;
        }
        server().control("DELETE", "/faults");
    }
}

TEST_F(OrgRepositoryTest, CreateBranchLeavesEmptiesOutUpdateSendsAllFive) {
    as(kSuperAdmin);
    // Values are positional: district, monthly fee, name, region. The empty fee and region are
    // left out of the body, and the created branch comes back without a region and with a fee of
    // "0".
    const BranchRow plain = awaitTask(repo->createBranch({"Sergeli", "", "Sergeli filiali", ""}));
    EXPECT_EQ(compact(server().lastBody("POST", "/branches")), R"({"district":"Sergeli","name":"Sergeli filiali"})");
    EXPECT_FALSE(plain.region.has_value());
    EXPECT_EQ(plain.monthlyFee, "0");

    const BranchRow full = awaitTask(repo->createBranch({"Olmazor", "420000.00", "Olmazor filiali", "Toshkent"}));
    EXPECT_EQ(compact(server().lastBody("POST", "/branches")),
              R"({"district":"Olmazor","monthlyFee":"420000.00","name":"Olmazor filiali","region":"Toshkent"})");

    // The change has isActive in second place. Here empty strings are sent as they are, and the
    // empty region removes the "Toshkent" set at creation.
    const BranchRow changed = awaitTask(repo->updateBranch(full.id, {"Olmazor", false, "", "Olmazor markaz", ""}));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/branches/" + full.id)),
              R"({"district":"Olmazor","isActive":false,"monthlyFee":"","name":"Olmazor markaz","region":""})");
    EXPECT_FALSE(changed.isActive);
    EXPECT_FALSE(changed.region.has_value());

    const QList<BranchRow> branches = awaitTask(repo->branches());
    // Two branches from the starting data plus the two created above, so the test needs that data
    // unaltered when it begins. The branch created last is at index 3 and shows its changed name.
    ASSERT_EQ(branches.size(), 4);
    EXPECT_EQ(branches.at(3).name, "Olmazor markaz");
}

TEST_F(OrgRepositoryTest, OnlyTheSuperAdminListsBranches) {
    as(kBranchAdmin);
    // A refusal surfaces as an API status together with the server's own message, not as an empty
    // list.
    const Outcome o = outcomeOf(repo->branches());
    EXPECT_EQ(o.apiStatus, std::optional<int>(403));
    EXPECT_EQ(o.message, "Bu amal uchun ruxsat yo'q");
}

}  // namespace
