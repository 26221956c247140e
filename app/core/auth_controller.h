// The notifier of the application-wide AuthState. For now it only gives the
// first state (restoring); the session work fills it in.
#pragma once

#include "core/auth_state.h"
#include "state/state.h"

class AuthController : public state::Notifier<AuthState> {
public:
    AuthState build() override;
    // Test seam: sets the state as the session work will.
    void setStateForTest(AuthState s) { setState(std::move(s)); }
};

extern const state::NotifierProvider<AuthController> authControllerProvider;
