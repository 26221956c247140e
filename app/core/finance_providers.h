// Providers of the branch finance data: the repository, the selected month
// shared by every finance page, the month-bound queries and the student's
// payment card.
#pragma once

#include "core/finance_repository.h"
#include "state/state.h"

#include <memory>
#include <optional>

// The selected month; none is the current Tashkent month. Kept for the
// container's life, so it survives leaving a page and a new sign-in.
class FinancePeriodNotifier : public state::Notifier<std::optional<FinancePeriod>> {
public:
    std::optional<FinancePeriod> build() override { return std::nullopt; }
    void reset() { setState(std::nullopt); }
    void setPeriod(std::optional<FinancePeriod> period) { setState(std::move(period)); }
};

extern const state::Provider<std::shared_ptr<FinanceRepository>> financeRepositoryProvider;
extern const state::NotifierProvider<FinancePeriodNotifier> financePeriodProvider;
extern const state::FutureProvider<BranchOverview> branchOverviewProvider;
extern const state::FutureProvider<PaymentsPage> paymentsPageProvider;
extern const state::FutureProvider<UnpaidList> unpaidProvider;
extern const state::FutureProvider<ExpensesPage> expensesPageProvider;
extern const state::FutureProvider<MyPaymentState> myPaymentProvider;

// After a payment or expense change: the four month-bound queries fetch
// again; the selected month and the student's card stay.
void invalidateFinance(state::Ref& ref);
void invalidateFinance(state::Container& container);
// Does nothing once the container has gone.
void invalidateFinance(const state::KeptContainer& kept);
