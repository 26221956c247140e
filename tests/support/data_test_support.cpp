/*
 * Holds the session in memory, and signs a user in by waiting for the login answer before storing
 * its session.
 */
#include "data_test_support.h"

QCoro::Task<void> MemorySessionStore::save(AuthSession s) {
    stored = std::move(s);
    co_return;
}

QCoro::Task<void> MemorySessionStore::clear() {
    // Also fine when already empty; read() then yields nullopt.
    stored.reset();
    co_return;
}

QCoro::Task<std::optional<AuthSession>> MemorySessionStore::read() {
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<AuthSession> copy = stored;
    co_return copy;
}

void signIn(ApiClient& client, const DemoUser& user) {
    const JsonBody body{{"phone", QString::fromLatin1(user.phone)},
                        {"password", QString::fromLatin1(user.password)},
                        {"deviceLabel", "Windows .exe"}};
    // A failed login rethrows here, so setSession() is not reached.
    const QJsonObject answer = awaitTask(client.post(QStringLiteral("/auth/login"), body, true));
    awaitTask(client.setSession(AuthSession::fromJson(answer)));
}
