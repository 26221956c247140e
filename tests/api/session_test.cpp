// The session: the stored-session table, sign-in, sign-out, restore and the
// profile, against the local server over real HTTP on 127.0.0.1.
#include "await_task.h"
#include "server_suite.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"
#include "core/json_fields.h"
#include "core/me_provider.h"
#include "core/token_storage.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// The text expected when no connection can be made; the "server down" row of SignIn compares it
// with the error in the state.
const QString kConnectText = QStringLiteral("Serverga ulanib bo'lmadi — internetni tekshiring");

using Keys = QHash<QString, QString>;

// Gives the eight entries of a complete stored session. The expiry is a parameter because a
// session restores only while that time lies ahead; the other values are fixed, so the tests can
// compare them literally.
Keys fullKeys(const QString& expires) {
    return {{"zarvek.accessToken", "A"},        {"zarvek.refreshToken", "R"},
            {"zarvek.refreshExpiresAt", expires}, {"zarvek.user.id", "u-1"},
            {"zarvek.user.fullName", "Ali Valiyev"}, {"zarvek.user.role", "TEACHER"},
            {"zarvek.user.branchId", "b-1"},     {"zarvek.user.isTeamLead", "true"}};
}

// Three days ahead of the clock at run time, so the session is unexpired on whatever day the test
// runs. It is taken in UTC, which makes the text end in Z and leaves no room for the machine's
// time zone.
QString future() { return QDateTime::currentDateTimeUtc().addDays(3).toString(Qt::ISODateWithMs); }

// Changes a complete set of entries row by row and reads it back. Two failures must stay apart: a
// missing, unreadable or passed expiry wipes the stored session, while a missing token, id or role
// gives no session but leaves the other seven entries in place.
TEST(TokenStorage, StoredSessionTable) {
    struct Row {
        const char* name;
        std::function<void(Keys&)> change;
        bool restored;
        // Counted without the foreign "other.key", so 8 means nothing was removed and 7 means just
        // the entry the row itself took out.
        qsizetype keysLeft;
        // Left empty by the rows that restore nothing, as they have no session to look at.
        std::function<void(const AuthSession&)> check = {};
    };
    const std::vector<Row> rows{
        {"complete", [](Keys&) {}, true, 8,
         [](const AuthSession& s) {
             EXPECT_EQ(s.accessToken, "A");
             EXPECT_EQ(s.refreshToken, "R");
             EXPECT_EQ(s.user.id, "u-1");
             EXPECT_EQ(s.user.fullName, "Ali Valiyev");
             EXPECT_EQ(s.user.role, UserRole::teacher);
             EXPECT_EQ(s.user.branchId, std::optional<QString>("b-1"));
             EXPECT_TRUE(s.user.isTeamLead);
         }},
        {"empty branch is no branch", [](Keys& k) { k["zarvek.user.branchId"] = ""; }, true, 8,
         [](const AuthSession& s) { EXPECT_FALSE(s.user.branchId.has_value()); }},
        {"lower-case role reads student", [](Keys& k) { k["zarvek.user.role"] = "teacher"; }, true, 8,
         [](const AuthSession& s) { EXPECT_EQ(s.user.role, UserRole::student); }},
        {"team lead only for \"true\"", [](Keys& k) { k["zarvek.user.isTeamLead"] = "TRUE"; }, true, 8,
         [](const AuthSession& s) { EXPECT_FALSE(s.user.isTeamLead); }},
        {"missing full name reads empty", [](Keys& k) { k.remove("zarvek.user.fullName"); }, true, 7,
         [](const AuthSession& s) { EXPECT_EQ(s.user.fullName, ""); }},
        {"expiry absent: cleared", [](Keys& k) { k.remove("zarvek.refreshExpiresAt"); }, false, 0},
        {"expiry unreadable: cleared", [](Keys& k) { k["zarvek.refreshExpiresAt"] = "ertaga"; }, false, 0},
        {"expiry passed: cleared",
         [](Keys& k) { k["zarvek.refreshExpiresAt"] = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate); },
         false, 0},
        {"access token missing: kept", [](Keys& k) { k.remove("zarvek.accessToken"); }, false, 7},
        {"refresh token missing: kept", [](Keys& k) { k.remove("zarvek.refreshToken"); }, false, 7},
        {"user id missing: kept", [](Keys& k) { k.remove("zarvek.user.id"); }, false, 7},
        {"role missing: kept", [](Keys& k) { k.remove("zarvek.user.role"); }, false, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryKeyValueStore kv;
        Keys keys = fullKeys(future());
        keys.insert("other.key", "x");  // not ours: never touched
        row.change(keys);
        kv.values() = keys;
        TokenStorage storage(kv);
        // The read is also what clears an expired session, so the store is examined only after
        // this line.
        const std::optional<AuthSession> s = awaitTask(storage.read());
        EXPECT_EQ(s.has_value(), row.restored);
        // The one subtracted is "other.key". With the expiry absent, one entry is left and 1 - 1 =
        // 0; with the role missing, seven entries and the foreign one are left and 8 - 1 = 7.
        EXPECT_EQ(kv.values().size() - 1, row.keysLeft);
        EXPECT_TRUE(kv.values().contains("other.key"));
        // The test for s matters although its presence was compared above: EXPECT_EQ does not stop
        // the row, and dereferencing an empty optional would be undefined.
        if (s && row.check) row.check(*s);
    }
}

// Fixes the stored format itself, which the reading test relies on: key names, role text, date
// text and "true" or "false". A change here would make sessions saved earlier unreadable.
TEST(TokenStorage, SaveWritesTheEightEntriesAndClearRemovesThem) {
    MemoryKeyValueStore kv;
    TokenStorage storage(kv);
    AuthSession s;
    s.accessToken = "acc";
    s.refreshToken = "ref";
    // The 6 milliseconds show that the fraction is kept with three digits, as .006 in the text
    // expected below.
    s.refreshExpiresAt = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    // No branch is saved as an empty string under its key, not left out, so there are still eight
    // entries. The reading table has the reverse: an empty branch id gives no branch.
    s.user = {"u-9", "Zuhra", UserRole::examStation, std::nullopt, false};
    awaitTask(storage.save(s));
    const Keys want{{"zarvek.accessToken", "acc"},        {"zarvek.refreshToken", "ref"},
                    {"zarvek.refreshExpiresAt", "2027-01-02T03:04:05.006Z"},
                    {"zarvek.user.id", "u-9"},            {"zarvek.user.fullName", "Zuhra"},
                    {"zarvek.user.role", "EXAM_STATION"}, {"zarvek.user.branchId", ""},
                    {"zarvek.user.isTeamLead", "false"}};
    // Comparing the whole map also catches an entry too many, which key by key checks would miss.
    EXPECT_EQ(kv.values(), want);
    awaitTask(storage.clear());
    EXPECT_TRUE(kv.values().isEmpty());
}

// A store that cannot be read (and, when asked, not written).
class BrokenStore : public MemoryKeyValueStore {
public:
    // The flags are read at the time of each call, so a test sets them before makeContainer, whose
    // restore already reads the store.
    bool readFails = true;
    bool writeFails = false;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // This is a coroutine because of the co_return below, so the error does not leave the call
        // itself; it travels in the task and is thrown where the task is awaited.
        if (readFails) throw KeyValueStoreError("locked");
        auto t = MemoryKeyValueStore::read(key);
        co_return co_await t;
    }
    QCoro::Task<QHash<QString, QString>> readAll() override {
        if (readFails) throw KeyValueStoreError("locked");
        auto t = MemoryKeyValueStore::readAll();
        co_return co_await t;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (writeFails) throw KeyValueStoreError("read-only");
        auto t = MemoryKeyValueStore::write(key, value);
        co_await t;
    }
};

// Gives queued work a few passes of the event loop. processEvents does not wait for something to
// arrive, so this is enough for posted steps and in-memory stores but not for a server's answer,
// which needs awaitTask.
void turns(int n = 5) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
}

// Runs the real sign-in controller and client in a container of their own, with just the key store
// and the base address replaced. sub is declared after container and so is destroyed before it.
class SessionTest : public ServerSuite {
protected:

    void SetUp() override { server().reset(); }

    // A root container on this key store, the client aimed at base.
    void makeContainer(std::shared_ptr<KeyValueStore> kv, QString base = {}) {
        // An empty base stands for the running test server; its address is looked up here because
        // the port is not fixed in advance.
        if (base.isEmpty()) base = server().apiBase();
        kv_ = kv;
        container = std::make_unique<state::Container>(std::vector<state::Override>{
            secureStoreProvider.overrideWithValue(kv),
            apiClientProvider.overrideWith([base](state::Ref& ref) {
                auto storage = ref.watch(tokenStorageProvider);
                // The deleter holds the storage handle, so the storage is not released before the
                // client that was built on it.
                auto api = std::shared_ptr<ApiClient>(new ApiClient(*storage), [storage](ApiClient* a) { delete a; });
                api->setBaseUrl(base);
                return api;
            })});
        states.clear();
        sub = container->listen(authControllerProvider, nullptr,
                                [this](const std::optional<AuthState>&, const AuthState& s) { states.push_back(s); });
        // The state at the start is added by hand after the listener is in place. That makes
        // front() the state before the restore has ended, followed by the changes.
        states.push_back(container->read(authControllerProvider));
        // Lets the restore finish; the tests look at now() straight after makeContainer.
        turns();
    }
    AuthController& auth() { return container->read(authControllerProvider.notifier()); }
    AuthState now() { return container->read(authControllerProvider); }
    ApiClient& api() { return *container->read(apiClientProvider); }

    // Signs in the demo student and then empties the request log, so that later counts and log
    // entries belong to the step under test and not to the sign-in.
    void signIn() {
        ASSERT_TRUE(awaitTask(auth().login("+998900000005", "student123")));
        server().control("DELETE", "/log");
    }

    std::shared_ptr<KeyValueStore> kv_;
    std::unique_ptr<state::Container> container;
    state::Subscription sub;
    std::vector<AuthState> states;
};

TEST_F(SessionTest, RestoreAtStart) {
    {
        SCOPED_TRACE("nothing stored");
        makeContainer(std::make_shared<MemoryKeyValueStore>());
        // The first state is still the restoring one; an empty store then leads to signed out
        // without an error message, as nothing went wrong.
        EXPECT_EQ(states.front().status, AuthStatus::boshlanmoqda);
        EXPECT_EQ(now().status, AuthStatus::chiqilgan);
        EXPECT_FALSE(now().error.has_value());
    }
    {
        SCOPED_TRACE("a valid stored session");
        auto kv = std::make_shared<MemoryKeyValueStore>();
        kv->values() = fullKeys(future());
        makeContainer(kv);
        EXPECT_EQ(now().status, AuthStatus::kirgan);
        ASSERT_TRUE(now().session.has_value());
        EXPECT_EQ(now().session->user.id, "u-1");
    }
    {
        SCOPED_TRACE("the key store cannot be read");
        makeContainer(std::make_shared<BrokenStore>());
        // A store that throws on reading must end in signed out. If the error stopped the restore,
        // the app would stay in its starting state.
        EXPECT_EQ(now().status, AuthStatus::chiqilgan);
        EXPECT_FALSE(now().busy);
    }
}

TEST_F(SessionTest, SignIn) {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number is noted and the socket closed again, so
    // connecting to it is refused and the "server down" row needs no timeout.
    probe.listen(QHostAddress::LocalHost, 0);
    const QString down = QStringLiteral("http://127.0.0.1:%1/test/api").arg(probe.serverPort());
    probe.close();
    struct Row {
        const char* name;
        QString phone, password;
        std::function<void()> arrange;
        QString base;
        bool signedIn;
        QString error;            // "" with !signedIn: a failure that is no ApiException
    };
    const std::vector<Row> rows{
        {"accepted", "+998900000003", "teacher123", [] {}, {}, true, {}},
        {"wrong password", "+998900000003", "nope", [] {}, {}, false, "Telefon raqami yoki parol noto'g'ri"},
        {"missing fields", "", "", [] {}, {}, false, "Telefon raqami kiritilmagan; Parol kiritilmagan"},
        {"server down", "+998900000003", "teacher123", [] {}, down, false, kConnectText},
        {"malformed answer", "+998900000003", "teacher123",
         [] { server().fault({{"path", "/auth/login"}, {"kind", "malformed"}}); }, {}, false, {}},
        {"answer without user", "+998900000003", "teacher123",
         [] {
             server().fault({{"path", "/auth/login"},
                             {"status", 200},
                             {"body", QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"},
                                                  {"refreshExpiresAt", "2030-01-01T00:00:00Z"}}}});
         },
         {}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().reset();
        // Must follow the reset, which would otherwise take the row's fault away again.
        row.arrange();
        auto kv = std::make_shared<MemoryKeyValueStore>();
        makeContainer(kv, row.base);
        // Drops the restore's states, so front() below is the first change made by the sign-in:
        // busy, with the old error gone.
        states.clear();
        bool answered = false, otherFailure = false;
        try {
            answered = awaitTask(auth().login(row.phone, row.password));
        } catch (const FormatError&) {
            otherFailure = true;
        }
        const AuthState s = now();
        EXPECT_FALSE(s.busy) << "a sign-in never stays busy";
        ASSERT_FALSE(states.empty());
        EXPECT_TRUE(states.front().busy);
        EXPECT_FALSE(states.front().error.has_value());
        EXPECT_EQ(answered, row.signedIn);
        if (row.signedIn) {
            EXPECT_EQ(s.status, AuthStatus::kirgan);
            EXPECT_EQ(s.session->user.role, UserRole::teacher);
            EXPECT_EQ(kv->values().value("zarvek.user.id"), "u-teacher");
            // The store and the client's memory must hold the same token, or the next start would
            // restore another session than the one in use.
            EXPECT_EQ(kv->values().value("zarvek.accessToken"), api().session()->accessToken);
        } else {
            EXPECT_EQ(s.status, AuthStatus::chiqilgan);
            EXPECT_FALSE(api().session().has_value());
            EXPECT_TRUE(kv->values().isEmpty());
            if (row.error.isEmpty()) {
                EXPECT_TRUE(otherFailure) << "the format failure reaches the caller";
            } else {
                EXPECT_FALSE(otherFailure);
                EXPECT_EQ(s.error.value_or("").toStdString(), row.error.toStdString());
            }
        }
        // The "server down" row is left out: its client talks to another address, so an empty log
        // on this server would prove nothing.
        if (row.base.isEmpty()) {
            EXPECT_EQ(server().logOf("POST", "/auth/refresh").size(), 0) << "a refused sign-in is not refreshed";
        }
    }
}

TEST_F(SessionTest, SignInWithAStoreThatCannotBeWritten) {
    auto kv = std::make_shared<BrokenStore>();
    // Reading has to work here, so that the failure under test is the saving after the sign-in and
    // not the restore.
    kv->readFails = false;
    kv->writeFails = true;
    makeContainer(kv);
    // The server accepted: signed in for this run, the session held in memory only.
    EXPECT_TRUE(awaitTask(auth().login("+998900000005", "student123")));
    EXPECT_EQ(now().status, AuthStatus::kirgan);
    EXPECT_FALSE(now().busy);
    ASSERT_TRUE(api().session().has_value());
    EXPECT_TRUE(kv->values().isEmpty()) << "nothing reached the store";
}

TEST_F(SessionTest, SignOutAlwaysEndsTheLocalSession) {
    struct Row {
        const char* name;
        QJsonObject fault;  // on POST /auth/logout; empty: none
    };
    const std::vector<Row> rows{
        {"server accepts", {}},
        {"server unreachable", {{"kind", "close"}}},
        {"server error", {{"status", 503}}},
        {"malformed answer", {{"kind", "malformed"}}},
        {"answer not an object", {{"kind", "nonObject"}}},
        {"refused", {{"status", 403}, {"body", QJsonObject{{"message", "Yo'q"}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().reset();
        auto kv = std::make_shared<MemoryKeyValueStore>();
        makeContainer(kv);
        signIn();
        // Noted before the sign-out, because the client no longer has a session afterwards.
        const QString token = api().session()->accessToken;
        if (!row.fault.isEmpty()) {
            QJsonObject f = row.fault;
            f.insert("path", "/auth/logout");
            server().fault(f);
        }
        std::vector<std::optional<AuthSession>> told;
        // Added after the sign-in, so told records the sign-out alone: one call, with no session.
        api().addListener([&](const std::optional<AuthSession>& s) { told.push_back(s); });
        states.clear();
        awaitTask(auth().logout());
        const AuthState s = now();
        EXPECT_EQ(s.status, AuthStatus::chiqilgan);
        EXPECT_FALSE(s.error.has_value()) << "no message after a sign-out";
        EXPECT_FALSE(s.busy);
        ASSERT_FALSE(states.empty());
        EXPECT_TRUE(states.front().busy);
        // The first change is busy while still signed in; the status falls only later, whatever
        // the server answers.
        EXPECT_EQ(states.front().status, AuthStatus::kirgan);
        EXPECT_FALSE(api().session().has_value());
        EXPECT_TRUE(kv->values().isEmpty());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].has_value());
        const QJsonArray logout = server().logOf("POST", "/auth/logout");
        ASSERT_GE(logout.size(), 1);
        // The request still carries the old token, so it has to be sent before the local session
        // is dropped.
        EXPECT_EQ(logout[0].toObject()["bearer"].toString(), token);
    }
}

TEST_F(SessionTest, LosingTheSessionSignsOutWithTheExpiryMessage) {
    makeContainer(std::make_shared<MemoryKeyValueStore>());
    signIn();
    // Both tokens have to expire. With the access token alone, the client could fetch a new one
    // through the refresh token and the call would go through.
    server().control("POST", "/expire-refresh");
    server().control("POST", "/expire-access");
    try {
        awaitTask(guardNetwork(api().get("/auth/me")));
        ADD_FAILURE() << "the call should fail";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    // Nobody called logout here; the controller has to learn from the client that the session is
    // gone.
    EXPECT_EQ(now().status, AuthStatus::chiqilgan);
    EXPECT_EQ(now().error.value_or(""), "Sessiya tugadi — qaytadan kiring");
    EXPECT_FALSE(now().busy);
}

TEST_F(SessionTest, ProfileOfTheSignedInUser) {
    makeContainer(std::make_shared<MemoryKeyValueStore>());
    signIn();
    const MeProfile me = awaitTask(container->readFuture(meProvider));
    EXPECT_EQ(me.fullName, "O'quvchi Demo");
    EXPECT_EQ(me.phone, "+998900000005");
    EXPECT_EQ(me.role, UserRole::student);
    ASSERT_TRUE(me.branch.has_value());
    EXPECT_EQ(me.branch->name, "Chilonzor filiali");
    // The fee stays text, with both decimals, and is not turned into a number.
    EXPECT_EQ(me.branch->monthlyFee, "450000.00");
    ASSERT_TRUE(me.student.has_value());
    EXPECT_EQ(me.student->grade, std::optional<qint64>(9));
    EXPECT_TRUE(me.student->isTeamLead);

    // A token refresh does not fetch the profile again.
    server().control("DELETE", "/log");
    // The first call to /probe is refused as unauthorised, which makes the client refresh its
    // token.
    server().fault({{"path", "/probe"}, {"kind", "unauthorizedOnce"}});
    try {
        awaitTask(api().get("/probe"));
    } catch (const ApiException&) {
    }
    turns();
    // Read again after the refresh: the profile comes from the value already held, so the log
    // shows one refresh and no request for /auth/me.
    awaitTask(container->readFuture(meProvider));
    EXPECT_EQ(server().logOf("POST", "/auth/refresh").size(), 1);
    EXPECT_EQ(server().logOf("GET", "/auth/me").size(), 0);
}

// Absent optional parts read as empty, while a missing required field or a part of the wrong type
// throws. A branch given as the string "b" is thus an error and not the same as no branch.
TEST(MeProfile, ParseRules) {
    const MeProfile bare = MeProfile::fromJson({{"id", "u"}, {"fullName", "F"}, {"role", "MENTOR"}});
    EXPECT_EQ(bare.phone, "");
    EXPECT_FALSE(bare.branch.has_value());
    EXPECT_FALSE(bare.student.has_value());
    EXPECT_FALSE(bare.assignedStudentCount.has_value());
    const MeProfile withBranch = MeProfile::fromJson(
        {{"id", "u"}, {"fullName", "F"}, {"role", "X"}, {"branch", QJsonObject{{"id", "b"}, {"name", "N"}, {"district", "D"}}}});
    // The unknown role "X" falls back to student, as in the stored session.
    EXPECT_EQ(withBranch.role, UserRole::student);
    EXPECT_EQ(withBranch.branch->monthlyFee, "0");
    EXPECT_THROW(MeProfile::fromJson({{"id", "u"}, {"role", "MENTOR"}}), FormatError);
    EXPECT_THROW(MeProfile::fromJson({{"id", "u"}, {"fullName", "F"}, {"role", "MENTOR"}, {"branch", "b"}}), FormatError);
    EXPECT_THROW(AuthSession::fromJson({{"accessToken", "a"}, {"refreshToken", "r"}, {"refreshExpiresAt", "2030-01-01T00:00:00Z"}}),
                 FormatError);
}

}  // namespace
