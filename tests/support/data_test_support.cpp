#include "data_test_support.h"

QCoro::Task<void> MemorySessionStore::save(AuthSession s) {
    stored = std::move(s);
    co_return;
}

QCoro::Task<void> MemorySessionStore::clear() {
    stored.reset();
    co_return;
}

QCoro::Task<std::optional<AuthSession>> MemorySessionStore::read() { co_return stored; }

void signIn(ApiClient& client, const DemoUser& user) {
    const QJsonObject body{{"phone", QString::fromLatin1(user.phone)},
                           {"password", QString::fromLatin1(user.password)},
                           {"deviceLabel", "Windows .exe"}};
    const QJsonObject answer = awaitTask(client.post(QStringLiteral("/auth/login"), body, true));
    awaitTask(client.setSession(AuthSession::fromJson(answer)));
}
