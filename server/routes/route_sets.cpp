#include "routes/route_sets.h"

const QList<RouteSet>& allRouteSets() {
    static const QList<RouteSet> sets{
        {"health", registerHealthRoutes},
        {"auth", registerAuthRoutes},
        {"update", registerUpdateRoutes},
        {"finance", registerFinanceRoutes},
        {"people", registerPeopleRoutes},
        {"authoring", registerAuthoringRoutes},
        {"stats", registerStatsRoutes},
    };
    return sets;
}
