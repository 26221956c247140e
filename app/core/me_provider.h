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
};
extern const state::NotifierProvider<SessionTokenNotifier> sessionTokenProvider;

extern const state::FutureProvider<MeProfile> meProvider;
