// The HTTP side: parses each request, answers /test/api through the router
// and, in test mode, /__control (request log, injected faults, reset).
// Answers are written on the socket by hand so that a fault can delay one,
// break its body or close the connection.
#pragma once

#include "route_set.h"
#include "server_state.h"
#include "wire_faults.h"

#include <QAbstractHttpServer>
#include <QJsonArray>
#include <QList>
#include <QPointer>

class QTcpSocket;
class QTimer;

class ZarvekHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    ZarvekHttpServer(ServerState& state, bool testMode, QObject* parent = nullptr);
    Router& router() { return router_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Fault {
        QString method;        // "" matches any
        QString path;          // relative to /test/api, as the client sends it
        QString kind;          // answer, delay, malformed, nonObject, close, silent, truncate, withoutKey, lost
        QString key;           // withoutKey: the key taken out of the real answer ("": a list instead)
        bool hold = false;     // lost: keep the connection open instead of closing it
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        int times = -1;        // -1: every time
        QJsonObject query;     // each key must have this value ("" : the key is absent)
    };

    void serveApi(const Request& req, QTcpSocket* socket);
    Reply route(const Request& req);
    Reply control(const Request& req);
    void logRequest(const Request& req);
    Fault* findFault(const Request& req);
    static void write(QTcpSocket* socket, const Reply& reply);

    ServerState& state_;
    bool testMode_;
    Router router_;
    QJsonArray log_;
    QList<Fault> faults_;
    QList<QPointer<QTimer>> held_;  // answers a delay fault still keeps
    WireFaults wire_;  // faults below HTTP, /__control/wire
    qint64 defaultAccessTtl_;
    qint64 defaultRefreshTtl_;
};
