/*
 * Runs a local server shared by a whole suite and gives each test its own store folder, client and
 * provider container on top of it. SetUp resets the server and builds from the folder upward;
 * TearDown waits for background work and then releases in the opposite direction. The
 * force-offline switch and the faked device time are fixture members that the container and the
 * app clock read through captured pointers, so both must be let go before the fixture ends.
 */
#include "data_fixture.h"

#include "core/api_client_provider.h"
#include "core/app_clock.h"
#include "core/auth_session.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/offline_store_provider.h"

#include <QTest>

LocalServer* DataTest::server = nullptr;

namespace {

// Holds the session only in memory, so every test starts signed out and nothing reaches the
// machine's own storage.
class MemorySessions : public SessionStore {
public:
    QCoro::Task<void> save(AuthSession s) override {
        saved_ = std::move(s);
        co_return;
    }
    QCoro::Task<void> clear() override {
        saved_.reset();
        co_return;
    }
    QCoro::Task<std::optional<AuthSession>> read() override {
        auto copy = saved_;
        co_return copy;
    }

private:
    std::optional<AuthSession> saved_;
};

}  // namespace

void DataTest::SetUpTestSuite() {
    server = new LocalServer;
    ASSERT_TRUE(server->start());
}

void DataTest::TearDownTestSuite() {
    delete server;
    server = nullptr;
}

void DataTest::SetUp() {
    server->reset();
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    store = awaitTask(OfflineStore::open(dir_->path()));
    sessions_ = std::make_unique<MemorySessions>();
    client = std::make_shared<ApiClient>(*sessions_);
    client->setBaseUrl(server->apiBase());
    const QString base = server->apiBase();
    BoolNotifier* force = &force_;
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        apiClientProvider.overrideWithValue(client),
        offlineStoreProvider.overrideWithValue(store),
        // No probe during a test: the network state changes only when the test says so.
        connectivityProvider.overrideWith(
            [base, force] { return std::make_unique<ConnectivityService>(base, 3'600'000, force); }),
    });
    // The lambda looks at deviceNow_ on each call, so setDeviceTime works at any moment after
    // SetUp.
    AppClock::setNow([this] { return deviceNow_ ? *deviceNow_ : QDateTime::currentDateTime(); });
}

void DataTest::TearDown() {
    // Let the offline service finish what coming back online started (push,
    // package refresh) before its client and store go.
    auto offline = container->read(offlineServiceProvider);
    // Idle must be seen on three turns of the event loop in a row, since finished work may start
    // more on the next turn; a busy turn sets the count back to 0.
    for (int settled = 0; settled < 3;) {
        QTest::qWait(0);
        settled = (offline->syncing() || offline->refreshing()) ? 0 : settled + 1;
        if (!settled) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !offline->syncing() && !offline->refreshing(); }, 10000));
        }
    }
    offline.reset();
    AppClock::setNow({});
    container.reset();
    client.reset();
    store.reset();
    dir_.reset();
}

void DataTest::signIn(const QString& who) {
    static const QHash<QString, std::pair<QString, QString>> accounts{
        {"student", {"+998900000005", "student123"}},
        {"teacher", {"+998900000003", "teacher123"}},
        {"mentor", {"+998900000004", "mentor123"}},
        {"admin", {"+998900000002", "admin123"}},
    };
    // An unknown name yields an empty phone and password.
    const auto [phone, password] = accounts.value(who);
    const QJsonObject answer = awaitTask(client->post(
        "/auth/login", {{"phone", phone}, {"password", password}, {"deviceLabel", "Windows .exe"}}, true));
    awaitTask(client->setSession(AuthSession::fromJson(answer)));
    // Drops the login from the log, so tests count only their own requests.
    server->control("POST", "/log/clear");
}

void DataTest::setOffline(bool offline) {
    force_.setValue(offline);
    if (!offline) container->read(connectivityProvider.notifier()).reportSuccess();
    ASSERT_EQ(container->read(connectivityProvider.notifier()).isOnline(), !offline);
}

void DataTest::setDeviceTime(const QDate& d, const QTime& t) { deviceNow_ = QDateTime(d, t); }

void DataTest::failNext(const QString& method, const QString& path, int status, const QJsonObject& body) {
    server->fault({{"method", method}, {"path", path}, {"status", status}, {"body", body}, {"times", 1}});
}
