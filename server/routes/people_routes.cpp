// Staff accounts, students (lists, enrolment, assignment) and branches.
// Lists are scoped by the signed-in user: a branch admin sees their branch,
// a teacher or mentor their own students, the super admin everything.
#include "demo_org.h"
#include "routes/staff_common.h"

#include <QRegularExpression>
#include <algorithm>

using namespace staff;

namespace {

// The accounts a branch admin may create, switch off or give a new password. BRANCH_ADMIN is not
// among them, so one admin cannot change another through these routes.
const QStringList kStaffRoles{"TEACHER", "MENTOR", "EXAM_STATION"};

// Gives a short reference, or null when there is nobody to refer to. Only these two fields go out,
// so the rest of a stored user stays out of the answer.
QJsonValue refOf(const std::optional<QJsonObject>& o) {
    if (!o) return QJsonValue::Null;
    return QJsonObject{{"id", o->value("id")}, {"fullName", o->value("fullName")}};
}

// An unknown branch gives an object with an empty name, so the client can read branch.name without
// testing for null.
QJsonObject branchNameOf(const ServerState& state, const QString& branchId) {
    const auto b = find(state, "branches", branchId);
    return QJsonObject{{"name", b ? b->value("name") : QJsonValue(QString())}};
}

}  // namespace

// Builds the student row shared by the list, enrolment and assignment answers. It stands outside
// the unnamed namespaces, so other source files can link to it. People and branch are looked up at
// each call, so a changed name shows at once.
QJsonObject studentRowJson(const ServerState& state, const QJsonObject& s) {
    QJsonObject row{{"id", s.value("id")},
                    {"userId", s.value("userId")},
                    {"branchId", s.value("branchId")},
                    {"fullName", s.value("fullName")},
                    {"phone", s.value("phone")},
                    {"enrolledOn", s.value("enrolledOn")},
                    {"isTeamLead", s.value("isTeamLead").toBool(false)},
                    {"isBlocked", s.value("isBlocked").toBool(false)},
                    {"branch", branchNameOf(state, s.value("branchId").toString())}};
    // Login, grade and stats are left out of the row when the student has none; the three people
    // below are sent as null instead.
    if (s.contains("login")) row.insert("login", s.value("login"));
    if (s.contains("grade")) row.insert("grade", s.value("grade"));
    row.insert("teacher", refOf(state.userById(s.value("teacherId").toString())));
    row.insert("mentor", refOf(state.userById(s.value("mentorId").toString())));
    // A team lead is a student, so teamLeadId is an id from the students section. The teacher and
    // mentor ids are user ids.
    row.insert("teamLead", refOf(find(state, "students", s.value("teamLeadId").toString())));
    if (s.value("stats").isObject()) row.insert("stats", s.value("stats"));
    return row;
}

namespace {

// Copies named fields one by one, so whatever setPassword writes into a user row does not reach
// the client. A row without isActive counts as active, the same default the list filters use.
QJsonObject staffJson(const ServerState& state, const QJsonObject& u) {
    QJsonObject o{{"id", u.value("id")},
                  {"phone", u.value("phone")},
                  {"fullName", u.value("fullName")},
                  {"role", u.value("role")},
                  {"isActive", u.value("isActive").toBool(true)},
                  {"branchId", u.value("branchId")},
                  {"branch", branchNameOf(state, u.value("branchId").toString())}};
    // The key is left out when assignedStudents gives no number, which a client can tell apart
    // from a count of 0.
    if (const auto n = assignedStudents(state, u)) o.insert("assignedStudentCount", *n);
    return o;
}

// Both counts are taken by going through the students and users at each call. No count is stored,
// so enrolling or adding staff has nothing to update here.
QJsonObject branchJson(const ServerState& state, const QJsonObject& b) {
    const QString id = b.value("id").toString();
    const auto students = rows(state, "students", [&](const QJsonObject& s) { return branchOf(s) == id; });
    // Students have a row in users as well, so they are taken out here or they would count twice.
    // Inactive staff are counted.
    const auto staff = rows(state, "users", [&](const QJsonObject& u) {
        return branchOf(u) == id && roleOf(u) != "STUDENT";
    });
    return QJsonObject{{"id", id},
                       {"name", b.value("name")},
                       {"district", b.value("district")},
                       {"region", b.value("region").isString() ? b.value("region") : QJsonValue(QJsonValue::Null)},
                       {"monthlyFee", b.value("monthlyFee").toString(QStringLiteral("0"))},
                       {"isActive", b.value("isActive").toBool(true)},
                       {"studentCount", students.size()},
                       {"staffCount", staff.size()}};
}

// The students the caller may see.
QList<QJsonObject> visibleStudents(const ServerState& state, const QJsonObject& user) {
    const QString role = roleOf(user);
    const QString me = user.value("id").toString();
    const QString branch = branchOf(user);
    return rows(state, "students", [&](const QJsonObject& s) {
        // The super admin is tested first because the role is not tied to one branch.
        if (role == "SUPER_ADMIN") return true;
        if (role == "TEACHER") return s.value("teacherId").toString() == me;
        if (role == "MENTOR") return s.value("mentorId").toString() == me;
        // What is left is the branch admin, given the roles GET /students lets in. A role added
        // there without a test of its own here would see the whole branch.
        return branchOf(s) == branch;
    });
}

// Finds a user only when branch and role both match. A wrong role, another branch and an unknown
// id give the same empty result, and so the same message from checkRef.
std::optional<QJsonObject> staffOfBranch(const ServerState& state, const QString& id, const QString& branch,
                                         const QString& role) {
    const auto u = state.userById(id);
    if (!u || branchOf(*u) != branch || roleOf(*u) != role) return std::nullopt;
    return u;
}

// +998 and nine digits, thirteen characters in all. Spaces, dashes or a missing plus sign are
// refused, so one number has one spelling when phoneTaken compares it.
bool isPhone(const QString& p) { return QRegularExpression(QStringLiteral("^\\+998\\d{9}$")).match(p).hasMatch(); }
// Qt can read a date from a longer ISO string with a time after it. The length test refuses those,
// which matters because enrolment appends its own time to the text.
bool isDate(const QString& d) { return QDate::fromString(d, Qt::ISODate).isValid() && d.size() == 10; }
// Amounts are kept as decimal text: "450000" and "450000.50" pass, while "-1", "1." and ".5" do
// not.
bool isMoney(const QString& m) { return QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)?$")).match(m).hasMatch(); }

// Searching users is enough for students enrolled here too, as enrolment stores a users row with
// the same phone.
bool phoneTaken(const ServerState& state, const QString& phone) { return state.userByPhone(phone).has_value(); }

// Checks an id given for a role of a student; "" when fine, else the message.
QString checkRef(const ServerState& state, const QJsonValue& v, const QString& branch, const QString& role,
                 const QString& what) {
    // Absent and null both pass: the student simply has no such person. The assign route relies on
    // null passing, as it uses null to remove someone.
    if (v.isNull() || v.isUndefined()) return {};
    if (!v.isString()) return what + QStringLiteral(" noto'g'ri");
    // Team leads are looked up among the students and must carry the flag already; the other roles
    // are looked up among the users.
    if (role == "TEAM_LEAD") {
        const auto s = find(state, "students", v.toString());
        if (!s || branchOf(*s) != branch || !s->value("isTeamLead").toBool()) return what + QStringLiteral(" topilmadi");
        return {};
    }
    if (!staffOfBranch(state, v.toString(), branch, role)) return what + QStringLiteral(" topilmadi");
    return {};
}

}  // namespace

void registerPeopleRoutes(Router& router, ServerState& state) {
    // ---- staff -------------------------------------------------------------
    router.add("GET", "/users", [&state](const Request& req) {
        // caller gives either the signed-in user or a ready refusal, and the refusal goes back
        // unchanged. The handlers below all begin this way, with their own list of roles.
        const auto c = caller(state, req, {"BRANCH_ADMIN", "SUPER_ADMIN"});
        if (!c) return c.refusal;
        // Only the exact text "true" counts; "1" or "TRUE" leaves inactive accounts out.
        const bool inactive = req.queryValue("includeInactive").value_or("false") == "true";
        // Text that is not a number parses as 0 and is raised to 1, 500 is cut to 100, and a
        // missing value gives 20.
        const qint64 pageSize = std::clamp<qint64>(req.queryValue("pageSize").value_or("20").toLongLong(), 1, 100);
        const QString branch = branchOf(*c);
        const bool all = roleOf(*c) == "SUPER_ADMIN";
        const auto list = rows(state, "users", [&](const QJsonObject& u) {
            // Students have their own list, and super admin accounts are not shown even to a super
            // admin.
            if (roleOf(u) == "STUDENT" || roleOf(u) == "SUPER_ADMIN") return false;
            // A branch admin sees the staff of their branch but no branch admins, themselves
            // included.
            if (!all && (branchOf(u) != branch || roleOf(u) == "BRANCH_ADMIN")) return false;
            return inactive || u.value("isActive").toBool(true);
        });
        QJsonArray items;
        // items stops at pageSize while total counts every match, so a client can tell that the
        // list was cut.
        for (qsizetype i = 0; i < list.size() && i < pageSize; ++i) items.append(staffJson(state, list.at(i)));
        return Reply::ok(QJsonObject{{"items", items}, {"total", list.size()}, {"page", 1}, {"pageSize", pageSize}});
    });

    router.add("POST", "/users", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        // Problems are gathered and not returned at the first one, so the form can show them all
        // together.
        QJsonArray problems;
        // A missing or non-string field reads as an empty string and then fails its own check
        // below, so no separate test for presence is needed.
        const QString fullName = body->value("fullName").toString();
        const QString phone = body->value("phone").toString();
        const QString role = body->value("role").toString();
        if (fullName.trimmed().size() < 3) problems.append("F.I.Sh to'liq yozilsin");
        if (!isPhone(phone)) problems.append("Telefon raqami noto'g'ri");
        if (!kStaffRoles.contains(role)) problems.append("Lavozim noto'g'ri");
        // Leaving the password out asks for a generated one. Null is not the same as leaving it
        // out: it is no string, so it is refused.
        const QJsonValue pw = body->value("password");
        if (!pw.isUndefined() && (!pw.isString() || pw.toString().trimmed().size() < 8))
            problems.append("Parol kamida 8 belgi");
        if (!problems.isEmpty()) return invalidFields(problems);
        // Comes after the field checks, so only a well-formed number is looked up and a conflict
        // is reported on its own.
        if (phoneTaken(state, phone)) return Reply::error(409, QStringLiteral("Bu telefon raqami band"));
        // The branch comes from the signed-in admin. A branchId in the body is not read, so an
        // admin can only add staff to their own branch.
        QJsonObject user{{"id", newId("u-")}, {"phone", phone},    {"fullName", fullName},
                         {"role", role},      {"isTeamLead", false}, {"isActive", true},
                         {"branchId", branchOf(*c)}};
        const QString password = pw.isString() ? pw.toString() : newSecret();
        // Must come before the store, so that the stored row already carries the password.
        setPassword(user, password);
        store(state, "users", user);
        QJsonObject answer = staffJson(state, user);
        // Sent only when the password was generated. staffJson never includes it, so this answer
        // is where the admin gets to read it.
        if (!pw.isString()) answer.insert("temporaryPassword", password);
        return Reply::json(201, answer);
    });

    router.add("PATCH", "/users/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        // isActive is the one field this route changes; other keys in the body are ignored.
        if (!body || !body->value("isActive").isBool()) return badRequest(QStringLiteral("isActive kerak"));
        auto user = state.userById(req.params.value("id"));
        // An unknown id, a user of another branch and a role outside kStaffRoles get the same
        // answer, so the caller does not learn that the account exists.
        if (!user || branchOf(*user) != branchOf(*c) || !kStaffRoles.contains(roleOf(*user)))
            return notFound(QStringLiteral("Xodim"));
        // This changes a local copy of the row; the store below is what keeps it.
        user->insert("isActive", body->value("isActive").toBool());
        store(state, "users", *user);
        return Reply::ok(staffJson(state, *user));
    });

    router.add("POST", "/users/{id}/reset-password", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        auto user = state.userById(req.params.value("id"));
        if (!user || branchOf(*user) != branchOf(*c) || !kStaffRoles.contains(roleOf(*user)))
            return notFound(QStringLiteral("Xodim"));
        // Always generated, as the body is not read here. The answer carries it in plain text so
        // the admin can pass it on.
        const QString password = newSecret();
        setPassword(*user, password);
        store(state, "users", *user);
        return Reply::ok(QJsonObject{{"temporaryPassword", password}});
    });

    // ---- students ----------------------------------------------------------
    router.add("GET", "/students", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN", "SUPER_ADMIN", "TEACHER", "MENTOR"});
        if (!c) return c.refusal;
        const QString sort = req.queryValue("sort").value_or("recent");
        // An unknown sort is refused, whereas page and pageSize values out of range are quietly
        // moved into it.
        if (sort != "recent" && sort != "percent") return badRequest(QStringLiteral("Saralash noto'g'ri"));
        const qint64 pageSize = std::clamp<qint64>(req.queryValue("pageSize").value_or("20").toLongLong(), 1, 100);
        const qint64 page = std::max<qint64>(1, req.queryValue("page").value_or("1").toLongLong());
        QList<QJsonObject> list = visibleStudents(state, *c);
        // The stable sort leaves students with equal keys in stored order, so they keep their
        // places from one page request to the next.
        std::stable_sort(list.begin(), list.end(), [&](const QJsonObject& a, const QJsonObject& b) {
            // Percent is stored as text and compared as a number, since as text "9" would come
            // before "10". Students without one count as 0 and go last.
            if (sort == "percent")
                return a.value("stats")["percent"].toString().toDouble() >
                       b.value("stats")["percent"].toString().toDouble();
            // Dates in year-month-day form sort correctly as plain text, newest first here.
            return a.value("enrolledOn").toString() > b.value("enrolledOn").toString();
        });
        QJsonArray items;
        // Page 2 with 20 a page covers indexes 20 to 39. A page past the end gives an empty list,
        // with total still filled in.
        for (qint64 i = (page - 1) * pageSize; i < list.size() && i < page * pageSize; ++i)
            items.append(studentRowJson(state, list.at(i)));
        return Reply::ok(QJsonObject{{"items", items}, {"total", list.size()}, {"page", page}, {"pageSize", pageSize}});
    });

    // Enrolment checks everything first, then stores two rows: the student, with the study data,
    // and a user with role STUDENT, with the password. A refused request stores neither.
    router.add("POST", "/students", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QString branch = branchOf(*c);
        QJsonArray problems;
        const QString fullName = body->value("fullName").toString();
        const QString phone = body->value("phone").toString();
        const QString enrolledAt = body->value("enrolledAt").toString();
        const QJsonValue grade = body->value("grade");
        if (fullName.trimmed().size() < 3) problems.append("F.I.Sh to'liq yozilsin");
        if (!isPhone(phone)) problems.append("Telefon raqami noto'g'ri");
        // The grade must be a JSON number and whole: 7 passes, 7.5 fails the comparison, the text
        // "7" fails isDouble, and 0 and 12 are out of range.
        if (!grade.isDouble() || grade.toDouble() != double(grade.toInteger()) || grade.toInteger() < 1 ||
            grade.toInteger() > 11)
            problems.append("Sinf noto'g'ri");
        if (!isDate(enrolledAt)) problems.append("Qabul sanasi noto'g'ri");
        const QJsonValue isTeamLead = body->value("isTeamLead");
        if (!isTeamLead.isUndefined() && !isTeamLead.isBool()) problems.append("isTeamLead noto'g'ri");
        const QJsonValue pw = body->value("password");
        if (!pw.isUndefined() && (!pw.isString() || pw.toString().trimmed().size() < 8))
            problems.append("Parol kamida 8 belgi");
        // The three people are optional, but one that is given must belong to the admin's branch,
        // the branch the student will get.
        for (const QString& m : {checkRef(state, body->value("teacherId"), branch, "TEACHER", "O'qituvchi"),
                                 checkRef(state, body->value("mentorId"), branch, "MENTOR", "Mentor"),
                                 checkRef(state, body->value("teamLeadId"), branch, "TEAM_LEAD", "Team lead")})
            if (!m.isEmpty()) problems.append(m);
        if (!problems.isEmpty()) return invalidFields(problems);
        if (phoneTaken(state, phone)) return Reply::error(409, QStringLiteral("Bu telefon raqami band"));

        // Both ids are made before either row, because each row names the other: the student holds
        // userId and the user holds student.id.
        const QString studentId = newId("s-");
        const QString userId = newId("u-");
        QJsonObject student{{"id", studentId},
                            {"userId", userId},
                            {"branchId", branch},
                            {"fullName", fullName},
                            {"phone", phone},
                            {"login", phone},
                            {"grade", grade.toInteger()},
                            {"enrolledOn", enrolledAt},
                            {"isTeamLead", isTeamLead.toBool(false)},
                            {"isBlocked", false},
                            {"examState", ""},
                            {"examReady", false},
                            {"stats", QJsonObject{{"currentStep", 1}}}};
        // Only strings are copied, so a null in the body leaves the key out of the row. checkRef
        // has already accepted these ids.
        for (const char* key : {"teacherId", "mentorId", "teamLeadId"})
            if (body->value(key).isString()) student.insert(key, body->value(key));
        // Done before the store, so the stored row and the answer below show the same stats.
        demo_org::refreshStats(student, tashkentToday());
        store(state, "students", student);

        // The nested student object repeats part of the student row. isDate guaranteed ten
        // characters, so appending the time gives a full timestamp, 05:00 UTC being 10:00 in
        // Tashkent.
        QJsonObject user{{"id", userId},
                         {"phone", phone},
                         {"fullName", fullName},
                         {"role", "STUDENT"},
                         {"isTeamLead", isTeamLead.toBool(false)},
                         {"branchId", branch},
                         {"student", QJsonObject{{"id", studentId},
                                                 {"grade", grade.toInteger()},
                                                 {"enrolledAt", enrolledAt + "T05:00:00.000Z"},
                                                 {"isTeamLead", isTeamLead.toBool(false)},
                                                 {"isBlocked", false}}}};
        const QString password = pw.isString() ? pw.toString() : newSecret();
        setPassword(user, password);
        store(state, "users", user);

        QJsonObject answer = studentRowJson(state, student);
        // As with staff, a password the admin chose is not sent back; only a generated one is.
        if (!pw.isString()) answer.insert("temporaryPassword", password);
        return Reply::json(201, answer);
    });

    router.add("GET", "/students/assignable", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const QString branch = branchOf(*c);
        // Takes a std::function because the filters passed in are lambdas of different types.
        auto refs = [&](const QString& section, const std::function<bool(const QJsonObject&)>& keep) {
            QJsonArray out;
            for (const QJsonObject& o : rows(state, section, keep))
                out.append(QJsonObject{{"id", o.value("id")}, {"fullName", o.value("fullName")}});
            return out;
        };
        auto staffOf = [&](const QString& role) {
            // role is captured by copy because the returned lambda is called after staffOf has
            // ended. The branch can stay a reference, as it lives as long as the handler.
            return [&, role](const QJsonObject& u) {
                return branchOf(u) == branch && roleOf(u) == role && u.value("isActive").toBool(true);
            };
        };
        // The lists are filtered by branch and role as checkRef does, so a choice made from them
        // passes the check in the assign route. Staff who are switched off are not offered.
        return Reply::ok(QJsonObject{
            {"teachers", refs("users", staffOf("TEACHER"))},
            {"mentors", refs("users", staffOf("MENTOR"))},
            {"teamLeads", refs("students", [&](const QJsonObject& s) {
                 return branchOf(s) == branch && s.value("isTeamLead").toBool();
             })}});
    });

    router.add("PATCH", "/students/{id}/assign", [&state](const Request& req) {
        const auto c = caller(state, req, {"BRANCH_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        // The flag is required in every call, even one that only changes a teacher, since it is
        // written each time.
        if (!body || !body->value("isTeamLead").isBool()) return badRequest(QStringLiteral("isTeamLead kerak"));
        const QString branch = branchOf(*c);
        auto student = find(state, "students", req.params.value("id"));
        if (!student || branchOf(*student) != branch) return notFound(QStringLiteral("O'quvchi"));
        QJsonArray problems;
        // One table serves both the checks and the changes below, so a key added here takes part
        // in both.
        const struct {
            const char* key;
            const char* role;
            const char* what;
        } refs[] = {{"teacherId", "TEACHER", "O'qituvchi"},
                    {"mentorId", "MENTOR", "Mentor"},
                    {"teamLeadId", "TEAM_LEAD", "Team lead"}};
        // All ids are checked before the student is touched, so one bad id leaves every assignment
        // as it was.
        for (const auto& r : refs) {
            const QString m = checkRef(state, body->value(r.key), branch, r.role, r.what);
            if (!m.isEmpty()) problems.append(m);
        }
        // checkRef would accept the student's own id when the student is a team lead, so this case
        // needs a test of its own.
        if (body->value("teamLeadId").toString() == student->value("id").toString() &&
            body->value("teamLeadId").isString())
            problems.append("O'quvchi o'ziga team lead bo'la olmaydi");
        if (!problems.isEmpty()) return invalidFields(problems);
        // A key left out keeps the assignment; null removes it.
        for (const auto& r : refs) {
            if (!body->contains(r.key)) continue;
            // By now the value is either null or an id that passed checkRef; other types were
            // refused above.
            if (body->value(r.key).isNull())
                student->remove(r.key);
            else
                student->insert(r.key, body->value(r.key));
        }
        student->insert("isTeamLead", body->value("isTeamLead").toBool());
        store(state, "students", *student);
        return Reply::ok(studentRowJson(state, *student));
    });

    // ---- branches ----------------------------------------------------------
    router.add("GET", "/branches", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        QJsonArray out;
        // Without a filter rows gives every branch, inactive ones included.
        for (const QJsonObject& b : rows(state, "branches")) out.append(branchJson(state, b));
        return Reply::ok(out);
    });

    router.add("POST", "/branches", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        QJsonArray problems;
        // Trimmed before the test and stored that way, so a name made of spaces counts as empty.
        const QString name = body->value("name").toString().trimmed();
        const QString district = body->value("district").toString().trimmed();
        if (name.isEmpty()) problems.append("Filial nomi kiritilmagan");
        if (district.isEmpty()) problems.append("Tuman kiritilmagan");
        const QJsonValue region = body->value("region");
        const QJsonValue fee = body->value("monthlyFee");
        if (!region.isUndefined() && !region.isString()) problems.append("Viloyat noto'g'ri");
        // The fee must come as a string: "450000" is accepted, the JSON number 450000 is not.
        // Without one the branch starts at "0".
        if (!fee.isUndefined() && (!fee.isString() || !isMoney(fee.toString()))) problems.append("Oylik to'lov noto'g'ri");
        if (!problems.isEmpty()) return invalidFields(problems);
        QJsonObject b{{"id", newId("b-")}, {"name", name}, {"district", district}, {"isActive", true},
                      {"monthlyFee", fee.isString() ? fee.toString() : QStringLiteral("0")}};
        // Without a region the key is not stored at all, and branchJson then answers null.
        if (region.isString()) b.insert("region", region);
        store(state, "branches", b);
        return Reply::json(201, branchJson(state, b));
    });

    router.add("PATCH", "/branches/{id}", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto body = req.jsonObject();
        if (!body) return badBody();
        auto b = find(state, "branches", req.params.value("id"));
        if (!b) return notFound(QStringLiteral("Filial"));
        QJsonArray problems;
        // A key left out keeps its value. Null is no string, so it is refused here and cannot be
        // used to clear a field.
        for (const char* key : {"name", "district", "region", "monthlyFee"})
            if (body->contains(key) && !body->value(key).isString())
                problems.append(QStringLiteral("%1 noto'g'ri").arg(QLatin1String(key)));
        // Testing for the key first separates a name left out, which is fine, from one sent blank,
        // which is refused.
        if (body->contains("name") && body->value("name").toString().trimmed().isEmpty())
            problems.append("Filial nomi kiritilmagan");
        if (body->contains("district") && body->value("district").toString().trimmed().isEmpty())
            problems.append("Tuman kiritilmagan");
        const QString fee = body->value("monthlyFee").toString();
        // An empty fee gets past the pattern on purpose of the rule below, where it is stored as
        // "0".
        if (!fee.isEmpty() && !isMoney(fee)) problems.append("Oylik to'lov noto'g'ri");
        if (body->contains("isActive") && !body->value("isActive").isBool()) problems.append("isActive noto'g'ri");
        if (!problems.isEmpty()) return invalidFields(problems);
        for (const char* key : {"name", "district"})
            if (body->contains(key)) b->insert(key, body->value(key).toString().trimmed());
        if (body->contains("region")) {
            // An empty string is how a client clears the region; the key is removed and branchJson
            // answers null again.
            if (body->value("region").toString().isEmpty())
                b->remove("region");
            else
                b->insert("region", body->value("region"));
        }
        if (body->contains("monthlyFee")) b->insert("monthlyFee", fee.isEmpty() ? QStringLiteral("0") : fee);
        if (body->contains("isActive")) b->insert("isActive", body->value("isActive"));
        // Reached only when every field passed, so an update is stored as a whole or not at all.
        store(state, "branches", *b);
        return Reply::ok(branchJson(state, *b));
    });
}
