#include "core/auth_controller.h"

AuthState AuthController::build() { return AuthState{AuthStatus::boshlanmoqda, std::nullopt, std::nullopt, false}; }

const state::NotifierProvider<AuthController> authControllerProvider;
