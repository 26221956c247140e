#include "core/api_client.h"

#include "core/api_base.h"

#include "core/force_offline.h"
#include "core/json_fields.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

Q_LOGGING_CATEGORY(lcApi, "zarvek.api", QtDebugMsg)

namespace {

const QString kConnectText = QStringLiteral("Serverga ulanib bo'lmadi — internetni tekshiring");
const QString kReceiveText = QStringLiteral("Server javob bermadi — qaytadan urinib ko'ring");
const QString kServerErrorText = QStringLiteral("Serverda xatolik");
const QString kNetworkErrorText = QStringLiteral("Tarmoq xatosi");
const QString kDeviceLabel = QStringLiteral("Windows .exe");

struct DeleteLater {
    void operator()(QObject* o) const {
        if (o) o->deleteLater();
    }
};

TransportKind kindOf(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportKind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return TransportKind::cancelled;
    default:
        return TransportKind::unknown;
    }
}

QString textForm(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

QJsonDocument parseBody(const QByteArray& body) {
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("Server javobi JSON emas"));
    return doc;
}

QJsonObject decodeObject(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    const QJsonDocument doc = parseBody(body);
    if (!doc.isObject()) throw FormatError(QStringLiteral("Server javobi obyekt emas"));
    return doc.object();
}

QJsonArray decodeArray(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    const QJsonDocument doc = parseBody(body);
    if (!doc.isArray()) throw FormatError(QStringLiteral("Server javobi ro'yxat emas"));
    return doc.array();
}

}  // namespace

QString errorMessageOf(const QByteArray& body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return kServerErrorText;
    const QJsonValue m = doc.object().value(QStringLiteral("message"));
    if (m.isArray()) {
        QStringList parts;
        for (const QJsonValue& item : m.toArray()) parts.push_back(textForm(item));
        return parts.join(QStringLiteral("; "));
    }
    if (m.isUndefined() || m.isNull()) return kServerErrorText;
    return textForm(m);
}

ApiException toApiException(const TransportError& e) {
    switch (e.kind()) {
    case TransportKind::connectionError:
    case TransportKind::connectionTimeout:
        return ApiException(0, kConnectText);
    case TransportKind::receiveTimeout:
        return ApiException(0, kReceiveText);
    default:
        return ApiException(0, e.message().isEmpty() ? kNetworkErrorText : e.message());
    }
}

ApiClient::ApiClient(SessionStore& store, QObject* parent)
    : QObject(parent), store_(store), nam_(new QNetworkAccessManager(this)) {
    setBaseUrl(defaultBaseUrl());
}

ApiClient::~ApiClient() = default;

QString ApiClient::defaultBaseUrl() { return apiBaseUrl(); }

void ApiClient::setBaseUrl(const QString& base) {
    baseUrl_ = base;
    while (baseUrl_.endsWith(u'/')) baseUrl_.chop(1);
}

void ApiClient::setTimeouts(int connectMs, int receiveMs) {
    connectMs_ = connectMs;
    receiveMs_ = receiveMs;
}

QString ApiClient::segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// ---- session -------------------------------------------------------------

int ApiClient::addListener(SessionListener listener) {
    listeners_.push_back({nextListenerId_, std::move(listener)});
    return nextListenerId_++;
}

void ApiClient::removeListener(int id) {
    for (qsizetype i = 0; i < listeners_.size(); ++i)
        if (listeners_[i].first == id) {
            listeners_.removeAt(i);
            return;
        }
}

void ApiClient::notify() {
    // Over a copy: listeners added or removed meanwhile do not change this round.
    const auto copy = listeners_;
    const std::optional<AuthSession> current = session_;
    for (const auto& [id, fn] : copy) fn(current);
}

QCoro::Task<void> ApiClient::setSession(AuthSession session) {
    QPointer<ApiClient> self(this);
    session_ = session;
    QCoro::Task<void> saving = store_.save(std::move(session));
    co_await saving;
    if (!self) co_return;
    notify();
}

QCoro::Task<void> ApiClient::clearSession() {
    QPointer<ApiClient> self(this);
    session_.reset();
    QCoro::Task<void> clearing = store_.clear();
    co_await clearing;
    if (!self) co_return;
    notify();
}

QCoro::Task<void> ApiClient::restore() {
    QPointer<ApiClient> self(this);
    QCoro::Task<std::optional<AuthSession>> reading = store_.read();
    std::optional<AuthSession> stored = co_await reading;
    if (!self) co_return;
    session_ = std::move(stored);
    notify();
}

// ---- requests ------------------------------------------------------------

QCoro::Task<QJsonObject> ApiClient::get(QString path, QueryParams query) {
    Call call{"GET", std::move(path), std::move(query), {}, false, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeObject(a.body);
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, QJsonObject body, bool skipAuth) {
    Call call{"POST", std::move(path), {}, QJsonDocument(body).toJson(QJsonDocument::Compact), skipAuth, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeObject(a.body);
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, QJsonObject body) {
    Call call{"PUT", std::move(path), {}, QJsonDocument(body).toJson(QJsonDocument::Compact), false, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeObject(a.body);
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, std::optional<QJsonObject> data) {
    QByteArray body;
    if (data) body = QJsonDocument(*data).toJson(QJsonDocument::Compact);
    Call call{"PATCH", std::move(path), {}, body, false, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeObject(a.body);
}

QCoro::Task<QJsonObject> ApiClient::del(QString path) {
    Call call{"DELETE", std::move(path), {}, {}, false, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeObject(a.body);
}

QCoro::Task<QJsonArray> ApiClient::getList(QString path) {
    Call call{"GET", std::move(path), {}, {}, false, false};
    const Answer a = co_await request(std::move(call));
    co_return decodeArray(a.body);
}

QCoro::Task<QString> ApiClient::getText(QString path, QueryParams query) {
    Call call{"GET", std::move(path), std::move(query), {}, false, false};
    const Answer a = co_await request(std::move(call));
    co_return QString::fromUtf8(a.body);
}

QCoro::Task<ApiClient::Answer> ApiClient::request(Call call) {
    Answer a = co_await send(std::move(call));
    if (a.status < 200 || a.status > 299) throw ApiException(a.status, errorMessageOf(a.body));
    co_return a;
}

void ApiClient::errorHook(const TransportError& e) {
    if ((e.kind() == TransportKind::connectionError || e.kind() == TransportKind::connectionTimeout) &&
        onReachability_)
        onReachability_(false);
}

QCoro::Task<ApiClient::Answer> ApiClient::send(Call call) {
    // Request hook.
    if (debugForceOffline().value())
        throw TransportError(TransportKind::connectionError, QStringLiteral("FORCE_OFFLINE"));
    QByteArray authorization;
    if (session_ && !call.skipAuth) authorization = "Bearer " + session_->accessToken.toUtf8();

    QPointer<ApiClient> self(this);
    std::optional<TransportError> failed;
    Answer first;
    try {
        first = co_await transmit(call, authorization);
    } catch (const TransportError& e) {
        failed = e;
    }
    if (!self) throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));
    if (failed) {
        errorHook(*failed);
        throw *failed;
    }

    // Response hook.
    if (onReachability_) onReachability_(true);
    if (first.status != 401 || !session_ || call.retried || call.skipAuth) co_return first;

    std::optional<TransportError> refreshFailed;
    try {
        co_await refreshOnce();
    } catch (const TransportError& e) {
        refreshFailed = e;
    }
    if (!self) throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));
    if (refreshFailed) {
        // The refused request ends with the refresh's own failure; the session stays.
        errorHook(*refreshFailed);
        throw *refreshFailed;
    }
    if (session_) {
        Call again = call;
        again.retried = true;
        std::optional<Answer> repeated;
        try {
            repeated = co_await send(again);
        } catch (const TransportError&) {
        }
        co_return repeated ? *repeated : first;
    }
    co_await clearSession();
    co_return first;
}

QCoro::Task<void> ApiClient::refreshOnce() {
    if (auto flight = refreshInFlight_) {
        if (!flight->done) {
            auto finished = qCoro(flight.get(), &api_detail::RefreshFlight::finished);
            co_await finished;
        }
        if (flight->failure) std::rethrow_exception(flight->failure);
        co_return;
    }
    auto flight = std::make_shared<api_detail::RefreshFlight>();
    refreshInFlight_ = flight;
    QPointer<ApiClient> self(this);
    try {
        co_await doRefresh();
    } catch (...) {
        flight->failure = std::current_exception();
    }
    // Cleared before the waiters resume, so the next 401 starts a new refresh.
    if (self && refreshInFlight_ == flight) refreshInFlight_.reset();
    flight->done = true;
    Q_EMIT flight->finished();
    if (flight->failure) std::rethrow_exception(flight->failure);
}

QCoro::Task<void> ApiClient::doRefresh() {
    if (!session_ || session_->refreshToken.isEmpty()) co_return;
    const QJsonObject body{{"refreshToken", session_->refreshToken}, {"deviceLabel", kDeviceLabel}};
    QPointer<ApiClient> self(this);
    Call call{"POST", QStringLiteral("/auth/refresh"), {}, QJsonDocument(body).toJson(QJsonDocument::Compact), true,
              true};
    const Answer a = co_await send(std::move(call));
    if (!self) co_return;
    if (a.status == 200 && !a.body.trimmed().isEmpty()) {
        std::optional<AuthSession> renewed;
        try {
            renewed = AuthSession::fromJson(decodeObject(a.body));
        } catch (const FormatError&) {
            qCDebug(lcApi) << "refresh answer unreadable";
        }
        if (renewed) {
            co_await setSession(std::move(*renewed));
            co_return;
        }
    }
    co_await clearSession();
}

QCoro::Task<ApiClient::Answer> ApiClient::transmit(const Call& call, const QByteArray& authorization) {
    QString text = baseUrl_ + call.path;
    if (!call.query.isEmpty()) {
        QStringList parts;
        for (const auto& [k, v] : call.query)
            parts.push_back(QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v)));
        text += u'?' + parts.join(u'&');
    }
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid()) throw TransportError(TransportKind::unknown, QStringLiteral("Noto'g'ri manzil"));

    QNetworkRequest req(url);
    req.setRawHeader("content-type", "application/json");
    if (!authorization.isEmpty()) req.setRawHeader("authorization", authorization);
    // A 3xx is an answer of its own: the bearer never follows to another host.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (ssl_) req.setSslConfiguration(*ssl_);

    qCDebug(lcApi) << call.method << call.path;
    std::unique_ptr<QNetworkReply, DeleteLater> reply(nam_->sendCustomRequest(req, call.method, call.body));
    QNetworkReply* r = reply.get();

    // Two clocks. Qt tells neither when a connection is made nor when the
    // request is written, so the connection phase runs from "a new socket
    // started connecting" to the first sign of a live connection (TLS done,
    // body written, any answer byte). A request that goes out on a kept-alive
    // connection has no connection phase. Only the receive clock counts
    // outside that phase; it restarts on every sign of life.
    std::optional<TransportKind> timedOut;
    bool connecting = false;
    bool connected = false;
    QTimer connectTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    auto inConnectPhase = [&] { return connecting && !connected; };
    // Abort from the event loop, not inside the timer's own signal: the
    // coroutine resumes on "finished" and ends these timers' lives.
    connectTimer.callOnTimeout([&] {
        if (!inConnectPhase()) return;
        timedOut = TransportKind::connectionTimeout;
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    receiveTimer.callOnTimeout([&] {
        if (inConnectPhase()) {
            receiveTimer.start(receiveMs_);
            return;
        }
        timedOut = TransportKind::receiveTimeout;
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    auto alive = [&] {
        connected = true;
        connectTimer.stop();
        if (!timedOut) receiveTimer.start(receiveMs_);
    };
    QObject::connect(r, &QNetworkReply::socketStartedConnecting, &connectTimer, [&] {
        connecting = true;
        connected = false;
        connectTimer.start(connectMs_);
    });
    QObject::connect(r, &QNetworkReply::encrypted, &connectTimer, alive);
    QObject::connect(r, &QNetworkReply::requestSent, &connectTimer, alive);
    QObject::connect(r, &QNetworkReply::uploadProgress, &connectTimer, [&](qint64 sent, qint64) {
        if (sent > 0) alive();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &connectTimer, alive);
    QObject::connect(r, &QNetworkReply::readyRead, &connectTimer, alive);
    receiveTimer.start(receiveMs_);

    auto waiter = qCoro(r);
    co_await waiter.waitForFinished();
    connectTimer.stop();
    receiveTimer.stop();

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut) {
        qCDebug(lcApi) << call.method << call.path << "timed out";
        throw TransportError(*timedOut, *timedOut == TransportKind::connectionTimeout ? kConnectText : kReceiveText);
    }
    if (status.isValid()) {
        const int code = status.toInt();
        qCDebug(lcApi) << call.method << call.path << code;
        if (code >= 500)
            throw TransportError(TransportKind::badResponse,
                                 QStringLiteral("Serverda xatolik (HTTP %1)").arg(code));
        co_return Answer{code, r->readAll()};
    }
    const TransportKind kind = kindOf(r->error());
    qCDebug(lcApi) << call.method << call.path << "failed" << r->error();
    throw TransportError(kind, r->errorString());
}
