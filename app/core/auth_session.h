// Who is signed in, as the server's sign-in and refresh answers give it.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/user_role.h"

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
