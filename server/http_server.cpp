/*
 * Turns each incoming request into a Request, picks a branch by path prefix and writes the answer
 * to the socket by hand. An API call in test mode is logged first, then offered to the wire
 * faults, then compared with the injected faults, and only if none of them takes it does it get
 * the router's plain answer. The control branch edits the same log, fault list, held timers and
 * token lifetimes that the API branch works with. Without test mode the control prefix is not
 * recognised and ends in the same 404 as an unknown path.
 */
#include "http_server.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Both prefixes are cut off before matching, so "/test/api/auth/me" is routed, logged and compared
// with faults as "/auth/me".
const QString kApiPrefix = QStringLiteral("/test/api");
const QString kControlPrefix = QStringLiteral("/__control");

// The router and the fault list compare these names exactly. An unlisted method becomes "OTHER",
// which does not match a route added under one of the names here.
QString methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// Form-style decoding: '+' is a blank, %XX a byte.
QString decodeQueryPart(const QString& s) {
    // The plus signs must go before the percent decoding: "a%2Bb+c" becomes "a+b c", while the
    // other order would turn the encoded plus into a blank too.
    QByteArray b = s.toUtf8();
    b.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
}

// An injected fault may carry a status that is not listed; it still gets a complete status line,
// such as "418 Status".
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A JSON string is sent as its bare text without quotes, other values as compact JSON. The 200 has
// no effect, since only the body of the reply is used.
QByteArray bodyBytes(const QJsonValue& v) {
    if (v.isString()) return v.toString().toUtf8();
    return Reply::json(200, v).body;
}

}  // namespace

// The lifetimes are read once here and are what /reset goes back to, so lifetimes meant as
// defaults have to be set on the state before the server is built.
ZarvekHttpServer::ZarvekHttpServer(ServerState& state, bool testMode, QObject* parent)
    : QAbstractHttpServer(parent),
      state_(state),
      testMode_(testMode),
      defaultAccessTtl_(state.accessTtlMs()),
      defaultRefreshTtl_(state.refreshTtlMs()) {}

void ZarvekHttpServer::write(QTcpSocket* socket, const Reply& reply) {
    // A delayed answer can come due after the client has disconnected but before the socket object
    // is gone; it is dropped here.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    // An empty content type leaves the header out, which is how a fault without any body is sent.
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    // An injected redirect points at another loopback host, so a client that
    // followed it would be seen doing so.
    if (reply.status >= 300 && reply.status < 400)
        out += "Location: http://127.0.0.2:9/elsewhere\r\n";
    // The connection stays open after the answer, so the client relies on this length to find the
    // end of the body. It counts bytes, not characters.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

bool ZarvekHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QUrl url = request.url();
    Request req;
    req.method = methodName(request.method());
    // The path stays encoded until it has been split, so "/exams/a%2Fb" gives the two segments
    // "exams" and "a/b" instead of three.
    const QString fullPath = url.path(QUrl::FullyEncoded);
    req.rawQuery = url.query(QUrl::FullyEncoded);
    req.body = request.body();
    req.headers = request.headers();
    // Splitting comes before decoding, so an encoded '&' or '=' stays inside its value. Only the
    // first '=' separates: "k=a=b" gives the value "a=b", and a bare "k" gives an empty one.
    for (const QString& part : req.rawQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            req.query.push_back({decodeQueryPart(part), QString()});
        else
            req.query.push_back({decodeQueryPart(part.left(eq)), decodeQueryPart(part.mid(eq + 1))});
    }

    // Sets the encoded path and the decoded segments together. Segments are appended, so it may
    // run only once per request.
    auto setPath = [&req](const QString& p) {
        req.path = p.isEmpty() ? QStringLiteral("/") : p;
        for (const QString& seg : p.split(u'/', Qt::SkipEmptyParts))
            req.segments.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(seg.toUtf8())));
    };

    // The slash in the second test keeps a longer name such as "/__controlled" from being taken
    // for the control prefix.
    if (testMode_ && (fullPath == kControlPrefix || fullPath.startsWith(kControlPrefix + u'/'))) {
        setPath(fullPath.mid(kControlPrefix.size()));
        write(socket, control(req));
        return true;
    }
    if (fullPath == kApiPrefix || fullPath.startsWith(kApiPrefix + u'/')) {
        setPath(fullPath.mid(kApiPrefix.size()));
        serveApi(req, socket);
        return true;
    }
    setPath(fullPath);
    write(socket, Reply::error(404, QStringLiteral("Topilmadi")));
    // The result is true even when a fault leaves the request unanswered, because false would make
    // Qt call missingHandler, which writes a 404.
    return true;
}

void ZarvekHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    write(socket, Reply::error(404, QStringLiteral("Topilmadi")));
}

void ZarvekHttpServer::logRequest(const Request& req) {
    QJsonObject query;
    // A repeated key keeps its last value here, so "a=1&a=2" is logged as a=2, while queryValue()
    // returns the first; rawQuery shows both.
    for (const auto& [k, v] : req.query) query.insert(k, v);
    log_.append(QJsonObject{{"method", req.method},
                            {"path", req.path},
                            {"segments", QJsonArray::fromStringList(req.segments)},
                            {"query", query},
                            {"rawQuery", req.rawQuery},
                            {"body", QString::fromUtf8(req.body)},
                            {"authorization", !req.header("authorization").isEmpty()},
                            {"bearer", req.bearer()}});
}

// The first matching fault in the order of injection wins. The pointer leads into faults_, so the
// caller can count a use through it but must not keep it once the list may change.
ZarvekHttpServer::Fault* ZarvekHttpServer::findFault(const Request& req) {
    for (Fault& f : faults_) {
        // A used-up fault stays in the list at 0 and is passed over; a negative count never
        // reaches 0.
        if (f.times == 0) continue;
        if (!f.method.isEmpty() && f.method != req.method) continue;
        // Both sides are compared as encoded text, so a blank in a fault's path has to be written
        // as the client sends it, for example "%20".
        if (f.path != req.path) continue;
        bool queryMatches = true;
        // Only the keys named by the fault are compared; further query parameters in the request
        // do not prevent a match.
        for (auto it = f.query.begin(); it != f.query.end(); ++it)
            if (req.queryValue(it.key()).value_or(QString()) != it.value().toString()) queryMatches = false;
        if (!queryMatches) continue;
        return &f;
    }
    return nullptr;
}

void ZarvekHttpServer::serveApi(const Request& req, QTcpSocket* socket) {
    // Logging comes first so that a request whose answer is later dropped or broken still shows up
    // in the log.
    if (testMode_) logRequest(req);
    // The callback lets the wire faults have the request carried out by the router. A true result
    // means the socket has been dealt with, and nothing more may be written.
    if (testMode_ && wire_.serve(req, socket, [this](const Request& r) { return route(r); })) return;
    Fault* found = testMode_ ? findFault(req) : nullptr;
    if (!found) {
        write(socket, route(req));
        return;
    }
    // The use is counted on arrival, not when a delayed answer leaves: with times 1, a retry sent
    // during the wait already gets the normal answer.
    if (found->times > 0) --found->times;
    // The copy lets a delayed answer outlive its entry, since /faults can be cleared while the
    // timer runs.
    const Fault f = *found;
    QPointer<QTcpSocket> sock(socket);
    auto act = [this, f, req, sock]() {
        if (!sock) return;
        if (f.kind == "close") {
            sock->abort();
        } else if (f.kind == "silent") {
            // Never answer; the client's own time-out ends the call.
        } else if (f.kind == "lost") {
            // Carried out, then never answered: the connection is closed with
            // no answer byte, or ("hold": true) left open until the client's
            // own deadline gives up.
            route(req);
            if (!f.hold) sock->abort();
        } else if (f.kind == "delay") {
            // The waiting is done by the timer below, so the request is carried out only when the
            // wait is over, and its changes to the state appear only then.
            write(sock, route(req));
        } else if (f.kind == "truncate") {
            // Headers with the full length, half the body, then the connection drops.
            Reply full = route(req);
            // With a body of 101 bytes the header promises 101 and 50 are sent.
            const qsizetype half = full.body.size() / 2;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(full.status) + " OK\r\n";
            if (!full.contentType.isEmpty()) out += "Content-Type: " + full.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(full.body.size()) + "\r\n\r\n";
            out += full.body.left(half);
            sock->write(out);
            sock->disconnectFromHost();  // after what was written has gone out
        } else if (f.kind == "withoutKey") {
            // The request is carried out; only its success answer lacks the key.
            Reply r = route(req);
            // Without a key, the answer is an empty list: no key at all.
            if (r.status >= 200 && r.status < 300) {
                // A success body that is not an object is replaced by {}; answers outside 2xx pass
                // unchanged.
                const QJsonDocument doc = QJsonDocument::fromJson(r.body);
                QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
                o.remove(f.key);
                r.body = f.key.isEmpty() ? QByteArray("[]") : QJsonDocument(o).toJson(QJsonDocument::Compact);
                r.contentType = "application/json";
            }
            write(sock, r);
        } else if (f.kind == "malformed") {
            write(sock, Reply::text(200, "{\"broken\": ", "application/json"));
        } else if (f.kind == "nonObject") {
            write(sock, Reply::text(200, "[1,2,3]", "application/json"));
        } else {
            // This is "answer": the stored reply goes out without calling route(), so the request
            // has no effect on the state. The same holds for the two fixed bodies above.
            write(sock, Reply::text(f.status, f.body, f.contentType));
        }
    };
    if (f.delayMs > 0) {
        // The socket owns the timer, so a pending answer goes away with its connection.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [act, timer] {
            act();
            timer->deleteLater();
        });
        timer->start(f.delayMs);
        // Entries turn null once their timers are deleted; clearing them here keeps the list from
        // growing.
        held_.removeAll(nullptr);
        held_.append(timer);
    } else {
        act();
    }
}

Reply ZarvekHttpServer::route(const Request& req) {
    // The match fills in params, and the caller's request is const, so the handler gets a copy.
    Request r = req;
    const Handler* h = router_.match(r.method, r.segments, &r.params);
    if (!h) {
        if (router_.pathKnown(r.segments)) return Reply::error(405, QStringLiteral("Usul qo'llanmaydi"));
        return Reply::error(404, QStringLiteral("Topilmadi"));
    }
    return (*h)(r);
}

// The fixed paths are tested before the control routes of the state, so a route with the same path
// and method as one of them would not be reached.
Reply ZarvekHttpServer::control(const Request& req) {
    const QString& p = req.path;
    const QString& m = req.method;
    if (p == "/log" && m == "GET") return Reply::ok(QJsonObject{{"items", log_}});
    if ((p == "/log" && m == "DELETE") || (p == "/log/clear" && m == "POST")) {
        log_ = QJsonArray();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    if (p == "/wire") return wire_.control(req);
    if (p == "/faults" && m == "DELETE") {
        // Answers already waiting on a timer still go out, since each holds its own copy of the
        // fault.
        faults_.clear();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    // Every held answer goes out now: a test lets go once it has seen the wait.
    if (p == "/faults/release" && m == "POST") {
        int released = 0;
        // A zero wait fires from the event loop, so this call's own answer is written first.
        // Timers that have already fired are inactive and not counted.
        for (const QPointer<QTimer>& t : std::as_const(held_))
            if (t && t->isActive()) {
                t->start(0);
                ++released;
            }
        held_.clear();
        return Reply::ok(QJsonObject{{"ok", true}, {"released", released}});
    }
    if (p == "/faults" && m == "POST") {
        const auto o = req.jsonObject();
        if (!o || !o->value("path").isString()) return Reply::error(400, "fault needs a path");
        Fault f;
        f.method = o->value("method").toString();
        f.path = o->value("path").toString();
        f.kind = o->value("kind").toString(QStringLiteral("answer"));
        f.status = o->value("status").toInt(200);
        f.delayMs = o->value("delayMs").toInt(0);
        f.times = o->value("times").toInt(-1);
        f.query = o->value("query").toObject();
        f.key = o->value("key").toString();
        f.hold = o->value("hold").toBool(false);
        // "rawBody" is sent as given and defaults to HTML, "body" is sent as JSON, and with
        // neither the answer has no body and no content type.
        if (o->contains("rawBody")) {
            f.body = o->value("rawBody").toString().toUtf8();
            f.contentType = o->value("contentType").toString("text/html; charset=utf-8").toUtf8();
        } else if (o->contains("body")) {
            f.body = bodyBytes(o->value("body"));
        } else {
            f.contentType.clear();
        }
        // A shorthand rewritten before the kind is checked, which is why the list below does not
        // have it. It is used once unless "times" says otherwise, and a body given by the test is
        // kept.
        if (f.kind == "unauthorizedOnce") {
            f.kind = "answer";
            f.status = 401;
            f.times = o->value("times").toInt(1);
            if (f.body.isEmpty()) {
                f.body = Reply::error(401, QStringLiteral("Token muddati tugagan")).body;
                f.contentType = "application/json";
            }
        }
        static const QStringList kinds{"answer",   "delay",  "malformed", "nonObject",
                                        "close",    "silent", "truncate",  "withoutKey", "lost"};
        // Refusing unknown kinds here means that the last branch in serveApi() sees only "answer".
        if (!kinds.contains(f.kind)) return Reply::error(400, "unknown fault kind");
        faults_.push_back(f);
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    if (p == "/expire-refresh" && m == "POST") {
        state_.expireAllRefreshTokens();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    if (p == "/expire-access" && m == "POST") {
        state_.expireAllAccessTokens();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    if (p == "/config" && m == "POST") {
        const auto o = req.jsonObject();
        if (!o) return Reply::error(400, "bad config");
        if (o->contains("accessTtlMs")) state_.setAccessTtlMs(o->value("accessTtlMs").toInteger());
        if (o->contains("refreshTtlMs")) state_.setRefreshTtlMs(o->value("refreshTtlMs").toInteger());
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    if (p == "/reset" && m == "POST") {
        log_ = QJsonArray();
        faults_.clear();
        wire_.clear();
        // These are the values read in the constructor, so lifetimes given on the command line
        // survive a reset.
        state_.setAccessTtlMs(defaultAccessTtl_);
        state_.setRefreshTtlMs(defaultRefreshTtl_);
        state_.reset();
        return Reply::ok(QJsonObject{{"ok", true}});
    }
    Request r = req;
    if (const Handler* h = state_.controlRoutes().match(m, r.segments, &r.params)) return (*h)(r);
    return Reply::error(404, QStringLiteral("Topilmadi"));
}
