#include "core/auth_state.h"

#include "core/json_fields.h"

namespace user_role {

const std::array<UserRole, 6>& all() {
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

AuthState AuthState::copyWith(bool clearError) const {
    AuthState s = *this;
    s.busy = true;
    if (clearError) s.error.reset();
    return s;
}

SessionUser SessionUser::fromJson(const QJsonObject& o) {
    SessionUser u;
    u.id = json::requireString(o, "id");
    u.fullName = json::requireString(o, "fullName");
    u.role = user_role::fromWire(json::requireString(o, "role"));
    u.branchId = json::maybeString(o, "branchId");
    u.isTeamLead = json::optBool(o, "isTeamLead");
    return u;
}

AuthSession AuthSession::fromJson(const QJsonObject& o) {
    AuthSession s;
    s.accessToken = json::requireString(o, "accessToken");
    s.refreshToken = json::requireString(o, "refreshToken");
    s.refreshExpiresAt = QDateTime::fromString(json::requireString(o, "refreshExpiresAt"), Qt::ISODateWithMs);
    if (!s.refreshExpiresAt.isValid())
        throw FormatError(QStringLiteral("Noto'g'ri format: \"refreshExpiresAt\" sana bo'lishi kerak"));
    s.user = SessionUser::fromJson(json::requireObject(o, "user"));
    return s;
}
