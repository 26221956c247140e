// The one HTTP client of the data path. Adds the bearer token, renews the
// tokens once for every request refused meanwhile with 401 and repeats each
// of them once, keeps the session and tells its listeners of every change,
// and tells one callback whether the server answered.
// Error answers (not 2xx, below 500) throw ApiException; transport failures
// (no answer, time-outs, answers of 500 or above, a transfer that broke off or
// came malformed, an answer over 32 MiB) throw TransportError, which
// guardNetwork turns into ApiException with the texts users see. Each request
// goes out once, on a connection of its own, under an overall deadline.
#pragma once

#include "core/api_exception.h"
#include "core/auth_state.h"
#include "core/json_body.h"
#include "core/session_store.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

enum class TransportKind {
    connectionError,
    connectionTimeout,
    receiveTimeout,
    badResponse,   // an answer of 500 or above
    badCertificate,
    cancelled,
    unknown,
};

class TransportError : public std::runtime_error {
public:
    TransportError(TransportKind kind, const QString& message, bool outcomeUnknown = false)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message),
          outcomeUnknown_(outcomeUnknown) {}
    TransportKind kind() const { return kind_; }
    const QString& message() const { return message_; }
    // A write was sent and no answer head came back.
    bool outcomeUnknown() const { return outcomeUnknown_; }

private:
    TransportKind kind_;
    QString message_;
    bool outcomeUnknown_ = false;
};

// Query parameters in the order given; values are sent percent-encoded, so
// "+998..." arrives as "+998...".
using QueryParams = QList<std::pair<QString, QString>>;
using SessionListener = std::function<void(const std::optional<AuthSession>&)>;

namespace api_detail {
// The one refresh in flight; every request refused meanwhile waits for it.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr failure;
Q_SIGNALS:
    void finished();
};
}  // namespace api_detail

class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 20000;
    // No request, however its bytes trickle in, stays open longer than this.
    static constexpr int kDeadlineMs = 60000;
    // Answers above this are refused while they arrive.
    static constexpr qint64 kMaxAnswerBytes = 32LL * 1024 * 1024;
    // A server message shown to users is cut to this many characters.
    static constexpr int kMaxMessageChars = 300;

    explicit ApiClient(SessionStore& store, QObject* parent = nullptr);
    ~ApiClient() override;

    // ZARVEK_API_BASE from the environment, else the built-in address.
    static QString defaultBaseUrl();
    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(const QString& base);
    void setTimeouts(int connectMs, int receiveMs);
    void setDeadline(int ms) { deadlineMs_ = ms; }
    // Applied to every request (tests add their own CA here); checks stay on.
    void setSslConfiguration(const QSslConfiguration& config) { ssl_ = config; }

    // Percent-encodes one path segment (an id put into a path).
    static QString segment(const QString& id);

    // Requests. Paths are relative to the base address; bodies keep the key
    // order they were built in.
    QCoro::Task<QJsonObject> get(QString path, QueryParams query = {});
    QCoro::Task<QJsonObject> post(QString path, JsonBody body = {}, bool skipAuth = false);
    QCoro::Task<QJsonObject> put(QString path, JsonBody body = {});
    // Without a body nothing is sent after the head, not even {}.
    QCoro::Task<QJsonObject> patch(QString path);
    QCoro::Task<QJsonObject> patch(QString path, JsonBody body);
    QCoro::Task<QJsonObject> del(QString path);
    QCoro::Task<QJsonArray> getList(QString path);
    QCoro::Task<QString> getText(QString path, QueryParams query = {});

    // Session.
    const std::optional<AuthSession>& session() const { return session_; }
    QCoro::Task<void> setSession(AuthSession session);
    QCoro::Task<void> clearSession();
    QCoro::Task<void> restore();
    int addListener(SessionListener listener);
    void removeListener(int id);

    // true: the server answered (below 500); false: it could not be reached.
    void setOnReachability(std::function<void(bool)> callback) { onReachability_ = std::move(callback); }

private:
    struct Call {
        QByteArray method;
        QString path;
        QueryParams query;
        QByteArray body;
        bool skipAuth = false;
        bool retried = false;
    };
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    QCoro::Task<Answer> send(Call call);
    QCoro::Task<Answer> transmit(const Call& call, const QByteArray& authorization);
    QCoro::Task<Answer> request(Call call);
    // The request's answer as a JSON object.
    QCoro::Task<QJsonObject> objectAnswer(Call call);
    // The body as a JSON object; large ones are parsed off the event loop.
    static QCoro::Task<QJsonObject> objectOf(QByteArray body);
    QCoro::Task<void> refreshOnce();
    QCoro::Task<void> doRefresh();
    void errorHook(const TransportError& e);
    void notify();

    SessionStore& store_;
    QString baseUrl_;
    int connectMs_ = kConnectTimeoutMs;
    int receiveMs_ = kReceiveTimeoutMs;
    int deadlineMs_ = kDeadlineMs;
    std::optional<QSslConfiguration> ssl_;
    std::function<void(bool)> onReachability_;
    std::optional<AuthSession> session_;
    QList<std::pair<int, SessionListener>> listeners_;
    int nextListenerId_ = 1;
    std::shared_ptr<api_detail::RefreshFlight> refreshInFlight_;
};

// The message of an error answer: the envelope's "message" (a list joined
// with "; "), else "Serverda xatolik"; cut to kMaxMessageChars.
QString errorMessageOf(const QByteArray& body);
// message cut to kMaxMessageChars, the last one an ellipsis when cut.
QString cutMessage(const QString& message);
// A write sent whose answer head never came: it may have been saved.
extern const QString kMaybeSavedText;
// A write whose success head came with a body that was cut or unreadable.
extern const QString kSavedIncompleteText;
// A transport failure as users see it.
ApiException toApiException(const TransportError& e);

// Runs a server call; transport failures become ApiException, everything
// else passes through.
template <class T>
QCoro::Task<T> guardNetwork(QCoro::Task<T> call) {
    std::optional<ApiException> mapped;
    try {
        co_return co_await std::move(call);
    } catch (const TransportError& e) {
        mapped = toApiException(e);
    }
    throw *mapped;
}

inline QCoro::Task<void> guardNetwork(QCoro::Task<void> call) {
    std::optional<ApiException> mapped;
    try {
        co_await std::move(call);
        co_return;
    } catch (const TransportError& e) {
        mapped = toApiException(e);
    }
    throw *mapped;
}
