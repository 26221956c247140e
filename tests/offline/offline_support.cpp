/*
 * Relays TCP connections between the client under test and the local server, and builds client,
 * connectivity, store and service around the relay's address. The gate must listen before the rest
 * is built, because base() takes its port from it. Tests then sign in, may switch the user, and
 * cut or reopen the relay while the server runs on. Waits spin the Qt event loop, so sockets and
 * timers go on working meanwhile.
 */
#include "offline_support.h"

#include "core/auth_session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

TcpGate::TcpGate(quint16 target) : target_(target) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpGate::accept);
}

bool TcpGate::open(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port)) return false;
    port_ = server_.serverPort();
    return true;
}

// port_ keeps its value, so open(port()) brings the gate back at the address the client already
// has.
void TcpGate::shut() {
    server_.close();
    // An entry may be null by now: in deletes itself on disconnect and takes its child out with
    // it.
    for (const auto& s : sockets_)
        if (s) s->abort();
    sockets_.clear();
}

void TcpGate::accept() {
    while (QTcpSocket* in = server_.nextPendingConnection()) {
        auto* out = new QTcpSocket(in);
        sockets_.push_back(in);
        sockets_.push_back(out);
        connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        connect(in, &QTcpSocket::disconnected, in, [in] { in->deleteLater(); });
        out->connectToHost(QHostAddress::LocalHost, target_);
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are passed on here.
        const QByteArray early = in->readAll();
        if (!early.isEmpty()) out->write(early);
    }
}

OfflineWorld::OfflineWorld(LocalServer& s, int probeMs) : server(s), gate(s.port()) {
    gate.open();
    api = std::make_shared<ApiClient>(sessions);
    api->setBaseUrl(base());
    connectivity = std::make_unique<ConnectivityService>(base(), probeMs, &force);
    store = awaitTask(OfflineStore::open(dir.path()));
    service = std::make_unique<OfflineService>(api, connectivity.get(), store);
    service->setMonotonicClock([this] { return clockMs; });
    service->attach();
}

OfflineWorld::~OfflineWorld() {
    // service was given a raw pointer to connectivity, so it goes first.
    service.reset();
    connectivity.reset();
}

QString OfflineWorld::base() const { return QStringLiteral("http://127.0.0.1:%1/test/api").arg(gate.port()); }

void OfflineWorld::signIn(const QString& phone, const QString& password) {
    auto call = guardNetwork(api->post(QStringLiteral("/auth/login"),
                                       {{"phone", phone}, {"password", password}, {"deviceLabel", "Windows .exe"}}, true));
    const QJsonObject answer = awaitTask(std::move(call));
    awaitTask(api->setSession(AuthSession::fromJson(answer)));
}

void OfflineWorld::actAs(const QString& userId, UserRole role) {
    // Needs a session to copy, so signIn comes first.
    AuthSession s = *api->session();
    s.user.id = userId;
    s.user.role = role;
    awaitTask(api->setSession(s));
}

bool OfflineWorld::waitUntil(const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > 30000) return false;  // a busy machine may take long; the wait ends when it holds
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Gives -1 when the service knows no student, which keeps that apart from an empty queue.
int OfflineWorld::queueLength() {
    const auto uid = service->studentUserId();
    return uid ? awaitTask(store->queueLength(*uid)) : -1;
}
