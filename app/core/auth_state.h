// Who is signed in: the role, the session user and session, and the
// application-wide authentication state the router decides pages from.
#pragma once

#include "core/auth_session.h"

#include <QString>
#include <optional>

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
