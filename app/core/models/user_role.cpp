/*
 * Translates roles to wire strings and labels, and wire strings back to roles, through one table
 * that all the functions search, so a new role needs a row there.
 */
#include "core/models/user_role.h"

#include <array>

namespace {
struct RoleInfo {
    UserRole role;
    const char* wire;
    const char* label;
};
constexpr std::array<RoleInfo, 6> kRoles{{
    {UserRole::superAdmin, "SUPER_ADMIN", "Super admin"},
    {UserRole::branchAdmin, "BRANCH_ADMIN", "Filial admini"},
    {UserRole::teacher, "TEACHER", "Teacher"},
    {UserRole::mentor, "MENTOR", "Mentor"},
    {UserRole::student, "STUDENT", "O'quvchi"},
    {UserRole::examStation, "EXAM_STATION", "EXAM stansiya"},
}};
const RoleInfo& info(UserRole r) {
    for (const auto& i : kRoles)
        if (i.role == r) return i;
    // A role without a row is treated as student: index 4 must stay the student row when rows are
    // added.
    return kRoles[4];
}
}  // namespace

namespace userRole {
QString wire(UserRole r) { return QString::fromLatin1(info(r).wire); }
QString label(UserRole r) { return QString::fromUtf8(info(r).label); }
UserRole fromWire(const QString& text) {
    for (const auto& i : kRoles)
        if (text == QLatin1String(i.wire)) return i.role;
    return UserRole::student;
}
}  // namespace userRole
