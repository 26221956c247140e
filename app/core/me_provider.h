// The signed-in user's profile. Fetched again when the user signs in, is
// restored or signs out; a token refresh does not fetch it again.
#pragma once

#include "core/me_profile.h"
#include "state/state.h"

#include <QString>

// The access token the user signed in or was restored with ("" when signed out).
class SessionTokenNotifier : public state::Notifier<QString> {
public:
    QString build() override;
    // Takes over the token of the authentication state now. The router builds
    // the page of a sign-in before this notifier hears of it; a profile read
    // by that page would otherwise be fetched once then and again when told.
    void catchUp();
};
extern const state::NotifierProvider<SessionTokenNotifier> sessionTokenProvider;

extern const state::FutureProvider<MeProfile> meProvider;
