/*
 * Converts roles to wire texts and titles through one switch each, and turns wire texts back into
 * roles by trying wire() on each entry of all(), so both directions rest on the same strings.
 */
#include "core/user_role.h"

namespace user_role {

const std::array<UserRole, 6>& all() {
    // A role missing here is never found by fromWire() or by the router's path lookup, even when
    // the switches know it.
    static const std::array<UserRole, 6> roles{UserRole::superAdmin, UserRole::branchAdmin, UserRole::teacher,
                                               UserRole::mentor,     UserRole::student,     UserRole::examStation};
    return roles;
}

QString wire(UserRole role) {
    switch (role) {
    case UserRole::superAdmin: return QStringLiteral("SUPER_ADMIN");
    case UserRole::branchAdmin: return QStringLiteral("BRANCH_ADMIN");
    case UserRole::teacher: return QStringLiteral("TEACHER");
    case UserRole::mentor: return QStringLiteral("MENTOR");
    case UserRole::student: return QStringLiteral("STUDENT");
    case UserRole::examStation: return QStringLiteral("EXAM_STATION");
    }
    // Reached only by a value outside the enum; student matches the fallback of fromWire().
    return QStringLiteral("STUDENT");
}

QString label(UserRole role) {
    switch (role) {
    case UserRole::superAdmin: return QStringLiteral("Super admin · markaz");
    case UserRole::branchAdmin: return QStringLiteral("Filial admini");
    case UserRole::teacher: return QStringLiteral("Teacher");
    case UserRole::mentor: return QStringLiteral("Mentor");
    case UserRole::student: return QStringLiteral("O'quvchi");
    case UserRole::examStation: return QStringLiteral("EXAM stansiya");
    }
    return QStringLiteral("O'quvchi");
}

UserRole fromWire(const QString& text) {
    for (UserRole r : all())
        if (wire(r) == text) return r;
    return UserRole::student;
}

}  // namespace user_role
