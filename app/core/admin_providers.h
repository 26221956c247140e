// Providers of the super admin's data: the repository, the two list filters
// with their notifiers (kept for the container's life), the paged lists, the
// catalogue summary and the network statistics.
#pragma once

#include "core/admin_repository.h"
#include "core/models/journal_models.h"
#include "state/state.h"

#include <memory>

// Every change makes a new filter value, so the page list fetches again even
// when the value repeats the old one.
class StepFilterNotifier : public state::Notifier<StepFilter> {
public:
    StepFilter build() override { return StepFilter{}; }
    void page(qint64 n) { setState(state().copyWith(n)); }
    void phase(std::optional<QString> code) { setState(state().copyWith(1, std::move(code))); }
    void stateFilter(std::optional<QString> word) { setState(state().copyWith(1, unchanged, std::move(word))); }
};

class QuestionFilterNotifier : public state::Notifier<QuestionFilter> {
public:
    QuestionFilter build() override { return QuestionFilter{}; }
    void page(qint64 n) { setState(state().copyWith(n)); }
    void source(std::optional<QString> word) { setState(state().copyWith(1, std::move(word))); }
};

extern const state::Provider<std::shared_ptr<AdminRepository>> adminRepositoryProvider;
extern const state::FutureProvider<ContentSummary> contentSummaryProvider;
extern const state::NotifierProvider<StepFilterNotifier> stepFilterProvider;
extern const state::FutureProvider<StepPage> stepPageProvider;
extern const state::NotifierProvider<QuestionFilterNotifier> questionFilterProvider;
extern const state::FutureProvider<QuestionPage> questionPageProvider;

extern const state::FutureProvider<NetworkFinance> networkFinanceProvider;
extern const state::FutureProvider<NetworkOverview> networkOverviewProvider;
extern const state::FutureProvider<BranchCompare> branchCompareProvider;
extern const state::FutureProvider<TeacherQualityBoard> teacherQualityProvider;
// The whole network's rating board (the top students of the network dashboard).
extern const state::FutureProvider<RatingBoard> networkRatingProvider;

// When the step editor closes: the summary and both page lists fetch again.
void invalidateContent(state::Ref& ref);
void invalidateContent(state::Container& container);
// Does nothing once the container has gone.
void invalidateContent(const state::KeptContainer& kept);
