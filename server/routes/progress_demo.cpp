/*
 * Turns the server's stored JSON rows into the values the route handlers work with, and writes a
 * student's step back. Student reads return copies passed through demo_org::flat, so changing one
 * has no effect on the state; moveStep is the way a step change gets stored. The queue, journals,
 * notes and marks work differently: a single ProgressDemo, shared by the process, is filled from
 * the state on first use, edited in place by handlers and refilled when the state is reset.
 */
#include "routes/progress_demo.h"

#include "demo_org.h"

namespace demo {

QDate tashkentToday() { return tashkentDate(); }

QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Text that is malformed or names no real day, such as 2023-02-30, gives none.
std::optional<QDate> parseDate(const QString& text) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

QList<QJsonObject> students(const ServerState& state) {
    QList<QJsonObject> out;
    const QJsonArray all = state.list(QStringLiteral("students"));
    out.reserve(all.size());
    for (const QJsonValue& v : all) out.append(demo_org::flat(v.toObject()));
    return out;
}

std::optional<QJsonObject> studentById(const ServerState& state, const QString& id) {
    const auto s = state.rowById(QStringLiteral("students"), id);
    if (!s) return std::nullopt;
    return demo_org::flat(*s);
}

// Users of other roles get none at once. When the user carries a student id, that id alone
// decides, and a miss does not fall back to the userId scan below.
std::optional<QJsonObject> studentOfUser(const ServerState& state, const QJsonObject& user) {
    if (user.value("role").toString() != QLatin1String("STUDENT")) return std::nullopt;
    const QString id = user.value("student").toObject().value("id").toString();
    if (!id.isEmpty()) return studentById(state, id);
    for (const QJsonValue& v : state.list(QStringLiteral("students")))
        if (v.toObject().value("userId").toString() == user.value("id").toString()) return demo_org::flat(v.toObject());
    return std::nullopt;
}

// Works on a copy of the whole list, so nothing changes until setSection stores it. A step below 1
// is raised to 1; there is no upper limit here, so callers check that themselves.
bool moveStep(ServerState& state, const QString& studentId, qint64 step) {
    QJsonArray all = state.list(QStringLiteral("students"));
    for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject s = all.at(i).toObject();
        if (s.value("id").toString() != studentId) continue;
        QJsonObject stats = s.value("stats").toObject();
        stats.insert("currentStep", std::max<qint64>(1, step));
        s.insert("stats", stats);
        // A step moved on leaves the exam it waited at behind.
        s.insert("examState", QString());
        // Comes after both inserts, so the figures are worked out from the new step and the
        // cleared exam state.
        demo_org::refreshStats(s, tashkentToday());
        all.replace(i, s);
        state.setSection(QStringLiteral("students"), all);
        return true;
    }
    return false;
}

// The percent is kept as text; a JSON number here would read as empty and leave a bare "%".
QString percentLabel(const QJsonObject& s) { return s.value("percent").toString() + QStringLiteral("%"); }

QJsonObject redListRow(const QJsonObject& s) {
    const qint64 steps = s.value("approvedSteps").toInteger();
    const qint64 days = s.value("daysSinceEnroll").toInteger();
    return QJsonObject{
        {"studentId", s.value("id")},
        {"fullName", s.value("fullName")},
        {"percent", s.value("percent")},
        {"summaryLabel", QStringLiteral("%1-qadam · %2 kun").arg(s.value("currentStep").toInteger()).arg(days)},
        {"formulaLabel", QStringLiteral("%1 qadam × 100 / %2 kun").arg(steps).arg(days)},
        {"status", s.value("status")},
    };
}

Reply forbidden() { return Reply::error(403, QStringLiteral("Bu amal uchun ruxsat yo'q")); }
Reply badBody() { return Reply::error(400, QStringLiteral("So'rov tanasi noto'g'ri")); }
Reply notFound(const QString& message) { return Reply::error(404, message); }
bool hasRole(const QJsonObject& user, const char* role) { return user.value("role").toString() == QLatin1String(role); }

}  // namespace demo

namespace {

void fill(ProgressDemo& d, const ServerState& state) {
    // Starting from an empty object keeps edits made before a reset from surviving it.
    d = ProgressDemo{};
    d.queue = state.list(QStringLiteral("queue"));
    d.notifications = state.list(QStringLiteral("notifications"));
    d.journals = state.section(QStringLiteral("journals"));
    d.notes = state.section(QStringLiteral("notes"));
    d.talks = state.section(QStringLiteral("talks"));
    d.talkedToday = state.section(QStringLiteral("talkedToday"));
    d.teamLeadReady = state.section(QStringLiteral("teamLeadReady"));
    const QJsonObject counters = state.section(QStringLiteral("counters"));
    d.approvedToday = counters.value("approvedToday").toInteger();
    d.nextId = int(counters.value("nextId").toInteger(1));
}

}  // namespace

// The object is refilled in place and never replaced, so references that routes took at
// registration stay valid across resets. The hook keeps a reference to state, which must therefore
// outlive it.
ProgressDemo& progressDemo(ServerState& state) {
    static ProgressDemo* held = nullptr;
    if (!held) {
        held = new ProgressDemo;
        fill(*held, state);
        state.onReset([&state] { fill(*held, state); });
    }
    return *held;
}
