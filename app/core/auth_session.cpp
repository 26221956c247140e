/*
 * Parses sign-in and refresh answers into session values. AuthSession::fromJson reads the tokens
 * and expiry, then hands the nested user object to SessionUser::fromJson; an exception from either
 * leaves the caller with no partial session.
 */
#include "core/auth_session.h"

#include "core/json_fields.h"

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
    const QString expires = json::requireString(o, "refreshExpiresAt");
    s.refreshExpiresAt = QDateTime::fromString(expires, Qt::ISODateWithMs);
    // fromString returns an invalid date for unreadable text instead of throwing, so it is checked
    // here.
    if (!s.refreshExpiresAt.isValid())
        throw FormatError(QStringLiteral("Noto'g'ri format: \"refreshExpiresAt\" sana bo'lishi kerak"));
    s.user = SessionUser::fromJson(json::requireObject(o, "user"));
    return s;
}
