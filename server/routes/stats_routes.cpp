// The super admin's view of the network: finance across branches (also as
// CSV), key figures, the branch comparison and teacher quality.
#include "routes/staff_common.h"

using namespace staff;

// The callers below parse income and expense from strings and read students as a number. If those
// JSON types changed, the conversions would quietly give 0 instead of failing.
QJsonObject branchMoney(const ServerState& state, const QString& branch, int year, int month);

namespace {

// A branch average must be strictly under this to be flagged, so exactly 50 passes. The alert text
// of /stats/branches spells out 50% by hand and has to change together with it.
constexpr double kNormPercent = 50.0;
// Both limits are inclusive and are compared with a whole percentage: 10 is still SIFATLI, 11 to
// 20 is KUZATUVDA, 21 is XAVFLI.
constexpr qint64 kGoodMax = 10;
constexpr qint64 kWatchMax = 20;

// The percentage is stored as a string. A missing or unreadable one becomes 0, and the averages
// below still count that student in the divisor.
double percentOf(const QJsonObject& student) { return student.value("stats")["percent"].toString().toDouble(); }

// 1 of 3 gives "33.3". A zero or negative whole gives "0" without dividing; a negative part keeps
// its sign, so a loss of 50 on an income of 100 gives "-50.0".
QString share(double part, double whole) { return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) : "0"; }

// Quotes a field only when a comma, quote or newline would break the row, and doubles the quotes
// inside it. The replace runs on a copy because it edits in place.
QString csvField(const QString& v) {
    if (!v.contains(',') && !v.contains('"') && !v.contains('\n')) return v;
    return QLatin1Char('"') + QString(v).replace("\"", "\"\"") + QLatin1Char('"');
}

// The network margin comes from the summed totals, not from averaging the branch margins: incomes
// 100 and 300 with expenses 50 and 270 leave 80 of 400, "20.0", where the mean of 50 and 10 would
// say 30.
QJsonObject networkFinance(const ServerState& state) {
    const QDate today = tashkentToday();
    const Month m{today.year(), today.month()};
    QJsonArray items;
    double income = 0, expense = 0;
    qint64 payers = 0;
    for (const QJsonObject& b : rows(state, "branches")) {
        const QJsonObject money = branchMoney(state, b.value("id").toString(), m.year, m.month);
        income += money.value("income").toString().toDouble();
        expense += money.value("expense").toString().toDouble();
        payers += money.value("students").toInteger();
        items.append(QJsonObject{{"branchId", b.value("id")},
                                 {"name", b.value("name")},
                                 {"income", money.value("income")},
                                 {"expense", money.value("expense")},
                                 {"profit", money.value("profit")},
                                 {"margin", money.value("margin")}});
    }
    return QJsonObject{{"period", m.json()},
                       {"branches", items.size()},
                       {"students", payers},
                       {"income", staff::money(income)},
                       {"expense", staff::money(expense)},
                       {"profit", staff::money(income - expense)},
                       {"margin", share(income - expense, income)},
                       {"items", items},
                       {"formula", "Foyda = daromad − xarajat; marja = foyda ÷ daromad"}};
}

// Works from the finished report, so the CSV shows the same strings as the JSON. Only the name
// passes through csvField; amounts and margins are joined as they are and must stay free of
// commas.
QByteArray networkCsv(const QJsonObject& report) {
    QString out = QStringLiteral("Filial,Daromad,Xarajat,Foyda,Marja %\r\n");
    for (const QJsonValue& v : report.value("items").toArray()) {
        const QJsonObject r = v.toObject();
        out += QStringList{csvField(r.value("name").toString()), r.value("income").toString(),
                           r.value("expense").toString(), r.value("profit").toString(), r.value("margin").toString()}
                   .join(',') +
               QStringLiteral("\r\n");
    }
    out += QStringList{QStringLiteral("Jami"), report.value("income").toString(), report.value("expense").toString(),
                       report.value("profit").toString(), report.value("margin").toString()}
               .join(',') +
           QStringLiteral("\r\n");
    return out.toUtf8();
}

}  // namespace

// The handlers hold state by reference, so it must outlive the router. No figures are cached: each
// request recomputes them from the current rows.
void registerStatsRoutes(Router& router, ServerState& state) {
    router.add("GET", "/finance/network", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const QJsonObject report = networkFinance(state);
        // A missing format means json. The comparison is exact, so "CSV" in capitals gets the 400.
        const QString format = req.queryValue("format").value_or("json");
        if (format == "csv") return Reply::text(200, networkCsv(report), "text/csv; charset=utf-8");
        if (format != "json") return badRequest(QStringLiteral("Format noto'g'ri"));
        return Reply::ok(report);
    });

    router.add("GET", "/stats/network-overview", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const auto students = rows(state, "students");
        const QDate today = tashkentToday();
        const Month m{today.year(), today.month()};
        qint64 fresh = 0, red = 0;
        double sum = 0;
        for (const QJsonObject& s : students) {
            if (m.holds(s.value("enrolledOn").toString())) ++fresh;
            if (s.value("stats")["isRedList"].toBool()) ++red;
            sum += percentOf(s);
        }
        const QJsonObject exams = state.section("examsToday");
        // The day's total is derived from these two: 7 passed and 3 failed give 10 exams with
        // shares "70.0" and "30.0". With no exams both shares are "0".
        const qint64 passed = exams.value("passed").toInteger();
        const qint64 failed = exams.value("failed").toInteger();
        return Reply::ok(QJsonObject{
            {"branches", state.list("branches").size()},
            {"headline", "Tarmoq ko'rsatkichlari"},
            {"note", "Ko'rsatkichlar har kuni yangilanadi"},
            {"kpi", QJsonObject{{"students", students.size()},
                                {"newStudents", fresh},
                                {"avgPercent", students.isEmpty() ? "0" : QString::number(sum / students.size(), 'f', 2)},
                                {"formula", "o'quvchilar foizlarining o'rtachasi"},
                                {"redList", red},
                                {"redListShare", share(red, students.size())},
                                {"examToday", passed + failed},
                                {"examPassShare", share(passed, passed + failed)},
                                {"examFailShare", share(failed, passed + failed)}}}});
    });

    router.add("GET", "/stats/branches", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        const QDate today = tashkentToday();
        QJsonArray items;
        QStringList below;
        for (const QJsonObject& b : rows(state, "branches")) {
            const QString id = b.value("id").toString();
            // The students are filtered afresh for each branch, so the work grows with branches
            // times students. A student whose branch matches no row is left out here but still
            // counted by the network overview.
            const auto students = rows(state, "students", [&](const QJsonObject& s) { return branchOf(s) == id; });
            double sum = 0;
            qint64 red = 0;
            for (const QJsonObject& s : students) {
                sum += percentOf(s);
                if (s.value("stats")["isRedList"].toBool()) ++red;
            }
            const double avg = students.isEmpty() ? 0 : sum / students.size();
            // A branch without students has average 0 but is not flagged. The unrounded average is
            // compared, so 49.96 is labelled "50.0%" and still counts as below the norm.
            const bool isBelow = !students.isEmpty() && avg < kNormPercent;
            if (isBelow) below.append(b.value("name").toString());
            const QJsonObject money = branchMoney(state, id, today.year(), today.month());
            items.append(QJsonObject{{"branchId", id},
                                     {"name", b.value("name")},
                                     {"district", b.value("district")},
                                     {"students", students.size()},
                                     {"avgPercentLabel", QString::number(avg, 'f', 1) + "%"},
                                     {"isBelowNorm", isBelow},
                                     {"redListCount", red},
                                     {"redListLabel", share(red, students.size()) + "%"},
                                     {"income", money.value("income")},
                                     {"expense", money.value("expense")},
                                     {"profit", money.value("profit")},
                                     {"margin", money.value("margin")}});
        }
        QJsonValue alert = QJsonValue::Null;
        if (!below.isEmpty())
            alert = QJsonObject{{"message", below.join(", ") + ": o'rtacha foiz me'yordan (50%) past"}};
        return Reply::ok(QJsonObject{{"items", items}, {"alert", alert}});
    });

    router.add("GET", "/stats/teacher-quality", [&state](const Request& req) {
        const auto c = caller(state, req, {"SUPER_ADMIN"});
        if (!c) return c.refusal;
        QJsonArray items;
        qint64 worst = 0;
        for (const QJsonObject& t : rows(state, "teacherStats")) {
            const auto teacher = state.userById(t.value("teacherId").toString());
            // A statistics row whose teacher no longer resolves is dropped before the verdict, so
            // it cannot raise the alert count either.
            if (!teacher) continue;
            const qint64 answers = t.value("examAnswers").toInteger();
            const qint64 wrong = t.value("wrongAnswers").toInteger();
            // Integer division after adding half the divisor rounds to the nearest percent, halves
            // up: 1 wrong of 8 is (100 + 4) / 8 = 13. The verdict uses this rounded value, so 13
            // wrong of 125 (10.4%) becomes 10 and stays SIFATLI. No answers gives 0, also SIFATLI.
            const qint64 fail = answers > 0 ? (100 * wrong + answers / 2) / answers : 0;
            const QString verdict = fail <= kGoodMax ? "SIFATLI" : fail <= kWatchMax ? "KUZATUVDA" : "XAVFLI";
            if (verdict == "XAVFLI") ++worst;
            static const QHash<QString, QString> kLabels{
                {"SIFATLI", "Sifatli"}, {"KUZATUVDA", "Kuzatuvda"}, {"XAVFLI", "Xavfli"}};
            const auto branch = find(state, "branches", branchOf(*teacher));
            // Only the bar is capped: 5 wrong of 4 answers would be labelled 125% with a bar of
            // 100. An unknown branch is sent as an empty string.
            items.append(QJsonObject{{"teacherId", teacher->value("id")},
                                     {"fullName", teacher->value("fullName")},
                                     {"branch", branch ? branch->value("name") : QJsonValue(QString())},
                                     {"approvedLabel", QStringLiteral("%1 ta qadam tasdiqlangan")
                                                           .arg(t.value("approvedSteps").toInteger())},
                                     {"failLabel", QString::number(fail) + "%"},
                                     {"barPercent", std::min<qint64>(100, fail)},
                                     {"verdict", verdict},
                                     {"verdictLabel", kLabels.value(verdict)},
                                     {"examAnswers", answers},
                                     {"wrongAnswers", wrong}});
        }
        QJsonValue alert = QJsonValue::Null;
        // Only XAVFLI teachers are counted, and the limit in the text is taken from kWatchMax, so
        // the two cannot drift apart.
        if (worst > 0)
            alert = QJsonObject{{"message", QStringLiteral("%1 nafar o'qituvchida xato ulushi %2% dan yuqori")
                                                .arg(worst)
                                                .arg(kWatchMax)}};
        return Reply::ok(QJsonObject{{"items", items},
                                     {"alert", alert},
                                     {"note", "Xato ulushi imtihon javoblaridan hisoblanadi"},
                                     {"thresholds", QJsonObject{{"goodMax", kGoodMax}, {"watchMax", kWatchMax}}}});
    });
}
