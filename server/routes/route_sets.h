// Every route set of the server, one file each. A route set adds its routes to
// the router and keeps what it must remember in the shared ServerState.
// To add one: write routes/<name>_routes.cpp with register<Name>Routes,
// declare it here and append it to the list in route_sets.cpp.
#pragma once

#include "route_set.h"
#include "server_state.h"

#include <QList>

using RegisterRoutes = void (*)(Router&, ServerState&);

struct RouteSet {
    const char* name;
    RegisterRoutes add;
};

void registerHealthRoutes(Router& router, ServerState& state);
void registerAuthRoutes(Router& router, ServerState& state);
void registerProgressRoutes(Router& router, ServerState& state);
void registerJournalRoutes(Router& router, ServerState& state);
void registerRatingRoutes(Router& router, ServerState& state);
void registerNotificationRoutes(Router& router, ServerState& state);
void registerContentRoutes(Router& router, ServerState& state);
void registerExamRoutes(Router& router, ServerState& state);
void registerUpdateRoutes(Router& router, ServerState& state);
void registerOfflineRoutes(Router& router, ServerState& state);
void registerSyncRoutes(Router& router, ServerState& state);
void registerFinanceRoutes(Router& router, ServerState& state);
void registerPeopleRoutes(Router& router, ServerState& state);
void registerAuthoringRoutes(Router& router, ServerState& state);
void registerStatsRoutes(Router& router, ServerState& state);
void registerLadderRoutes(Router& router, ServerState& state);

const QList<RouteSet>& allRouteSets();
