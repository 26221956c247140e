// The signed-in user's notifications, grouped by day, and marking them read.
#include "routes/progress_demo.h"
#include "routes/route_sets.h"

#include "uzbek_text.h"

namespace {

// Text that does not parse as a date is used as the heading unchanged, so the notification still
// appears in the list.
QString dayHeading(const QString& date) {
    const auto d = demo::parseDate(date);
    return d ? uztext::dayHeading(*d, demo::tashkentToday()) : date;
}

}  // namespace

void registerNotificationRoutes(Router& router, ServerState& state) {
    ProgressDemo& d = progressDemo(state);

    // Groups in one pass over the stored order: a new group starts whenever the heading differs
    // from the one before. Notifications of one day must therefore lie next to each other; days A,
    // A, B give two groups, but A, B, A would give three.
    router.add("GET", "/notifications", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const QString uid = user->value("id").toString();
        QJsonArray groups;
        QJsonObject group;
        qint64 unread = 0, total = 0;
        for (const QJsonValue& v : d.notifications) {
            const QJsonObject n = v.toObject();
            if (n.value("userId").toString() != uid) continue;
            ++total;
            if (!n.value("isRead").toBool()) ++unread;
            const QString heading = dayHeading(n.value("day").toString());
            if (group.value("day").toString() != heading) {
                // The group is still empty before the first notification, and this check keeps it
                // out of the answer.
                if (!group.isEmpty()) groups.append(group);
                group = QJsonObject{{"day", heading}, {"items", QJsonArray{}}};
            }
            QJsonObject row = n;
            // The owner id is not sent, and the day is already the group's heading.
            row.remove("userId");
            row.remove("day");
            if (row.value("icon").toString().isEmpty()) row.remove("icon");
            // The array is a copy, so it must be put back into the group after the append.
            QJsonArray items = group.value("items").toArray();
            items.append(row);
            group.insert("items", items);
        }
        // The loop closes a group only when the next one starts, so the last must be added here or
        // the final day would be lost.
        if (!group.isEmpty()) groups.append(group);
        return Reply::ok(QJsonObject{{"groups", groups}, {"unread", unread},
                                     {"unreadLabel", unread ? QStringLiteral("%1 ta yangi").arg(unread) : QString()},
                                     {"total", total}});
    });

    router.add("GET", "/notifications/unread-count", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        qint64 unread = 0;
        // The same owner and isRead test as in the list, so both routes report the same unread
        // number.
        for (const QJsonValue& v : d.notifications)
            if (v["userId"].toString() == user->value("id").toString() && !v["isRead"].toBool()) ++unread;
        return Reply::ok(QJsonObject{{"unread", unread}});
    });

    router.add("PATCH", "/notifications/{id}/read", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const QString id = req.params.value("id");
        for (qsizetype i = 0; i < d.notifications.size(); ++i) {
            QJsonObject n = d.notifications[i].toObject();
            // The owner is checked with the id, so another user's notification answers as not
            // found. Marking one that is already read succeeds again.
            if (n.value("id").toString() != id || n.value("userId") != user->value("id")) continue;
            n.insert("isRead", true);
            d.notifications[i] = n;
            return Reply::ok(QJsonObject{{"id", id}, {"isRead", true}});
        }
        return demo::notFound(QStringLiteral("Bildirishnoma topilmadi"));
    });

    router.add("POST", "/notifications/read-all", [&state, &d](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        qint64 changed = 0;
        for (qsizetype i = 0; i < d.notifications.size(); ++i) {
            QJsonObject n = d.notifications[i].toObject();
            // Skips those already read, so updated counts real changes: a second call straight
            // after gives 0.
            if (n.value("userId") != user->value("id") || n.value("isRead").toBool()) continue;
            n.insert("isRead", true);
            d.notifications[i] = n;
            ++changed;
        }
        return Reply::ok(QJsonObject{{"updated", changed}});
    });
}
