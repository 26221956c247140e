/*
 * Fills the statistics records from JSON answers and trims decimal texts for display. Each
 * fromJson starts from a default record and overwrites its fields through the json helpers; boards
 * pass the reader of their row type to listOf. Keys that a record has no field for still go
 * through a require or check helper, with the value dropped. Amounts remain strings throughout, so
 * no digit is lost to floating point.
 */
#include "core/models/stats_models.h"

#include "core/models/parse_util.h"

using namespace json;

// Works on the characters and never converts to a number, so a text of any length keeps its
// digits. The test for a point comes first because "100" would otherwise lose its zeros and become
// "1".
QString trimNumber(const QString& text) {
    if (!text.contains(QLatin1Char('.'))) return text;
    // The match of "\.?0+$": trailing zeros, with the point before them.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('0')) --end;
    // Without a trailing zero nothing is cut, not even a last point: "12." stays as it is.
    if (end == text.size()) return text;
    // The point goes only when the zeros behind it went first: "12.00" shrinks to "12." and then
    // to "12", while "12.50" stops at "12.5".
    if (end > 0 && text.at(end - 1) == QLatin1Char('.')) --end;
    return text.left(end);
}

NetworkFinanceRow NetworkFinanceRow::fromJson(const QJsonObject& o) {
    NetworkFinanceRow r;
    r.name = requireString(o, "name");
    r.income = optString(o, "income", QStringLiteral("0"));
    r.expense = optString(o, "expense", QStringLiteral("0"));
    r.profit = optString(o, "profit", QStringLiteral("0"));
    r.margin = optString(o, "margin", QStringLiteral("0"));
    (void)requireString(o, "branchId");
    return r;
}

NetworkFinance NetworkFinance::fromJson(const QJsonObject& o) {
    NetworkFinance f;
    // The title and key sit one level down, in "period"; the totals are read from the top level,
    // beside "items".
    const QJsonObject period = objectOrEmpty(o, "period");
    f.periodTitle = optString(period, "title");
    f.periodKey = optString(period, "key");
    f.students = optInt(o, "students", 0);
    f.income = optString(o, "income", QStringLiteral("0"));
    f.expense = optString(o, "expense", QStringLiteral("0"));
    f.profit = optString(o, "profit", QStringLiteral("0"));
    f.margin = optString(o, "margin", QStringLiteral("0"));
    f.items = listOf<NetworkFinanceRow>(o, "items", &NetworkFinanceRow::fromJson);
    f.formula = optString(o, "formula");
    checkInt(o, "branches");
    return f;
}

// The kept figures all come from the nested "kpi" object, while the three checks at the end look
// at the outer one.
NetworkOverview NetworkOverview::fromJson(const QJsonObject& o) {
    NetworkOverview n;
    const QJsonObject kpi = objectOrEmpty(o, "kpi");
    n.students = optInt(kpi, "students", 0);
    n.newStudents = optInt(kpi, "newStudents", 0);
    n.avgPercent = optString(kpi, "avgPercent", QStringLiteral("0"));
    n.formula = optString(kpi, "formula");
    n.redList = optInt(kpi, "redList", 0);
    n.redListShare = optString(kpi, "redListShare", QStringLiteral("0"));
    n.examToday = optInt(kpi, "examToday", 0);
    n.examPassShare = optString(kpi, "examPassShare", QStringLiteral("0"));
    n.examFailShare = optString(kpi, "examFailShare", QStringLiteral("0"));
    checkInt(o, "branches");
    checkString(o, "headline");
    checkString(o, "note");
    return n;
}

BranchCompareRow BranchCompareRow::fromJson(const QJsonObject& o) {
    BranchCompareRow r;
    r.name = requireString(o, "name");
    r.students = optInt(o, "students", 0);
    r.avgPercentLabel = optString(o, "avgPercentLabel", QStringLiteral("0%"));
    r.isBelowNorm = optBool(o, "isBelowNorm", false);
    r.redListLabel = optString(o, "redListLabel", QStringLiteral("0%"));
    r.profit = optString(o, "profit", QStringLiteral("0"));
    (void)requireString(o, "branchId");
    checkString(o, "district");
    checkInt(o, "redListCount");
    // Of the money fields only profit is kept in the row; these three are checked as strings and
    // dropped.
    for (const char* k : {"income", "expense", "margin"}) checkString(o, k);
    return r;
}

BranchCompare BranchCompare::fromJson(const QJsonObject& o) {
    BranchCompare b;
    b.items = listOf<BranchCompareRow>(o, "items", &BranchCompareRow::fromJson);
    // Stays an optional, so a board without a message can be told from one whose message is empty.
    b.alertMessage = maybeString(objectOrEmpty(o, "alert"), "message");
    return b;
}

TeacherQualityRow TeacherQualityRow::fromJson(const QJsonObject& o) {
    TeacherQualityRow r;
    r.fullName = optString(o, "fullName");
    r.branch = optString(o, "branch");
    r.approvedLabel = optString(o, "approvedLabel");
    r.failLabel = optString(o, "failLabel", QStringLiteral("0%"));
    r.barPercent = optInt(o, "barPercent", 0);
    r.verdict = optString(o, "verdict", QStringLiteral("SIFATLI"));
    r.verdictLabel = optString(o, "verdictLabel");
    (void)requireString(o, "teacherId");
    checkInt(o, "examAnswers");
    checkInt(o, "wrongAnswers");
    return r;
}

// The thresholds are checked but not stored: each row's verdict is taken from the answer, not
// worked out here from goodMax and watchMax.
TeacherQualityBoard TeacherQualityBoard::fromJson(const QJsonObject& o) {
    TeacherQualityBoard b;
    b.items = listOf<TeacherQualityRow>(o, "items", &TeacherQualityRow::fromJson);
    b.alertMessage = maybeString(objectOrEmpty(o, "alert"), "message");
    checkString(o, "note");
    const QJsonObject thresholds = objectOrEmpty(o, "thresholds");
    checkInt(thresholds, "goodMax");
    checkInt(thresholds, "watchMax");
    return b;
}
