// The real ApiClient and connectivity probe against a server that misbehaves
// on the wire; the server's request log is the truth of what was sent.
#include "await_task.h"
#include "wire_support.h"

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The test table compares ApiException messages with these texts character by character, so
// rewording a message in the client makes its rows fail until the copy here follows.
const QString kConnectText = QStringLiteral("Serverga ulanib bo'lmadi — internetni tekshiring");
const QString kReceiveText = QStringLiteral("Server javob bermadi — qaytadan urinib ko'ring");
const QString kTruncatedText = QStringLiteral("Server javobi to'liq kelmadi — qaytadan urinib ko'ring");
const QString kBrokenText = QStringLiteral("Server javobi buzilgan");
const QString kTooLargeText = QStringLiteral("Server javobi juda katta (32 MB dan ortiq)");

// Keeps nothing: save drops the session and read yields nullopt, so a client built on it finds no
// stored sign-in and no row can inherit one from an earlier row.
class NoSessionStore : public SessionStore {
public:
    QCoro::Task<void> save(AuthSession) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
    QCoro::Task<std::optional<AuthSession>> read() override { co_return std::nullopt; }
};

// The defaults describe a call that did not throw: status stays -1 unless an ApiException sets it.
// 0 is a real result, the status the transport failures in the table carry.
struct Outcome {
    bool ok = false;
    int status = -1;
    QString message;
    QJsonObject body;
};

// Blocks until the task ends and turns its result or its ApiException into plain values. Other
// exception types are not caught here and fail the test. ok is set only after the await, so a
// throw leaves it false.
Outcome run(QCoro::Task<QJsonObject> task) {
    Outcome o;
    try {
        o.body = awaitTask(guardNetwork(std::move(task)));
        o.ok = true;
    } catch (const ApiException& e) {
        o.status = e.statusCode();
        o.message = e.message();
    }
    return o;
}

// The task works on the caller's client by reference, so that client has to live until the task
// has ended.
QCoro::Task<QJsonObject> health(ApiClient& api) { return api.get("/health"); }
QCoro::Task<QJsonObject> login(ApiClient& api) {
    return api.post("/auth/login",
                    {{"phone", "+998900000005"}, {"password", "student123"}, {"deviceLabel", "Windows .exe"}}, true);
}

TEST(ApiClientOnTheWire, EveryWireFaultEndsWithItsText) {
    LocalServer& server = wireServer();
    struct Row {
        const char* name;
        // An empty object means the fault is not installed; each row fills at most one of wire and
        // fault.
        QJsonObject wire;   // a fault below HTTP
        QJsonObject fault;  // a plain fault of the server
        // Also decides which method and path are counted in the log: the loop compares this
        // pointer with login.
        QCoro::Task<QJsonObject> (*call)(ApiClient&);
        int status;         // -1: the call succeeds
        QString message;    // "": not compared
        // No row overrides the 1, so a silent retry by the client would log 2 requests and fail
        // the row.
        int sent = 1;       // requests of the call's path in the log
    };
    // The sizes sit on both sides of the 32 MiB cap (33,554,432 bytes): 40 << 20 is 41,943,040 and
    // must be refused, 31 << 20 is 32,505,856 and must pass. Of the chunk sizes, 13 digits give
    // 2^48, sixteen F give 2^64 - 1, and 17 digits give 2^64, which would wrap to 0 in 64 bits.
    const std::vector<Row> rows{
        {"a body trickled at one byte a second hits the deadline",
         {{"path", "/health"}, {"kind", "trickle"}}, {}, health, 0, kReceiveText},
        {"a sign-in answer cut 1000 bytes short, then closed, signs nobody in",
         {{"path", "/auth/login"}, {"method", "POST"}, {"kind", "cutShort"}}, {}, login, 0, kTruncatedText},
        {"broken chunking", {{"path", "/health"}, {"kind", "badChunked"}}, {}, health, 0, kBrokenText},
        // Sizes past 12 hex digits are refused before they are summed.
        {"a chunk size of 13 hex digits", {{"path", "/health"}, {"kind", "badChunked"}, {"size", "1000000000000"}},
         {}, health, 0, kBrokenText},
        {"a chunk size of 16 hex digits", {{"path", "/health"}, {"kind", "badChunked"}, {"size", "FFFFFFFFFFFFFFFF"}},
         {}, health, 0, kBrokenText},
        {"a chunk size of 17 hex digits", {{"path", "/health"}, {"kind", "badChunked"}, {"size", "10000000000000000"}},
         {}, health, 0, kBrokenText},
        {"a corrupt gzip body", {{"path", "/health"}, {"kind", "corruptGzip"}}, {}, health, 0, kBrokenText},
        {"a 103 then the 200", {{"path", "/health"}, {"kind", "early103"}}, {}, health, -1, ""},
        {"a POST dropped before any answer goes out once",
         {}, {{"path", "/auth/login"}, {"method", "POST"}, {"kind", "close"}}, login, 0, kConnectText},
        {"a 40 MiB answer with its length is refused at the head",
         {{"path", "/health"}, {"kind", "huge"}, {"bytes", 40 << 20}}, {}, health, 0, kTooLargeText},
        {"a 40 MiB answer without a length is cut off at 32 MiB",
         {{"path", "/health"}, {"kind", "huge"}, {"bytes", 40 << 20}, {"chunked", true}}, {}, health, 0, kTooLargeText},
        {"an answer just under the cap is taken",
         {{"path", "/health"}, {"kind", "huge"}, {"bytes", 31 << 20}, {"chunked", true}}, {}, health, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The request count below is per row, so the log of the previous rows has to be gone
        // before this call.
        server.reset();
        if (!row.wire.isEmpty()) wireFault(row.wire);
        if (!row.fault.isEmpty()) server.fault(row.fault);
        NoSessionStore store;
        ApiClient api(store);
        api.setBaseUrl(server.apiBase());
        // Short for the trickle; the other rows end long before it.
        if (row.wire.value("kind") == "trickle") api.setDeadline(1500);
        const Outcome o = run(row.call(api));
        // A negative status stands for expected success: -1 requires ok to be true, 0 requires it
        // to be false.
        EXPECT_EQ(o.ok, row.status < 0) << o.message.toStdString();
        if (row.status >= 0) {
            EXPECT_EQ(o.status, row.status);
            EXPECT_EQ(o.message.toStdString(), row.message.toStdString());
        }
        const bool isLogin = row.call == login;
        EXPECT_EQ(server.logOf(isLogin ? "POST" : "GET", isLogin ? "/auth/login" : "/health").size(), row.sent);
        // The interim 103 must not be taken for the answer, so the body has to be the one of the
        // final 200. The check hangs on the row's name; renaming the row would silently skip it.
        if (QString(row.name).startsWith("a 103")) {
            EXPECT_EQ(o.body.value("status").toString(), "ok");
        }
    }
}

TEST(ApiClientOnTheWire, LongServerMessagesAreCutTo300Characters) {
    LocalServer& server = wireServer();
    struct Row {
        const char* name;
        QJsonObject wire;
        QString begins;
    };
    const std::vector<Row> rows{
        {"a 10 MB message", {{"kind", "bigMessage"}, {"chars", 10'000'000}}, "xxxxxxxxxx"},
        {"a list of 100 000 messages", {{"kind", "bigMessage"}, {"items", 100'000}}, "Xato 0; Xato 1; Xato 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.reset();
        // The rows are const, so the path is added to a copy.
        QJsonObject f = row.wire;
        f.insert("path", "/auth/login");
        wireFault(f);
        NoSessionStore store;
        ApiClient api(store);
        api.setBaseUrl(server.apiBase());
        const Outcome o = run(login(api));
        EXPECT_EQ(o.status, 401);
        // The ellipsis counts towards the 300: ten million x become 299 x and one U+2026.
        EXPECT_EQ(o.message.size(), 300);
        EXPECT_TRUE(o.message.startsWith(row.begins)) << o.message.left(40).toStdString();
        EXPECT_TRUE(o.message.endsWith(QChar(0x2026)));
    }
    // Short messages stay as they are.
    EXPECT_EQ(cutMessage(QString(300, u'a')), QString(300, u'a'));
    // 301 is the first length that gets cut, and the result is again 300, not 301.
    EXPECT_EQ(cutMessage(QString(301, u'a')).size(), 300);
}

TEST(ConnectivityProbeOnTheWire, OnlyAWholeAnswerCountsAsReachable) {
    LocalServer& server = wireServer();
    struct Row {
        const char* name;
        QJsonObject wire;
        bool reachable;
    };
    // 8 << 20 is 8 MiB, far below what ApiClient accepts, yet it must count as unreachable: the
    // probe has a tighter limit of its own.
    const std::vector<Row> rows{
        {"a whole answer", {}, true},
        {"a 103 then the 200", {{"path", "/health"}, {"kind", "early103"}}, true},
        {"cut short", {{"path", "/health"}, {"kind", "cutShort"}}, false},
        {"broken chunking", {{"path", "/health"}, {"kind", "badChunked"}}, false},
        {"far too large for a health answer", {{"path", "/health"}, {"kind", "huge"}, {"bytes", 8 << 20}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.reset();
        if (!row.wire.isEmpty()) wireFault(row.wire);
        // Declared before the service, which holds a pointer to it, so it is destroyed after the
        // service.
        BoolNotifier force;
        ConnectivityService net(server.apiBase(), 50, &force);
        // The spy has to be connected before reportFailure sets off the probe, or the signal could
        // be missed.
        QSignalSpy probed(&net, &ConnectivityService::probed);
        net.reportFailure();
        // Has to be an ASSERT: first() below is not valid on an empty spy.
        ASSERT_TRUE(waitFor([&] { return probed.count() > 0; }));
        EXPECT_EQ(probed.first().first().toBool(), row.reachable);
        EXPECT_EQ(net.state(), row.reachable ? NetState::online : NetState::offline);
    }
}

}  // namespace

namespace {

// An owner destroyed while its answer trickles in: the call ends at once as
// cancelled and nothing is touched afterwards (run under ASan as well).
TEST(WireOwners, AnOwnerGoingAwayEndsItsExchange) {
    LocalServer& server = wireServer();
    server.reset();
    wireFault({{"path", "/health"}, {"kind", "trickle"}});
    {
        NoSessionStore store;
        auto api = std::make_unique<ApiClient>(store);
        api->setBaseUrl(server.apiBase());
        // QCoro tasks start at once, so the request goes out before anything awaits the call.
        QCoro::Task<QJsonObject> call = api->get("/health");
        // The log entry proves that the exchange is under way; only then does destroying the
        // client interrupt a running answer.
        ASSERT_TRUE(waitFor([&] { return server.logOf("GET", "/health").size() == 1; }));
        api.reset();
        std::optional<TransportKind> kind;
        try {
            // Awaited without run and guardNetwork, so that the TransportError itself arrives with
            // its kind. If none is thrown, kind stays empty and the assertion below fails.
            awaitTask(std::move(call));
        } catch (const TransportError& e) {
            kind = e.kind();
        }
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(*kind, TransportKind::cancelled);
    }
    {
        BoolNotifier force;
        auto net = std::make_unique<ConnectivityService>(server.apiBase(), 10, &force);
        net->reportFailure();
        // The server was not reset between the two blocks, so the first request in the log is the
        // client's and the second is the probe.
        ASSERT_TRUE(waitFor([&] { return server.logOf("GET", "/health").size() >= 2; }));
        net.reset();
        // Keeps the event loop running after the service is gone, so a late callback into it would
        // fire inside the test.
        QTest::qWait(50);
    }
}

}  // namespace
