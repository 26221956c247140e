/*
 * Runs the server as a child process and talks to it over HTTP while a local event loop turns.
 * start() learns the port from the child's first output line, and every URL is built from it, so
 * the requests need a start() that returned true. The log readers ask the server anew on each
 * call, and the test's own events are delivered meanwhile.
 */
#include "local_server.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

LocalServer::~LocalServer() { stop(); }

bool LocalServer::start(const QStringList& extra, bool tls) {
    tls_ = tls;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setReadChannel(QProcess::StandardOutput);
    QStringList args{"--test-mode", "--port", "0", "--data", QStringLiteral(ZARVEK_SOURCE_DIR "/server/demo_data.json")};
    args += extra;
    process_->start(QStringLiteral(ZARVEK_BINARY_DIR "/zarvek-server"), args);
    if (!process_->waitForStarted(10000)) return false;
    QByteArray out;
    // A read may bring only part of the line, so the pieces are gathered up to the newline. The 10
    // seconds apply to each wait, not to the whole start.
    while (!out.contains('\n')) {
        if (!process_->waitForReadyRead(10000)) return false;
        out += process_->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("LISTENING ")) return false;
    // "LISTENING " is 10 characters, so "LISTENING 40123" gives 40123. Text that is no number, or
    // one above 65535, gives 0 and start() fails.
    port_ = line.mid(10).toUShort();
    return port_ != 0;
}

// Without a process this does nothing, so the destructor may follow a stop() made by hand.
void LocalServer::stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

QString LocalServer::apiBase() const {
    return QStringLiteral("%1://127.0.0.1:%2/test/api").arg(tls_ ? "https" : "http").arg(port_);
}

QJsonObject LocalServer::control(const QByteArray& method, const QString& path, const QJsonObject& body) {
    // Test code only: a local loop to wait for the control answer.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/__control%2").arg(port_).arg(path)));
    req.setRawHeader("content-type", "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(req, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // A timeout, an empty answer and anything but a JSON object all end as {}.
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return out;
}

QJsonArray LocalServer::logOf(const QString& method, const QString& path) {
    QJsonArray out;
    for (const QJsonValue& v : log())
        if (v["method"].toString() == method && v["path"].toString() == path) out.append(v);
    return out;
}

QJsonObject LocalServer::lastBody(const QString& method, const QString& path) {
    const QJsonArray entries = logOf(method, path);
    if (entries.isEmpty()) return {};
    // The log holds the body as text, so it is parsed a second time here. A body that is no JSON
    // object also gives {}, like no request at all; the size of logOf() tells the two apart.
    return QJsonDocument::fromJson(entries.last()["body"].toString().toUtf8()).object();
}

QJsonObject LocalServer::lastQuery(const QString& method, const QString& path) {
    const QJsonArray entries = logOf(method, path);
    if (entries.isEmpty()) return {};
    return entries.last()["query"].toObject();
}
