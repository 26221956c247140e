/*
 * Parses the branch, payment and expense records from JSON, and does the month arithmetic for
 * choosing a period. Most page parsers read a nested period through FinancePeriod::fromJson and
 * hand their rows to a row parser, and both payment lists share PaymentRow. Money stays text from
 * input to record, so nothing here rounds or adds it up. Totals are likewise taken from their own
 * fields rather than summed from the rows.
 */
#include "core/models/finance_models.h"

#include "core/models/parse_util.h"

using namespace json;

FinancePeriod FinancePeriod::fromJson(const QJsonObject& o) {
    FinancePeriod p;
    p.year = optInt(o, "year", 0);
    p.month = optInt(o, "month", 1);
    // Copied as received, not built from year and month, so a parsed period can hold an empty key
    // where of() would have made one.
    p.key = optString(o, "key");
    p.title = optString(o, "title");
    p.monthTitle = optString(o, "monthTitle");
    return p;
}

// Fills the numbers and the key only; title and monthTitle stay empty, so a caller that shows them
// must get them elsewhere. The month is not range-checked.
FinancePeriod FinancePeriod::of(qint64 year, qint64 month) {
    FinancePeriod p;
    p.year = year;
    p.month = month;
    // The month is padded with zeros to two digits, so 2025 and 3 give "2025-03", and keys of
    // four-digit years sort as text in date order.
    p.key = QString::number(year) + QLatin1Char('-') + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    return p;
}

// December rolls into January of the next year: 2024-12 gives 2025-01. The result comes from of(),
// so it has no titles even if this period had them.
FinancePeriod FinancePeriod::next() const { return month >= 12 ? of(year + 1, 1) : of(year, month + 1); }

// The mirror of next(): 2025-01 gives 2024-12. The <= also sends a month of 0 to December of the
// year before.
FinancePeriod FinancePeriod::previous() const { return month <= 1 ? of(year - 1, 12) : of(year, month - 1); }

// Exact, case-sensitive match. Absent and unknown words both become muddat, so a new status word
// must be added here or it will pass for that one.
PaymentStatusKind paymentStatusKindFrom(const std::optional<QString>& word) {
    if (!word) return PaymentStatusKind::muddat;
    if (*word == QLatin1String("BLOKLANGAN")) return PaymentStatusKind::bloklangan;
    if (*word == QLatin1String("FAOL")) return PaymentStatusKind::faol;
    if (*word == QLatin1String("KECHIKKAN")) return PaymentStatusKind::kechikkan;
    return PaymentStatusKind::muddat;
}

BranchKpi BranchKpi::fromJson(const QJsonObject& o) {
    BranchKpi k;
    k.activeStudents = optInt(o, "activeStudents", 0);
    k.newStudents = optInt(o, "newStudents", 0);
    // The percentage and the share are kept as text, unlike the counts around them, and fall back
    // to "0" so that there is something to show.
    k.avgPercent = optString(o, "avgPercent", QStringLiteral("0"));
    k.redListCount = optInt(o, "redListCount", 0);
    k.redListShare = optString(o, "redListShare", QStringLiteral("0"));
    k.blockedCount = optInt(o, "blockedCount", 0);
    return k;
}

BranchFinance BranchFinance::fromJson(const QJsonObject& o) {
    BranchFinance f;
    f.title = optString(o, "title");
    f.income = optString(o, "income", QStringLiteral("0"));
    f.expense = optString(o, "expense", QStringLiteral("0"));
    // Read as its own field; it is not income minus expense worked out here, so the three agree
    // only if the input does.
    f.profit = optString(o, "profit", QStringLiteral("0"));
    checkString(o, "margin");
    return f;
}

BranchOverview BranchOverview::fromJson(const QJsonObject& o) {
    BranchOverview b;
    b.period = FinancePeriod::fromJson(objectOrEmpty(o, "period"));
    b.kpi = BranchKpi::fromJson(objectOrEmpty(o, "kpi"));
    b.finance = BranchFinance::fromJson(objectOrEmpty(o, "finance"));
    const QJsonObject branch = objectOrEmpty(o, "branch");
    // The overview stores nothing of the branch, but PaymentsPage does keep monthlyFee from its
    // own branch object.
    for (const char* k : {"name", "district", "monthlyFee"}) checkString(branch, k);
    return b;
}

PaymentRow PaymentRow::fromJson(const QJsonObject& o) {
    PaymentRow r;
    r.studentId = optString(o, "studentId");
    r.fullName = optString(o, "fullName");
    r.enrolledOn = optString(o, "enrolledOn");
    r.isBlocked = optBool(o, "isBlocked", false);
    r.isPaid = optBool(o, "isPaid", false);
    // The dash is display text for a row without an amount; code that needs the value should use
    // the optional amount instead.
    r.amountLabel = optString(o, "amountLabel", QStringLiteral("—"));
    r.methodLabel = optString(o, "methodLabel", QStringLiteral("—"));
    // Optional, like amount and method below, so a row without a payment can be told from one with
    // empty text.
    r.paymentId = maybeString(o, "paymentId");
    r.amount = maybeString(o, "amount");
    r.method = maybeString(o, "method");
    r.dueLabel = optString(o, "dueLabel");
    r.overdueDays = optInt(o, "overdueDays", 0);
    r.statusKind = paymentStatusKindFrom(maybeString(o, "statusKind"));
    r.statusLabel = optString(o, "statusLabel");
    r.reminderLabel = optString(o, "reminderLabel");
    for (const char* k : {"phone", "blockReason", "dueOn"}) checkString(o, k);
    checkString(objectOrEmpty(o, "acceptedBy"), "fullName");
    return r;
}

PaymentsPage PaymentsPage::fromJson(const QJsonObject& o) {
    PaymentsPage p;
    p.period = FinancePeriod::fromJson(objectOrEmpty(o, "period"));
    const QJsonObject branch = objectOrEmpty(o, "branch");
    // The fee sits inside the branch object here, whereas MyPaymentState finds it at the top
    // level.
    p.monthlyFee = optString(branch, "monthlyFee", QStringLiteral("0"));
    p.headline = optString(o, "headline");
    p.items = listOf<PaymentRow>(o, "items", &PaymentRow::fromJson);
    // Taken from the answer, so it can be larger than the number of items on this page.
    p.total = optInt(o, "total", 0);
    const QJsonObject summary = objectOrEmpty(o, "summary");
    p.paid = optInt(summary, "paid", 0);
    p.unpaid = optInt(summary, "unpaid", 0);
    p.blocked = optInt(summary, "blocked", 0);
    checkString(branch, "name");
    checkString(summary, "overdueLabel");
    checkString(o, "footnote");
    return p;
}

// Keeps the total and the rows. The period is still run through its parser and then dropped, so
// changes to FinancePeriod::fromJson affect this list as well.
UnpaidList UnpaidList::fromJson(const QJsonObject& o) {
    UnpaidList u;
    u.total = optInt(o, "total", 0);
    u.items = listOf<PaymentRow>(o, "items", &PaymentRow::fromJson);
    (void)FinancePeriod::fromJson(objectOrEmpty(o, "period"));
    checkInt(o, "overdue");
    return u;
}

PaymentCreated PaymentCreated::fromJson(const QJsonObject& o) {
    PaymentCreated c;
    const QJsonObject payment = objectOrEmpty(o, "payment");
    // Tests the raw value because objectOrEmpty above hides whether a payment was there. A missing
    // or null payment gives false, while an empty object {} gives true even though the amount is
    // then the fallback "0".
    c.complete = o.value(QLatin1String("payment")).isObject();
    c.amount = optString(payment, "amount", QStringLiteral("0"));
    c.methodLabel = optString(payment, "methodLabel");
    c.periodTitle = optString(objectOrEmpty(payment, "period"), "title");
    // Both release fields are optional, so an answer without blockRelease leaves them unset rather
    // than empty.
    const QJsonObject release = objectOrEmpty(o, "blockRelease");
    c.releaseStudentId = maybeString(release, "studentId");
    c.releasePrompt = maybeString(release, "prompt");
    checkString(o, "buttonLabel");
    return c;
}

MyPaymentState MyPaymentState::fromJson(const QJsonObject& o) {
    MyPaymentState s;
    s.period = FinancePeriod::fromJson(objectOrEmpty(o, "period"));
    s.monthlyFee = optString(o, "monthlyFee", QStringLiteral("0"));
    s.isBlocked = optBool(o, "isBlocked", false);
    s.blockReason = maybeString(o, "blockReason");
    s.isPaid = optBool(o, "isPaid", false);
    // The fallback wording differs from the dash used in PaymentRow, so the two records show a
    // missing amount differently.
    s.amountLabel = optString(o, "amountLabel", QStringLiteral("Kiritilmagan"));
    s.methodLabel = optString(o, "methodLabel", QStringLiteral("—"));
    s.statusKind = paymentStatusKindFrom(maybeString(o, "statusKind"));
    s.statusLabel = optString(o, "statusLabel");
    s.dueLabel = optString(o, "dueLabel");
    s.nextPaymentLabel = optString(objectOrEmpty(o, "nextPayment"), "label");
    s.note = optString(o, "note");
    s.expectedAmount = maybeString(o, "expectedAmount");
    s.isProrated = optBool(o, "isProrated", false);
    // Optional, so zero days stays distinct from no figure given; isProrated is read separately
    // and does not imply that this is set.
    s.proratedDays = maybeInt(o, "proratedDays");
    checkInt(o, "overdueDays");
    // The history entries are looked at one by one but not kept; a page that wants to show them
    // needs a new member and a record parser.
    checkList(o, "history", [](const QJsonObject& h) {
        for (const char* k : {"label", "amount", "methodLabel"}) checkString(h, k);
    });
    return s;
}

ExpenseRow ExpenseRow::fromJson(const QJsonObject& o) {
    ExpenseRow r;
    r.id = optString(o, "id");
    r.category = optString(o, "category");
    r.categoryLabel = optString(o, "categoryLabel");
    r.amount = optString(o, "amount", QStringLiteral("0"));
    r.noteLabel = optString(o, "noteLabel");
    r.dateLabel = optString(o, "dateLabel");
    const QJsonObject employee = objectOrEmpty(o, "employee");
    // Optional because an expense need not name an employee; only the id is kept, not the full
    // name.
    r.employeeId = maybeString(employee, "id");
    r.note = maybeString(o, "note");
    checkString(o, "spentOn");
    r.spentOn = maybeString(o, "spentOn");
    checkString(employee, "fullName");
    return r;
}

ExpenseCategoryInfo ExpenseCategoryInfo::fromJson(const QJsonObject& o) {
    ExpenseCategoryInfo c;
    c.key = optString(o, "key");
    c.label = optString(o, "label");
    c.total = optString(o, "total", QStringLiteral("0"));
    c.count = optInt(o, "count", 0);
    // A real number here, unlike BranchKpi::redListShare, which holds text; the two cannot be
    // handled by the same code.
    c.share = optDouble(o, "share", 0);
    return c;
}

ExpensesPage ExpensesPage::fromJson(const QJsonObject& o) {
    ExpensesPage p;
    p.totalLabel = optString(o, "totalLabel");
    p.total = optString(o, "total", QStringLiteral("0"));
    // Categories and items are separate lists. Nothing checks that an item's category appears
    // among the categories or that their totals add up to total.
    p.categories = listOf<ExpenseCategoryInfo>(o, "categories", &ExpenseCategoryInfo::fromJson);
    p.items = listOf<ExpenseRow>(o, "items", &ExpenseRow::fromJson);
    (void)FinancePeriod::fromJson(objectOrEmpty(o, "period"));
    checkInt(o, "count");
    checkString(o, "footnote");
    return p;
}
