// Keeps the session in the secure key-value store, under eight "zarvek." keys,
// so that a restart of the program resumes it.
#pragma once

#include "core/key_value_store.h"
#include "core/session_store.h"

#include <exception>

class TokenStorage : public SessionStore {
public:
    explicit TokenStorage(KeyValueStore& store) : store_(store) {}

    // Writes (deletes) the eight entries together and finishes when all have.
    // A store that refuses them is logged once, never thrown: the session then
    // lives only in the client's memory for this run.
    QCoro::Task<void> save(AuthSession session) override;
    QCoro::Task<void> clear() override;
    // None when a token, the id or the role is missing (nothing deleted);
    // none, and everything deleted, when the refresh expiry has passed or
    // cannot be read. Throws KeyValueStoreError when the store cannot be read.
    QCoro::Task<std::optional<AuthSession>> read() override;

private:
    void noteNotKept(const char* what, const std::exception& e);

    KeyValueStore& store_;
    bool warned_ = false;
};
