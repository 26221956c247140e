// The notifier of the application-wide AuthState: restores the stored
// session at start, signs in and out through the server, and turns the loss
// of the session (a failed token refresh) into the signed-out state.
#pragma once

#include "core/auth_state.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <memory>

class ApiClient;

class AuthController : public state::Notifier<AuthState> {
public:
    AuthState build() override;
    QCoro::Task<void> restore();
    // True when signed in. Failures other than ApiException reach the caller,
    // with the state no longer busy.
    QCoro::Task<bool> login(QString phone, QString password);
    QCoro::Task<void> logout();

    // Test seam: sets the state directly (and drops the pending restore).
    void setStateForTest(AuthState s) {
        restorePending_ = false;
        setState(std::move(s));
    }

private:
    void onSessionChanged(const std::optional<AuthSession>& session);

    std::shared_ptr<ApiClient> api_;
    bool restorePending_ = false;
};

extern const state::NotifierProvider<AuthController> authControllerProvider;
