/*
 * Answers GET /health with a constant status, reading neither request nor state.
 */
#include "routes/route_sets.h"

void registerHealthRoutes(Router& router, ServerState&) {
    router.add("GET", "/health", [](const Request&) { return Reply::ok(QJsonObject{{"status", "ok"}}); });
}
