// Records of one branch's money: the finance month, the overview, payments,
// the unpaid list, expenses and the student's own payment card. Amounts and
// percents stay the server's decimal text; nothing here parses them.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A default period is year 0, month 1 with an empty key, so it stands for no real month until it
// has been filled.
struct FinancePeriod {
    qint64 year = 0;
    qint64 month = 1;
    QString key;         // YYYY-MM
    QString title;       // made by the server
    QString monthTitle;  // made by the server

    static FinancePeriod fromJson(const QJsonObject& o);
    // A month built on the client: key "2025-03" for 2025 and 3, no titles.
    static FinancePeriod of(qint64 year, qint64 month);
    // Same as of(). Both arguments are qint64, so a swapped year and month still compiles.
    static FinancePeriod ym(qint64 year, qint64 month) { return of(year, month); }
    FinancePeriod next() const;
    FinancePeriod previous() const;
    // Same calendar month (titles are the server's wording, not the month).
    bool sameMonth(const FinancePeriod& other) const { return year == other.year && month == other.month; }

    // Compares the key and both titles as well, so of(2025, 3), which has no titles, differs from
    // a titled March 2025 sent by the server. Use sameMonth when just the month matters.
    bool operator==(const FinancePeriod&) const = default;
};

// Declaration order matters: the payment chip picks its colours by position.
enum class PaymentStatusKind { bloklangan, faol, kechikkan, muddat };

PaymentStatusKind paymentStatusKindFrom(const std::optional<QString>& word);

struct BranchKpi {
    qint64 activeStudents = 0;
    qint64 newStudents = 0;
    QString avgPercent = QStringLiteral("0");
    qint64 redListCount = 0;
    QString redListShare = QStringLiteral("0");
    qint64 blockedCount = 0;

    static BranchKpi fromJson(const QJsonObject& o);
};

// The three amounts are separate texts. Profit is not worked out from income and expense here, so
// changing one leaves the others as they were.
struct BranchFinance {
    QString title;
    QString income = QStringLiteral("0");
    QString expense = QStringLiteral("0");
    QString profit = QStringLiteral("0");

    static BranchFinance fromJson(const QJsonObject& o);
};

struct BranchOverview {
    FinancePeriod period;
    BranchKpi kpi;
    BranchFinance finance;

    static BranchOverview fromJson(const QJsonObject& o);
};

struct PaymentRow {
    QString studentId;
    QString fullName;
    QString enrolledOn;
    bool isBlocked = false;
    bool isPaid = false;
    QString amountLabel = QStringLiteral("—");
    QString methodLabel = QStringLiteral("—");
    // Absent differs from the text "0" here, while amountLabel and methodLabel start as a dash
    // that can be shown as it is. The struct does not tie these three to isPaid, so test them
    // before reading.
    std::optional<QString> paymentId;
    std::optional<QString> amount;
    std::optional<QString> method;
    QString dueLabel;
    qint64 overdueDays = 0;
    PaymentStatusKind statusKind = PaymentStatusKind::muddat;
    QString statusLabel;
    QString reminderLabel;

    static PaymentRow fromJson(const QJsonObject& o);

    // Covers the labels too, so a change of wording or of overdueDays alone makes two rows
    // unequal. PaymentsPage compares its items through this operator.
    bool operator==(const PaymentRow&) const = default;
};

struct PaymentsPage {
    FinancePeriod period;
    QString monthlyFee = QStringLiteral("0");
    QString headline;
    QList<PaymentRow> items;
    // The four counts are stored beside items and not counted from them, so adding or removing a
    // row leaves them unchanged.
    qint64 total = 0;
    qint64 paid = 0;
    qint64 unpaid = 0;
    qint64 blocked = 0;

    static PaymentsPage fromJson(const QJsonObject& o);

    bool operator==(const PaymentsPage&) const = default;
};

struct UnpaidList {
    qint64 total = 0;
    QList<PaymentRow> items;

    static UnpaidList fromJson(const QJsonObject& o);
};

// complete starts as true, so a record built without the parser counts as a full answer.
struct PaymentCreated {
    QString amount = QStringLiteral("0");
    QString methodLabel;
    QString periodTitle;
    std::optional<QString> releaseStudentId;
    std::optional<QString> releasePrompt;
    // The answer held the payment object; without it the fields above are defaults.
    bool complete = true;

    static PaymentCreated fromJson(const QJsonObject& o);
};

struct MyPaymentState {
    FinancePeriod period;
    QString monthlyFee = QStringLiteral("0");
    bool isBlocked = false;
    std::optional<QString> blockReason;
    bool isPaid = false;
    QString amountLabel = QStringLiteral("Kiritilmagan");
    QString methodLabel = QStringLiteral("—");
    PaymentStatusKind statusKind = PaymentStatusKind::muddat;
    QString statusLabel;
    QString dueLabel;
    QString nextPaymentLabel;
    QString note;
    std::optional<QString> expectedAmount;
    bool isProrated = false;
    // The type does not tie this to isProrated, so check that a value is present even when the
    // flag is true.
    std::optional<qint64> proratedDays;

    static MyPaymentState fromJson(const QJsonObject& o);
};

struct ExpenseRow {
    QString id;
    QString category;
    QString categoryLabel;
    QString amount = QStringLiteral("0");
    QString noteLabel;
    QString dateLabel;
    std::optional<QString> employeeId;
    // Kept beside noteLabel so that an absent note can be told from an empty one.
    std::optional<QString> note;
    std::optional<QString> spentOn;  // YYYY-MM-DD

    static ExpenseRow fromJson(const QJsonObject& o);

    bool operator==(const ExpenseRow&) const = default;
};

struct ExpenseCategoryInfo {
    QString key;
    QString label;
    QString total = QStringLiteral("0");
    qint64 count = 0;
    // A floating-point number, unlike the money fields. The defaulted comparison takes it exactly:
    // 0.3 and 0.1 + 0.2 differ.
    double share = 0;

    static ExpenseCategoryInfo fromJson(const QJsonObject& o);

    bool operator==(const ExpenseCategoryInfo&) const = default;
};

struct ExpensesPage {
    QString totalLabel;
    QString total = QStringLiteral("0");
    QList<ExpenseCategoryInfo> categories;
    QList<ExpenseRow> items;

    static ExpensesPage fromJson(const QJsonObject& o);

    // Both lists are compared element by element, so the same rows in another order make two pages
    // unequal.
    bool operator==(const ExpensesPage&) const = default;
};
