/*
 * Builds staff, student, branch and assignable-people records from JSON. Keys that identify a
 * record, such as id and fullName, go through requireString, while most of the rest fall back to a
 * default or stay unset. Some keys are checked and then dropped. StudentRow gathers its people
 * through NamedRef and its figures through StudentStatsRow.
 */
#include "core/models/people_models.h"

using namespace json;

std::optional<NamedRef> NamedRef::fromValue(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    return fromJson(v.toObject());
}

NamedRef NamedRef::fromJson(const QJsonObject& o) {
    // The braces fill the members in the order they are declared. Both are QString, so reordering
    // them in the struct would swap id and name without a compile error.
    return NamedRef{requireString(o, "id"), requireString(o, "fullName")};
}

StaffUser StaffUser::fromJson(const QJsonObject& o) {
    StaffUser u;
    u.id = requireString(o, "id");
    u.phone = optString(o, "phone");
    u.fullName = requireString(o, "fullName");
    u.role = user_role::fromWire(requireString(o, "role"));
    u.isActive = optBool(o, "isActive", true);
    // Unset when the key is absent, so an unknown count is not shown as 0.
    u.assignedStudentCount = maybeInt(o, "assignedStudentCount");
    checkString(o, "branchId");
    // A missing branch becomes an empty object, so the name is checked just when there is one to
    // check.
    checkString(objectOrEmpty(o, "branch"), "name");
    return u;
}

StudentStatsRow StudentStatsRow::fromJson(const QJsonObject& o) {
    StudentStatsRow s;
    // Step and day count from 1, so the fallback is the first step on the first day, not 0.
    s.currentStep = optInt(o, "currentStep", 1);
    s.percent = optString(o, "percent", QStringLiteral("0"));
    s.daysSinceEnroll = optInt(o, "daysSinceEnroll", 1);
    // Stays the server's raw word here; RedListRow turns its status into an enum instead.
    s.status = optString(o, "status", QStringLiteral("OCHIQ"));
    s.isRedList = optBool(o, "isRedList", false);
    checkInt(o, "approvedSteps");
    return s;
}

StudentRow StudentRow::fromJson(const QJsonObject& o) {
    StudentRow r;
    r.id = requireString(o, "id");
    r.fullName = requireString(o, "fullName");
    r.phone = optString(o, "phone");
    r.login = maybeString(o, "login");
    r.grade = maybeInt(o, "grade");
    r.enrolledOn = optString(o, "enrolledOn");
    r.isTeamLead = optBool(o, "isTeamLead", false);
    // fromValue is lenient where maybeRecord is not: a teacher sent as plain text counts as no
    // teacher, while maybeRecord would fail the whole row.
    r.teacher = NamedRef::fromValue(o.value(QLatin1String("teacher")));
    r.mentor = NamedRef::fromValue(o.value(QLatin1String("mentor")));
    r.teamLead = NamedRef::fromValue(o.value(QLatin1String("teamLead")));
    r.stats = maybeRecord<StudentStatsRow>(o, "stats");
    (void)requireString(o, "userId");
    (void)requireString(o, "branchId");
    checkBool(o, "isBlocked");
    checkString(objectOrEmpty(o, "branch"), "name");
    return r;
}

AssignableOptions AssignableOptions::fromJson(const QJsonObject& o) {
    AssignableOptions a;
    a.teachers = listOf<NamedRef>(o, "teachers", &NamedRef::fromJson);
    a.mentors = listOf<NamedRef>(o, "mentors", &NamedRef::fromJson);
    a.teamLeads = listOf<NamedRef>(o, "teamLeads", &NamedRef::fromJson);
    return a;
}

BranchRow BranchRow::fromJson(const QJsonObject& o) {
    BranchRow b;
    b.id = requireString(o, "id");
    b.name = requireString(o, "name");
    b.district = requireString(o, "district");
    b.region = maybeString(o, "region");
    b.monthlyFee = optString(o, "monthlyFee", QStringLiteral("0"));
    b.isActive = optBool(o, "isActive", true);
    b.studentCount = optInt(o, "studentCount", 0);
    b.staffCount = optInt(o, "staffCount", 0);
    return b;
}

QList<BranchRow> BranchRow::listFromJson(const QJsonArray& a) {
    QList<BranchRow> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        // The first element of a wrong type throws, so the caller gets either the full list or
        // none of it. An empty array gives an empty list.
        if (!v.isObject()) throw FormatError(QStringLiteral("Filiallar ro'yxatida obyekt emas"));
        out.push_back(fromJson(v.toObject()));
    }
    return out;
}
