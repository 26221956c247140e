// Sign-in, token refresh, sign-out and the signed-in user's profile.
#include "routes/route_sets.h"
#include "routes/staff_common.h"

#include <QJsonArray>

namespace {

Reply badBody() { return Reply::error(400, QStringLiteral("So'rov tanasi noto'g'ri")); }

// Fields are picked by name, so whatever else the user row holds stays out of the answer.
QJsonObject profileOf(const ServerState& state, const QJsonObject& user) {
    QJsonObject me{{"id", user.value("id")},
                   {"phone", user.value("phone")},
                   {"fullName", user.value("fullName")},
                   {"role", user.value("role")}};
    const QString branchId = user.value("branchId").toString();
    // The branch is left out both when the user has none and when its id is not in the list.
    if (!branchId.isEmpty()) {
        for (const QJsonValue& b : state.list(QStringLiteral("branches")))
            if (b.toObject().value("id").toString() == branchId) me.insert("branch", b.toObject());
    }
    if (user.contains("student")) me.insert("student", user.value("student"));
    // The test is whether there is a count, not its value, so a count of 0 is sent too.
    if (const auto n = staff::assignedStudents(state, user)) me.insert("assignedStudentCount", *n);
    return me;
}

}  // namespace

void registerAuthRoutes(Router& router, ServerState& state) {
    router.add("POST", "/auth/login", [&state](const Request& req) {
        const auto body = req.jsonObject();
        if (!body) return badBody();
        const QJsonValue phone = body->value("phone");
        const QJsonValue password = body->value("password");
        // Both fields are checked before answering, so "message" is a list here, where
        // Reply::error() sends a single string.
        QJsonArray problems;
        if (!phone.isString() || phone.toString().isEmpty()) problems.append("Telefon raqami kiritilmagan");
        if (!password.isString() || password.toString().isEmpty()) problems.append("Parol kiritilmagan");
        if (!problems.isEmpty())
            return Reply::json(400, QJsonObject{{"statusCode", 400}, {"message", problems}});
        const auto user = state.userByPhone(phone.toString());
        // An unknown phone and a wrong password get the same answer, so it does not tell which
        // phones have an account.
        if (!user || !state.passwordMatches(*user, password.toString()))
            return Reply::error(401, QStringLiteral("Telefon raqami yoki parol noto'g'ri"));
        // This comes after the password check, so only someone who knows the password learns that
        // the account is blocked.
        if (user->value("isBlocked").toBool(false))
            return Reply::error(403, QStringLiteral("Hisob bloklangan"));
        return Reply::ok(state.issueSession(user->value("id").toString()));
    });

    router.add("POST", "/auth/refresh", [&state](const Request& req) {
        const auto body = req.jsonObject();
        // A missing or non-string token is a malformed request (400); one the state does not
        // accept is an ended session (401).
        if (!body || !body->value("refreshToken").isString()) return badBody();
        const auto session = state.refreshSession(body->value("refreshToken").toString());
        if (!session) return Reply::error(401, QStringLiteral("Sessiya muddati tugagan"));
        return Reply::ok(*session);
    });

    router.add("POST", "/auth/logout", [&state](const Request& req) {
        // The caller must still be signed in, so a second sign-out with a revoked token is refused
        // rather than answered with ok.
        if (!state.userFor(req)) return ServerState::unauthorized();
        state.revokeByAccessToken(req.bearer());
        return Reply::ok(QJsonObject{{"ok", true}});
    });

    router.add("GET", "/auth/me", [&state](const Request& req) {
        // The user is looked up anew on each call, so the profile shows the current row and not
        // the one from sign-in.
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        return Reply::ok(profileOf(state, *user));
    });
}
