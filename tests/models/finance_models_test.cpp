/*
 * Checks the finance models: month periods, branch figures, payments, a student's own payment
 * state and expenses. Periods are tested both as values computed locally and as values parsed from
 * JSON; the other types are parsed from full, empty and malformed answers. Amounts of money stay
 * text from the answer to the model, and a number in their place is an error. Several models
 * flatten nested JSON, so the full answers also show which nested key feeds which field.
 */
#include "core/models/finance_models.h"

#include "model_cases.h"

// Periods built by of, ym, next and previous must hold a year, a month and a matching key, with a
// zero before a one-digit month: March 2025 gives "2025-03". Without that zero, keys would no
// longer sort by date as text, since "2025-10" would come before "2025-3".
TEST(FinanceModels, PeriodArithmetic) {
    struct Row { const char* name; FinancePeriod got; qint64 year; qint64 month; QString key; };
    // December and January are the two months where a step changes the year: next() takes 2025-12
    // to 2026-01, and previous() takes 2025-01 to 2024-12. The mid-year rows check that the year
    // otherwise stays put.
    const FinancePeriod dec = FinancePeriod::of(2025, 12);
    const FinancePeriod jan = FinancePeriod::of(2025, 1);
    const Row rows[] = {
        {"of pads the month", FinancePeriod::of(2025, 3), 2025, 3, "2025-03"},
        {"ym is of", FinancePeriod::ym(2024, 11), 2024, 11, "2024-11"},
        {"next of December", dec.next(), 2026, 1, "2026-01"},
        {"next mid-year", FinancePeriod::of(2025, 6).next(), 2025, 7, "2025-07"},
        {"previous of January", jan.previous(), 2024, 12, "2024-12"},
        {"previous mid-year", FinancePeriod::of(2025, 10).previous(), 2025, 9, "2025-09"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.got.year, r.year) << r.name;
        EXPECT_EQ(r.got.month, r.month) << r.name;
        EXPECT_EQ(r.got.key, r.key) << r.name;
        // Locally computed periods have no titles, because the texts come with the parsed answer.
        // A screen that moves to another month therefore has no title for it until an answer
        // supplies one.
        EXPECT_EQ(r.got.title, "") << r.name;
        EXPECT_EQ(r.got.monthTitle, "") << r.name;
    }
    FinancePeriod fromServer = FinancePeriod::fromJson(obj(R"({"year": 2025, "month": 3, "key": "2025-03",
        "title": "Mart 2025", "monthTitle": "Mart"})"));
    EXPECT_EQ(fromServer.title, "Mart 2025");
    EXPECT_EQ(fromServer.monthTitle, "Mart");
    // The parsed period has titles and the one from of() does not, yet they count as the same
    // month. Comparing titles as well would make a local period differ from its parsed twin.
    EXPECT_TRUE(fromServer.sameMonth(FinancePeriod::of(2025, 3)));
    EXPECT_FALSE(fromServer.sameMonth(FinancePeriod::of(2025, 4)));
    const FinancePeriod empty = FinancePeriod::fromJson(obj("{}"));
    EXPECT_EQ(empty.year, 0);
    // A missing month becomes 1, so it stays within 1 to 12, while a missing year becomes 0. The
    // key is left empty and is not built from those two defaults.
    EXPECT_EQ(empty.month, 1);
    EXPECT_EQ(empty.key, "");
}

// Three exact words have their own kind, and the remaining rows all end in muddat: its own word,
// an unknown word, lower case and no word at all. A new word from the server will show as muddat
// until it is added to the mapping.
TEST(FinanceModels, StatusKindWords) {
    struct Row { const char* name; std::optional<QString> word; PaymentStatusKind want; };
    const Row rows[] = {
        {"blocked", QString("BLOKLANGAN"), PaymentStatusKind::bloklangan},
        {"active", QString("FAOL"), PaymentStatusKind::faol},
        {"overdue", QString("KECHIKKAN"), PaymentStatusKind::kechikkan},
        {"due", QString("MUDDAT"), PaymentStatusKind::muddat},
        {"other word", QString("TOLANGAN"), PaymentStatusKind::muddat},
        {"lower case", QString("faol"), PaymentStatusKind::muddat},
        {"absent", std::nullopt, PaymentStatusKind::muddat},
    };
    for (const Row& r : rows) EXPECT_EQ(paymentStatusKindFrom(r.word), r.want) << r.name;
    // The payment chip picks its colours by this order.
    EXPECT_LT(int(PaymentStatusKind::bloklangan), int(PaymentStatusKind::faol));
    // Together with its neighbours this fixes the whole order of the four kinds. Inserting or
    // moving an enumerator so that their order changes fails here, before the chip shows the wrong
    // colours.
    EXPECT_LT(int(PaymentStatusKind::faol), int(PaymentStatusKind::kechikkan));
    EXPECT_LT(int(PaymentStatusKind::kechikkan), int(PaymentStatusKind::muddat));
}

// Each block parses one filled answer and then reads the fields that come from nested objects,
// which are the easiest to connect to the wrong key.
TEST(FinanceModels, FullAnswers) {
    const BranchOverview o = BranchOverview::fromJson(obj(R"({
        "period": {"year": 2025, "month": 3, "key": "2025-03", "title": "Mart 2025"},
        "branch": {"name": "Chilonzor", "district": "D", "monthlyFee": "500000"},
        "kpi": {"activeStudents": 120, "newStudents": 8, "avgPercent": "63.5", "redListCount": 9,
                "redListShare": "7.5", "blockedCount": 2},
        "finance": {"title": "Mart", "income": "60000000", "expense": "20000000", "profit": "40000000", "margin": "66.7"}})"));
    EXPECT_EQ(o.period.key, "2025-03");
    EXPECT_EQ(o.kpi.activeStudents, 120);
    EXPECT_EQ(o.kpi.newStudents, 8);
    // Percentages in the branch figures are text, like the amounts, whereas the student counts are
    // numbers. Sending 63.5 without quotes is one of the rejected cases below.
    EXPECT_EQ(o.kpi.avgPercent, "63.5");
    EXPECT_EQ(o.kpi.redListCount, 9);
    EXPECT_EQ(o.kpi.redListShare, "7.5");
    EXPECT_EQ(o.kpi.blockedCount, 2);
    EXPECT_EQ(o.finance.title, "Mart");
    EXPECT_EQ(o.finance.income, "60000000");
    EXPECT_EQ(o.finance.expense, "20000000");
    EXPECT_EQ(o.finance.profit, "40000000");

    const PaymentsPage p = PaymentsPage::fromJson(obj(R"({
        "period": {"year": 2025, "month": 3}, "branch": {"monthlyFee": "500000", "name": "B"}, "headline": "H",
        "total": 2, "summary": {"paid": 1, "unpaid": 1, "blocked": 0, "overdueLabel": "1"}, "footnote": "f",
        "items": [{"studentId": "s1", "fullName": "F", "enrolledOn": "2025-01-10", "isBlocked": false, "isPaid": true,
                   "amountLabel": "500 000 so'm", "methodLabel": "Naqd", "paymentId": "p1", "amount": "500000",
                   "method": "CASH", "dueLabel": "5-mart", "overdueDays": 0, "statusKind": "FAOL",
                   "statusLabel": "To'langan", "reminderLabel": "", "phone": "+998", "blockReason": null,
                   "dueOn": "2025-03-05", "acceptedBy": {"fullName": "Admin"}},
                  {"studentId": "s2", "statusKind": "KECHIKKAN", "overdueDays": 4}]})"));
    // The page has no branch or summary object of its own here: monthlyFee is lifted from branch,
    // and the paid, unpaid and blocked counts from summary.
    EXPECT_EQ(p.monthlyFee, "500000");
    EXPECT_EQ(p.headline, "H");
    EXPECT_EQ(p.total, 2);
    EXPECT_EQ(p.paid, 1);
    EXPECT_EQ(p.unpaid, 1);
    EXPECT_EQ(p.blocked, 0);
    // Both rows are bound by reference below, so the test has to stop here if the list is shorter.
    // The references stay valid because p is const and outlives them.
    ASSERT_EQ(p.items.size(), 2);
    const PaymentRow& a = p.items[0];
    EXPECT_TRUE(a.isPaid);
    EXPECT_EQ(a.enrolledOn, "2025-01-10");
    EXPECT_EQ(a.paymentId, QString("p1"));
    EXPECT_EQ(a.amount, QString("500000"));
    EXPECT_EQ(a.method, QString("CASH"));
    EXPECT_EQ(a.statusKind, PaymentStatusKind::faol);
    EXPECT_EQ(a.dueLabel, "5-mart");
    // The second row carries three keys, so it shows the defaults of a row inside a real list. The
    // labels become a dash that can be shown as it is, while paymentId stays empty to mark that
    // there is no payment.
    const PaymentRow& b = p.items[1];
    EXPECT_EQ(b.statusKind, PaymentStatusKind::kechikkan);
    EXPECT_EQ(b.overdueDays, 4);
    EXPECT_EQ(b.amountLabel, "—");
    EXPECT_EQ(b.methodLabel, "—");
    EXPECT_FALSE(b.paymentId);

    const PaymentCreated c = PaymentCreated::fromJson(obj(R"({"buttonLabel": "OK",
        "payment": {"amount": "500000", "methodLabel": "Naqd", "period": {"title": "Mart 2025"}},
        "blockRelease": {"studentId": "s1", "prompt": "Blokdan chiqarilsinmi?"}})"));
    EXPECT_EQ(c.amount, "500000");
    EXPECT_EQ(c.methodLabel, "Naqd");
    // The title comes from two levels down, payment.period.title, and is the one part of that
    // period checked here.
    EXPECT_EQ(c.periodTitle, "Mart 2025");
    // The two release fields come from blockRelease and are optional. When that object is missing
    // both stay empty, which tells the caller that there is no release to ask about.
    EXPECT_EQ(c.releaseStudentId, QString("s1"));
    EXPECT_EQ(c.releasePrompt, QString("Blokdan chiqarilsinmi?"));

    const MyPaymentState m = MyPaymentState::fromJson(obj(R"({"period": {"monthTitle": "Mart"}, "monthlyFee": "500000",
        "isBlocked": true, "blockReason": "R", "isPaid": true, "amountLabel": "250 000 so'm", "methodLabel": "Karta",
        "statusKind": "BLOKLANGAN", "statusLabel": "S", "dueLabel": "D", "nextPayment": {"label": "1-aprel"},
        "note": "N", "expectedAmount": "250000", "isProrated": true, "proratedDays": 12, "overdueDays": 3,
        "history": [{"label": "Fevral", "amount": "500000", "methodLabel": "Naqd"}]})"));
    EXPECT_EQ(m.period.monthTitle, "Mart");
    EXPECT_TRUE(m.isBlocked);
    EXPECT_EQ(m.blockReason, QString("R"));
    EXPECT_EQ(m.statusKind, PaymentStatusKind::bloklangan);
    // The nextPayment object is reduced to its label. A plain text in its place is rejected, so
    // the object form has to be kept.
    EXPECT_EQ(m.nextPaymentLabel, "1-aprel");
    // The expected amount is separate from the monthly fee: here 250000 is due for 12 prorated
    // days while the fee remains 500000. Code that shows what is owed should not take the two for
    // the same value.
    EXPECT_EQ(m.expectedAmount, QString("250000"));
    EXPECT_TRUE(m.isProrated);
    EXPECT_EQ(m.proratedDays, 12);

    const ExpensesPage e = ExpensesPage::fromJson(obj(R"({"totalLabel": "Jami", "total": "3000000", "count": 2,
        "period": {"year": 2025}, "footnote": "f",
        "categories": [{"key": "RENT", "label": "Ijara", "total": "2000000", "count": 1, "share": 12},
                       {"key": "SALARY", "share": 0.375}],
        "items": [{"id": "x1", "category": "SALARY", "categoryLabel": "Maosh", "amount": "1000000",
                   "noteLabel": "n", "dateLabel": "3-mart", "employee": {"id": "u1", "fullName": "T"},
                   "note": "avans", "spentOn": "2025-03-03"}]})"));
    EXPECT_EQ(e.totalLabel, "Jami");
    EXPECT_EQ(e.total, "3000000");
    ASSERT_EQ(e.categories.size(), 2);
    // A share may be written as a whole number or a fraction, and both become a double: 12 gives
    // 12.0 and 0.375 stays 0.375. It is a JSON number, unlike the amounts, and "12" in quotes is
    // an error.
    EXPECT_DOUBLE_EQ(e.categories[0].share, 12.0);
    EXPECT_DOUBLE_EQ(e.categories[1].share, 0.375);
    // The second category sends no total and gets the text "0", so code that converts amounts
    // finds a number there and not an empty string.
    EXPECT_EQ(e.categories[1].total, "0");
    ASSERT_EQ(e.items.size(), 1);
    // The employee object is reduced to its id. In an expense without an employee the field stays
    // empty.
    EXPECT_EQ(e.items[0].employeeId, QString("u1"));
    EXPECT_EQ(e.items[0].note, QString("avans"));
    EXPECT_EQ(e.items[0].categoryLabel, "Maosh");
}

// Amounts and percentages default to the text "0" and counts to the number 0. A null kpi block
// must act like a missing one, and the nested values still get their defaults.
TEST(FinanceModels, EmptyAnswersTakeDefaults) {
    const BranchOverview o = BranchOverview::fromJson(obj(R"({"kpi": null})"));
    EXPECT_EQ(o.period.month, 1);
    EXPECT_EQ(o.kpi.avgPercent, "0");
    EXPECT_EQ(o.kpi.redListShare, "0");
    EXPECT_EQ(o.finance.income, "0");
    EXPECT_EQ(o.finance.profit, "0");

    const PaymentsPage p = PaymentsPage::fromJson(obj("{}"));
    EXPECT_EQ(p.monthlyFee, "0");
    EXPECT_EQ(p.total, 0);
    EXPECT_EQ(p.paid, 0);
    EXPECT_TRUE(p.items.isEmpty());

    const PaymentCreated c = PaymentCreated::fromJson(obj("{}"));
    EXPECT_EQ(c.amount, "0");
    EXPECT_EQ(c.periodTitle, "");
    EXPECT_FALSE(c.releaseStudentId);
    EXPECT_FALSE(c.releasePrompt);

    const MyPaymentState m = MyPaymentState::fromJson(obj("{}"));
    EXPECT_EQ(m.monthlyFee, "0");
    // A student's own state defaults to a word for the amount and a dash for the method, while a
    // row in the payments page uses a dash for both. The two types do not share this default.
    EXPECT_EQ(m.amountLabel, "Kiritilmagan");
    EXPECT_EQ(m.methodLabel, "—");
    EXPECT_EQ(m.statusKind, PaymentStatusKind::muddat);
    EXPECT_EQ(m.nextPaymentLabel, "");
    EXPECT_FALSE(m.expectedAmount);
    // The days are optional so that a missing value differs from 0 days. The same goes for the
    // expected amount, where an empty field is not the text "0".
    EXPECT_FALSE(m.proratedDays);
    EXPECT_FALSE(m.blockReason);

    const ExpenseRow r = ExpenseRow::fromJson(obj("{}"));
    EXPECT_EQ(r.amount, "0");
    EXPECT_FALSE(r.employeeId);
    EXPECT_FALSE(r.note);
    EXPECT_EQ(ExpenseCategoryInfo::fromJson(obj("{}")).share, 0);
    EXPECT_EQ(UnpaidList::fromJson(obj("{}")).total, 0);
    // This total is money and therefore text, while the total of the unpaid list one line above is
    // a count and therefore a number.
    EXPECT_EQ(ExpensesPage::fromJson(obj("{}")).total, "0");
}

// The rows cover both directions of the type rule: money or percentages sent as numbers, and
// counts or months sent as text. Some keys are checked although no test above reads them, such as
// margin, dueOn and the name inside acceptedBy, so a parser has to go on checking them.
TEST(FinanceModels, BadAnswersFail) {
    expectAllFail({
        {"period is a list", parserOf<BranchOverview>(), R"({"period": []})", "period"},
        {"period month is text", parserOf<FinancePeriod>(), R"({"month": "3"})", "month"},
        {"kpi avgPercent is a number", parserOf<BranchOverview>(), R"({"kpi": {"avgPercent": 63.5}})", "avgPercent"},
        {"finance margin type-tested", parserOf<BranchOverview>(), R"({"finance": {"margin": 66.7}})", "margin"},
        {"overview branch fee type-tested", parserOf<BranchOverview>(), R"({"branch": {"monthlyFee": 500000}})", "monthlyFee"},
        {"overview branch is text", parserOf<BranchOverview>(), R"({"branch": "B"})", "branch"},
        {"row isPaid is text", parserOf<PaymentRow>(), R"({"isPaid": "yes"})", "isPaid"},
        {"row statusKind a number", parserOf<PaymentRow>(), R"({"statusKind": 1})", "statusKind"},
        {"row acceptedBy fullName type-tested", parserOf<PaymentRow>(), R"({"acceptedBy": {"fullName": 1}})", "fullName"},
        {"row dueOn type-tested", parserOf<PaymentRow>(), R"({"dueOn": 5})", "dueOn"},
        {"page row not an object", parserOf<PaymentsPage>(), R"({"items": [null]})", "items"},
        {"page summary paid is text", parserOf<PaymentsPage>(), R"({"summary": {"paid": "1"}})", "paid"},
        {"page footnote type-tested", parserOf<PaymentsPage>(), R"({"footnote": 1})", "footnote"},
        {"unpaid period is text", parserOf<UnpaidList>(), R"({"period": "2025-03"})", "period"},
        {"unpaid period year is text", parserOf<UnpaidList>(), R"({"period": {"year": "2025"}})", "year"},
        {"unpaid overdue type-tested", parserOf<UnpaidList>(), R"({"overdue": "2"})", "overdue"},
        {"created payment is text", parserOf<PaymentCreated>(), R"({"payment": "p"})", "payment"},
        {"created payment period is a list", parserOf<PaymentCreated>(), R"({"payment": {"period": []}})", "period"},
        {"created release is text", parserOf<PaymentCreated>(), R"({"blockRelease": "s"})", "blockRelease"},
        {"my proratedDays is text", parserOf<MyPaymentState>(), R"({"proratedDays": "12"})", "proratedDays"},
        {"my history element not an object", parserOf<MyPaymentState>(), R"({"history": ["x"]})", "history"},
        {"my history amount a number", parserOf<MyPaymentState>(), R"({"history": [{"amount": 5}]})", "amount"},
        {"my nextPayment is text", parserOf<MyPaymentState>(), R"({"nextPayment": "x"})", "nextPayment"},
        {"category share is text", parserOf<ExpensesPage>(), R"({"categories": [{"share": "12"}]})", "share"},
        {"expense employee is text", parserOf<ExpenseRow>(), R"({"employee": "u1"})", "employee"},
        {"expense spentOn type-tested", parserOf<ExpenseRow>(), R"({"spentOn": 1})", "spentOn"},
        {"expenses count type-tested", parserOf<ExpensesPage>(), R"({"count": "2"})", "count"},
        {"expenses period month is text", parserOf<ExpensesPage>(), R"({"period": {"month": "3"}})", "month"},
    });
}
