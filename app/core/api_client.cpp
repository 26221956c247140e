/*
 * Sends HTTP calls to the server, holds the signed-in session and renews it when the server
 * refuses the token. A call passes down through request(), which turns a status outside 2xx into
 * ApiException, send(), which adds the bearer and handles a 401, and transmit(), which makes one
 * exchange and sorts its failures. The body comes back up the same way and is decoded, a big one
 * on a worker thread. Calls share session_ and refreshInFlight_, so refusals that arrive together
 * lead to one renewal. Coroutines that use session_ after a wait first test a QPointer, as the
 * client may be gone by then.
 */
#include "core/api_client.h"

#include "core/api_base.h"

#include "core/force_offline.h"
#include "core/http_wire.h"
#include "core/off_thread.h"
#include "core/json_fields.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>
#include <QCoro/QCoroSignal>

Q_LOGGING_CATEGORY(lcApi, "zarvek.api", QtDebugMsg)

namespace {

const QString kConnectText = QStringLiteral("Serverga ulanib bo'lmadi — internetni tekshiring");
const QString kReceiveText = QStringLiteral("Server javob bermadi — qaytadan urinib ko'ring");
const QString kServerErrorText = QStringLiteral("Serverda xatolik");
const QString kNetworkErrorText = QStringLiteral("Tarmoq xatosi");
const QString kDeviceLabel = QStringLiteral("Windows .exe");
const QString kTooLargeText = QStringLiteral("Server javobi juda katta (32 MB dan ortiq)");
const QString kTruncatedText = QStringLiteral("Server javobi to'liq kelmadi — qaytadan urinib ko'ring");
const QString kBrokenText = QStringLiteral("Server javobi buzilgan");
const QString kCertificateText = QStringLiteral("Server sertifikati tasdiqlanmadi");

// Gives a JSON value of any type a readable form for an error message. Numbers use the shortest
// digits that read back the same, so 0.1 stays "0.1"; lists and objects become compact JSON.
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

// A blank body counts as an empty object, so a success without content is no failure. Valid JSON
// of another shape, such as [1], throws FormatError just as broken JSON does.
QJsonObject decodeObject(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    const QJsonDocument doc = parseBody(body);
    if (!doc.isObject()) throw FormatError(QStringLiteral("Server javobi obyekt emas"));
    return doc.object();
}

// Bodies above this are parsed on a worker thread: a parse of megabytes
// would stall the window.
constexpr qsizetype kBigBodyBytes = 256 * 1024;
// The limit itself still counts as small: 262144 bytes are parsed in place, 262145 go to the
// worker.
bool bigBody(const QByteArray& body) { return body.size() > kBigBodyBytes; }

// Wraps a ready value so that both branches of the ?: choices below have the same task type. The
// value is computed before the wrapper runs, so a decoding failure is thrown directly into the
// calling coroutine.
template <class T>
QCoro::Task<T> plainTask(T value) {
    co_return value;
}

QJsonArray decodeArray(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return {};
    const QJsonDocument doc = parseBody(body);
    if (!doc.isArray()) throw FormatError(QStringLiteral("Server javobi ro'yxat emas"));
    return doc.array();
}

}  // namespace

const QString kMaybeSavedText =
    QStringLiteral("Server javobi kelmadi — saqlangan bo'lishi mumkin, qayta urinishdan oldin ro'yxatni tekshiring");
const QString kSavedIncompleteText = QStringLiteral("Saqlandi, lekin server javobi to'liq kelmadi — ro'yxatni tekshiring");

// The result never exceeds the limit, ellipsis included. Were the limit 10, a text of 11 units
// would keep 9 and gain the ellipsis; if the ninth were the first half of a surrogate pair, 8
// would be kept.
QString cutMessage(const QString& message) {
    if (message.size() <= ApiClient::kMaxMessageChars) return message;
    qsizetype n = ApiClient::kMaxMessageChars - 1;
    if (message.at(n - 1).isHighSurrogate()) --n;  // never half a character
    return message.left(n) + QChar(0x2026);
}

// Never throws on a bad body: one that is not JSON, is no object or has no "message" gives the
// general server error text. That lets request() report the status whatever came with it.
QString errorMessageOf(const QByteArray& body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return kServerErrorText;
    const QJsonValue m = doc.object().value(QStringLiteral("message"));
    if (m.isArray()) {
        // Joined only as far as it can be shown.
        QString joined;
        const QJsonArray items = m.toArray();
        // Stops as soon as the text is past the limit, so a huge list costs little.
        for (qsizetype i = 0; i < items.size() && joined.size() <= ApiClient::kMaxMessageChars; ++i) {
            if (i > 0) joined += QStringLiteral("; ");
            // One unit more than the limit is kept on purpose: a single overlong item then still
            // exceeds it, and cutMessage() adds the ellipsis.
            joined += textForm(items.at(i)).left(ApiClient::kMaxMessageChars + 1);
        }
        return cutMessage(joined);
    }
    if (m.isUndefined() || m.isNull()) return kServerErrorText;
    if (m.isString()) return cutMessage(m.toString());
    return cutMessage(textForm(m));
}

// The result has status 0 in every case, even for a 5xx answer, whose code is found only in the
// text.
ApiException toApiException(const TransportError& e) {
    // Tested before the kind, because an unanswered write may also carry receiveTimeout or
    // connectionError. Those branches would replace its text with a plain advice to retry and lose
    // the flag that it may have been done.
    if (e.outcomeUnknown()) return ApiException(0, e.message(), true);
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
    : QObject(parent), store_(store) {
    setBaseUrl(defaultBaseUrl());
}

ApiClient::~ApiClient() = default;

QString ApiClient::defaultBaseUrl() { return apiBaseUrl(); }

void ApiClient::setBaseUrl(const QString& base) {
    // The slashes are cut because transmit() appends paths that begin with one.
    baseUrl_ = base;
    while (baseUrl_.endsWith(u'/')) baseUrl_.chop(1);
}

void ApiClient::setTimeouts(int connectMs, int receiveMs) {
    connectMs_ = connectMs;
    receiveMs_ = receiveMs;
}

// The encoded form is pure ASCII, so reading it as Latin-1 loses nothing.
QString ApiClient::segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// ---- session -------------------------------------------------------------

int ApiClient::addListener(SessionListener listener) {
    // Ids count upwards and are not reused, so removing with an old id cannot hit a later
    // listener.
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
    // Copied too, so the whole round hears the same session even if a listener changes it.
    const std::optional<AuthSession> current = session_;
    for (const auto& [id, fn] : copy) fn(current);
}

// The new session takes effect in memory before the store is written, so requests started during
// the save already carry the new token. Listeners hear of it only after the save has ended.
QCoro::Task<void> ApiClient::setSession(AuthSession session) {
    QPointer<ApiClient> self(this);
    session_ = session;
    QCoro::Task<void> saving = store_.save(std::move(session));
    co_await saving;
    if (!self) co_return;
    notify();
}

// Same order as setSession(): requests started while the store is being cleared already go out
// without a bearer.
QCoro::Task<void> ApiClient::clearSession() {
    QPointer<ApiClient> self(this);
    session_.reset();
    QCoro::Task<void> clearing = store_.clear();
    co_await clearing;
    if (!self) co_return;
    notify();
}

// Until the read ends the client keeps the session it had. Listeners are told even when nothing
// was stored, which is how they learn that nobody is signed in.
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
    // The last two values of a Call are skipAuth and retried. With both false, the request carries
    // the bearer and may be repeated once after a 401.
    return objectAnswer(Call{"GET", std::move(path), std::move(query), {}, false, false});
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, JsonBody body, bool skipAuth) {
    return objectAnswer(Call{"POST", std::move(path), {}, body.toJson(), skipAuth, false});
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, JsonBody body) {
    return objectAnswer(Call{"PUT", std::move(path), {}, body.toJson(), false, false});
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path) {
    return objectAnswer(Call{"PATCH", std::move(path), {}, {}, false, false});
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, JsonBody body) {
    return objectAnswer(Call{"PATCH", std::move(path), {}, body.toJson(), false, false});
}

QCoro::Task<QJsonObject> ApiClient::del(QString path) {
    return objectAnswer(Call{"DELETE", std::move(path), {}, {}, false, false});
}

QCoro::Task<QJsonObject> ApiClient::objectAnswer(Call call) {
    const Answer a = co_await request(std::move(call));
    auto decoding = objectOf(a.body);
    QJsonObject out = co_await std::move(decoding);
    co_return out;
}

QCoro::Task<QJsonArray> ApiClient::getList(QString path) {
    Call call{"GET", std::move(path), {}, {}, false, false};
    const Answer a = co_await request(std::move(call));
    // The worker's function captures the body by value, so it does not depend on this coroutine's
    // frame.
    auto decoding = bigBody(a.body) ? offThread<QJsonArray>([body = a.body] { return decodeArray(body); })
                                    : plainTask(decodeArray(a.body));
    QJsonArray out = co_await std::move(decoding);
    co_return out;
}

QCoro::Task<QString> ApiClient::getText(QString path, QueryParams query) {
    Call call{"GET", std::move(path), std::move(query), {}, false, false};
    const Answer a = co_await request(std::move(call));
    co_return QString::fromUtf8(a.body);
}

QCoro::Task<ApiClient::Answer> ApiClient::request(Call call) {
    Answer a = co_await send(std::move(call));
    // Redirects and 4xx answers end here, while a 5xx has already been thrown by transmit(). A 404
    // with {"message": "x"} becomes ApiException(404, "x").
    if (a.status < 200 || a.status > 299) {
        auto reading = bigBody(a.body) ? offThread<QString>([body = a.body] { return errorMessageOf(body); })
                                       : plainTask(errorMessageOf(a.body));
        const QString message = co_await std::move(reading);
        throw ApiException(a.status, message);
    }
    co_return a;
}

QCoro::Task<QJsonObject> ApiClient::objectOf(QByteArray body) {
    auto decoding = bigBody(body) ? offThread<QJsonObject>([body] { return decodeObject(body); })
                                  : plainTask(decodeObject(body));
    QJsonObject out = co_await std::move(decoding);
    co_return out;
}

// Only a failure to connect reports the server as unreachable. A slow answer or a 5xx leaves the
// last known state as it is.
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
    // Read anew on each pass, which is how the repeat after a renewal picks up the new token.
    if (session_ && !call.skipAuth) authorization = "Bearer " + session_->accessToken.toUtf8();

    QPointer<ApiClient> self(this);
    std::optional<TransportError> failed;
    Answer first;
    try {
        first = co_await transmit(call, authorization);
    } catch (const TransportError& e) {
        // Kept and thrown further down, so that a client destroyed during the wait is noticed
        // first and the hook is not called on it.
        failed = e;
    }
    if (!self) throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));
    if (failed) {
        errorHook(*failed);
        throw *failed;
    }

    // Response hook.
    if (onReachability_) onReachability_(true);
    // Renewal needs a session and a first attempt that was sent with it. The retried mark limits a
    // request to one repeat, and skipAuth keeps sign-in and the renewal call itself from starting
    // another renewal.
    if (first.status != 401 || !session_ || call.retried || call.skipAuth) co_return first;

    std::optional<TransportError> refreshFailed;
    try {
        co_await refreshOnce();
    } catch (const TransportError& e) {
        // Stored because a coroutine cannot wait inside a catch block and the client must be
        // checked before its hook is used.
        refreshFailed = e;
    }
    if (!self) throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));
    if (refreshFailed) {
        // The refused request ends with the refresh's own failure; the session stays.
        errorHook(*refreshFailed);
        throw *refreshFailed;
    }
    // Looked up again, since the renewal may have removed the session. If it is still there, the
    // request is repeated through send() with the retried mark set.
    if (session_) {
        Call again = call;
        again.retried = true;
        std::optional<Answer> repeated;
        try {
            repeated = co_await send(again);
        } catch (const TransportError& e) {
            // A repeated write that went out unanswered may have been done.
            if (e.outcomeUnknown()) throw;
        }
        // When the repeat fails in transport with a known outcome, the caller gets the first
        // answer, the 401, which request() then throws as ApiException.
        co_return repeated ? *repeated : first;
    }
    co_await clearSession();
    co_return first;
}

// Lets one renewal serve all requests refused meanwhile. If three calls get a 401 together, the
// first sends the refresh and the other two wait for its signal; then each repeats its own
// request. A failed renewal is thrown to all three.
QCoro::Task<void> ApiClient::refreshOnce() {
    if (auto flight = refreshInFlight_) {
        // Checked before waiting, because a signal already emitted does not come again and the
        // wait would never end.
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
        // Stored and not thrown at once, so the steps below still run and the waiters are always
        // released.
        flight->failure = std::current_exception();
    }
    // Cleared before the waiters resume, so the next 401 starts a new refresh.
    if (self && refreshInFlight_ == flight) refreshInFlight_.reset();
    // Set before the signal, so whoever looks at the flight from then on does not start to wait.
    // The local pointer keeps the flight alive after the member has been reset.
    flight->done = true;
    Q_EMIT flight->finished();
    if (flight->failure) std::rethrow_exception(flight->failure);
}

// Transport failures, a 5xx among them, leave by exception and keep the session, so a lost
// connection signs nobody out. An answer that is not a readable 200, for example a 401 or an empty
// body, clears it.
QCoro::Task<void> ApiClient::doRefresh() {
    if (!session_ || session_->refreshToken.isEmpty()) co_return;
    const JsonBody body{{"refreshToken", session_->refreshToken}, {"deviceLabel", kDeviceLabel}};
    QPointer<ApiClient> self(this);
    // Both flags are set: the renewal goes out without the old bearer, and a 401 to it comes back
    // as a plain answer and not as a new renewal.
    Call call{"POST", QStringLiteral("/auth/refresh"), {}, body.toJson(), true, true};
    const Answer a = co_await send(std::move(call));
    if (!self) co_return;
    if (a.status == 200 && !a.body.trimmed().isEmpty()) {
        std::optional<AuthSession> renewed;
        try {
            renewed = AuthSession::fromJson(decodeObject(a.body));
        } catch (const FormatError&) {
            qCDebug(lcApi) << "refresh answer unreadable";
        }
        // An unreadable answer leaves this empty and falls through to clearSession() below.
        if (renewed) {
            co_await setSession(std::move(*renewed));
            co_return;
        }
    }
    co_await clearSession();
}

// Makes a single exchange. A status below 500 is returned as an answer for the callers to judge;
// the rest is thrown.
QCoro::Task<ApiClient::Answer> ApiClient::transmit(const Call& call, const QByteArray& authorization) {
    QString text = baseUrl_ + call.path;
    if (!call.query.isEmpty()) {
        QStringList parts;
        // Names and values are both encoded, so "a&b" becomes a%26b and cannot split the query.
        // The path is taken as it is: callers encode variable parts with segment().
        for (const auto& [k, v] : call.query)
            parts.push_back(QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v)));
        text += u'?' + parts.join(u'&');
    }
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid()) throw TransportError(TransportKind::unknown, QStringLiteral("Noto'g'ri manzil"));

    wire::Request req;
    req.method = call.method;
    req.url = url;
    req.headers.push_back({"content-type", "application/json"});
    if (!authorization.isEmpty()) req.headers.push_back({"authorization", authorization});
    req.body = call.body;
    req.ssl = ssl_;
    req.limits = {connectMs_, receiveMs_, deadlineMs_, kMaxAnswerBytes};

    // A 3xx is an answer of its own (redirects are never followed, so the
    // bearer never goes to another host); the request goes out once.
    qCDebug(lcApi) << call.method << call.path;
    QPointer<ApiClient> self(this);
    auto exchanging = wire::exchange(std::move(req), this);
    const wire::Outcome out = co_await std::move(exchanging);
    if (!self) throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));

    // A write is judged by the head alone: a success head means the server
    // did it whatever became of the body; sent with no head, nobody knows.
    // Sign-in and renewal are not writes of the user's data.
    const bool write = call.method != "GET" && !call.skipAuth;
    // Cancelling is left to the switch below, so a cancelled write is not reported as possibly
    // saved.
    if (write && out.failure != wire::Failure::none && out.failure != wire::Failure::cancelled) {
        if (out.headSeen && out.head.status >= 200 && out.head.status <= 299) {
            qCDebug(lcApi) << call.method << call.path << out.head.status << "answer incomplete:" << out.detail;
            // Thrown as FormatError and not as a transport failure, so that actionFailure() reads
            // it as answered and the page acts as after a success.
            throw FormatError(kSavedIncompleteText);
        }
        if (out.sent && !out.headSeen) {
            const TransportKind kind = out.failure == wire::Failure::receiveTimeout ? TransportKind::receiveTimeout
                                       : out.failure == wire::Failure::connectionError
                                           ? TransportKind::connectionError
                                           : TransportKind::unknown;
            // The third argument marks the outcome as unknown; toApiException() passes it on, and
            // send() does not swallow such a failure of a repeat.
            throw TransportError(kind, kMaybeSavedText, true);
        }
    }

    // Reached by reads, by sign-in and renewal, and by writes that never went out, were cancelled
    // or got a head outside 2xx. A PUT answered 404 with a cut body therefore gets the truncated
    // text.
    switch (out.failure) {
    case wire::Failure::none: break;
    case wire::Failure::connectionError: throw TransportError(TransportKind::connectionError, kConnectText);
    case wire::Failure::connectionTimeout: throw TransportError(TransportKind::connectionTimeout, kConnectText);
    case wire::Failure::receiveTimeout: throw TransportError(TransportKind::receiveTimeout, kReceiveText);
    case wire::Failure::badCertificate: throw TransportError(TransportKind::badCertificate, kCertificateText);
    case wire::Failure::tooLarge: throw TransportError(TransportKind::unknown, kTooLargeText);
    case wire::Failure::truncated: throw TransportError(TransportKind::unknown, kTruncatedText);
    case wire::Failure::cancelled: throw TransportError(TransportKind::cancelled, QStringLiteral("Bekor qilindi"));
    case wire::Failure::badUrl: throw TransportError(TransportKind::unknown, QStringLiteral("Noto'g'ri manzil"));
    default: throw TransportError(TransportKind::unknown, kBrokenText);
    }
    const int code = out.head.status;
    qCDebug(lcApi) << call.method << call.path << code;
    // Thrown after a complete exchange, so send() reports neither reachable nor unreachable for a
    // 503, and the server's own message is not read.
    if (code >= 500)
        throw TransportError(TransportKind::badResponse, QStringLiteral("Serverda xatolik (HTTP %1)").arg(code));
    co_return Answer{code, out.body};
}
