// The outbox push: the server keeps every accepted push so tests can read
// what arrived (GET /__control/sync).
#include "routes/route_sets.h"

#include <memory>

void registerSyncRoutes(Router& router, ServerState& state) {
    auto pushes = std::make_shared<QJsonArray>();
    state.onReset([pushes] { *pushes = QJsonArray(); });

    router.add("POST", "/sync/push", [&state, pushes](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto body = req.jsonObject();
        if (!body || !body->value("deviceId").isString())
            return Reply::error(400, QStringLiteral("Sinxronlash ma'lumoti noto'g'ri"));
        pushes->append(QJsonObject{{"userId", user->value("id")}, {"body", *body}});
        QJsonObject accepted;
        for (const char* key : {"journal", "videoWatches", "vocabCards", "practices"})
            accepted.insert(QLatin1String(key), body->value(QLatin1String(key)).toArray().size());
        return Reply::ok(QJsonObject{{"ok", true}, {"accepted", accepted}});
    });

    state.controlRoutes().add("GET", "/sync", [pushes](const Request&) {
        return Reply::ok(QJsonObject{{"items", *pushes}});
    });
}
