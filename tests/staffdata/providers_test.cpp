// The query providers in a real container over the local server: which
// queries invalidateFinance and invalidateContent fetch again, and how the
// list filters move pages.
#include "staff_fixture.h"

#include "core/admin_providers.h"
#include "core/api_client_provider.h"
#include "core/finance_providers.h"
#include "core/org_providers.h"

#include <QCoreApplication>

namespace {

// Runs the real providers in a state::Container whose API client is replaced by the fixture's.
// Tests watch the providers they need, change a filter or invalidate, settle each provider, then
// read the server's log to see what was fetched.
class ProvidersTest : public StaffDataTest {
protected:
    void SetUp() override {
        StaffDataTest::SetUp();
        // The empty deleter keeps this pointer from deleting a client the fixture still owns.
        shared = std::shared_ptr<ApiClient>(client.get(), [](ApiClient*) {});
        container = std::make_unique<state::Container>(
            std::vector<state::Override>{apiClientProvider.overrideWithValue(shared)});
    }
    void TearDown() override {
        // Destroys the container while the client and owner still exist; left to member
        // destruction, owner would go first, being declared after it. The events are then run so
        // that nothing queued carries over into the next test.
        container.reset();
        QCoreApplication::processEvents();
    }
    // Keeps an auto-disposing provider alive as a page watching it would.
    template <class P>
    void watch(const P& p) {
        // The callback does nothing; being subscribed is what matters. The subscription is tied to
        // owner, which lasts as long as the fixture.
        container->listen(p, &owner, [](const auto&, const auto&) {});
    }
    template <class T>
    Outcome settle(const state::FutureProvider<T>& p) {
        // Waits for the provider's current fetch and turns success or failure into an Outcome, so
        // an expected refusal can be checked without a try block.
        return outcomeOf(container->readFuture(p));
    }
    // Raw queries logged for a path, oldest first, counted from the last clearLog().
    QStringList queriesOf(const QString& path) {
        QStringList out;
        for (const QJsonValue& v : server().logOf("GET", path)) out << v["rawQuery"].toString();
        return out;
    }

    std::shared_ptr<ApiClient> shared;
    std::unique_ptr<state::Container> container;
    QObject owner;
};

TEST_F(ProvidersTest, InvalidateFinanceRefetchesTheFourMonthQueriesOnly) {
    as(kBranchAdmin);
    watch(branchOverviewProvider);
    watch(paymentsPageProvider);
    watch(unpaidProvider);
    watch(expensesPageProvider);
    watch(myPaymentProvider);
    // The month is chosen before anything is settled, so the loads below, and later the refetches,
    // all carry November 2026.
    container->read(financePeriodProvider.notifier()).setPeriod(FinancePeriod::of(2026, 11));
    for (const Outcome& o : {settle(branchOverviewProvider), settle(paymentsPageProvider), settle(unpaidProvider),
                             settle(expensesPageProvider)})
        ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(settle(myPaymentProvider).apiStatus, std::optional<int>(403));  // a staff account has no card
    // Forgets the first loads; with them in the log every refetched path would show more than one
    // query.
    server().clearLog();

    invalidateFinance(*container);
    settle(branchOverviewProvider);
    settle(paymentsPageProvider);
    settle(unpaidProvider);
    settle(expensesPageProvider);
    settle(myPaymentProvider);
    // Lets queued work run, so that an unwanted extra request has its chance to reach the log.
    QCoreApplication::processEvents();

    const struct {
        const char* path;
        QStringList queries;
    } rows[] = {
        {"/stats/overview", {"year=2026&month=11"}},
        {"/payments", {"year=2026&month=11&pageSize=100"}},
        {"/payments/unpaid", {"year=2026&month=11"}},
        {"/expenses", {"year=2026&month=11&pageSize=100"}},
        {"/payments/my", {}},
    };
    // The whole list is compared, so a double fetch fails as surely as a missing one. For
    // /payments/my the empty list proves that settling it sent nothing.
    for (const auto& r : rows) EXPECT_EQ(queriesOf(r.path), r.queries) << r.path;
    // The selected month stays.
    const std::optional<FinancePeriod> kept = container->read(financePeriodProvider);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->key, "2026-11");
    // The page carries the period it was loaded for, which must agree with the selected one.
    EXPECT_EQ(container->read(paymentsPageProvider).value().period.key, "2026-11");
}

TEST_F(ProvidersTest, AChangeOfMonthRefetchesAndResetGoesBackToTheCurrentMonth) {
    as(kBranchAdmin);
    watch(paymentsPageProvider);
    ASSERT_TRUE(settle(paymentsPageProvider).ok);
    auto& period = container->read(financePeriodProvider.notifier());
    period.setPeriod(FinancePeriod::of(2026, 10));
    ASSERT_TRUE(settle(paymentsPageProvider).ok);
    period.reset();
    ASSERT_TRUE(settle(paymentsPageProvider).ok);
    // With no month chosen the query names neither year nor month. Returning to that state sends a
    // third request; the first answer is not reused.
    EXPECT_EQ(queriesOf("/payments"),
              QStringList({"pageSize=100", "year=2026&month=10&pageSize=100", "pageSize=100"}));
    EXPECT_FALSE(container->read(financePeriodProvider).has_value());
}

// The rows are one continuous session, each starting from the filter the previous one left. Page 2
// therefore still carries state=TAYYOR, and changing the phase drops the page back to 1 but keeps
// the state.
TEST_F(ProvidersTest, StepFilterChangesGoBackToPageOneAndRepeatsFetchAgain) {
    as(kSuperAdmin);
    watch(stepPageProvider);
    auto& filter = container->read(stepFilterProvider.notifier());
    const struct {
        const char* name;
        std::function<void()> change;
        QString query;
        qint64 page;
    } rows[] = {
        {"initial", [] {}, "page=1&pageSize=50", 1},
        {"page 4", [&] { filter.page(4); }, "page=4&pageSize=50", 4},
        {"a state returns to page 1", [&] { filter.stateFilter(QString("TAYYOR")); }, "state=TAYYOR&page=1&pageSize=50", 1},
        {"page 2 keeps the state", [&] { filter.page(2); }, "state=TAYYOR&page=2&pageSize=50", 2},
        {"a phase returns to page 1", [&] { filter.phase(QString("A1")); }, "phase=A1&state=TAYYOR&page=1&pageSize=50", 1},
        {"the same phase again", [&] { filter.phase(QString("A1")); }, "phase=A1&state=TAYYOR&page=1&pageSize=50", 1},
        {"page 3", [&] { filter.page(3); }, "phase=A1&state=TAYYOR&page=3&pageSize=50", 3},
        {"no phase returns to page 1", [&] { filter.phase(std::nullopt); }, "state=TAYYOR&page=1&pageSize=50", 1},
        {"no state", [&] { filter.stateFilter(std::nullopt); }, "page=1&pageSize=50", 1},
    };
    // Counts requests over the whole session, the initial load included. Choosing phase A1 a
    // second time gives the same query text, so only the growing count shows that it fetched
    // again.
    int fetched = 0;
    for (const auto& r : rows) {
        r.change();
        const Outcome o = settle(stepPageProvider);
        ASSERT_TRUE(o.ok) << r.name << ": " << o.message.toStdString();
        const QStringList queries = queriesOf("/content/admin/steps");
        ASSERT_EQ(queries.size(), ++fetched) << r.name;  // every change fetches once
        EXPECT_EQ(queries.last(), r.query) << r.name;
        // The page number comes from the loaded answer, not from the filter.
        EXPECT_EQ(container->read(stepPageProvider).value().page, r.page) << r.name;
    }
}

TEST_F(ProvidersTest, QuestionFilterAndItsLifeBeyondThePage) {
    as(kSuperAdmin);
    {
        // Stands for an open page: its destruction at the end of the block ends the subscription
        // to the list.
        QObject page;
        container->listen(questionPageProvider, &page, [](const auto&, const auto&) {});
        auto& filter = container->read(questionFilterProvider.notifier());
        ASSERT_TRUE(settle(questionPageProvider).ok);
        filter.page(2);
        ASSERT_TRUE(settle(questionPageProvider).ok);
        filter.source(QString("MAXSUS"));
        ASSERT_TRUE(settle(questionPageProvider).ok);
        filter.source(QString("MAXSUS"));
        ASSERT_TRUE(settle(questionPageProvider).ok);
        EXPECT_EQ(queriesOf("/content/questions"),
                  QStringList({"page=1&pageSize=50", "page=2&pageSize=50", "source=MAXSUS&page=1&pageSize=50",
                               "source=MAXSUS&page=1&pageSize=50"}));
        // Page 5 is set after the source because choosing a source goes back to page 1. It also
        // differs from the initial page, so the last check can tell a kept filter from a recreated
        // one.
        filter.page(5);
        ASSERT_TRUE(settle(questionPageProvider).ok);
    }
    // The page is gone and its list disposed; the selection stays.
    QCoreApplication::processEvents();
    // A second pass handles whatever the first one queued.
    QCoreApplication::processEvents();
    const QuestionFilter kept = container->read(questionFilterProvider);
    EXPECT_EQ(kept.source, std::optional<QString>("MAXSUS"));
    EXPECT_EQ(kept.page, 5);
}

TEST_F(ProvidersTest, InvalidateContentRefetchesSummaryAndBothLists) {
    as(kSuperAdmin);
    watch(contentSummaryProvider);
    watch(stepPageProvider);
    watch(questionPageProvider);
    // Watched as a counterexample: it is loaded and settled like the other three, yet must not be
    // fetched again.
    watch(networkFinanceProvider);
    for (const Outcome& o : {settle(contentSummaryProvider), settle(stepPageProvider), settle(questionPageProvider),
                             settle(networkFinanceProvider)})
        ASSERT_TRUE(o.ok) << o.message.toStdString();
    server().clearLog();
    invalidateContent(*container);
    settle(contentSummaryProvider);
    settle(stepPageProvider);
    settle(questionPageProvider);
    settle(networkFinanceProvider);
    // Gives a stray refetch time to show up before the counts are taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(server().logOf("GET", "/content/summary").size(), 1);
    EXPECT_EQ(server().logOf("GET", "/content/admin/steps").size(), 1);
    EXPECT_EQ(server().logOf("GET", "/content/questions").size(), 1);
    EXPECT_EQ(server().logOf("GET", "/finance/network").size(), 0);
}

TEST_F(ProvidersTest, PeopleListsAndTheirErrors) {
    as(kTeacher);
    watch(teacherStudentsProvider);
    watch(branchListProvider);
    ASSERT_TRUE(settle(teacherStudentsProvider).ok);
    EXPECT_EQ(container->read(teacherStudentsProvider).value().items.size(), 15);
    EXPECT_EQ(queriesOf("/students"), QStringList({"sort=percent&pageSize=50"}));
    // A refused list holds the server's message as its error.
    EXPECT_EQ(settle(branchListProvider).apiStatus, std::optional<int>(403));
    // The same refusal has to be readable from the provider's stored state, not only from the
    // awaited result.
    EXPECT_EQ(container->read(branchListProvider).errorText(), "Bu amal uchun ruxsat yo'q");
}

}  // namespace
