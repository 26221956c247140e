// Who is signed in: the role, the session user and session, and the
// application-wide authentication state the router decides pages from.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

enum class UserRole { superAdmin, branchAdmin, teacher, mentor, student, examStation };

namespace user_role {
// The six roles in their order.
const std::array<UserRole, 6>& all();
// The text the server sends ("SUPER_ADMIN", ...).
QString wire(UserRole role);
// The role as it is named to people ("Super admin · markaz", ...).
QString label(UserRole role);
// The role whose wire text equals the text exactly; any other text is student.
UserRole fromWire(const QString& text);
}  // namespace user_role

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

enum class AuthStatus { boshlanmoqda, chiqilgan, kirgan };

// Immutable; every new state is a change (no value equality).
struct AuthState {
    AuthStatus status = AuthStatus::boshlanmoqda;
    std::optional<AuthSession> session;  // present exactly when kirgan
    std::optional<QString> error;        // shown on the login page
    bool busy = false;

    // Same status and session, busy; the error dropped when clearError.
    AuthState copyWith(bool clearError = false) const;
};
