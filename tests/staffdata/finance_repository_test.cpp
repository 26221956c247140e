// The branch finance calls against the local server: what each one sends,
// what the next read shows, and which answers fail as format errors.
#include "staff_fixture.h"

#include "core/finance_repository.h"

namespace {

// Exercises the branch finance calls against the local server, mostly as a write, a look at the
// logged body and a fresh read of the month. Each case signs in first with as(), because the role
// decides which branch's rows come back and whether the call is allowed at all. The shared period,
// current, ties the cases to the month the demo data is built for, so new payments and expenses
// are dated from it when a later read has to find them. Planted answers cover bodies that must be
// ignored and bodies that must be refused.
class FinanceRepositoryTest : public StaffDataTest {
protected:
    // No role is chosen here, so a new case has to call as() before it uses the repository.
    void SetUp() override {
        StaffDataTest::SetUp();
        repo = std::make_unique<FinanceRepository>(*client);
    }
    std::unique_ptr<FinanceRepository> repo;
    // The demo's payments and expenses are of the current Tashkent month and the two before it.
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date();
    // Must stay below today, since members are initialised in the order they are declared. The
    // five added hours matter around midnight: at 20:00 UTC on 31 March it is already 1 April in
    // Tashkent, so this is April.
    const FinancePeriod current = FinancePeriod::of(today.year(), today.month());
};

// Returns a pointer into the caller's list, or nullptr when the student is not there. Keep the
// page in a named variable while the pointer is in use; a row taken from a temporary page would
// dangle.
const PaymentRow* rowOf(const QList<PaymentRow>& rows, const QString& studentId) {
    for (const PaymentRow& r : rows)
        if (r.studentId == studentId) return &r;
    return nullptr;
}

// The result is text and need not be a valid number: "1,000,50" becomes "1.000.50", and input
// without digits or separators becomes empty. A minus sign is dropped as well, so no negative sum
// can come out.
TEST(CleanSum, KeepsDigitsAndPointsAndTurnsCommas) {
    const struct {
        const char* name;
        QString typed;
        QString sent;
    } rows[] = {
        {"plain", "450000", "450000"},
        {"blanks and unit", "450 000 so'm", "450000"},
        {"comma decimal", "1,5", "1.5"},
        {"point kept", "12.75", "12.75"},
        {"every comma turned", "1,000,50", "1.000.50"},
        {"minus and plus dropped", "-+300", "300"},
        {"letters only", "abc", ""},
        {"empty", "", ""},
        {"non-latin digits dropped", QString::fromUtf8("٣٠٠"), ""},
    };
    // The Arabic digits row shows that just 0 to 9 count as digits; a Unicode digit test such as
    // QChar::isDigit would let them through.
    for (const auto& r : rows) EXPECT_EQ(cleanSum(r.typed), r.sent) << r.name;
}

// Without a period neither year nor month is sent, and the server picks the month. Payments and
// expenses also ask for 100 rows a page, while the overview and the unpaid list send no page size.
TEST_F(FinanceRepositoryTest, PeriodQuerySendsNothingForTheCurrentMonth) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        std::optional<FinancePeriod> period;
        QString paymentsQuery;
        QString plainQuery;
    } rows[] = {
        {"current month", std::nullopt, "pageSize=100", ""},
        {"March 2025", FinancePeriod::of(2025, 3), "year=2025&month=3&pageSize=100", "year=2025&month=3"},
    };
    for (const auto& r : rows) {
        // Emptied for each row, so the requests read below can only come from this one.
        server().clearLog();
        awaitTask(repo->payments(r.period));
        awaitTask(repo->expenses(r.period));
        awaitTask(repo->overview(r.period));
        awaitTask(repo->unpaid(r.period));
        EXPECT_EQ(server().logOf("GET", "/payments").last()["rawQuery"].toString(), r.paymentsQuery) << r.name;
        EXPECT_EQ(server().logOf("GET", "/expenses").last()["rawQuery"].toString(), r.paymentsQuery) << r.name;
        EXPECT_EQ(server().logOf("GET", "/stats/overview").last()["rawQuery"].toString(), r.plainQuery) << r.name;
        EXPECT_EQ(server().logOf("GET", "/payments/unpaid").last()["rawQuery"].toString(), r.plainQuery) << r.name;
    }
}

// Checks one student for each situation: paid, partly paid, unpaid but not blocked, and blocked.
TEST_F(FinanceRepositoryTest, ReadsTheMonthTheServerAnsweredFor) {
    as(kBranchAdmin);
    const PaymentsPage page = awaitTask(repo->payments(current));
    // The month is padded to two digits, so March 2025 gives "2025-03".
    EXPECT_EQ(page.period.key, QString("%1-%2").arg(current.year).arg(current.month, 2, 10, QChar('0')));
    EXPECT_EQ(page.monthlyFee, "450000.00");
    EXPECT_EQ(page.total, 40);  // Chilonzor only: the other branch's students stay out
    // A lower bound, so the case does not depend on the exact number of blocked students.
    EXPECT_GE(page.blocked, 2);
    const PaymentRow* paid = rowOf(page.items, "s-1");
    // Stops the test if the student is missing, because the next lines dereference the pointer.
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->statusKind, PaymentStatusKind::faol);
    EXPECT_EQ(paid->paymentId, std::optional<QString>("p-1"));
    EXPECT_EQ(paid->method, std::optional<QString>("CASH"));
    const PaymentRow* part = rowOf(page.items, "s-2");
    ASSERT_NE(part, nullptr);
    // Amounts travel as text, so the two decimals are compared exactly and not as a rounded
    // number.
    EXPECT_EQ(part->amount, std::optional<QString>("290322.58"));
    const PaymentRow* unpaid = rowOf(page.items, "s-7");
    ASSERT_NE(unpaid, nullptr);
    EXPECT_EQ(unpaid->fullName, "Aziza Karimova");
    EXPECT_FALSE(unpaid->isPaid);
    EXPECT_FALSE(unpaid->isBlocked);
    const PaymentRow* blocked = rowOf(page.items, "s-8");
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->fullName, "Bekzod Rahimov");
    EXPECT_EQ(blocked->statusKind, PaymentStatusKind::bloklangan);
    // A student without a payment gets a dash to show and no payment id, so there is nothing to
    // pass to updatePayment.
    EXPECT_EQ(blocked->amountLabel, "—");
    EXPECT_FALSE(blocked->paymentId.has_value());

    // The overview's income is the sum of the month's payments.
    double sum = 0;
    // Rows without an amount count as 0. The sum is formatted with two decimals below, which hides
    // the tiny errors of adding doubles and matches the server's text.
    for (const PaymentRow& r : page.items) sum += r.amount.value_or("0").toDouble();
    const BranchOverview overview = awaitTask(repo->overview(current));
    EXPECT_EQ(overview.period.month, current.month);
    EXPECT_EQ(overview.finance.income, QString::number(sum, 'f', 2));
}

TEST_F(FinanceRepositoryTest, CreatePaymentSendsAmountAndNoteOnlyWhenGiven) {
    as(kBranchAdmin);
    // Counted from the first of the month, so December rolls over into January of the next year.
    // The second row pays for this month, which keeps it apart from the payment the first row
    // makes.
    const QDate next = QDate(current.year, current.month, 1).addMonths(1);
    const struct {
        const char* name;
        // Filled by position: student, year, month, amount, method, note.
        NewPayment payment;
        // The month is %1 and the year %2, because the sorted keys put periodMonth before
        // periodYear.
        QString body;
    } rows[] = {
        {"empty amount and note",
         {"s-7", current.year, current.month, "", "CASH", ""},
         QString(R"({"method":"CASH","periodMonth":%1,"periodYear":%2,"studentId":"s-7"})").arg(current.month).arg(current.year)},
        {"amount and note",
         {"s-7", next.year(), next.month(), cleanSum("300 000,50"), "CARD", "Qisman"},
         QString(R"({"amount":"300000.50","method":"CARD","note":"Qisman","periodMonth":%1,"periodYear":%2,"studentId":"s-7"})")
             .arg(next.month())
             .arg(next.year())},
    };
    for (const auto& r : rows) {
        const PaymentCreated created = awaitTask(repo->createPayment(r.payment));
        EXPECT_EQ(compact(server().lastBody("POST", "/payments")), r.body) << r.name;
        // This student is not blocked, so there is no release to offer.
        EXPECT_FALSE(created.releaseStudentId.has_value()) << r.name;
        // The next read of that month shows the payment.
        const PaymentsPage page = awaitTask(repo->payments(FinancePeriod::of(r.payment.year, r.payment.month)));
        const PaymentRow* row = rowOf(page.items, "s-7");
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_TRUE(row->isPaid) << r.name;
        // With no amount sent, the server books the monthly fee of 450000.00. The typed "300
        // 000,50" is sent as 300000.50 and comes back unchanged.
        EXPECT_EQ(row->amount, r.payment.amount.isEmpty() ? QString("450000.00") : r.payment.amount) << r.name;
    }
}

// Paying for a blocked student returns an offer, and lifting the block is a second call that the
// caller makes with the id from that offer.
TEST_F(FinanceRepositoryTest, PaymentOfABlockedStudentOffersTheRelease) {
    as(kBranchAdmin);
    const PaymentCreated created = awaitTask(repo->createPayment({"s-8", current.year, current.month, "", "TRANSFER", ""}));
    // Has to stop the test on failure, since the id is dereferenced for the unblock call.
    ASSERT_EQ(created.releaseStudentId, std::optional<QString>("s-8"));
    ASSERT_TRUE(created.releasePrompt.has_value());
    EXPECT_TRUE(created.releasePrompt->contains("Bekzod Rahimov"));
    EXPECT_EQ(created.methodLabel, "O'tkazma");

    awaitTask(repo->unblock(*created.releaseStudentId));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/students/s-8/unblock")), "{}");
    // An empty object prints as "{}" once compacted, so the raw text is checked too: it shows that
    // these two characters were really sent.
    EXPECT_EQ(server().logOf("PATCH", "/students/s-8/unblock").last()["body"].toString(), "{}");
    const PaymentsPage shown = awaitTask(repo->payments(current));
    const PaymentRow* row = rowOf(shown.items, "s-8");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isBlocked);
    EXPECT_EQ(row->statusKind, PaymentStatusKind::faol);
}

// An empty reason leaves the key out, but the request still carries an empty JSON object as its
// body.
TEST_F(FinanceRepositoryTest, BlockSendsTheReasonOnlyWhenGiven) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        QString reason;
        QString body;
    } rows[] = {
        {"without a reason", "", "{}"},
        {"with a reason", "To'lov kechikdi", R"({"reason":"To'lov kechikdi"})"},
    };
    for (const auto& r : rows) {
        // The first row leaves the student blocked. Unblocking first means each row tests a real
        // change from unblocked to blocked.
        awaitTask(repo->unblock("s-2"));
        awaitTask(repo->block("s-2", r.reason));
        EXPECT_EQ(server().logOf("PATCH", "/students/s-2/block").last()["body"].toString(), r.body) << r.name;
        const PaymentsPage shown = awaitTask(repo->payments(current));
        const PaymentRow* row = rowOf(shown.items, "s-2");
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_TRUE(row->isBlocked) << r.name;
        EXPECT_EQ(row->statusKind, PaymentStatusKind::bloklangan) << r.name;
    }
}

// An empty amount means leave it as it is, so just the method is sent. After the second call the
// read shows both new values, with the amount as the text that was sent.
TEST_F(FinanceRepositoryTest, UpdatePaymentLeavesAnEmptyAmountOut) {
    as(kBranchAdmin);
    awaitTask(repo->updatePayment("p-1", "", "CARD"));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/payments/p-1")), R"({"method":"CARD"})");
    awaitTask(repo->updatePayment("p-1", "400000", "TRANSFER"));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/payments/p-1")), R"({"amount":"400000","method":"TRANSFER"})");
    const PaymentsPage shown = awaitTask(repo->payments(current));
    const PaymentRow* row = rowOf(shown.items, "s-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->amount, std::optional<QString>("400000"));
    EXPECT_EQ(row->method, std::optional<QString>("TRANSFER"));
}

// Creating and updating follow different rules. On create, a missing employee and an empty note
// are left out; on update both go as empty text, which clears them.
TEST_F(FinanceRepositoryTest, ExpenseBodiesFollowTheirPresenceRules) {
    as(kBranchAdmin);
    // Days 7 and 8 exist in any month, and both dates fall in the month that is read back below.
    const QString day7 = QDate(current.year, current.month, 7).toString(Qt::ISODate);
    const QString day8 = QDate(current.year, current.month, 8).toString(Qt::ISODate);
    // The month already has expenses of its own, so later counts are compared with this number.
    const int before = int(awaitTask(repo->expenses(current)).items.size());

    // Filled by position: category, amount, employee, note, date.
    awaitTask(repo->createExpense({"UTILITY", "120000", std::nullopt, "", day7}));
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")),
              QString(R"({"amount":"120000","category":"UTILITY","spentAt":"%1"})").arg(day7));
    awaitTask(repo->createExpense({"SALARY", "90000", QString("u-mentor"), "Bonus", day8}));
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")),
              QString(R"({"amount":"90000","category":"SALARY","employeeId":"u-mentor","note":"Bonus","spentAt":"%1"})")
                  .arg(day8));

    ExpensesPage page = awaitTask(repo->expenses(current));
    ASSERT_EQ(page.items.size(), before + 2);
    QString bonusId;
    // The new expense is found by its note, which gives the id that the update and the delete
    // need.
    for (const ExpenseRow& e : page.items)
        if (e.note == std::optional<QString>("Bonus")) bonusId = e.id;
    ASSERT_FALSE(bonusId.isEmpty());
    double shares = 0;
    // The shares are percentages that add up to about 100; the tolerance of 0.5 leaves room for
    // rounding in each one. Fractions would add up to 1 and fail here.
    for (const ExpenseCategoryInfo& c : page.categories) shares += c.share;
    EXPECT_NEAR(shares, 100.0, 0.5) << "shares are per cent";

    // An empty amount and no employee: the amount stays out, the employee goes as "".
    awaitTask(repo->updateExpense(bonusId, {"OTHER", "", "", ""}));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/expenses/" + bonusId)),
              R"({"category":"OTHER","employeeId":"","note":""})");
    page = awaitTask(repo->expenses(current));
    // The amount left out of the update is still 90000, while the employee and note sent as empty
    // text come back as no value at all.
    for (const ExpenseRow& e : page.items)
        if (e.id == bonusId) {
            EXPECT_EQ(e.category, "OTHER");
            EXPECT_EQ(e.categoryLabel, "Boshqa");
            EXPECT_EQ(e.amount, "90000");
            EXPECT_FALSE(e.employeeId.has_value());
            EXPECT_FALSE(e.note.has_value());
        }

    // Removes one of the two expenses created here, so the month is left with one more than
    // before.
    awaitTask(repo->deleteExpense(bonusId));
    EXPECT_EQ(awaitTask(repo->expenses(current)).items.size(), before + 1);
}

// Unlike an update, creating an expense sends the empty amount, so the refusal and its wording
// come from the server. The fixed date needs no link to the current month, as nothing is stored.
TEST_F(FinanceRepositoryTest, AnEmptyExpenseAmountIsSentAndRefusedByTheServer) {
    as(kBranchAdmin);
    const Outcome o = outcomeOf(repo->createExpense({"RENT", "", std::nullopt, "", "2026-12-07"}));
    EXPECT_EQ(o.apiStatus, std::optional<int>(400));
    EXPECT_EQ(o.message, "Summa kiritilmagan");
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")), R"({"amount":"","category":"RENT","spentAt":"2026-12-07"})");
}

// Plain text and a JSON list are both answers that could not be read as an object, yet the calls
// succeed because they ignore the body.
TEST_F(FinanceRepositoryTest, CallsWhoseAnswerIsNotReadSucceedOnAnyBody) {
    as(kBranchAdmin);
    answerRaw("PATCH", "/payments/p-1", "ok", "text/plain");
    answerRaw("DELETE", "/expenses/e-2", "[1,2]", "application/json");
    EXPECT_TRUE(outcomeOf(repo->updatePayment("p-1", "", "CASH")).ok);
    EXPECT_TRUE(outcomeOf(repo->deleteExpense("e-2")).ok);
}

// Each answer is valid JSON with one part of the wrong type, so the failure arises while the
// answer is being read.
TEST_F(FinanceRepositoryTest, BrokenAnswersFailAsFormatErrors) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        const char* path;
        QJsonObject body;
        // Wraps calls with different result types in one signature; the awaited result is dropped,
        // as the outcome is what counts.
        std::function<QCoro::Task<void>(FinanceRepository&)> call;
    } rows[] = {
        {"payment row that is no object", "/payments", QJsonObject{{"items", QJsonArray{1}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.payments(std::nullopt); }},
        {"period that is a list", "/stats/overview", QJsonObject{{"period", QJsonArray{}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.overview(std::nullopt); }},
        {"category share as text", "/expenses",
         QJsonObject{{"categories", QJsonArray{QJsonObject{{"key", "RENT"}, {"share", "12"}}}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.expenses(std::nullopt); }},
        {"unpaid period that is a text", "/payments/unpaid", QJsonObject{{"period", "2026-12"}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.unpaid(std::nullopt); }},
    };
    for (const auto& r : rows) {
        // The planted answers may stay in place here, because each row uses a path of its own.
        answer("GET", r.path, r.body);
        const Outcome o = outcomeOf(r.call(*repo));
        EXPECT_TRUE(o.formatError) << r.name << ": " << o.message.toStdString();
        // A format error carries no status at all, which sets it apart from a refusal by the
        // server such as 400 or 403.
        EXPECT_FALSE(o.apiStatus.has_value()) << r.name;
    }
}

// The card is read without any parameters; the signed-in student decides whose it is. The same
// student is refused the branch's payment list with 403.
TEST_F(FinanceRepositoryTest, StudentReadsTheirOwnPaymentCard) {
    as(kStudent);
    const MyPaymentState mine = awaitTask(repo->myPayment());
    EXPECT_EQ(mine.monthlyFee, "450000.00");
    EXPECT_FALSE(mine.period.key.isEmpty());
    EXPECT_EQ(server().logOf("GET", "/payments/my").last()["rawQuery"].toString(), "");
    // Staff pages cannot read a student's card, and students no branch figures.
    const Outcome o = outcomeOf(repo->payments(std::nullopt));
    EXPECT_EQ(o.apiStatus, std::optional<int>(403));
}

// The second admin gets their own branch's fee and its 15 students, whose ids start with "n-".
// Blocking a student of the other branch answers 404, as if no such student existed.
TEST_F(FinanceRepositoryTest, AnotherBranchAdminSeesOnlyTheirBranch) {
    as(kBranchAdmin2);
    const PaymentsPage page = awaitTask(repo->payments(current));
    EXPECT_EQ(page.monthlyFee, "400000.00");
    EXPECT_EQ(page.items.size(), 15);
    for (const PaymentRow& r : page.items) EXPECT_TRUE(r.studentId.startsWith("n-")) << r.studentId.toStdString();
    // A student of the other branch cannot be blocked from here.
    EXPECT_EQ(outcomeOf(repo->block("s-1", "")).apiStatus, std::optional<int>(404));
}

}  // namespace
