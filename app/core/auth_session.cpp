#include "core/auth_session.h"

#include "core/json_fields.h"

namespace {
struct RoleRow {
    UserRole role;
    const char* wire;
    const char* label;
};
const RoleRow kRoles[] = {
    {UserRole::superAdmin, "SUPER_ADMIN", "Super admin"},
    {UserRole::branchAdmin, "BRANCH_ADMIN", "Filial admini"},
    {UserRole::teacher, "TEACHER", "O'qituvchi"},
    {UserRole::mentor, "MENTOR", "Mentor"},
    {UserRole::student, "STUDENT", "O'quvchi"},
    {UserRole::examStation, "EXAM_STATION", "Imtihon stansiyasi"},
};
}  // namespace

QString userRoleWire(UserRole role) {
    for (const RoleRow& r : kRoles)
        if (r.role == role) return QString::fromLatin1(r.wire);
    return QStringLiteral("STUDENT");
}

QString userRoleLabel(UserRole role) {
    for (const RoleRow& r : kRoles)
        if (r.role == role) return QString::fromUtf8(r.label);
    return {};
}

UserRole userRoleFromWire(const QString& wire) {
    for (const RoleRow& r : kRoles)
        if (wire == QLatin1String(r.wire)) return r.role;
    return UserRole::student;
}

SessionUser SessionUser::fromJson(const QJsonObject& o) {
    SessionUser u;
    u.id = json::requireString(o, "id");
    u.fullName = json::requireString(o, "fullName");
    u.role = userRoleFromWire(json::requireString(o, "role"));
    u.branchId = json::maybeString(o, "branchId");
    u.isTeamLead = json::optBool(o, "isTeamLead");
    return u;
}

AuthSession AuthSession::fromJson(const QJsonObject& o) {
    AuthSession s;
    s.accessToken = json::requireString(o, "accessToken");
    s.refreshToken = json::requireString(o, "refreshToken");
    const QString expires = json::requireString(o, "refreshExpiresAt");
    s.refreshExpiresAt = QDateTime::fromString(expires, Qt::ISODateWithMs);
    if (!s.refreshExpiresAt.isValid())
        throw FormatError(QStringLiteral("Noto'g'ri format: \"refreshExpiresAt\" sana bo'lishi kerak"));
    s.user = SessionUser::fromJson(json::requireObject(o, "user"));
    return s;
}
