/*
 * Pairs each route set's name with the function that registers it, in one fixed list that is built
 * on the first call and handed out by reference afterwards.
 */
#include "routes/route_sets.h"

const QList<RouteSet>& allRouteSets() {
    // A function declared in the header but not listed here is not part of the result.
    static const QList<RouteSet> sets{
        {"health", registerHealthRoutes},
        {"auth", registerAuthRoutes},
        {"progress", registerProgressRoutes},
        {"journal", registerJournalRoutes},
        {"rating", registerRatingRoutes},
        {"notification", registerNotificationRoutes},
        {"content", registerContentRoutes},
        {"exams", registerExamRoutes},
        {"update", registerUpdateRoutes},
        {"offline", registerOfflineRoutes},
        {"sync", registerSyncRoutes},
        {"finance", registerFinanceRoutes},
        {"people", registerPeopleRoutes},
        {"authoring", registerAuthoringRoutes},
        {"stats", registerStatsRoutes},
        {"ladder", registerLadderRoutes},
    };
    return sets;
}
