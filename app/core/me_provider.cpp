/*
 * Reduces the authentication state to its access token and fetches the profile again when that
 * token changes. The notifier follows the controller through a listener, and catchUp reads the
 * same token directly; both set the state only on a difference, so whichever comes second does
 * nothing. The profile provider calls catchUp before it watches the token.
 */
#include "core/me_provider.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/auth_controller.h"

namespace {
QString tokenOf(const AuthState& s) { return s.session ? s.session->accessToken : QString(); }
}  // namespace

QString SessionTokenNotifier::build() {
    // Only a change of the token is a change: busy marks and errors are not.
    ref().listen(authControllerProvider, [this](const std::optional<AuthState>&, const AuthState& next) {
        const QString token = tokenOf(next);
        if (token != state()) setState(token);
    });
    // The listener hears of later changes; the starting value has to be read here.
    return tokenOf(ref().read(authControllerProvider));
}

void SessionTokenNotifier::catchUp() {
    const QString token = tokenOf(ref().read(authControllerProvider));
    if (token != state()) setState(token);
}

const state::NotifierProvider<SessionTokenNotifier> sessionTokenProvider;

const state::FutureProvider<MeProfile> meProvider{[](state::Ref& ref) -> QCoro::Task<MeProfile> {
    // Must stay ahead of the watch, so that this run already starts from the current token and the
    // listener finds nothing new to report.
    ref.read(sessionTokenProvider.notifier()).catchUp();
    ref.watch(sessionTokenProvider);
    // Watched as well, so a replaced client also leads to a new fetch.
    auto api = ref.watch(apiClientProvider);
    QCoro::Task<QJsonObject> call = guardNetwork(api->get(QStringLiteral("/auth/me")));
    const QJsonObject answer = co_await call;
    co_return MeProfile::fromJson(answer);
}};
