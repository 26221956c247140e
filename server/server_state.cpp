/*
 * Finds rows of the demo data through indexes built on first use, and issues, checks, renews and
 * revokes tokens. A request's bearer leads through access_ to a user id, and from there through
 * rowById() to the user's current row. The two tokens of a session carry the same session id, by
 * which refreshing and revoking find what else must end. Token lifetimes run on real UTC time, so
 * fixing the Tashkent clock does not affect them.
 */
#include "server_state.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {
// One clock for the whole process, not one per ServerState.
std::optional<QDateTime> fixedClock;
}

QDateTime tashkentNow() {
    if (fixedClock) return *fixedClock;
    // The shifted date and time are put into a new QDateTime without the UTC mark, so the result
    // carries Tashkent's digits: 20:30 UTC on 6 December reads 01:30 on 7 December.
    const QDateTime utc = QDateTime::currentDateTimeUtc().addSecs(5 * 3600);
    return QDateTime(utc.date(), utc.time());
}

void fixTashkentClock(std::optional<QDateTime> at) { fixedClock = std::move(at); }

// initial_ is declared before data_, so it takes its copy before demoData is moved from.
ServerState::ServerState(QJsonObject demoData) : initial_(demoData), data_(std::move(demoData)) {}

std::optional<QJsonObject> ServerState::rowById(const QString& section, const QString& id) const {
    const QJsonArray rows = data_.value(section).toArray();
    auto it = index_.find(section);
    if (it == index_.end()) {
        QHash<QString, qsizetype> built;
        built.reserve(rows.size());
        // insert() replaces an earlier value, so of rows with the same id the last one is found.
        for (qsizetype i = 0; i < rows.size(); ++i) built.insert(rows.at(i).toObject().value("id").toString(), i);
        it = index_.insert(section, built);
    }
    const qsizetype i = it->value(id, -1);
    // Writing through data() does not drop the index, so the position is checked against the
    // current rows, here for its range and below for the id. A stale position gives none, not
    // another user's row.
    if (i < 0 || i >= rows.size()) return std::nullopt;
    const QJsonObject row = rows.at(i).toObject();
    if (row.value("id").toString() != id) return std::nullopt;
    return row;
}

std::optional<QJsonObject> ServerState::userById(const QString& id) const { return rowById(QStringLiteral("users"), id); }

// Scans the list without an index; the first user with the phone wins.
std::optional<QJsonObject> ServerState::userByPhone(const QString& phone) const {
    for (const QJsonValue& v : list(QStringLiteral("users")))
        if (v.toObject().value("phone").toString() == phone) return v.toObject();
    return std::nullopt;
}

bool ServerState::passwordMatches(const QJsonObject& user, const QString& password) const {
    const QByteArray salt = user.value("passwordSalt").toString().toUtf8();
    const QByteArray want = QByteArray::fromHex(user.value("passwordSha256").toString().toLatin1());
    const QByteArray got = QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
    // A user without a stored hash has an empty want and never matches. Equal sizes also keep
    // want[i] in range below.
    if (want.size() != got.size() || want.isEmpty()) return false;
    // Compare every byte, so the time taken says nothing about the prefix.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(want[i] ^ got[i]);
    return diff == 0;
}

// Eight 32-bit words from the system's generator make 32 bytes, written as 64 hex characters.
QString ServerState::newToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QJsonObject ServerState::issueSession(const QString& userId) {
    const auto user = userById(userId);
    // The empty object stands for an unknown user; refreshSession() turns it into none.
    if (!user) return {};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString sessionId = newToken();
    const QString accessToken = newToken();
    const QString refreshToken = newToken();
    const QDateTime refreshEnd = now.addMSecs(refreshTtlMs_);
    access_.insert(accessToken, {userId, sessionId, now.addMSecs(accessTtlMs_)});
    refresh_.insert(refreshToken, {userId, sessionId, refreshEnd});
    QJsonObject u{{"id", user->value("id")},
                  {"fullName", user->value("fullName")},
                  {"role", user->value("role")},
                  {"isTeamLead", user->value("isTeamLead").toBool(false)}};
    // The key is left out, not sent as null, for a user without a branch.
    if (user->contains("branchId")) u.insert("branchId", user->value("branchId"));
    return QJsonObject{{"accessToken", accessToken},
                       {"refreshToken", refreshToken},
                       {"refreshExpiresAt", refreshEnd.toString(Qt::ISODateWithMs)},
                       {"user", u}};
}

std::optional<QJsonObject> ServerState::refreshSession(const QString& refreshToken) {
    const auto it = refresh_.constFind(refreshToken);
    if (it == refresh_.cend()) return std::nullopt;
    // Copied because erase() ends the iterator, while the session and user ids are needed below.
    const Token t = *it;
    refresh_.erase(it);
    // The old access tokens of this session end with it.
    for (auto a = access_.begin(); a != access_.end();)
        a = a->sessionId == t.sessionId ? access_.erase(a) : std::next(a);
    // Checked only after the removal, so an expired refresh token is used up too and takes its
    // session's access tokens with it.
    if (t.expiresAt <= QDateTime::currentDateTimeUtc()) return std::nullopt;
    QJsonObject s = issueSession(t.userId);
    if (s.isEmpty()) return std::nullopt;
    return s;
}

void ServerState::revokeByAccessToken(const QString& accessToken) {
    const auto it = access_.constFind(accessToken);
    if (it == access_.cend()) return;
    // Copied first, as the loop erases the entry that it points to. An expired access token still
    // in the map also ends its session.
    const QString sessionId = it->sessionId;
    for (auto a = access_.begin(); a != access_.end();)
        a = a->sessionId == sessionId ? access_.erase(a) : std::next(a);
    for (auto r = refresh_.begin(); r != refresh_.end();)
        r = r->sessionId == sessionId ? refresh_.erase(r) : std::next(r);
}

std::optional<QJsonObject> ServerState::userFor(const Request& request) const {
    const QString token = request.bearer();
    if (token.isEmpty()) return std::nullopt;
    const auto it = access_.constFind(token);
    if (it == access_.cend() || it->expiresAt <= QDateTime::currentDateTimeUtc()) return std::nullopt;
    // The user is read anew for each request, so a changed role counts at once and a removed
    // user's token gives none.
    return userById(it->userId);
}

void ServerState::expireAllRefreshTokens() {
    // The tokens stay in their map with an end one second ago, so they fail by the same check as
    // tokens that ran out by themselves.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (Token& t : refresh_) t.expiresAt = past;
}

void ServerState::expireAllAccessTokens() {
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (Token& t : access_) t.expiresAt = past;
}

void ServerState::reset() {
    data_ = initial_;
    index_.clear();
    // Counted up, not set back to 1, so a cache filled before the reset sees a new number.
    ++revision_;
    fixTashkentClock(std::nullopt);
    access_.clear();
    refresh_.clear();
    // Last, so the callbacks find the data already restored and the tokens gone.
    for (const auto& cb : resetCallbacks_) cb();
}
