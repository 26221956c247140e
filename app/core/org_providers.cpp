/*
 * Each list provider watches the shared repository, awaits a single request and passes the parsed
 * answer on. Nothing is caught here, so a failed request reaches whoever watches the provider. The
 * local repository pointer keeps the object alive while its request is under way.
 */
#include "core/org_providers.h"

#include "core/data_providers.h"

const state::Provider<std::shared_ptr<OrgRepository>> orgRepositoryProvider{
    [](state::Ref& ref) { return data_detail::repositoryOver<OrgRepository>(ref); }};

const state::FutureProvider<Paged<StaffUser>> staffListProvider{
    [](state::Ref& ref) -> QCoro::Task<Paged<StaffUser>> {
        const auto repo = ref.watch(orgRepositoryProvider);
        co_return co_await repo->staff();
    },
    state::Lifetime::AutoDispose};

// Gives no sort, so the repository's default order applies.
const state::FutureProvider<Paged<StudentRow>> studentListProvider{
    [](state::Ref& ref) -> QCoro::Task<Paged<StudentRow>> {
        const auto repo = ref.watch(orgRepositoryProvider);
        co_return co_await repo->students();
    },
    state::Lifetime::AutoDispose};

// The same request as studentListProvider in another order, but held separately: after a change to
// a student both must be invalidated, or one keeps showing the old row.
const state::FutureProvider<Paged<StudentRow>> teacherStudentsProvider{
    [](state::Ref& ref) -> QCoro::Task<Paged<StudentRow>> {
        const auto repo = ref.watch(orgRepositoryProvider);
        co_return co_await repo->students(QStringLiteral("percent"));
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<AssignableOptions> assignableProvider{
    [](state::Ref& ref) -> QCoro::Task<AssignableOptions> {
        const auto repo = ref.watch(orgRepositoryProvider);
        co_return co_await repo->assignable();
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<QList<BranchRow>> branchListProvider{
    [](state::Ref& ref) -> QCoro::Task<QList<BranchRow>> {
        const auto repo = ref.watch(orgRepositoryProvider);
        co_return co_await repo->branches();
    },
    state::Lifetime::AutoDispose};
