/*
 * Builds the profile from the JSON object, with the nested branch and student read by their own
 * fromJson. Wrong or missing required fields throw, so the caller gets a complete profile or none.
 * Some fields are read only to check them, and their values are dropped.
 */
#include "core/me_profile.h"

#include "core/json_fields.h"

BranchInfo BranchInfo::fromJson(const QJsonObject& o) {
    // The id is not kept, but an answer where it is missing or not a string is rejected.
    json::requireString(o, "id");
    BranchInfo b;
    b.name = json::requireString(o, "name");
    b.district = json::requireString(o, "district");
    // May be missing or null; any other value that is not a string throws.
    json::maybeString(o, "region");
    b.monthlyFee = json::optString(o, "monthlyFee", QStringLiteral("0"));
    return b;
}

StudentInfo StudentInfo::fromJson(const QJsonObject& o) {
    json::requireString(o, "id");
    StudentInfo s;
    s.grade = json::maybeInt(o, "grade");
    s.enrolledAt = QDateTime::fromString(json::requireString(o, "enrolledAt"), Qt::ISODateWithMs);
    // fromString reports unreadable text as an invalid date, not as an error, so it is turned into
    // a FormatError here.
    if (!s.enrolledAt.isValid())
        throw FormatError(QStringLiteral("Noto'g'ri format: \"enrolledAt\" sana bo'lishi kerak"));
    s.isTeamLead = json::optBool(o, "isTeamLead");
    s.isBlocked = json::optBool(o, "isBlocked");
    return s;
}

MeProfile MeProfile::fromJson(const QJsonObject& o) {
    json::requireString(o, "id");
    MeProfile m;
    m.phone = json::optString(o, "phone");
    m.fullName = json::requireString(o, "fullName");
    m.role = user_role::fromWire(json::requireString(o, "role"));
    // A missing or null branch leaves the optional empty, while a branch lacking a required field
    // fails the whole profile.
    if (auto b = json::maybeObject(o, "branch")) m.branch = BranchInfo::fromJson(*b);
    if (auto s = json::maybeObject(o, "student")) m.student = StudentInfo::fromJson(*s);
    m.assignedStudentCount = json::maybeInt(o, "assignedStudentCount");
    return m;
}
