/*
 * Stores a signed-in session as separate text entries in a key-value store and builds it again at
 * the next start. save and clear begin one task per key and wait for them all through a shared
 * helper, while read fetches everything at once and checks it before returning a session. What
 * save writes as text, read must parse the same way. Store errors in save and clear end in
 * noteNotKept; those in read go on to the caller.
 */
#include "core/token_storage.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <vector>
#include <exception>

namespace {
Q_LOGGING_CATEGORY(lcTokens, "zarvek.session", QtDebugMsg)

const QString kAccess = QStringLiteral("zarvek.accessToken");
const QString kRefresh = QStringLiteral("zarvek.refreshToken");
const QString kExpires = QStringLiteral("zarvek.refreshExpiresAt");
const QString kId = QStringLiteral("zarvek.user.id");
const QString kName = QStringLiteral("zarvek.user.fullName");
const QString kRole = QStringLiteral("zarvek.user.role");
const QString kBranch = QStringLiteral("zarvek.user.branchId");
const QString kTeamLead = QStringLiteral("zarvek.user.isTeamLead");

// Waits for every task, then passes on the first failure.
QCoro::Task<void> all(std::vector<QCoro::Task<void>> tasks) {
    // A QCoro task starts running when it is called, so the store calls are already under way here
    // and the loop only collects their ends. "First" means first in the vector, not first in time.
    std::exception_ptr first;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}
}  // namespace

// A key store that cannot keep the session must not undo a sign-in: the client
// holds the session for this run, and the reason is logged once.
void TokenStorage::noteNotKept(const char* what, const std::exception& e) {
    // save and clear share this flag: after one refused save, a refused clear leaves no line in
    // the log.
    if (warned_) return;
    warned_ = true;
    qCDebug(lcTokens).noquote() << "session" << what << "only for this run:" << e.what();
}

QCoro::Task<void> TokenStorage::save(AuthSession s) {
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(store_.write(kAccess, s.accessToken));
    writes.push_back(store_.write(kRefresh, s.refreshToken));
    // UTC with milliseconds, the same format that read parses.
    writes.push_back(store_.write(kExpires, s.refreshExpiresAt.toUTC().toString(Qt::ISODateWithMs)));
    writes.push_back(store_.write(kId, s.user.id));
    writes.push_back(store_.write(kName, s.user.fullName));
    writes.push_back(store_.write(kRole, user_role::wire(s.user.role)));
    // No branch is written as an empty text, which also replaces the branch of an earlier user.
    // read turns it back into no branch.
    writes.push_back(store_.write(kBranch, s.user.branchId.value_or(QString())));
    writes.push_back(store_.write(kTeamLead, s.user.isTeamLead ? QStringLiteral("true") : QStringLiteral("false")));
    QCoro::Task<void> done = all(std::move(writes));
    try {
        co_await done;
    } catch (const KeyValueStoreError& e) {
        // Only the store's own error is swallowed; any other exception still reaches the caller.
        noteNotKept("kept in memory", e);
    }
}

QCoro::Task<void> TokenStorage::clear() {
    std::vector<QCoro::Task<void>> removals;
    for (const QString& k : {kAccess, kRefresh, kExpires, kId, kName, kRole, kBranch, kTeamLead})
        removals.push_back(store_.remove(k));
    QCoro::Task<void> done = all(std::move(removals));
    try {
        co_await done;
    } catch (const KeyValueStoreError& e) {
        noteNotKept("cleared", e);
    }
}

QCoro::Task<std::optional<AuthSession>> TokenStorage::read() {
    // One call for every key: at start each call is a round trip to the host.
    QHash<QString, QString> stored;
    {
        auto t = store_.readAll();
        stored = co_await t;
    }
    auto value = [&stored](const QString& key) {
        const auto it = stored.constFind(key);
        return it == stored.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    const std::optional<QString> access = value(kAccess), refresh = value(kRefresh), id = value(kId),
                                 role = value(kRole);
    // A missing expiry is not tested here: it falls to the check below, which clears the store.
    if (!access || !refresh || !id || !role) co_return std::nullopt;

    const std::optional<QString> expiresText = value(kExpires);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime expires = expiresText ? QDateTime::fromString(*expiresText, Qt::ISODateWithMs) : QDateTime();
    // Missing or unreadable counts as now, and so as already reached.
    if (!expires.isValid()) expires = now;
    // An expiry equal to now already counts as passed, which is how the substitute value above
    // leads to clear().
    if (expires <= now) {
        auto t = clear();
        co_await t;
        co_return std::nullopt;
    }

    const std::optional<QString> branch = value(kBranch), name = value(kName), teamLead = value(kTeamLead);

    AuthSession s;
    s.accessToken = *access;
    s.refreshToken = *refresh;
    s.refreshExpiresAt = expires;
    s.user.id = *id;
    s.user.fullName = name.value_or(QString());
    s.user.role = user_role::fromWire(*role);
    if (branch && !branch->isEmpty()) s.user.branchId = *branch;
    // Only the exact text "true" sets the flag; a missing entry or any other text gives false.
    s.user.isTeamLead = teamLead && *teamLead == QLatin1String("true");
    co_return s;
}
