/*
 * Ties the finance queries to one shared month. Each month-bound provider takes the repository and
 * the selected period through ref.watch and passes both into a single repository call, while the
 * student's card takes no period. After a change of payments or expenses, the invalidateFinance
 * overloads mark the month-bound providers stale through one shared helper.
 */
#include "core/finance_providers.h"

#include "core/data_providers.h"

const state::Provider<std::shared_ptr<FinanceRepository>> financeRepositoryProvider{
    [](state::Ref& ref) { return data_detail::repositoryOver<FinanceRepository>(ref); }};

const state::NotifierProvider<FinancePeriodNotifier> financePeriodProvider;

const state::FutureProvider<BranchOverview> branchOverviewProvider{
    [](state::Ref& ref) -> QCoro::Task<BranchOverview> {
        // The local shared_ptr lives in the coroutine frame, so the repository stays alive for as
        // long as the request is under way. Both watches come before the co_await, and ref is not
        // touched after it.
        const auto repo = ref.watch(financeRepositoryProvider);
        std::optional<FinancePeriod> period = ref.watch(financePeriodProvider);
        co_return co_await repo->overview(std::move(period));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<PaymentsPage> paymentsPageProvider{
    [](state::Ref& ref) -> QCoro::Task<PaymentsPage> {
        const auto repo = ref.watch(financeRepositoryProvider);
        std::optional<FinancePeriod> period = ref.watch(financePeriodProvider);
        co_return co_await repo->payments(std::move(period));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<UnpaidList> unpaidProvider{
    [](state::Ref& ref) -> QCoro::Task<UnpaidList> {
        const auto repo = ref.watch(financeRepositoryProvider);
        std::optional<FinancePeriod> period = ref.watch(financePeriodProvider);
        co_return co_await repo->unpaid(std::move(period));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<ExpensesPage> expensesPageProvider{
    [](state::Ref& ref) -> QCoro::Task<ExpensesPage> {
        const auto repo = ref.watch(financeRepositoryProvider);
        std::optional<FinancePeriod> period = ref.watch(financePeriodProvider);
        co_return co_await repo->expenses(std::move(period));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<MyPaymentState> myPaymentProvider{
    [](state::Ref& ref) -> QCoro::Task<MyPaymentState> {
        const auto repo = ref.watch(financeRepositoryProvider);
        co_return co_await repo->myPayment();
    },
    state::Lifetime::AutoDispose};

namespace {
// One list serves both Ref and Container, which need only an invalidate() call in common. A new
// query that depends on the month belongs in this list, or it keeps old figures after a payment.
template <class Handle>
void invalidateMonthBound(Handle& h) {
    h.invalidate(branchOverviewProvider);
    h.invalidate(paymentsPageProvider);
    h.invalidate(unpaidProvider);
    h.invalidate(expensesPageProvider);
}
}  // namespace

void invalidateFinance(state::Ref& ref) { invalidateMonthBound(ref); }
void invalidateFinance(state::Container& container) { invalidateMonthBound(container); }
void invalidateFinance(const state::KeptContainer& kept) {
    // The container is fetched at the moment of the call, so a late completion after its end finds
    // null and stops.
    if (state::Container* c = kept.get()) invalidateMonthBound(*c);
}
