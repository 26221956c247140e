// The offline service of the root container and the student-side providers
// that read through it: the student's profile with its cached copy and the
// package list with its cached copy.
#pragma once

#include "core/me_profile.h"
#include "core/offline_package.h"
#include "core/offline_service.h"
#include "state/state.h"

#include <QList>
#include <memory>

// Built from the API client, the connectivity service and the optional store;
// hooks the client's reachability reports into the connectivity service.
extern const state::Provider<std::shared_ptr<OfflineService>> offlineServiceProvider;
// GET /auth/me, cached as "me"; without a server answer, the cached copy.
extern const state::FutureProvider<MeProfile> studentMeProvider;
// Online: GET /offline/packages, cached as "packages"; offline: the cached list.
extern const state::FutureProvider<QList<OfflinePackageRow>> offlinePackagesProvider;
