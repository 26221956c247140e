// What the offline tests share: the local server behind a gate that can be
// shut (the server looks stopped to the client, while its state and tokens
// live on), a signed-in client and a store in a temporary folder.
#pragma once

#include "data_test_support.h"
#include "local_server.h"

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/offline_service.h"
#include "core/offline_store.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class TcpGate : public QObject {
public:
    explicit TcpGate(quint16 target);
    bool open(quint16 port = 0);
    void shut();
    quint16 port() const { return port_; }

private:
    void accept();
    quint16 target_;
    quint16 port_ = 0;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// One student's world: gate, client, connectivity, store and service.
struct OfflineWorld {
    explicit OfflineWorld(LocalServer& server, int probeMs = 40);
    ~OfflineWorld();

    QString base() const;
    void signIn(const QString& phone = QStringLiteral("+998900000005"), const QString& password = QStringLiteral("student123"));
    // Keeps the tokens, changes who the client thinks is signed in.
    void actAs(const QString& userId, UserRole role = UserRole::student);
    // Lets the loop run until pred holds (or about 5 s pass).
    static bool waitUntil(const std::function<bool()>& pred);
    int queueLength();

    LocalServer& server;
    TcpGate gate;
    QTemporaryDir dir;
    MemorySessionStore sessions;
    BoolNotifier force;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineStore> store;
    std::unique_ptr<OfflineService> service;
    qint64 clockMs = 1'000'000;
};
