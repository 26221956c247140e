// Start-up and sign-in against key rings that cannot keep the session: the
// real program logic in-process (ZarvekApp, the real ApiClient aimed at the
// local zarvek-server) over the real plugin on a message pipe, in a private
// D-Bus session with a real gnome-keyring. ctest runs this program once per
// key ring, named by ZARVEK_TEST_KEY_RING:
//   locked      the login collection locked; its unlock prompt shows on a private
//               Xvfb display, where xdotool presses Escape as a user would
//   read-only   the key ring's folder is read-only, so every write is refused
//   no-service  a session bus without any key-ring service
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/offline_store_provider.h"
#include "core/secure_store.h"
#include "core/token_storage.h"
#include "core/update_service_provider.h"
#include "engine/method_channel.h"
#include "local_server.h"
#include "router/router_view.h"
#include "screens/login/login_screen.h"
#include "secure_storage/secure_storage.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/form_fields.h"
#include "zarvek_app.h"
#include "support/handler_lifetimes.h"

namespace {

LocalServer* gServer = nullptr;

QString keyRing() { return qEnvironmentVariable("ZARVEK_TEST_KEY_RING"); }

QString testService(const char* name) {
    return QStringLiteral("uz.zarvek.test.%1.%2").arg(QCoreApplication::applicationPid()).arg(name);
}

// Every message of the process while the guard lives.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            lines().append(QString::fromLatin1(ctx.category ? ctx.category : "") + ": " + msg);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static int count(const QString& part) {
        int n = 0;
        for (const QString& l : lines()) n += l.contains(part);
        return n;
    }

private:
    QtMessageHandler previous_;
};

bool waitUntil(const std::function<bool()>& cond, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QTest::qWait(5);
        AppTicker::instance().advance(16);
    }
    return cond();
}

// Counts calls of one Secret Service method on the session bus, as the bus sees them.
class BusCalls {
public:
    explicit BusCalls(const QString& member) {
        monitor_.setProgram(QStringLiteral("dbus-monitor"));
        monitor_.setArguments({QStringLiteral("--session"),
                               QStringLiteral("type='method_call',member='%1'").arg(member)});
        monitor_.start();
        monitor_.waitForStarted();
        // dbus-monitor says what it listens to once it is connected.
        waitUntil([&] { return grab().contains("NameAcquired") || grab().contains("NameLost"); }, 3000);
        member_ = member;
    }
    ~BusCalls() {
        monitor_.kill();
        monitor_.waitForFinished();
    }
    int count() {
        QTest::qWait(100);
        return int(grab().count(QStringLiteral("member=%1").arg(member_)));
    }

private:
    QString grab() {
        seen_ += QString::fromUtf8(monitor_.readAllStandardOutput());
        return seen_;
    }
    QProcess monitor_;
    QString member_;
    QString seen_;
};

// The program's start-up and login page, mounted as the host mounts it, over
// the plugin of the given service.
struct Program {
    engine::MessagePipe pipe;
    std::unique_ptr<SecureStoragePlugin> plugin;
    std::unique_ptr<HostMount> mount;
    ZarvekApp* app = nullptr;

    explicit Program(const QString& service, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
        plugin = std::make_unique<SecureStoragePlugin>(pipe.hostEnd(), service, deadline);
        const QString base = gServer->apiBase();
        auto kv = std::make_shared<SecureStore>(&pipe.appEnd());
        zarvek::StartSetup setup;
        setup.store = std::shared_ptr<OfflineStore>();
        setup.updates = std::shared_ptr<UpdateService>();
        setup.overrides = std::vector<state::Override>{
            secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(kv)),
            apiClientProvider.overrideWith([base](state::Ref& ref) {
                auto storage = ref.watch(tokenStorageProvider);
                auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
                api->setBaseUrl(base);
                return api;
            })};
        mount = std::make_unique<HostMount>(QSize(1100, 760), std::move(setup));
        app = dynamic_cast<ZarvekApp*>(mount->root());
        EXPECT_NE(app, nullptr) << "the program's root view was not mounted";
    }
    ~Program() {
        mount.reset();
        plugin.reset();
    }
    QWidget* page() { return app->routerView() ? app->routerView()->currentPage() : nullptr; }
    LoginScreen* login() { return dynamic_cast<LoginScreen*>(page()); }
    QString location() { return app->routerView()->router()->location(); }
    AuthState auth() { return mount->container().read(authControllerProvider); }

    void signIn(const QString& phone, const QString& password) {
        LoginScreen* l = login();
        ASSERT_NE(l, nullptr);
        l->phoneField()->lineEdit()->setFocus();
        QTest::keyClicks(l->phoneField()->lineEdit(), phone);
        QTest::keyClick(l->phoneField()->lineEdit(), Qt::Key_Return);
        QTest::keyClicks(l->passwordField()->lineEdit(), password);
        QTest::keyClick(l->passwordField()->lineEdit(), Qt::Key_Return);
    }
};

// A session stored the ordinary way, by a run that signed in before.
void storeSession(const QString& service) {
    engine::MessagePipe pipe;
    SecureStoragePlugin plugin(pipe.hostEnd(), service);
    SecureStore kv(&pipe.appEnd());
    TokenStorage storage(kv);
    AuthSession s;
    s.accessToken = QStringLiteral("stored-access");
    s.refreshToken = QStringLiteral("stored-refresh");
    s.refreshExpiresAt = QDateTime::currentDateTimeUtc().addDays(3);
    s.user.id = QStringLiteral("u-3");
    s.user.fullName = QStringLiteral("Ustoz");
    s.user.role = UserRole::teacher;
    QCoro::waitFor(storage.save(s));
    const auto back = QCoro::waitFor(storage.read());
    ASSERT_TRUE(back.has_value()) << "the unlocked key ring keeps the session";
}

void lockLoginCollection() {
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock.setArguments({QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))})});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lock);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

// The unlock prompt's window on the private display, or "" when none shows in time.
QString promptWindow(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--class"), QStringLiteral("gcr-prompter")});
        search.waitForFinished();
        const QString id = QString::fromUtf8(search.readAllStandardOutput()).trimmed().section('\n', 0, 0);
        if (!id.isEmpty()) return id;
        QTest::qWait(50);
        AppTicker::instance().advance(16);
    }
    return {};
}

void pressEscapeOn(const QString& window) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                  QStringLiteral("key"), QStringLiteral("Escape")});
}

class KeyRingSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        gServer = new LocalServer;
        ASSERT_TRUE(gServer->start()) << "zarvek-server did not start";
    }
    static void TearDownTestSuite() {
        delete gServer;
        gServer = nullptr;
    }
    void SetUp() override { gServer->reset(); }
};

// Each case runs inside the key ring it is about.
#define NEED_KEY_RING(ring) \
    if (keyRing() != QLatin1String(ring)) GTEST_SKIP() << "run by the " << ring << " key-ring test"

TEST_F(KeyRingSession, LockedKeyRingAsksOnceAndNeverHoldsTheSplash) {
    NEED_KEY_RING("locked");
    struct Row {
        const char* name;
        bool cancel;  // Escape on the prompt; else nobody answers it
        std::chrono::milliseconds deadline;
    };
    // The program's deadline is 30 s; the unanswered row shows the same path sooner.
    const std::vector<Row> rows{
        {"unlock cancelled", true, std::chrono::seconds(30)},
        {"nobody answers the prompt", false, std::chrono::milliseconds(1500)},
    };
    // Sessions stored while the key ring was open, then the key ring locked, as after a restart.
    for (const Row& row : rows) storeSession(testService(row.name));
    lockLoginCollection();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BusCalls unlocks(QStringLiteral("Unlock"));
        BusCalls prompts(QStringLiteral("Prompt"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        Program p(testService(row.name), row.deadline);
        EXPECT_EQ(p.location(), "/") << "the splash shows while the key ring asks";
        const QString window = promptWindow(10000);
        ASSERT_FALSE(window.isEmpty()) << "no unlock prompt showed";
        EXPECT_EQ(p.login(), nullptr);

        QElapsedTimer sinceCancel;
        if (row.cancel) pressEscapeOn(window);
        sinceCancel.start();
        ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; }, 8000)) << "at " << p.location().toStdString();
        if (row.cancel)
            EXPECT_LT(sinceCancel.elapsed(), 1000) << "the login page comes within a second of the cancel";
        else
            EXPECT_GE(sinceStart.elapsed(), row.deadline.count() - 100) << "the prompt had its time";
        EXPECT_EQ(p.auth().status, AuthStatus::chiqilgan);
        EXPECT_FALSE(p.auth().error.has_value()) << "a key ring that says no is no error of the user's";
        EXPECT_EQ(unlocks.count(), 1) << "one unlock for the whole session, not one per key";
        EXPECT_EQ(prompts.count(), 1);
        EXPECT_TRUE(promptWindow(1500).isEmpty()) << "the prompt is gone";

        // Signing in now works for the run, without asking the key ring again.
        p.signIn("900000003", "teacher123");
        ASSERT_TRUE(waitUntil([&] { return p.location() == "/teacher"; })) << "at " << p.location().toStdString();
        EXPECT_EQ(unlocks.count(), 1);
        EXPECT_TRUE(promptWindow(300).isEmpty()) << "no second prompt";
        gServer->reset();
    }
}

TEST_F(KeyRingSession, RefusedWritesStillSignInAndLogNoToken) {
    NEED_KEY_RING("read-only");
    LogCapture log;
    Program p(testService("refused"));
    ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "at " << p.location().toStdString();
    p.signIn("900000005", "student123");
    ASSERT_TRUE(waitUntil([&] { return p.location() == "/oquvchi"; })) << "at " << p.location().toStdString();
    ASSERT_TRUE(p.auth().session.has_value());
    const AuthSession s = *p.auth().session;
    // The refused write answers after the page has moved on: on a busy
    // machine its log line may come a few turns later.
    waitUntil([] { return LogCapture::count("key ring unavailable") > 0 && LogCapture::count("only for this run") > 0; });
    EXPECT_EQ(LogCapture::count("key ring unavailable"), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(LogCapture::count("only for this run"), 1) << LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(LogCapture::count(s.accessToken), 0) << "no access token in the log";
    EXPECT_EQ(LogCapture::count(s.refreshToken), 0) << "no refresh token in the log";
    EXPECT_EQ(LogCapture::count("student123"), 0) << "no password in the log";
}

TEST_F(KeyRingSession, NoKeyRingServiceSignsInForTheRun) {
    NEED_KEY_RING("no-service");
    LogCapture log;
    QElapsedTimer t;
    t.start();
    Program p(testService("absent"));
    ASSERT_TRUE(waitUntil([&] { return p.login() != nullptr; })) << "at " << p.location().toStdString();
    EXPECT_LT(t.elapsed(), 3000) << "no wait for a service that is not there";
    p.signIn("900000002", "admin123");
    ASSERT_TRUE(waitUntil([&] { return p.location() == "/filial-admin"; })) << "at " << p.location().toStdString();
    EXPECT_EQ(LogCapture::count("key ring unavailable"), 1) << LogCapture::lines().join('\n').toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    WatchedApplication app(argc, argv);
    AppTicker::instance().useManualClock(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
