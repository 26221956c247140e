// The percent rating of the signed-in user's branch or of the whole network.
#include "routes/progress_demo.h"
#include "routes/route_sets.h"

#include <algorithm>

namespace {

constexpr int kTop = 4;

// Keeps the first word and the initial of the second, dropping the rest: "Aaa Bbb Ccc" becomes
// "Aaa B.". A name of fewer than two words is returned unchanged.
QString displayName(const QString& fullName) {
    const QStringList parts = fullName.split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) return fullName;
    return parts[0] + " " + parts[1].left(1) + ".";
}

QJsonObject ratingRow(const QJsonObject& s, int position, bool isMe) {
    return QJsonObject{{"studentId", s.value("id")},
                       {"position", position},
                       {"positionLabel", QString::number(position)},
                       {"fullName", s.value("fullName")},
                       {"displayName", displayName(s.value("fullName").toString())},
                       {"isMe", isMe},
                       {"percentLabel", demo::percentLabel(s)},
                       {"isRedList", s.value("isRedList")},
                       // The days go beside it in their own field; pages that show them join the two.
                       {"subLabel", QStringLiteral("%1-qadam").arg(s.value("currentStep").toInteger())},
                       {"daysSinceEnroll", s.value("daysSinceEnroll")}};
}

}  // namespace

void registerRatingRoutes(Router& router, ServerState& state) {
    // Ranks the students in scope, sends the first kTop and adds the caller's own place
    // separately. Without a scope in the query the branch is used.
    router.add("GET", "/stats/rating", [&state](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const QString scope = req.queryValue(QStringLiteral("scope")).value_or(QStringLiteral("branch"));
        if (scope != "branch" && scope != "network") return Reply::error(400, QStringLiteral("scope noto'g'ri"));
        const QString branch = user->value("branchId").toString();
        QList<QJsonObject> rows;
        for (const QJsonObject& s : demo::students(state)) {
            // A user without a branch gets everyone even in branch scope.
            if (scope == "branch" && !branch.isEmpty() && s.value("branchId").toString() != branch) continue;
            rows.append(s);
        }
        // Percents are stored as text and must be compared as numbers, since as text "9.5" would
        // rank above "10.0". Text that is no number counts as 0. The stable sort keeps equal
        // percents in their stored order, so places do not jump between requests.
        std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("percent").toString().toDouble() > b.value("percent").toString().toDouble();
        });
        const auto me = demo::studentOfUser(state, *user);
        QJsonArray items;
        QJsonObject mine;
        // Runs past the top rows because the caller may be further down. At index 6 they get
        // position 7, inTop false and the note "Siz 7-o'rindasiz"; at index 3 they are in items
        // and in "me", without a note.
        for (int i = 0; i < rows.size(); ++i) {
            const bool isMe = me && rows[i].value("id") == me->value("id");
            if (i < kTop) items.append(ratingRow(rows[i], i + 1, isMe));
            if (isMe) {
                mine = ratingRow(rows[i], i + 1, true);
                mine.insert("inTop", i < kTop);
                if (i >= kTop) mine.insert("note", QStringLiteral("Siz %1-o'rindasiz").arg(i + 1));
            }
        }
        QJsonObject answer{{"scope", scope},
                           {"scopeLabel", scope == "branch" ? "Filialim" : "Butun tarmoq"},
                           {"items", items}};
        // Left out when the caller is no student or is not among the ranked rows.
        if (!mine.isEmpty()) answer.insert("me", mine);
        return Reply::ok(answer);
    });
}
