// The outbox push. A client sends its outbox again whenever it did not see the
// answer (a lost connection, a program killed mid-push), so the server keeps
// what it has taken per user: journal entries and practices by client id,
// vocabulary cards by client id (else by step and seen count) and video
// watches by step and count. A repeat is ignored and answered as the first
// was. Tests read every push and what was taken (GET /__control/sync).
#include "routes/route_sets.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace {

struct Taken {
    QSet<QString> journal;
    QSet<QString> practices;
    QSet<QString> vocabIds;
    QHash<int, int> vocabSeen;   // step id → highest seen count taken
    QHash<int, int> videoCount;  // step id → highest watch count taken
};

struct SyncStore {
    QJsonArray pushes;
    QHash<QString, Taken> taken;  // by user id
    // What was taken, in arrival order, per list of the push.
    QJsonObject takenItems{{"journal", QJsonArray()},
                           {"practices", QJsonArray()},
                           {"vocabCards", QJsonArray()},
                           {"videoWatches", QJsonArray()}};

    void keep(const char* list, const QString& userId, QJsonObject item) {
        item.insert(QStringLiteral("userId"), userId);
        QJsonArray a = takenItems.value(QLatin1String(list)).toArray();
        a.append(item);
        takenItems.insert(QLatin1String(list), a);
    }

    // A new id is taken; an empty one cannot be told from another and is taken each time.
    static bool takeId(QSet<QString>& seen, const QString& id) {
        if (id.isEmpty()) return true;
        if (seen.contains(id)) return false;
        seen.insert(id);
        return true;
    }

    // A count that is not higher than the one taken for the step is a repeat.
    static bool takeCount(QHash<int, int>& seen, int step, int count) {
        const auto it = seen.constFind(step);
        if (it != seen.constEnd() && count <= *it) return false;
        seen.insert(step, count);
        return true;
    }

    void take(const QString& userId, const QJsonObject& body) {
        Taken& t = taken[userId];
        for (const auto& v : body.value("journal").toArray()) {
            const QJsonObject o = v.toObject();
            if (takeId(t.journal, o.value("clientId").toString())) keep("journal", userId, o);
        }
        for (const auto& v : body.value("practices").toArray()) {
            const QJsonObject o = v.toObject();
            if (takeId(t.practices, o.value("clientId").toString())) keep("practices", userId, o);
        }
        for (const auto& v : body.value("vocabCards").toArray()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("clientId").toString();
            const bool fresh = id.isEmpty()
                                   ? takeCount(t.vocabSeen, o.value("stepId").toInt(), o.value("seenCards").toInt())
                                   : takeId(t.vocabIds, id);
            if (fresh) keep("vocabCards", userId, o);
        }
        for (const auto& v : body.value("videoWatches").toArray()) {
            const QJsonObject o = v.toObject();
            if (takeCount(t.videoCount, o.value("stepId").toInt(), o.value("watchCount").toInt()))
                keep("videoWatches", userId, o);
        }
    }
};

}  // namespace

void registerSyncRoutes(Router& router, ServerState& state) {
    auto store = std::make_shared<SyncStore>();
    state.onReset([store] { *store = SyncStore(); });

    router.add("POST", "/sync/push", [&state, store](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto body = req.jsonObject();
        if (!body || !body->value("deviceId").isString())
            return Reply::error(400, QStringLiteral("Sinxronlash ma'lumoti noto'g'ri"));
        store->pushes.append(QJsonObject{{"userId", user->value("id")}, {"body", *body}});
        store->take(user->value("id").toString(), *body);
        // The answer counts what the push carried, so a repeat reads as the first did.
        QJsonObject accepted;
        for (const char* key : {"journal", "videoWatches", "vocabCards", "practices"})
            accepted.insert(QLatin1String(key), body->value(QLatin1String(key)).toArray().size());
        return Reply::ok(QJsonObject{{"ok", true}, {"accepted", accepted}});
    });

    state.controlRoutes().add("GET", "/sync", [store](const Request&) {
        return Reply::ok(QJsonObject{{"items", store->pushes}, {"taken", store->takenItems}});
    });
}
