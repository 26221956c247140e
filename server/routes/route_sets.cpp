#include "routes/route_sets.h"

const QList<RouteSet>& allRouteSets() {
    static const QList<RouteSet> sets{
        {"health", registerHealthRoutes},
        {"auth", registerAuthRoutes},
        {"content", registerContentRoutes},
        {"exams", registerExamRoutes},
        {"update", registerUpdateRoutes},
        {"offline", registerOfflineRoutes},
        {"sync", registerSyncRoutes},
        {"finance", registerFinanceRoutes},
        {"people", registerPeopleRoutes},
        {"authoring", registerAuthoringRoutes},
        {"stats", registerStatsRoutes},
    };
    return sets;
}
