// Where the client keeps the session between runs (the token storage).
#pragma once

#include "core/auth_state.h"

#include <QCoro/QCoroTask>
#include <optional>

class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<void> save(AuthSession session) = 0;
    virtual QCoro::Task<void> clear() = 0;
    virtual QCoro::Task<std::optional<AuthSession>> read() = 0;
};
