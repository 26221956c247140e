// Starts zarvek-server in test mode on a free loopback port and talks to its
// /__control interface (request log, faults, reset).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class LocalServer {
public:
    ~LocalServer();
    // Extra arguments, e.g. the TLS files; tls makes apiBase() https.
    bool start(const QStringList& extra = {}, bool tls = false);
    void stop();

    quint16 port() const { return port_; }
    QString apiBase() const;

    QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& body = {});
    void reset() { control("POST", "/reset"); }
    void clearLog() { control("DELETE", "/log"); }
    void fault(const QJsonObject& f) { control("POST", "/faults", f); }
    QJsonArray log() { return control("GET", "/log").value("items").toArray(); }
    // Log entries of one method and path (path below /test/api, as sent).
    QJsonArray logOf(const QString& method, const QString& path);
    // The JSON body of the last request of method and path; {} when none.
    QJsonObject lastBody(const QString& method, const QString& path);
    // The decoded query of the last such request.
    QJsonObject lastQuery(const QString& method, const QString& path);

private:
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    bool tls_ = false;
};
