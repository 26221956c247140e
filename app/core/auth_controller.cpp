/*
 * Drives the sign-in state from the client's session. Building registers a session listener and
 * queues the restore; restore, login and logout then await the client and set the state from the
 * result, while the listener handles a session lost in between. Each coroutine holds its own
 * reference to the client and a guarded pointer to the controller, because the controller may be
 * destroyed during a wait; the state is touched afterwards only if it still exists.
 */
#include "core/auth_controller.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/json_fields.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <exception>

Q_LOGGING_CATEGORY(lcAuth, "zarvek.auth", QtDebugMsg)

namespace {
const QString kDeviceLabel = QStringLiteral("Windows .exe");
const QString kSessionEnded = QStringLiteral("Sessiya tugadi — qaytadan kiring");
const QString kSignInFailed = QStringLiteral("Serverda xatolik");

AuthState signedOut(std::optional<QString> error = std::nullopt) {
    return AuthState{AuthStatus::chiqilgan, std::nullopt, std::move(error), false};
}
AuthState signedIn(AuthSession s) { return AuthState{AuthStatus::kirgan, std::move(s), std::nullopt, false}; }
}  // namespace

AuthState AuthController::build() {
    api_ = ref().read(apiClientProvider);
    QPointer<AuthController> self(this);
    const int id = api_->addListener([self](const std::optional<AuthSession>& s) {
        if (self) self->onSessionChanged(s);
    });
    // A weak reference, so the disposal callback does not itself keep the client alive; if the
    // client is already gone there is no listener to remove.
    std::weak_ptr<ApiClient> weak = api_;
    ref().onDispose([weak, id] {
        if (auto api = weak.lock()) api->removeListener(id);
    });
    restorePending_ = true;
    // The zero timer runs from the event loop, after build has returned the starting state, so
    // restore cannot set a state before there is one. Clearing restorePending_ before then cancels
    // it.
    QTimer::singleShot(0, this, [this] {
        if (!restorePending_) return;
        restorePending_ = false;
        restore();
    });
    return AuthState{AuthStatus::boshlanmoqda, std::nullopt, std::nullopt, false};
}

QCoro::Task<void> AuthController::restore() {
    QPointer<AuthController> self(this);
    auto api = api_;
    bool failed = false;
    try {
        QCoro::Task<void> t = api->restore();
        co_await t;
    } catch (const std::exception&) {
        // An unreadable key store means signed out, never an endless splash.
        failed = true;
        qCDebug(lcAuth) << "stored session unreadable";
    }
    if (!self) co_return;
    if (!failed && api->session())
        setState(signedIn(*api->session()));
    else
        setState(signedOut());
}

QCoro::Task<bool> AuthController::login(QString phone, QString password) {
    QPointer<AuthController> self(this);
    auto api = api_;
    setState(state().copyWith(true));
    // Failures are carried out of the try block in these variables because co_await is not allowed
    // inside a catch handler, and the cleanup below has to await.
    std::optional<QString> refused;
    std::exception_ptr other;
    std::optional<AuthSession> session;
    try {
        const JsonBody body{{"phone", phone}, {"password", password}, {"deviceLabel", kDeviceLabel}};
        // The last argument skips authorization, as signing in needs no earlier token.
        QCoro::Task<QJsonObject> call = guardNetwork(api->post(QStringLiteral("/auth/login"), body, true));
        const QJsonObject answer = co_await call;
        session = AuthSession::fromJson(answer);
        QCoro::Task<void> saving = api->setSession(*session);
        co_await saving;
    } catch (const ApiException& e) {
        refused = e.message();
    } catch (...) {
        other = std::current_exception();
    }
    // With the controller gone there is no state to set, but the caller still gets the result, and
    // a session already saved stays in the client.
    if (!self) {
        if (other) std::rethrow_exception(other);
        co_return !refused && session.has_value();
    }
    if (refused) {
        setState(signedOut(*refused));
        co_return false;
    }
    if (other) {
        // A sign-in never stays busy: a malformed answer or a store that cannot
        // be written leaves the user signed out with a message.
        if (api->session()) {
            // A failure to clear is swallowed so that the caller receives the original exception,
            // not this one.
            try {
                QCoro::Task<void> clearing = api->clearSession();
                co_await clearing;
            } catch (...) {
            }
        }
        // Checked again, since the clearing above may have suspended and the controller gone
        // meanwhile.
        if (self) setState(signedOut(kSignInFailed));
        std::rethrow_exception(other);
    }
    setState(signedIn(*session));
    co_return true;
}

QCoro::Task<void> AuthController::logout() {
    QPointer<AuthController> self(this);
    auto api = api_;
    setState(state().copyWith());
    // The server is told before the session is cleared, because this request is sent with the
    // session's token.
    try {
        QCoro::Task<QJsonObject> call = guardNetwork(api->post(QStringLiteral("/auth/logout"), JsonBody{}));
        co_await call;
    } catch (const std::exception&) {
        // Refused, unreachable or a malformed answer: signed out locally all the same.
    }
    try {
        QCoro::Task<void> clearing = api->clearSession();
        co_await clearing;
    } catch (const std::exception&) {
        qCDebug(lcAuth) << "stored session could not be deleted";
    }
    if (!self) co_return;
    setState(signedOut());
}

void AuthController::onSessionChanged(const std::optional<AuthSession>& session) {
    if (!mounted()) return;
    // A loss matters only while signed in. During start-up or when already signed out it is
    // ignored, so no session-ended text appears there; a new or renewed session changes nothing
    // here.
    if (!session && state().status == AuthStatus::kirgan) setState(signedOut(kSessionEnded));
}

const state::NotifierProvider<AuthController> authControllerProvider;
