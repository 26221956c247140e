// The application's router: one page at a time, chosen by the redirect from
// the authentication state alone (splash while restoring, login when signed
// out, the role's page when signed in).
#pragma once

#include "core/auth_state.h"
#include "router/router.h"
#include "state/state.h"

#include <QObject>
#include <memory>
#include <optional>

namespace app_router {

inline const QString splashPath = QStringLiteral("/");
inline const QString loginPath = QStringLiteral("/kirish");

QString homePath(UserRole role);
// The role whose home is this path; none for any other path.
std::optional<UserRole> roleOfHomePath(const QString& path);

// Where a navigation to location goes for this state; nullopt to stay.
std::optional<QString> redirect(const AuthState& auth, const QString& location);

}  // namespace app_router

// Raised by one on every change of the authentication state; the router's
// refresh trigger. A child of the router, named "refreshCounter".
class RefreshCounter : public QObject {
    Q_OBJECT
public:
    explicit RefreshCounter(QObject* parent = nullptr);
    int value() const { return value_; }
    void raise();

signals:
    void changed(int value);

private:
    int value_ = 0;
};

extern const state::Provider<std::shared_ptr<router::Router>> routerProvider;
