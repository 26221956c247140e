/*
 * Ties the admin screens' data to the repositories through providers. A fetching provider watches
 * its repository, and for the two paged lists a filter notifier as well, so a new filter value
 * leads to a new fetch without the page asking for it. The fetched data is declared AutoDispose,
 * while the repository and the filters are not. After content has been edited, invalidateContent()
 * drops the catalogue results through whichever handle the caller holds.
 */
#include "core/admin_providers.h"

#include "core/data_providers.h"
#include "core/journal_repository.h"

const state::Provider<std::shared_ptr<AdminRepository>> adminRepositoryProvider{
    [](state::Ref& ref) { return data_detail::repositoryOver<AdminRepository>(ref); }};

const state::FutureProvider<ContentSummary> contentSummaryProvider{
    [](state::Ref& ref) -> QCoro::Task<ContentSummary> {
        // The local pointer lives in the coroutine frame, so the repository stays alive until the
        // answer is in, even if its provider is rebuilt meanwhile.
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->contentSummary();
    },
    state::Lifetime::AutoDispose};

const state::NotifierProvider<StepFilterNotifier> stepFilterProvider;

const state::FutureProvider<StepPage> stepPageProvider{
    [](state::Ref& ref) -> QCoro::Task<StepPage> {
        // A copy of its own: the moves below empty this object and leave the notifier's value
        // whole. Both watches come before the first wait.
        StepFilter filter = ref.watch(stepFilterProvider);
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->steps(filter.page, std::move(filter.phase), std::move(filter.state));
    },
    state::Lifetime::AutoDispose};

const state::NotifierProvider<QuestionFilterNotifier> questionFilterProvider;

const state::FutureProvider<QuestionPage> questionPageProvider{
    [](state::Ref& ref) -> QCoro::Task<QuestionPage> {
        QuestionFilter filter = ref.watch(questionFilterProvider);
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->questions(filter.page, std::move(filter.source));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<NetworkFinance> networkFinanceProvider{
    [](state::Ref& ref) -> QCoro::Task<NetworkFinance> {
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->networkFinance();
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<NetworkOverview> networkOverviewProvider{
    [](state::Ref& ref) -> QCoro::Task<NetworkOverview> {
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->networkOverview();
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<BranchCompare> branchCompareProvider{
    [](state::Ref& ref) -> QCoro::Task<BranchCompare> {
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->branchCompare();
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<TeacherQualityBoard> teacherQualityProvider{
    [](state::Ref& ref) -> QCoro::Task<TeacherQualityBoard> {
        const auto repo = ref.watch(adminRepositoryProvider);
        co_return co_await repo->teacherQuality();
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<RatingBoard> networkRatingProvider{
    [](state::Ref& ref) -> QCoro::Task<RatingBoard> {
        // The one board here that is read through the journal repository, with the scope set to
        // the whole network.
        const auto repo = ref.watch(journalRepositoryProvider);
        auto board = repo->rating(RatingScope::network);
        co_return co_await std::move(board);
    },
    state::Lifetime::AutoDispose};

namespace {
// Shared by both handle types, which need no more than an invalidate() taking a provider. The
// filters are left alone, so a list showing page 3 of one phase fetches that same page again. The
// network statistics are not touched either.
template <class Handle>
void invalidateLists(Handle& h) {
    h.invalidate(contentSummaryProvider);
    h.invalidate(stepPageProvider);
    h.invalidate(questionPageProvider);
}
}  // namespace

void invalidateContent(state::Ref& ref) { invalidateLists(ref); }
void invalidateContent(state::Container& container) { invalidateLists(container); }
void invalidateContent(const state::KeptContainer& kept) {
    if (state::Container* c = kept.get()) invalidateLists(*c);
}
