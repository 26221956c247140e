// The API client against the local server over real HTTP on 127.0.0.1.
#include "await_task.h"
#include "server_suite.h"

#include "core/api_client.h"
#include "core/force_offline.h"
#include "core/json_fields.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The texts guardNetwork should give for a failed connection and for an answer that never came.
// They are written out here, so a changed wording shows up as a failure.
const QString kConnectText = QStringLiteral("Serverga ulanib bo'lmadi — internetni tekshiring");
const QString kReceiveText = QStringLiteral("Server javob bermadi — qaytadan urinib ko'ring");

// Keeps the session in memory and counts the writes, so a test can tell whether the client stored
// or dropped a session and how often. The coroutines wait for nothing and finish at once.
class MemorySessionStore : public SessionStore {
public:
    QCoro::Task<void> save(AuthSession s) override {
        stored = s;
        ++saves;
        co_return;
    }
    QCoro::Task<void> clear() override {
        stored.reset();
        ++clears;
        co_return;
    }
    QCoro::Task<std::optional<AuthSession>> read() override {
        std::optional<AuthSession> copy = stored;  // GCC 12 moves from a member named in co_return
        co_return copy;
    }
    std::optional<AuthSession> stored;
    int saves = 0;
    int clears = 0;
};

// What one call ended with.
struct Outcome {
    bool ok = false;
    // Stays -1 unless an ApiException was caught, so success, a raw transport failure and a format
    // error all leave it there. A network failure mapped by guardNetwork shows up as 0.
    int status = -1;
    QString message;
    bool formatError = false;
    // Set only when a TransportError came through unmapped, which is how a test tells a bare
    // client call from one wrapped in guardNetwork.
    std::optional<TransportKind> transport;
};

// Waits for the task, drops its result and turns the three expected exception types into fields.
// An exception of another type passes through and fails the test.
template <class T>
Outcome run(QCoro::Task<T> task) {
    Outcome o;
    try {
        awaitTask(std::move(task));
        o.ok = true;
    } catch (const ApiException& e) {
        o.status = e.statusCode();
        o.message = e.message();
    } catch (const TransportError& e) {
        o.transport = e.kind();
        o.message = e.message();
    } catch (const FormatError& e) {
        o.formatError = true;
        o.message = e.message();
    }
    return o;
}

// Gives each test a new client on the local server and records what the client reports:
// reachability in reach, session changes in told. The client is declared after the store it is
// built on, so it is destroyed first.
class ApiClientTest : public ServerSuite {
protected:
    // Also called by hand for each row of RefreshOutcomes, which is why members that start out
    // empty in a new fixture are still cleared here.
    void SetUp() override {
        server().reset();
        store.stored.reset();
        store.saves = store.clears = 0;
        told.clear();
        reach.clear();
        debugForceOffline().setValue(false);
        client = std::make_unique<ApiClient>(store);
        client->setBaseUrl(server().apiBase());
        client->setOnReachability([this](bool up) { reach.push_back(up); });
        listenerId = client->addListener([this](const std::optional<AuthSession>& s) { told.push_back(s); });
    }
    // The offline switch lives outside the fixture. Left on, it would make the requests of later
    // tests fail, and TearDown runs even when an ASSERT ends a test early.
    void TearDown() override { debugForceOffline().setValue(false); }

    // Signs in through the real login route and hands the session to the client. That saves it and
    // tells the listeners, so the counters, both records and the server's log are emptied
    // afterwards: a test then counts only what its own calls cause.
    void signIn() {
        const JsonBody body{{"phone", "+998900000005"}, {"password", "student123"}, {"deviceLabel", "Windows .exe"}};
        const QJsonObject answer = awaitTask(client->post("/auth/login", body, true));
        awaitTask(client->setSession(AuthSession::fromJson(answer)));
        store.saves = 0;
        told.clear();
        reach.clear();
        server().control("DELETE", "/log");
    }

    MemorySessionStore store;
    std::unique_ptr<ApiClient> client;
    // One entry for each report: true when the server was reached, false when no connection came
    // about. Some failures add no entry.
    std::vector<bool> reach;
    // One entry for each session change; an empty optional means signed out.
    std::vector<std::optional<AuthSession>> told;
    int listenerId = 0;
};

// Four calls with an expired access token must lead to one refresh, after which each is repeated
// once. The server therefore sees 2 * 4 = 8 requests for /auth/me, four with the old token and
// four with the new one.
TEST_F(ApiClientTest, ParallelRefusalsShareOneRefreshAndRepeatEachOnce) {
    signIn();
    // Copied before the calls start, because the refresh replaces the session.
    const QString oldToken = client->session()->accessToken;
    server().control("POST", "/expire-access");
    // Hold the refresh so that every refusal arrives while it runs.
    server().fault({{"method", "POST"}, {"path", "/auth/refresh"}, {"kind", "delay"}, {"delayMs", 300}});

    constexpr int n = 4;
    std::vector<QCoro::Task<QJsonObject>> calls;
    // A QCoro task starts running when it is created, so all four requests are under way before
    // the first is awaited. Awaiting inside this loop would send them one after another and leave
    // nothing to share.
    for (int i = 0; i < n; ++i) calls.push_back(client->get("/auth/me"));
    for (int i = 0; i < n; ++i) {
        const QJsonObject me = awaitTask(std::move(calls[i]));
        EXPECT_EQ(me.value("id").toString(), "u-student") << "call " << i;
    }

    EXPECT_EQ(server().logOf("POST", "/auth/refresh").size(), 1);
    const QJsonArray me = server().logOf("GET", "/auth/me");
    ASSERT_EQ(me.size(), 2 * n);
    const QString newToken = client->session()->accessToken;
    EXPECT_NE(newToken, oldToken);
    // Tokens are counted rather than compared in order, since the arrival order of parallel
    // requests is not fixed.
    int withOld = 0, withNew = 0;
    for (const QJsonValue& e : me) {
        withOld += e["bearer"].toString() == oldToken;
        withNew += e["bearer"].toString() == newToken;
    }
    EXPECT_EQ(withOld, n);
    EXPECT_EQ(withNew, n);
    // The refresh request must go out without an Authorization header; the access token it would
    // carry has just been refused.
    EXPECT_FALSE(server().logOf("POST", "/auth/refresh")[0].toObject()["authorization"].toBool());
    // The shared refresh is also stored once and announced once, not once for each waiting call.
    EXPECT_EQ(store.saves, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]->accessToken, newToken);
}

// Follows one refused request through the ways its refresh can end. A refusal of the refresh
// itself ends the session; a server error or a lost connection proves nothing about the refresh
// token, so the old session stays.
TEST_F(ApiClientTest, RefreshOutcomes) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        int status;           // of the mapped failure; -1: the call succeeds
        QString message;      // "" : not checked
        bool sessionKept;     // the old session stays
        // When this and sessionKept are both false, the row expects to end signed out.
        bool sessionRenewed;
        // 0 switches the count off; it does not mean that no refresh is expected.
        int refreshes;
    };
    const std::vector<Row> rows{
        {"refresh 200", [] { server().control("POST", "/expire-access"); }, -1, "", false, true, 1},
        {"refresh 401",
         [] {
             server().control("POST", "/expire-refresh");
             server().control("POST", "/expire-access");
         },
         401, "Avtorizatsiya talab qilinadi", false, false, 1},
        {"refresh 503",
         [] {
             server().control("POST", "/expire-access");
             server().fault({{"path", "/auth/refresh"}, {"status", 503}, {"body", QJsonObject{{"message", "x"}}}});
         },
         0, "Serverda xatolik (HTTP 503)", true, false, 1},
        // Qt sends a request once more by itself when a kept-alive connection
        // closes under it, so the server may see two; not counted here.
        {"refresh unreachable",
         [] {
             server().control("POST", "/expire-access");
             server().fault({{"path", "/auth/refresh"}, {"kind", "close"}});
         },
         0, kConnectText, true, false, 0},
        {"repeat refused again",
         [] { server().fault({{"path", "/auth/me"}, {"kind", "unauthorizedOnce"}, {"times", 2}}); },
         401, "Token muddati tugagan", false, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may end signed out or with changed tokens, so each one starts over with a new
        // client, empty records and a reset server.
        SetUp();
        signIn();
        // A copy, because the call below may replace or drop the client's session.
        const AuthSession before = *client->session();
        row.arrange();
        const Outcome o = run(guardNetwork(client->get("/auth/me")));
        if (row.status < 0) {
            EXPECT_TRUE(o.ok) << o.message.toStdString();
        } else {
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.status, row.status);
            if (!row.message.isEmpty()) {
                EXPECT_EQ(o.message.toStdString(), row.message.toStdString());
            }
        }
        if (row.refreshes > 0) {
            EXPECT_EQ(server().logOf("POST", "/auth/refresh").size(), row.refreshes);
        }
        // Keeping the session means it was not touched at all: no listener call and no clearing of
        // the store, not just the same token at the end.
        if (row.sessionKept) {
            ASSERT_TRUE(client->session().has_value());
            EXPECT_EQ(client->session()->accessToken, before.accessToken);
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(store.clears, 0);
        } else if (row.sessionRenewed) {
            ASSERT_TRUE(client->session().has_value());
            EXPECT_NE(client->session()->accessToken, before.accessToken);
            ASSERT_FALSE(told.empty());
            EXPECT_TRUE(told.back().has_value());
            EXPECT_EQ(store.saves, 1);
        } else {
            EXPECT_FALSE(client->session().has_value());
            EXPECT_FALSE(store.stored.has_value());
            // Cleared by the refresh, then once more for the refused request.
            ASSERT_EQ(told.size(), 2u);
            EXPECT_FALSE(told[0].has_value());
            EXPECT_FALSE(told[1].has_value());
        }
    }
}

// With the last argument true, a 401 is the answer to the login itself, not a sign of an expired
// token. It must not start a refresh or end the session already held, and that session's token
// must not be sent along.
TEST_F(ApiClientTest, SkipAuthRefusalIsPassedOnWithoutRefresh) {
    signIn();
    const Outcome o = run(guardNetwork(
        client->post("/auth/login", {{"phone", "+998900000005"}, {"password", "wrong"}, {"deviceLabel", "x"}}, true)));
    EXPECT_EQ(o.status, 401);
    EXPECT_EQ(o.message, "Telefon raqami yoki parol noto'g'ri");
    EXPECT_EQ(server().logOf("POST", "/auth/refresh").size(), 0);
    // Index 0 is this test's own login, because signIn emptied the log after its request.
    EXPECT_FALSE(server().logOf("POST", "/auth/login")[0].toObject()["authorization"].toBool());
    EXPECT_TRUE(client->session().has_value());
}

// Pins how an error body becomes the message shown. A text is taken as it is, a list is joined
// with "; " and a number is written out; null, a missing key, HTML or a body that is not an object
// gives the general text.
TEST_F(ApiClientTest, ErrorAnswersBecomeTheServersMessage) {
    struct Row {
        const char* name;
        QJsonObject fault;
        // Not compared in rows that expect a format error.
        int status;
        QString message;
        bool formatError = false;
    };
    // Answers below 500 keep their own status, but a 500 counts as a transport failure:
    // guardNetwork gives it status 0 and a text with the code, and the server's own "ichki" is
    // dropped.
    const std::vector<Row> rows{
        {"message text", {{"status", 400}, {"body", QJsonObject{{"message", "Qadam topilmadi"}}}}, 400, "Qadam topilmadi"},
        {"message list", {{"status", 400}, {"body", QJsonObject{{"message", QJsonArray{"A", "B"}}}}}, 400, "A; B"},
        {"message number", {{"status", 422}, {"body", QJsonObject{{"message", 42}}}}, 422, "42"},
        {"message null", {{"status", 409}, {"body", QJsonObject{{"message", QJsonValue()}}}}, 409, "Serverda xatolik"},
        {"no message", {{"status", 403}, {"body", QJsonObject{{"error", "x"}}}}, 403, "Serverda xatolik"},
        {"html body", {{"status", 404}, {"rawBody", "<html><body>Not found</body></html>"}}, 404, "Serverda xatolik"},
        {"empty body", {{"status", 404}}, 404, "Serverda xatolik"},
        {"body not an object", {{"status", 400}, {"body", QJsonArray{"message"}}}, 400, "Serverda xatolik"},
        {"redirect not followed", {{"status", 302}}, 302, "Serverda xatolik"},
        {"server error 500", {{"status", 500}, {"body", QJsonObject{{"message", "ichki"}}}}, 0, "Serverda xatolik (HTTP 500)"},
        {"connection closed", {{"kind", "close"}}, 0, kConnectText},
        {"malformed JSON", {{"kind", "malformed"}}, -1, "", true},
        {"array for an object", {{"kind", "nonObject"}}, -1, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().reset();
        QJsonObject f = row.fault;
        f.insert("path", "/probe");
        server().fault(f);
        const Outcome o = run(guardNetwork(client->get("/probe")));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.formatError, row.formatError) << o.message.toStdString();
        if (!row.formatError) {
            EXPECT_EQ(o.status, row.status);
            EXPECT_EQ(o.message.toStdString(), row.message.toStdString());
        }
    }
    // Transport failures come out of the client unmapped, as such.
    server().reset();
    server().fault({{"path", "/probe"}, {"status", 503}});
    // Without guardNetwork the 503 keeps its transport kind; the status 0 and the text come from
    // the wrapper.
    const Outcome raw = run(client->get("/probe"));
    ASSERT_TRUE(raw.transport.has_value());
    EXPECT_EQ(*raw.transport, TransportKind::badResponse);
}

// A port with nothing behind it.
quint16 closedPort() {
    QTcpServer s;
    // Port 0 lets the system pick a free port. Once the listener is closed, connecting to that
    // port is refused at once instead of timing out.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

// A loopback listener whose accept queue is full: new connections never complete.
struct FullBacklog {
    int fd = -1;
    quint16 port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // Uses a bare socket because QTcpServer would accept connections by itself once the event loop
    // runs. Here nothing calls accept, so finished connections stay in the shortest possible queue
    // and fill it.
    FullBacklog() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 0);
        // The address was bound with port 0, so the port the system chose has to be read back, and
        // it comes in network byte order.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, port);
            // The result is ignored on purpose: the first fillers connect, and one that finds the
            // queue full is expected to stay waiting. Each costs at most 200 ms.
            s->waitForConnected(200);
            // The sockets stay open as long as the struct lives, so the queue stays full while the
            // client tries to connect.
            fillers.push_back(std::move(s));
        }
    }
    ~FullBacklog() {
        fillers.clear();
        ::close(fd);
    }
};

// Runs each row twice, first bare to see the transport kind, then through guardNetwork to see
// status, message and reachability. An answer such as 200 or 404 reports true, a failed connection
// false, and a 500 or a missing answer reports nothing.
TEST_F(ApiClientTest, TransportFailuresAndReachability) {
    // Held outside the rows so that the full listener outlives the arrange step and is still there
    // when the request goes out.
    std::unique_ptr<FullBacklog> backlog;
    const quint16 refused = closedPort();
    struct Row {
        const char* name;
        std::function<QString()> arrange;  // answers the base address to use
        std::optional<TransportKind> kind; // absent: an answer came
        int status;
        QString message;
        std::vector<bool> reach;
    };
    const QString base = server().apiBase();
    const std::vector<Row> rows{
        {"404 is reachable", [&] { return base; }, std::nullopt, 404, "Topilmadi", {true}},
        {"200 is reachable", [&] { return base; }, std::nullopt, -1, "", {true}},
        {"500 tells nothing",
         [&] {
             server().fault({{"path", "/health"}, {"status", 500}});
             return base;
         },
         TransportKind::badResponse, 0, "Serverda xatolik (HTTP 500)", {}},
        {"refused is unreachable", [&] { return QStringLiteral("http://127.0.0.1:%1/test/api").arg(refused); },
         TransportKind::connectionError, 0, kConnectText, {false}},
        {"connect time-out is unreachable",
         [&] {
             backlog = std::make_unique<FullBacklog>();
             return QStringLiteral("http://127.0.0.1:%1/test/api").arg(backlog->port);
         },
         TransportKind::connectionTimeout, 0, kConnectText, {false}},
        {"receive time-out tells nothing",
         [&] {
             server().fault({{"path", "/health"}, {"kind", "silent"}});
             return base;
         },
         TransportKind::receiveTimeout, 0, kReceiveText, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().reset();
        // Short limits let the two time-out rows fail soon.
        client->setTimeouts(400, 400);
        // Over plain HTTP the connection phase ends unseen for a request
        // without a body, so the silence is measured on a kept-alive connection.
        auto warm = [&] {
            client->setBaseUrl(base);
            run(client->get("/nowhere"));
            client->setBaseUrl(row.arrange());
            reach.clear();
        };
        warm();
        // The path is chosen by the row's name, so renaming the 404 row would send it to /health
        // instead.
        const QString path = QString::fromLatin1(row.name).startsWith("404") ? "/nowhere" : "/health";
        const Outcome rawOutcome = run(client->get(path));
        if (row.kind) {
            ASSERT_TRUE(rawOutcome.transport.has_value()) << rawOutcome.message.toStdString();
            EXPECT_EQ(int(*rawOutcome.transport), int(*row.kind));
        }
        // The second pass starts from a clean server and arranges the row again, because a fault
        // may have been used up by the first.
        server().reset();
        warm();
        const Outcome o = run(guardNetwork(client->get(path)));
        // A negative status in the row stands for a call that succeeds.
        EXPECT_EQ(o.ok, row.status < 0);
        if (row.status >= 0) {
            EXPECT_EQ(o.status, row.status);
            EXPECT_EQ(o.message.toStdString(), row.message.toStdString());
        }
        // Covers the guarded pass only, as warm emptied the record just before it.
        EXPECT_EQ(reach, row.reach);
    }
}

// Signing in needs the network, so it comes before the switch. Afterwards nothing reaches the
// server, and the pretended failure is not reported as unreachable. The logout is a write, yet it
// gets the plain connection text, since it was never sent.
TEST_F(ApiClientTest, ForceOfflineSendsNothing) {
    signIn();
    debugForceOffline().setValue(true);
    const Outcome raw = run(client->get("/auth/me"));
    ASSERT_TRUE(raw.transport.has_value());
    EXPECT_EQ(*raw.transport, TransportKind::connectionError);
    EXPECT_EQ(raw.message, "FORCE_OFFLINE");
    const Outcome o = run(guardNetwork(client->post("/auth/logout", {})));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.message, kConnectText);
    EXPECT_TRUE(reach.empty());
    EXPECT_EQ(server().log().size(), 0);
}

TEST_F(ApiClientTest, PathSegmentsAndQueryValuesArriveAsGiven) {
    // Holds characters with a meaning of their own in an address. Left bare, the slash would split
    // the segment in two, the question mark would begin the query and the hash would cut off the
    // rest.
    const QString id = QStringLiteral("a/b c?#%+ő");
    // The outcome is ignored; only what the server logged counts. In the query, a plus must not
    // turn into a blank, and "&" and "=" inside a value must not start a new pair.
    run(client->get("/people/" + ApiClient::segment(id) + "/card",
                    {{"phone", "+998901234567"}, {"q", "a b&c=d"}, {"step", QString::number(12)}}));
    const QJsonArray log = server().log();
    ASSERT_EQ(log.size(), 1);
    const QJsonObject e = log[0].toObject();
    const QJsonArray segs = e["segments"].toArray();
    ASSERT_EQ(segs.size(), 3);
    EXPECT_EQ(segs[1].toString(), id);
    EXPECT_EQ(segs[2].toString(), "card");
    EXPECT_EQ(e["query"]["phone"].toString(), "+998901234567");
    EXPECT_EQ(e["query"]["q"].toString(), "a b&c=d");
    EXPECT_EQ(e["query"]["step"].toString(), "12");
    // Nobody has signed in here, so there is no token to send.
    EXPECT_EQ(e["authorization"].toBool(), false);
}

TEST_F(ApiClientTest, ListenersAndSessionChanges) {
    signIn();
    std::vector<QString> calls;
    // Declared ahead of the lambda, which captures it by reference: the id is known only after
    // addListener returns, and the listener reads it later, when it is called.
    int selfRemoving = 0;
    selfRemoving = client->addListener([&](const std::optional<AuthSession>&) {
        calls.push_back("self");
        client->removeListener(selfRemoving);
    });
    client->addListener([&](const std::optional<AuthSession>& s) { calls.push_back(s ? "after:some" : "after:none"); });
    awaitTask(client->clearSession());
    // A listener that removes itself while being told must not make the next one miss its turn.
    // Calls come in the order the listeners were added.
    EXPECT_EQ(calls, (std::vector<QString>{"self", "after:none"}));
    EXPECT_EQ(store.clears, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].has_value());
    calls.clear();
    store.stored = std::nullopt;
    awaitTask(client->restore());
    // Restoring from an empty store still tells the listeners, with no session. The first listener
    // is gone by now, so only the second one is heard.
    EXPECT_EQ(calls, (std::vector<QString>{"after:none"}));
    EXPECT_FALSE(client->session().has_value());
}

// Shows that a certificate nobody vouches for is refused, and that the same server is accepted
// once the client is given that certificate. Needs the openssl command on the machine.
TEST(ApiClientTls, HttpsWithTheTestsOwnCertificate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    const int rc = openssl.exitCode();
    ASSERT_EQ(rc, 0) << "openssl failed";
    LocalServer tls;
    ASSERT_TRUE(tls.start({"--tls-cert", cert, "--tls-key", key}, true));

    MemorySessionStore store;
    ApiClient untrusted(store);
    untrusted.setBaseUrl(tls.apiBase());
    const Outcome refused = run(untrusted.get("/health"));
    ASSERT_TRUE(refused.transport.has_value());
    EXPECT_EQ(*refused.transport, TransportKind::badCertificate);

    ApiClient trusted(store);
    trusted.setBaseUrl(tls.apiBase());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // A self-signed certificate is its own authority, so it goes in as the only CA. The change is
    // made on a copy of the default configuration and reaches this client alone.
    ssl.setCaCertificates(QSslCertificate::fromPath(cert));
    trusted.setSslConfiguration(ssl);
    const QJsonObject health = awaitTask(trusted.get("/health"));
    EXPECT_EQ(health.value("status").toString(), "ok");
}

TEST(ApiClientConfig, BaseAddressFromTheEnvironment) {
    qputenv("ZARVEK_API_BASE", "http://127.0.0.1:1/test/api");
    EXPECT_EQ(ApiClient::defaultBaseUrl(), "http://127.0.0.1:1/test/api");
    // Removing the variable shows the built-in address, of which only the ending is checked, and
    // keeps the setting away from later tests.
    qunsetenv("ZARVEK_API_BASE");
    EXPECT_TRUE(ApiClient::defaultBaseUrl().endsWith("/test/api"));
}

}  // namespace

// A write is judged by its answer's head alone: a success head means it was
// done whatever became of the body; an error head means it was not; sent with
// no head back, nobody knows. Reads, sign-in and renewal keep their own texts.
TEST_F(ApiClientTest, AWriteIsJudgedByItsAnswerHead) {
    // done may still come with an unreadable body; refused means the request is known not to have
    // taken effect; unknown means it was sent and no head came back.
    enum class Said { done, refused, unknown };
    struct Row {
        const char* name;
        QByteArray method;       // POST: a write; GET: a read
        bool skipAuth;           // a sign-in
        QJsonObject fault;       // on the request's path; {} none
        bool wrongPort;          // nothing listens: the request never goes out
        Said said;
        QString message;         // of the failure; "" when it went through
    };
    const QString unknownText = kMaybeSavedText;
    // The same close gives different results: a write becomes unknown, while a read or a sign-in
    // gets the plain connection text. A cut body after a success head counts as done with its own
    // text, and a missing key goes unnoticed, since the client does not check keys.
    const std::vector<Row> rows{
        {"success", "POST", false, {}, false, Said::done, ""},
        {"success head, body cut", "POST", false, {{"kind", "truncate"}}, false, Said::done, kSavedIncompleteText},
        {"success head, a key missing", "POST", false, {{"kind", "withoutKey"}, {"key", "accessToken"}}, false,
         Said::done, ""},
        {"error head", "POST", false, {{"status", 409}, {"body", QJsonObject{{"message", "Band"}}}}, false,
         Said::refused, "Band"},
        {"server error head", "POST", false, {{"status", 500}}, false, Said::refused, "Serverda xatolik (HTTP 500)"},
        {"cut before acting", "POST", false, {{"kind", "close"}}, false, Said::unknown, unknownText},
        {"silent to the deadline", "POST", false, {{"kind", "silent"}}, false, Said::unknown, unknownText},
        {"done, then cut", "POST", false, {{"kind", "lost"}}, false, Said::unknown, unknownText},
        {"done, then held past the deadline", "POST", false, {{"kind", "lost"}, {"hold", true}}, false, Said::unknown,
         unknownText},
        {"never sent", "POST", false, {}, true, Said::refused, kConnectText},
        {"a read cut before its head", "GET", false, {{"kind", "close"}}, false, Said::refused, kConnectText},
        {"a sign-in cut before its head", "POST", true, {{"kind", "close"}}, false, Said::refused, kConnectText},
    };
    const quint16 refused = closedPort();
    const JsonBody login{{"phone", "+998900000005"}, {"password", "student123"}, {"deviceLabel", "Windows .exe"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server().reset();
        // A short deadline, so that the rows where no head arrives end soon.
        client->setDeadline(800);
        client->setBaseUrl(row.wrongPort ? QStringLiteral("http://127.0.0.1:%1/test/api").arg(refused)
                                         : server().apiBase());
        // The write rows use the login route too, which needs no session. The skipAuth flag alone
        // decides whether the client treats the request as a write or as a sign-in.
        const QString path = row.method == "GET" ? QStringLiteral("/health") : QStringLiteral("/auth/login");
        if (!row.fault.isEmpty()) {
            QJsonObject f = row.fault;
            f.insert("method", QString::fromLatin1(row.method));
            f.insert("path", path);
            server().fault(f);
        }
        // Stays empty unless an ApiException came, so the refused and unknown rows can insist on
        // one. The helper run is not used here because its Outcome does not carry this flag.
        std::optional<bool> unknown;
        Outcome o;
        try {
            if (row.method == "GET") awaitTask(guardNetwork(client->get(path)));
            else awaitTask(guardNetwork(client->post(path, login, row.skipAuth)));
            o.ok = true;
        } catch (const ApiException& e) {
            o.status = e.statusCode();
            o.message = e.message();
            unknown = e.outcomeUnknown();
        } catch (const FormatError& e) {
            o.formatError = true;
            o.message = e.message();
        }
        switch (row.said) {
        case Said::done:
            // Either ending is right for a finished write; the message check after the switch
            // tells them apart, empty for success and kSavedIncompleteText for a cut body.
            EXPECT_TRUE(o.ok || o.formatError) << "done: no ApiException, " << o.message.toStdString();
            break;
        case Said::refused:
            ASSERT_TRUE(unknown.has_value()) << "an ApiException";
            EXPECT_FALSE(*unknown);
            break;
        case Said::unknown:
            ASSERT_TRUE(unknown.has_value()) << "an ApiException";
            EXPECT_TRUE(*unknown);
            break;
        }
        EXPECT_EQ(o.message, row.message);
    }
    client->setDeadline(ApiClient::kDeadlineMs);
}
