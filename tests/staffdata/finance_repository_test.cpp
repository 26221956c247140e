// The branch finance calls against the local server: what each one sends,
// what the next read shows, and which answers fail as format errors.
#include "staff_fixture.h"

#include "core/finance_repository.h"

namespace {

class FinanceRepositoryTest : public StaffDataTest {
protected:
    void SetUp() override {
        StaffDataTest::SetUp();
        repo = std::make_unique<FinanceRepository>(*client);
    }
    std::unique_ptr<FinanceRepository> repo;
    const FinancePeriod november = FinancePeriod::of(2026, 11);
};

const PaymentRow* rowOf(const QList<PaymentRow>& rows, const QString& studentId) {
    for (const PaymentRow& r : rows)
        if (r.studentId == studentId) return &r;
    return nullptr;
}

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
    for (const auto& r : rows) EXPECT_EQ(cleanSum(r.typed), r.sent) << r.name;
}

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

TEST_F(FinanceRepositoryTest, ReadsTheMonthTheServerAnsweredFor) {
    as(kBranchAdmin);
    const PaymentsPage page = awaitTask(repo->payments(november));
    EXPECT_EQ(page.period.key, "2026-11");
    EXPECT_EQ(page.period.title, "Noyabr 2026");
    EXPECT_EQ(page.monthlyFee, "450000.00");
    EXPECT_EQ(page.total, 3);  // Chilonzor only: the other branch's students stay out
    EXPECT_EQ(page.paid, 2);
    EXPECT_EQ(page.blocked, 1);
    const PaymentRow* paid = rowOf(page.items, "s-1");
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->statusKind, PaymentStatusKind::faol);
    EXPECT_EQ(paid->paymentId, std::optional<QString>("p-1"));
    const PaymentRow* blocked = rowOf(page.items, "s-3");
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->statusKind, PaymentStatusKind::bloklangan);
    EXPECT_EQ(blocked->amountLabel, "—");
    EXPECT_FALSE(blocked->paymentId.has_value());

    const BranchOverview overview = awaitTask(repo->overview(november));
    EXPECT_EQ(overview.period.month, 11);
    EXPECT_EQ(overview.finance.income, "900000.00");
    EXPECT_EQ(overview.finance.expense, "300000.00");
}

TEST_F(FinanceRepositoryTest, CreatePaymentSendsAmountAndNoteOnlyWhenGiven) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        NewPayment payment;
        QString body;
    } rows[] = {
        {"empty amount and note",
         {"s-2", 2026, 10, "", "NAQD", ""},
         R"({"method":"NAQD","periodMonth":10,"periodYear":2026,"studentId":"s-2"})"},
        {"amount and note",
         {"s-2", 2026, 12, cleanSum("300 000,50"), "KARTA", "Qisman"},
         R"({"amount":"300000.50","method":"KARTA","note":"Qisman","periodMonth":12,"periodYear":2026,"studentId":"s-2"})"},
    };
    for (const auto& r : rows) {
        const PaymentCreated created = awaitTask(repo->createPayment(r.payment));
        EXPECT_EQ(compact(server().lastBody("POST", "/payments")), r.body) << r.name;
        EXPECT_FALSE(created.releaseStudentId.has_value()) << r.name;
        // The next read of that month shows the payment.
        const PaymentsPage page = awaitTask(repo->payments(FinancePeriod::of(r.payment.year, r.payment.month)));
        const PaymentRow* row = rowOf(page.items, "s-2");
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_TRUE(row->isPaid) << r.name;
        EXPECT_EQ(row->amount, r.payment.amount.isEmpty() ? QString("450000.00") : r.payment.amount) << r.name;
    }
}

TEST_F(FinanceRepositoryTest, PaymentOfABlockedStudentOffersTheRelease) {
    as(kBranchAdmin);
    const PaymentCreated created = awaitTask(repo->createPayment({"s-3", 2026, 11, "", "NAQD", ""}));
    ASSERT_EQ(created.releaseStudentId, std::optional<QString>("s-3"));
    ASSERT_TRUE(created.releasePrompt.has_value());
    EXPECT_TRUE(created.releasePrompt->contains("Bekzod Rahimov"));
    EXPECT_EQ(created.periodTitle, "Noyabr 2026");
    EXPECT_EQ(created.methodLabel, "Naqd");

    awaitTask(repo->unblock(*created.releaseStudentId));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/students/s-3/unblock")), "{}");
    EXPECT_EQ(server().logOf("PATCH", "/students/s-3/unblock").last()["body"].toString(), "{}");
    const PaymentsPage shown = awaitTask(repo->payments(november));
    const PaymentRow* row = rowOf(shown.items, "s-3");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isBlocked);
    EXPECT_EQ(row->statusKind, PaymentStatusKind::faol);
}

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
        awaitTask(repo->unblock("s-2"));
        awaitTask(repo->block("s-2", r.reason));
        EXPECT_EQ(server().logOf("PATCH", "/students/s-2/block").last()["body"].toString(), r.body) << r.name;
        const PaymentsPage shown = awaitTask(repo->payments(november));
    const PaymentRow* row = rowOf(shown.items, "s-2");
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_TRUE(row->isBlocked) << r.name;
        EXPECT_EQ(row->statusKind, PaymentStatusKind::bloklangan) << r.name;
    }
}

TEST_F(FinanceRepositoryTest, UpdatePaymentLeavesAnEmptyAmountOut) {
    as(kBranchAdmin);
    awaitTask(repo->updatePayment("p-1", "", "KARTA"));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/payments/p-1")), R"({"method":"KARTA"})");
    awaitTask(repo->updatePayment("p-1", "400000", "OTKAZMA"));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/payments/p-1")), R"({"amount":"400000","method":"OTKAZMA"})");
    const PaymentsPage shown = awaitTask(repo->payments(november));
    const PaymentRow* row = rowOf(shown.items, "s-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->amount, std::optional<QString>("400000"));
    EXPECT_EQ(row->method, std::optional<QString>("OTKAZMA"));
}

TEST_F(FinanceRepositoryTest, ExpenseBodiesFollowTheirPresenceRules) {
    as(kBranchAdmin);
    const auto december = FinancePeriod::of(2026, 12);
    const int before = int(awaitTask(repo->expenses(december)).items.size());

    awaitTask(repo->createExpense({"KOMMUNAL", "120000", std::nullopt, "", "2026-12-07"}));
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")),
              R"({"amount":"120000","category":"KOMMUNAL","spentAt":"2026-12-07"})");
    awaitTask(repo->createExpense({"OYLIK", "90000", QString("u-mentor"), "Bonus", "2026-12-08"}));
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")),
              R"({"amount":"90000","category":"OYLIK","employeeId":"u-mentor","note":"Bonus","spentAt":"2026-12-08"})");

    ExpensesPage page = awaitTask(repo->expenses(december));
    ASSERT_EQ(page.items.size(), before + 2);
    QString bonusId;
    for (const ExpenseRow& e : page.items)
        if (e.note == std::optional<QString>("Bonus")) bonusId = e.id;
    ASSERT_FALSE(bonusId.isEmpty());

    // An empty amount and no employee: the amount stays out, the employee goes as "".
    awaitTask(repo->updateExpense(bonusId, {"BOSHQA", "", "", ""}));
    EXPECT_EQ(compact(server().lastBody("PATCH", "/expenses/" + bonusId)),
              R"({"category":"BOSHQA","employeeId":"","note":""})");
    page = awaitTask(repo->expenses(december));
    for (const ExpenseRow& e : page.items)
        if (e.id == bonusId) {
            EXPECT_EQ(e.category, "BOSHQA");
            EXPECT_EQ(e.amount, "90000");
            EXPECT_FALSE(e.employeeId.has_value());
            EXPECT_FALSE(e.note.has_value());
        }

    awaitTask(repo->deleteExpense(bonusId));
    EXPECT_EQ(awaitTask(repo->expenses(december)).items.size(), before + 1);
}

TEST_F(FinanceRepositoryTest, AnEmptyExpenseAmountIsSentAndRefusedByTheServer) {
    as(kBranchAdmin);
    const Outcome o = outcomeOf(repo->createExpense({"IJARA", "", std::nullopt, "", "2026-12-07"}));
    EXPECT_EQ(o.apiStatus, std::optional<int>(400));
    EXPECT_EQ(o.message, "Summa kiritilmagan");
    EXPECT_EQ(compact(server().lastBody("POST", "/expenses")), R"({"amount":"","category":"IJARA","spentAt":"2026-12-07"})");
}

TEST_F(FinanceRepositoryTest, CallsWhoseAnswerIsNotReadSucceedOnAnyBody) {
    as(kBranchAdmin);
    answerRaw("PATCH", "/payments/p-1", "ok", "text/plain");
    answerRaw("DELETE", "/expenses/e-2", "[1,2]", "application/json");
    EXPECT_TRUE(outcomeOf(repo->updatePayment("p-1", "", "NAQD")).ok);
    EXPECT_TRUE(outcomeOf(repo->deleteExpense("e-2")).ok);
}

TEST_F(FinanceRepositoryTest, BrokenAnswersFailAsFormatErrors) {
    as(kBranchAdmin);
    const struct {
        const char* name;
        const char* path;
        QJsonObject body;
        std::function<QCoro::Task<void>(FinanceRepository&)> call;
    } rows[] = {
        {"payment row that is no object", "/payments", QJsonObject{{"items", QJsonArray{1}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.payments(std::nullopt); }},
        {"period that is a list", "/stats/overview", QJsonObject{{"period", QJsonArray{}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.overview(std::nullopt); }},
        {"category share as text", "/expenses",
         QJsonObject{{"categories", QJsonArray{QJsonObject{{"key", "IJARA"}, {"share", "12"}}}}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.expenses(std::nullopt); }},
        {"unpaid period that is a text", "/payments/unpaid", QJsonObject{{"period", "2026-12"}},
         [](FinanceRepository& r) -> QCoro::Task<void> { co_await r.unpaid(std::nullopt); }},
    };
    for (const auto& r : rows) {
        answer("GET", r.path, r.body);
        const Outcome o = outcomeOf(r.call(*repo));
        EXPECT_TRUE(o.formatError) << r.name << ": " << o.message.toStdString();
        EXPECT_FALSE(o.apiStatus.has_value()) << r.name;
    }
}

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

TEST_F(FinanceRepositoryTest, AnotherBranchAdminSeesOnlyTheirBranch) {
    as(kBranchAdmin2);
    const PaymentsPage page = awaitTask(repo->payments(FinancePeriod::of(2026, 12)));
    EXPECT_EQ(page.monthlyFee, "400000.00");
    QStringList ids;
    for (const PaymentRow& r : page.items) ids << r.studentId;
    EXPECT_EQ(ids, QStringList({"s-4", "s-5"}));
    // A student of the other branch cannot be blocked from here.
    EXPECT_EQ(outcomeOf(repo->block("s-1", "")).apiStatus, std::optional<int>(404));
}

}  // namespace
