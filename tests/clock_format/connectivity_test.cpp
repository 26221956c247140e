/*
 * Drives ConnectivityService over real loopback sockets: a Responder that answers with a chosen
 * HTTP status, a port nobody listens on, or a server that accepts and stays silent. A test reports
 * a failure or flips a force switch, lets the event loop run by waiting on a signal spy, then
 * reads the state, the signal counts and the request paths the Responder recorded. Spies have to
 * exist before the event loop delivers the signals they count. Two tests set ZARVEK_API_BASE for
 * the whole process and unset it before they end.
 */
#include "core/api_base.h"
#include "core/connectivity_service.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A tiny HTTP responder on 127.0.0.1: answers every request with one status.
class Responder : public QObject {
public:
    explicit Responder(int status) : status_(status) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained until it yields null.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request head can arrive in several chunks. The bytes are gathered per
                    // socket, and nothing is answered until the blank line that ends the head is
                    // there.
                    buffer_[s] += s->readAll();
                    if (!buffer_[s].contains("\r\n\r\n")) return;
                    // The request line "GET /test/api/health HTTP/1.1" split at blanks has the
                    // path at index 1; value(1) gives an empty path instead of failing when there
                    // is no second piece.
                    paths_.append(QString::fromLatin1(buffer_[s].split(' ').value(1)));
                    buffer_.remove(s);
                    const QByteArray body = "{}";
                    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the written bytes have gone out, so the answer is not cut
                    // off.
                    s->disconnectFromHost();
                });
                // The socket itself emits this signal, so it is deleted later from the event loop
                // and not inside its own call.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port; base() reads it back, so it depends on this
        // listen having succeeded.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/test/api").arg(server_.serverPort()); }
    // The status is read when an answer is written, so a change also reaches connections that are
    // already open but not yet answered.
    void setStatus(int status) { status_ = status; }
    const QStringList& paths() const { return paths_; }

private:
    QTcpServer server_;
    int status_;
    QHash<QTcpSocket*, QByteArray> buffer_;
    // One entry per completed request, in order of answering; its size serves the tests as the hit
    // count.
    QStringList paths_;
};

// An address on which nothing listens: connections are refused.
QString refusedBase() {
    QTcpServer s;
    // Listening once yields a port the system had free. After close() a connection to it is
    // refused at once, so the tests need not sit through a timeout.
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/test/api").arg(port);
}

// Short enough for several ticks to fit in a test: a quiet spell of five intervals is 100 ms,
// while waits for a signal allow 5000 ms.
constexpr int kFastProbeMs = 20;

TEST(Connectivity, ProbeAnswersDecideReachability) {
    struct Row {
        const char* name;
        int status;
        bool reachable;
    };
    // The border lies between 499 and 500: a 4xx still proves that a server answered, a 5xx counts
    // as unreachable.
    const std::vector<Row> rows = {
        {"200 is reachable", 200, true},
        {"404 is reachable", 404, true},
        {"499 is reachable", 499, true},
        {"500 is not", 500, false},
        {"503 is not", 503, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("row: ") + row.name);
        // Server, service and spies are new for each row, so signal counts and recorded paths
        // start from zero.
        Responder responder(row.status);
        ConnectivityService service(responder.base(), kFastProbeMs);
        QSignalSpy changed(&service, &ConnectivityService::changed);
        QSignalSpy probed(&service, &ConnectivityService::probed);
        EXPECT_TRUE(service.isOnline());

        service.reportFailure();
        // Read without running the event loop: reportFailure changes the state and starts the
        // probing before it returns.
        EXPECT_EQ(service.state(), NetState::offline);
        EXPECT_FALSE(service.isOnline());
        ASSERT_TRUE(service.isProbing());
        ASSERT_TRUE(probed.wait(5000));
        EXPECT_EQ(probed.at(0).at(0).toBool(), row.reachable);
        EXPECT_EQ(responder.paths().value(0).toStdString(), "/test/api/health");
        if (row.reachable) {
            EXPECT_EQ(service.state(), NetState::online);
            EXPECT_FALSE(service.isProbing());
            // One change to offline from reportFailure and one to online from the probe's answer.
            ASSERT_EQ(changed.count(), 2);
            EXPECT_EQ(changed.at(1).at(0).value<NetState>(), NetState::online);
        } else {
            // The failure is swallowed; the timer keeps probing.
            ASSERT_TRUE(probed.wait(5000));
            EXPECT_EQ(service.state(), NetState::offline);
            EXPECT_TRUE(service.isProbing());
            EXPECT_EQ(changed.count(), 1);
        }
    }
}

TEST(Connectivity, RefusedConnectionStaysOfflineUntilServerAnswers) {
    ConnectivityService service(refusedBase(), kFastProbeMs);
    QSignalSpy probed(&service, &ConnectivityService::probed);
    service.reportFailure();
    ASSERT_TRUE(probed.wait(5000));
    // Each wait needs a fresh emission, so the second one proves that a refused probe does not end
    // the probing.
    ASSERT_TRUE(probed.wait(5000));
    EXPECT_FALSE(probed.at(0).at(0).toBool());
    EXPECT_FALSE(probed.at(1).at(0).toBool());
    EXPECT_EQ(service.state(), NetState::offline);
    EXPECT_TRUE(service.isProbing());
}

TEST(Connectivity, ServerComingBackEndsProbing) {
    Responder responder(503);
    ConnectivityService service(responder.base(), kFastProbeMs);
    QSignalSpy changed(&service, &ConnectivityService::changed);
    service.reportFailure();
    // A second failure while probing neither restarts nor adds a timer, nor notifies.
    service.reportFailure();
    EXPECT_EQ(changed.count(), 1);
    // Made before the event loop first runs, so no probe result is missed; the later comparison
    // with the number of served requests depends on that.
    QSignalSpy probed(&service, &ConnectivityService::probed);
    ASSERT_TRUE(probed.wait(5000));
    responder.setStatus(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.state() == NetState::online; }, 5000));
    EXPECT_FALSE(service.isProbing());
    EXPECT_EQ(changed.count(), 2);
    // Once online (and the probes already sent have come back), no probe goes out any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed.count() == responder.paths().size(); }, 5000));
    // Taken only once sent and answered probes are level; otherwise a late arrival would look like
    // a new probe in the 100 ms that follow.
    const qsizetype hits = responder.paths().size();
    QTest::qWait(kFastProbeMs * 5);
    EXPECT_EQ(responder.paths().size(), hits);
}

TEST(Connectivity, ReportSuccessAndFailureNotifyOnlyRealChanges) {
    // With a 60 s interval and no event loop running in this test, the changes can come only from
    // the reports themselves.
    ConnectivityService service(refusedBase(), 60'000);
    QSignalSpy changed(&service, &ConnectivityService::changed);
    service.reportSuccess();
    EXPECT_EQ(changed.count(), 0);
    service.reportFailure();
    service.reportFailure();
    EXPECT_TRUE(service.isProbing());
    service.reportSuccess();
    service.reportSuccess();
    EXPECT_FALSE(service.isProbing());
    // Five reports, two changes: the first success finds the service online already, and the
    // second failure and third success repeat the state.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<NetState>(), NetState::offline);
    EXPECT_EQ(changed.at(1).at(0).value<NetState>(), NetState::online);
}

TEST(Connectivity, ForceOfflineSilencesProbesAndProbesOnceWhenLifted) {
    Responder responder(200);
    // Declared before the service that gets its address, so it is destroyed after it.
    BoolNotifier force;
    ConnectivityService service(responder.base(), kFastProbeMs, &force);
    force.setValue(true);
    EXPECT_EQ(service.state(), NetState::offline);
    EXPECT_FALSE(service.isOnline());
    // Probing stays on while forced: the timer runs, but its ticks send nothing.
    EXPECT_TRUE(service.isProbing());
    // Ticks while forced send nothing (an answered probe would bring it online).
    QTest::qWait(kFastProbeMs * 5);
    EXPECT_TRUE(responder.paths().isEmpty());
    EXPECT_EQ(service.state(), NetState::offline);

    QSignalSpy probed(&service, &ConnectivityService::probed);
    force.setValue(false);
    ASSERT_TRUE(probed.wait(5000));
    EXPECT_EQ(service.state(), NetState::online);
    EXPECT_TRUE(service.isOnline());
    EXPECT_FALSE(service.isProbing());
}

TEST(Connectivity, DefaultBaseComesFromTheEnvironment) {
    Responder responder(204);
    // The trailing slash is added on purpose: apiBaseUrl() has to drop it, or joined paths would
    // hold a double slash.
    qputenv("ZARVEK_API_BASE", (responder.base() + "/").toUtf8());
    EXPECT_EQ(apiBaseUrl().toStdString(), responder.base().toStdString());
    // Default interval (15 s) and the global switch: lifting it probes at once, no tick needed.
    ConnectivityService service;
    debugForceOffline().setValue(true);
    EXPECT_FALSE(service.isOnline());
    QSignalSpy probed(&service, &ConnectivityService::probed);
    debugForceOffline().setValue(false);
    // The 5 s limit is shorter than the 15 s interval, so a probe that waited for the next tick
    // would fail here.
    ASSERT_TRUE(probed.wait(5000));
    EXPECT_EQ(responder.paths().value(0).toStdString(), "/test/api/health");
    EXPECT_EQ(service.state(), NetState::online);
    qunsetenv("ZARVEK_API_BASE");
    // With the variable gone the built-in address is back, so the environment is looked up again
    // on a later call.
    EXPECT_EQ(apiBaseUrl().toStdString(), "https://api.zarvek.uz/test/api");
}

TEST(Connectivity, SwitchOnWhileOnlineCountsAsOffline) {
    // Lives outside the inner block so that it can still be flipped after the service is
    // destroyed.
    BoolNotifier force;
    {
        ConnectivityService service(refusedBase(), 60'000, &force);
        force.setValue(true);
        EXPECT_FALSE(service.isOnline());
        EXPECT_TRUE(service.isProbing());
        // An answer that comes while forced (a request already under way) keeps
        // it offline: the change to online belongs to lifting the switch, which
        // is what pushes the outbox.
        QSignalSpy changed(&service, &ConnectivityService::changed);
        service.reportSuccess();
        EXPECT_EQ(service.state(), NetState::offline);
        EXPECT_FALSE(service.isOnline());
        EXPECT_TRUE(service.isProbing());
        EXPECT_EQ(changed.count(), 0);
    }
    // The destroyed service no longer listens.
    force.setValue(false);
    force.setValue(true);
}

TEST(Connectivity, ProviderNotifiesWatchersOfRealChanges) {
    // Set before the container exists, because the service behind the provider is not handed a
    // base address here.
    qputenv("ZARVEK_API_BASE", refusedBase().toUtf8());
    {
        state::Container container;
        QObject owner;
        QList<NetState> seen;
        container.listen(connectivityProvider, &owner,
                         [&](const std::optional<NetState>&, const NetState& next) { seen.append(next); });
        EXPECT_EQ(container.read(connectivityProvider), NetState::online);
        ConnectivityService& service = container.read(connectivityProvider.notifier());
        service.reportFailure();
        service.reportFailure();
        EXPECT_EQ(container.read(connectivityProvider), NetState::offline);
        service.reportSuccess();
        EXPECT_EQ(seen, (QList<NetState>{NetState::offline, NetState::online}));
        // State changes do not rebuild the service, so the reference taken above stays the current
        // one.
        EXPECT_EQ(&container.read(connectivityProvider.notifier()), &service);
    }
    qunsetenv("ZARVEK_API_BASE");
}

TEST(Connectivity, DestroyedWhileProbing) {
    // A server that never answers keeps the probe waiting; the service goes first.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto service = std::make_unique<ConnectivityService>(
        QStringLiteral("http://127.0.0.1:%1/test/api").arg(silent.serverPort()), kFastProbeMs);
    service->reportFailure();
    // A pending connection shows that the probe is really under way before the service is
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 5000));
    service.reset();
    // Lets leftover network events run now, where a callback into the destroyed service would show
    // up.
    QCoreApplication::processEvents();
}

}  // namespace
