// Helpers shared by the staff route sets: who is asking, the branch's rows,
// the finance month of a request, money as the server's decimal text, and
// edits of the demo lists kept in ServerState.
#pragma once

#include "routes/route_sets.h"
#include "uzbek_text.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QStringList>
#include <functional>
#include <optional>

namespace staff {

inline Reply forbidden() { return Reply::error(403, QStringLiteral("Bu amal uchun ruxsat yo'q")); }
inline Reply notFound(const QString& what) { return Reply::error(404, what + QStringLiteral(" topilmadi")); }
inline Reply badRequest(const QString& message) { return Reply::error(400, message); }
inline Reply badBody() { return badRequest(QStringLiteral("So'rov tanasi noto'g'ri")); }
// A 400 naming every field that failed its check.
inline Reply invalidFields(const QJsonArray& problems) {
    return Reply::json(400, QJsonObject{{"statusCode", 400}, {"message", problems}});
}

inline QString roleOf(const QJsonObject& user) { return user.value("role").toString(); }
inline QString branchOf(const QJsonObject& user) { return user.value("branchId").toString(); }

// The signed-in user when their role is one of roles; else the reply to give.
struct Caller {
    std::optional<QJsonObject> user;
    Reply refusal;
    explicit operator bool() const { return user.has_value(); }
    const QJsonObject& operator*() const { return *user; }
    const QJsonObject* operator->() const { return &*user; }
};

inline Caller caller(const ServerState& state, const Request& req, const QStringList& roles) {
    Caller c;
    const auto user = state.userFor(req);
    if (!user) {
        c.refusal = ServerState::unauthorized();
        return c;
    }
    if (!roles.contains(roleOf(*user))) {
        c.refusal = forbidden();
        return c;
    }
    c.user = user;
    return c;
}

inline QString newId(const QString& prefix) {
    return prefix + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 16).rightJustified(6, '0');
}

inline QString newSecret() {
    static const char kChars[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 10; ++i) out += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return out;
}

// Salt and hash as ServerState::passwordMatches reads them.
inline void setPassword(QJsonObject& user, const QString& password) {
    const QString salt = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    user.insert("passwordSalt", salt);
    user.insert("passwordSha256",
                QString::fromLatin1(
                    QCryptographicHash::hash(salt.toUtf8() + password.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

// ---- lists of the demo data ----------------------------------------------

inline qsizetype indexById(const QJsonArray& a, const QString& id, const char* key = "id") {
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).toObject().value(QLatin1String(key)).toString() == id) return i;
    return -1;
}

inline std::optional<QJsonObject> find(const ServerState& state, const QString& section, const QString& id) {
    return state.rowById(section, id);
}

inline void store(ServerState& state, const QString& section, const QJsonObject& row) {
    QJsonArray a = state.list(section);
    const qsizetype i = indexById(a, row.value("id").toString());
    if (i < 0)
        a.append(row);
    else
        a.replace(i, row);
    state.setSection(section, a);
}

inline void remove(ServerState& state, const QString& section, const QString& id) {
    QJsonArray a = state.list(section);
    const qsizetype i = indexById(a, id);
    if (i >= 0) a.removeAt(i);
    state.setSection(section, a);
}

inline QList<QJsonObject> rows(const ServerState& state, const QString& section,
                               const std::function<bool(const QJsonObject&)>& keep = {}) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : state.list(section)) {
        const QJsonObject o = v.toObject();
        if (!keep || keep(o)) out.append(o);
    }
    return out;
}

// A teacher's or mentor's students as the students' own records say, so the
// profile and the staff list never disagree; none for other roles.
inline std::optional<qsizetype> assignedStudents(const ServerState& state, const QJsonObject& user) {
    const QString role = user.value("role").toString();
    if (role != "TEACHER" && role != "MENTOR") return std::nullopt;
    const char* key = role == "TEACHER" ? "teacherId" : "mentorId";
    const QString id = user.value("id").toString();
    return rows(state, "students", [&](const QJsonObject& s) { return s.value(key).toString() == id; }).size();
}

inline QString nameOfUser(const ServerState& state, const QString& id) {
    const auto u = state.userById(id);
    return u ? u->value("fullName").toString() : QString();
}

// ---- money ---------------------------------------------------------------

inline double amountOf(const QJsonValue& v) { return v.toString().toDouble(); }
inline QString money(double v) { return QString::number(v, 'f', 2); }
// "450000.00" -> "450 000 so'm"; the label of a sum is made from the text sent beside it.
inline QString moneyLabel(double v) { return uztext::moneyLabel(v); }
inline QString moneyLabel(const QString& v) { return uztext::moneyLabel(v); }

// ---- the finance month ---------------------------------------------------

inline QDate tashkentToday() { return tashkentDate(); }

inline QString monthName(int month) {
    static const char* kNames[] = {"Yanvar", "Fevral", "Mart",    "Aprel",   "May",    "Iyun",
                                   "Iyul",   "Avgust", "Sentabr", "Oktabr", "Noyabr", "Dekabr"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(kNames[month - 1]) : QString();
}

struct Month {
    int year = 0;
    int month = 1;
    QString key() const { return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')); }
    QJsonObject json() const {
        return QJsonObject{{"year", year},
                           {"month", month},
                           {"key", key()},
                           {"title", monthName(month) + QLatin1Char(' ') + QString::number(year)},
                           {"monthTitle", monthName(month)}};
    }
    bool holds(const QString& isoDate) const { return isoDate.startsWith(key()); }
};

// The month named by "year" and "month" of the query, else the current
// Tashkent month; an unreadable month gives none.
inline std::optional<Month> monthOf(const Request& req) {
    const auto y = req.queryValue(QStringLiteral("year"));
    const auto m = req.queryValue(QStringLiteral("month"));
    if (!y && !m) {
        const QDate d = tashkentToday();
        return Month{d.year(), d.month()};
    }
    bool okY = false, okM = false;
    const int year = y ? y->toInt(&okY) : 0;
    const int month = m ? m->toInt(&okM) : 0;
    if (!okY || !okM || month < 1 || month > 12 || year < 2000 || year > 2100) return std::nullopt;
    return Month{year, month};
}

inline Reply badMonth() { return badRequest(QStringLiteral("Oy noto'g'ri ko'rsatilgan")); }

}  // namespace staff
