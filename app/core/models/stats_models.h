// Records of the network statistics: finance across branches, key figures,
// the branch comparison and teacher quality; and trimNumber for showing the
// server's decimal texts.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// "12.50" -> "12.5", "12.00" -> "12", ".0" -> ""; a text without "." stays.
QString trimNumber(const QString& text);

// The amounts are decimal texts, not numbers: convert them before any sum or comparison.
struct NetworkFinanceRow {
    QString name;
    QString income = QStringLiteral("0");
    QString expense = QStringLiteral("0");
    QString profit = QStringLiteral("0");
    QString margin = QStringLiteral("0");

    static NetworkFinanceRow fromJson(const QJsonObject& o);
};

struct NetworkFinance {
    QString periodTitle;
    QString periodKey;
    qint64 students = 0;
    QString income = QStringLiteral("0");
    QString expense = QStringLiteral("0");
    QString profit = QStringLiteral("0");
    QString margin = QStringLiteral("0");
    // The totals above are fields of their own and are not summed from these rows.
    QList<NetworkFinanceRow> items;
    QString formula;

    static NetworkFinance fromJson(const QJsonObject& o);
    // Trims before adding the sign: a margin of "12.50" gives "Marja 12.5%" and "12.00" gives
    // "Marja 12%".
    QString marginLabel() const { return QStringLiteral("Marja ") + trimNumber(margin) + QLatin1Char('%'); }
    // With 25 students the hint reads "25 o'quvchi to'lovi".
    QString incomeHint() const { return QString::number(students) + QStringLiteral(" o'quvchi to'lovi"); }
};

// The shares and avgPercent default to a bare "0", without a percent sign.
struct NetworkOverview {
    qint64 students = 0;
    qint64 newStudents = 0;
    QString avgPercent = QStringLiteral("0");
    QString formula;
    qint64 redList = 0;
    QString redListShare = QStringLiteral("0");
    qint64 examToday = 0;
    QString examPassShare = QStringLiteral("0");
    QString examFailShare = QStringLiteral("0");

    static NetworkOverview fromJson(const QJsonObject& o);
};

// Here the two percent labels carry their sign already, as the default "0%" shows, so a view that
// adds one would double it.
struct BranchCompareRow {
    QString name;
    qint64 students = 0;
    QString avgPercentLabel = QStringLiteral("0%");
    bool isBelowNorm = false;
    QString redListLabel = QStringLiteral("0%");
    QString profit = QStringLiteral("0");

    static BranchCompareRow fromJson(const QJsonObject& o);
};

struct BranchCompare {
    QList<BranchCompareRow> items;
    // Check for a value before reading; empty means there is no message.
    std::optional<QString> alertMessage;

    static BranchCompare fromJson(const QJsonObject& o);
};

struct TeacherQualityRow {
    QString fullName;
    QString branch;
    QString approvedLabel;
    QString failLabel = QStringLiteral("0%");
    // A whole number, unlike failLabel, which is a text with its sign.
    qint64 barPercent = 0;
    // Held apart from verdictLabel, which starts empty: setting one does not change the other.
    QString verdict = QStringLiteral("SIFATLI");
    QString verdictLabel;

    static TeacherQualityRow fromJson(const QJsonObject& o);
};

struct TeacherQualityBoard {
    QList<TeacherQualityRow> items;
    std::optional<QString> alertMessage;

    static TeacherQualityBoard fromJson(const QJsonObject& o);
};
