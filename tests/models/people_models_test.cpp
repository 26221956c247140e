/*
 * Feeds JSON answers about staff, students, new accounts, assignable people and branches to their
 * models, and checks the values sent, the defaults for keys left out and the failures for wrong
 * ones. A literal usually passes through obj() into fromJson, and the assertions read the fields
 * of the result; the branch list is a bare array, so it is parsed with QJsonDocument instead. The
 * last test gives a table to expectAllFail, where a row passes only if FormatError is thrown and
 * its message quotes the row's key. The tests share no state, so their order does not matter.
 */
#include "core/models/people_models.h"

#include "model_cases.h"

#include <QJsonDocument>

TEST(PeopleModels, StaffPageAndRoles) {
    // The answer says total 3 but holds two rows, so the expected 3 has to come from the key and
    // not from counting items. The first user sends the optional keys, while the second sends only
    // id, fullName and role.
    const auto page = Paged<StaffUser>::fromJson(obj(R"({"total": 3, "page": 1, "pageSize": 100, "items": [
        {"id": "u1", "phone": "+998901234567", "fullName": "Ali", "role": "TEACHER", "isActive": false,
         "assignedStudentCount": 12, "branchId": "b1", "branch": {"name": "Chilonzor"}},
        {"id": "u2", "fullName": "Vali", "role": "SUPERVISOR"}]})"));
    EXPECT_EQ(page.total, 3);
    // A fatal check, because the lines below index items 0 and 1 and must not run on a shorter
    // list.
    ASSERT_EQ(page.items.size(), 2);
    const StaffUser& a = page.items[0];
    EXPECT_EQ(a.id, "u1");
    EXPECT_EQ(a.phone, "+998901234567");
    EXPECT_EQ(a.role, UserRole::teacher);
    EXPECT_FALSE(a.isActive);
    EXPECT_EQ(a.assignedStudentCount, 12);
    // For the keys this user leaves out, isActive falls back to true, phone to empty text, and the
    // count tests false. That is why the first user sends isActive as false: a true there could
    // not be told from the default.
    const StaffUser& b = page.items[1];
    EXPECT_EQ(b.role, UserRole::student) << "an unknown role word reads as student";
    EXPECT_TRUE(b.isActive);
    EXPECT_EQ(b.phone, "");
    EXPECT_FALSE(b.assignedStudentCount);

    // A page without any keys is valid and reads as an empty list with total 0.
    const auto empty = Paged<StaffUser>::fromJson(obj("{}"));
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_EQ(empty.total, 0);

    struct Row { const char* wire; UserRole role; };
    // Each word is checked in both directions. STUDENT needs the second one: fromWire also answers
    // student for words it does not know, so only wire() shows that the word itself is right.
    for (const Row& r : {Row{"SUPER_ADMIN", UserRole::superAdmin}, Row{"BRANCH_ADMIN", UserRole::branchAdmin},
                         Row{"TEACHER", UserRole::teacher}, Row{"MENTOR", UserRole::mentor},
                         Row{"STUDENT", UserRole::student}, Row{"EXAM_STATION", UserRole::examStation}}) {
        EXPECT_EQ(user_role::fromWire(QString(r.wire)), r.role) << r.wire;
        EXPECT_EQ(user_role::wire(r.role), r.wire) << r.wire;
        EXPECT_FALSE(user_role::label(r.role).isEmpty()) << r.wire;
    }
    // Matching is case-sensitive, so "teacher" falls back to student just as the empty word does.
    // A role that is absent or not text is a different case and fails, as the table in
    // BadAnswersFail shows.
    EXPECT_EQ(user_role::fromWire("teacher"), UserRole::student);
    EXPECT_EQ(user_role::fromWire(""), UserRole::student);
}

TEST(PeopleModels, StudentRows) {
    const StudentRow full = StudentRow::fromJson(obj(R"({"id": "s1", "userId": "u1", "branchId": "b1",
        "fullName": "Ali", "phone": "+998", "login": "ali", "grade": 9, "enrolledOn": "2025-01-10",
        "isTeamLead": true, "isBlocked": false, "branch": {"name": "B"},
        "teacher": {"id": "t1", "fullName": "T"}, "mentor": {"id": "m1", "fullName": "M"},
        "teamLead": {"id": "l1", "fullName": "L"},
        "stats": {"currentStep": 12, "percent": "45.5", "daysSinceEnroll": 30, "status": "QIZIL_ROYXAT",
                  "isRedList": true, "approvedSteps": 11}})"));
    EXPECT_EQ(full.phone, "+998");
    EXPECT_EQ(full.login, QString("ali"));
    EXPECT_EQ(full.grade, 9);
    EXPECT_EQ(full.enrolledOn, "2025-01-10");
    EXPECT_TRUE(full.isTeamLead);
    // The three people are optional and are dereferenced right below, so the test has to stop here
    // if one is absent.
    ASSERT_TRUE(full.teacher && full.mentor && full.teamLead);
    EXPECT_EQ(full.teacher->fullName, "T");
    EXPECT_EQ(full.mentor->id, "m1");
    EXPECT_EQ(full.teamLead->id, "l1");
    ASSERT_TRUE(full.stats);
    EXPECT_EQ(full.stats->currentStep, 12);
    // The percent stays text exactly as sent, unlike ProgressStats, where percent is a double.
    EXPECT_EQ(full.stats->percent, "45.5");
    EXPECT_EQ(full.stats->status, "QIZIL_ROYXAT");
    EXPECT_TRUE(full.stats->isRedList);

    // A nullptr teacher leaves the key out altogether, while the text "null" sends a JSON null;
    // both must give no teacher.
    struct Row { const char* name; const char* teacher; bool has; };
    const Row refs[] = {
        {"missing", nullptr, false},
        {"null", "null", false},
        {"string", R"("Ali")", false},
        {"number", "5", false},
        {"list", "[]", false},
        {"object", R"({"id": "t", "fullName": "T"})", true},
    };
    // Anything but an object counts as no teacher and does not throw. Once it is an object its
    // contents are strict: {"id": "t"} without fullName fails in BadAnswersFail.
    for (const Row& r : refs) {
        // The nullptr test has to come before the concatenation, since a std::string cannot be
        // built from a null pointer. The "list" row, for example, yields {"id": "s", ...,
        // "fullName": "F", "teacher": []}.
        const std::string json = std::string(R"({"id": "s", "userId": "u", "branchId": "b", "fullName": "F")") +
                                 (r.teacher ? std::string(R"(, "teacher": )") + r.teacher : std::string()) + "}";
        EXPECT_EQ(StudentRow::fromJson(obj(json.c_str())).teacher.has_value(), r.has) << r.name;
    }

    const StudentRow bare = StudentRow::fromJson(
        obj(R"({"id": "s", "userId": "u", "branchId": "b", "fullName": "F", "stats": {}})"));
    EXPECT_FALSE(bare.login);
    EXPECT_FALSE(bare.grade);
    // An empty stats object still counts as present and fills in its own defaults; currentStep and
    // daysSinceEnroll start at 1, not 0. Without the key there are no stats at all, as the last
    // check of this test shows.
    ASSERT_TRUE(bare.stats);
    EXPECT_EQ(bare.stats->currentStep, 1);
    EXPECT_EQ(bare.stats->percent, "0");
    EXPECT_EQ(bare.stats->daysSinceEnroll, 1);
    EXPECT_EQ(bare.stats->status, "OCHIQ");
    EXPECT_FALSE(bare.stats->isRedList);
    EXPECT_FALSE(StudentRow::fromJson(obj(R"({"id": "s", "userId": "u", "branchId": "b", "fullName": "F"})")).stats);
}

TEST(PeopleModels, CreatedAccountDropsThePassword) {
    // The account's keys lie at the top level beside temporaryPassword, so CreatedAccount hands
    // the account model the same object and not a nested one.
    const auto created = CreatedAccount<StaffUser>::fromJson(
        obj(R"({"id": "u", "fullName": "F", "role": "MENTOR", "temporaryPassword": "x7k2"})"));
    EXPECT_EQ(created.account.role, UserRole::mentor);
    // The password key may be missing, and the wrapper works for a second account type. A password
    // that is present must still be text, or parsing fails.
    EXPECT_EQ(CreatedAccount<StudentRow>::fromJson(
                  obj(R"({"id": "s", "userId": "u", "branchId": "b", "fullName": "F"})")).account.id, "s");
}

TEST(PeopleModels, AssignableAndBranches) {
    const AssignableOptions a = AssignableOptions::fromJson(obj(R"({
        "teachers": [{"id": "t1", "fullName": "T1"}, {"id": "t2", "fullName": "T2"}],
        "mentors": [{"id": "m1", "fullName": "M1"}]})"));
    ASSERT_EQ(a.teachers.size(), 2);
    EXPECT_EQ(a.teachers[1].id, "t2");
    EXPECT_EQ(a.mentors.size(), 1);
    // The answer has no teamLeads key, which reads as an empty list and not as a failure.
    EXPECT_TRUE(a.teamLeads.isEmpty());

    // The literal is an array at the top level, which obj() would report as a bad literal, so it
    // is parsed here directly.
    const QJsonArray list = QJsonDocument::fromJson(R"([
        {"id": "b1", "name": "Chilonzor", "district": "Chilonzor tumani", "region": "Toshkent",
         "monthlyFee": "500000", "isActive": false, "studentCount": 120, "staffCount": 9},
        {"id": "b2", "name": "Yunusobod", "district": "D"}])").array();
    const QList<BranchRow> branches = BranchRow::listFromJson(list);
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches[0].region, QString("Toshkent"));
    EXPECT_EQ(branches[0].monthlyFee, "500000");
    EXPECT_FALSE(branches[0].isActive);
    EXPECT_EQ(branches[0].studentCount, 120);
    EXPECT_EQ(branches[0].staffCount, 9);
    // A missing region stays absent instead of turning into empty text, whereas a missing fee
    // becomes the text "0" and a missing isActive becomes true.
    EXPECT_FALSE(branches[1].region);
    EXPECT_EQ(branches[1].monthlyFee, "0");
    EXPECT_TRUE(branches[1].isActive);
    EXPECT_EQ(branches[1].studentCount, 0);
    EXPECT_TRUE(BranchRow::listFromJson(QJsonArray{}).isEmpty());
    // An element that is not an object fails the whole list; it is not skipped.
    EXPECT_THROW(BranchRow::listFromJson(QJsonArray{QJsonValue(1)}), FormatError);
}

TEST(PeopleModels, BadAnswersFail) {
    const char* student = R"({"id": "s", "userId": "u", "branchId": "b", "fullName": "F", %s})";
    // Puts extra keys in place of %s in the student object, so that the required keys are present
    // and only the extra part can fail. With "grade": "9" the result ends in "fullName": "F",
    // "grade": "9"}. Both parts are read as Latin-1, so keep them ASCII.
    auto withStudent = [student](const char* extra) {
        // BadAnswer stores a bare pointer, so the text has to outlive this call; a local string
        // would be gone before expectAllFail reads it.
        static std::vector<std::string> keep;
        keep.push_back(QString::fromLatin1(student).replace("%s", QLatin1String(extra)).toStdString());
        return keep.back().c_str();
    };
    auto staffPage = [](const QJsonObject& o) { (void)Paged<StaffUser>::fromJson(o); };
    // The key in the last column is the innermost one at fault: a teacher without fullName names
    // "fullName", not "teacher". When a list element has the wrong type there is no inner key, so
    // the list's own key is named, such as "items". Rows marked type-tested use keys that no other
    // assertion here reads, and a wrong type must fail even so.
    expectAllFail({
        {"staff without role", parserOf<StaffUser>(), R"({"id": "u", "fullName": "F"})", "role"},
        {"staff role a number", parserOf<StaffUser>(), R"({"id": "u", "fullName": "F", "role": 1})", "role"},
        {"staff without id", parserOf<StaffUser>(), R"({"fullName": "F", "role": "TEACHER"})", "id"},
        {"staff without fullName", parserOf<StaffUser>(), R"({"id": "u", "role": "TEACHER"})", "fullName"},
        {"staff null fullName", parserOf<StaffUser>(), R"({"id": "u", "fullName": null, "role": "TEACHER"})", "fullName"},
        {"staff isActive is text", parserOf<StaffUser>(), R"({"id": "u", "fullName": "F", "role": "TEACHER", "isActive": "true"})", "isActive"},
        {"staff branch name type-tested", parserOf<StaffUser>(), R"({"id": "u", "fullName": "F", "role": "TEACHER", "branch": {"name": 1}})", "name"},
        {"staff page pageSize type-tested", staffPage, R"({"pageSize": "100"})", "pageSize"},
        {"staff page row not an object", staffPage, R"({"items": ["u"]})", "items"},
        {"staff page total is text", staffPage, R"({"total": "3"})", "total"},
        {"student without userId", parserOf<StudentRow>(), R"({"id": "s", "branchId": "b", "fullName": "F"})", "userId"},
        {"student without branchId", parserOf<StudentRow>(), R"({"id": "s", "userId": "u", "fullName": "F"})", "branchId"},
        {"student without fullName", parserOf<StudentRow>(), R"({"id": "s", "userId": "u", "branchId": "b"})", "fullName"},
        {"student teacher without fullName", parserOf<StudentRow>(), withStudent(R"("teacher": {"id": "t"})"), "fullName"},
        {"student stats is text", parserOf<StudentRow>(), withStudent(R"("stats": "x")"), "stats"},
        {"student grade is text", parserOf<StudentRow>(), withStudent(R"("grade": "9")"), "grade"},
        {"student isBlocked type-tested", parserOf<StudentRow>(), withStudent(R"("isBlocked": "no")"), "isBlocked"},
        {"student stats approvedSteps type-tested", parserOf<StudentRow>(), withStudent(R"("stats": {"approvedSteps": "1"})"), "approvedSteps"},
        {"created account password a number", parserOf<CreatedAccount<StaffUser>>(),
         R"({"id": "u", "fullName": "F", "role": "MENTOR", "temporaryPassword": 1234})", "temporaryPassword"},
        {"assignable mentor null", parserOf<AssignableOptions>(), R"({"mentors": [null]})", "mentors"},
        {"assignable teacher string", parserOf<AssignableOptions>(), R"({"teachers": ["t"]})", "teachers"},
        {"assignable team lead without id", parserOf<AssignableOptions>(), R"({"teamLeads": [{"fullName": "L"}]})", "id"},
        {"branch without district", parserOf<BranchRow>(), R"({"id": "b", "name": "N"})", "district"},
        {"branch fee a number", parserOf<BranchRow>(), R"({"id": "b", "name": "N", "district": "D", "monthlyFee": 500000})", "monthlyFee"},
    });
}
