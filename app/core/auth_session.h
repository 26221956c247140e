// Who is signed in, as the server's sign-in and refresh answers give it.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/models/user_role.h"

// The server's text for a role, e.g. "SUPER_ADMIN".
QString userRoleWire(UserRole role);
// The role as people call it.
QString userRoleLabel(UserRole role);
// Exact match on the wire text; anything else reads as student.
UserRole userRoleFromWire(const QString& wire);

struct SessionUser {
    QString id;
    QString fullName;
    UserRole role = UserRole::student;
    std::optional<QString> branchId;
    bool isTeamLead = false;

    // Throws FormatError.
    static SessionUser fromJson(const QJsonObject& o);
};

struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QDateTime refreshExpiresAt;
    SessionUser user;

    // Throws FormatError.
    static AuthSession fromJson(const QJsonObject& o);
};
