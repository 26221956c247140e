// The server's memory between calls: the demo data (a JSON object whose
// top-level keys are the sections of the route sets, e.g. "users"), the
// issued tokens and their lifetimes. reset() brings back the loaded data.
#pragma once

#include "route_set.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// Tashkent wall-clock time (UTC+5) as the routes see it: the real time, or
// the moment fixed by the test controls so time-dependent answers hold still.
QDateTime tashkentNow();
inline QDate tashkentDate() { return tashkentNow().date(); }
void fixTashkentClock(std::optional<QDateTime> at);

class ServerState {
public:
    explicit ServerState(QJsonObject demoData);

    // The whole demo data, changeable by route sets (an action that changes
    // data writes it back here, so later calls see it).
    QJsonObject& data() { return data_; }
    QJsonObject section(const QString& name) const { return data_.value(name).toObject(); }
    QJsonArray list(const QString& name) const { return data_.value(name).toArray(); }
    void setSection(const QString& name, const QJsonValue& value) {
        data_.insert(name, value);
        index_.remove(name);
        ++revision_;
    }
    // Changes with every change of the data: caches of derived lookups key on it.
    quint64 revision() const { return revision_; }
    // The row of a list section whose "id" is id, looked up through an index
    // kept until the section changes (lists grow to many thousands of rows).
    std::optional<QJsonObject> rowById(const QString& section, const QString& id) const;

    // Users (the "users" list). Each has id, phone, fullName, role, optional
    // branchId, isTeamLead and the salt and hash of its password.
    std::optional<QJsonObject> userById(const QString& id) const;
    std::optional<QJsonObject> userByPhone(const QString& phone) const;
    bool passwordMatches(const QJsonObject& user, const QString& password) const;

    // Tokens. A session is an access token and a refresh token; refreshing
    // replaces both (the old refresh token stops working).
    QJsonObject issueSession(const QString& userId);
    std::optional<QJsonObject> refreshSession(const QString& refreshToken);
    void revokeByAccessToken(const QString& accessToken);
    // The signed-in user of the request (a valid, unexpired bearer), or none.
    std::optional<QJsonObject> userFor(const Request& request) const;
    // The answer a route gives when userFor() found none.
    static Reply unauthorized() { return Reply::error(401, QStringLiteral("Avtorizatsiya talab qilinadi")); }

    void setAccessTtlMs(qint64 ms) { accessTtlMs_ = ms; }
    void setRefreshTtlMs(qint64 ms) { refreshTtlMs_ = ms; }
    qint64 accessTtlMs() const { return accessTtlMs_; }
    qint64 refreshTtlMs() const { return refreshTtlMs_; }
    void expireAllRefreshTokens();
    void expireAllAccessTokens();

    // Test controls of the route sets, answered under /__control in test mode
    // (paths relative to /__control).
    Router& controlRoutes() { return controlRoutes_; }

    // A route set with state of its own registers how to forget it.
    void onReset(std::function<void()> callback) { resetCallbacks_.push_back(std::move(callback)); }
    void reset();


private:
    struct Token {
        QString userId;
        QString sessionId;
        QDateTime expiresAt;
    };
    static QString newToken();

    QJsonObject initial_;
    QJsonObject data_;
    mutable QHash<QString, QHash<QString, qsizetype>> index_;
    quint64 revision_ = 1;
    QHash<QString, Token> access_;
    QHash<QString, Token> refresh_;
    qint64 accessTtlMs_ = 15 * 60 * 1000;
    qint64 refreshTtlMs_ = 30LL * 24 * 3600 * 1000;
    QList<std::function<void()>> resetCallbacks_;
    Router controlRoutes_;
};
