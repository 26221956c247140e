// Providers of the people and branches data. Pages call the mutating
// operations through orgRepositoryProvider and invalidate what changed.
#pragma once

#include "core/org_repository.h"
#include "state/state.h"

#include <memory>

extern const state::Provider<std::shared_ptr<OrgRepository>> orgRepositoryProvider;
extern const state::FutureProvider<Paged<StaffUser>> staffListProvider;
extern const state::FutureProvider<Paged<StudentRow>> studentListProvider;     // sort "recent"
extern const state::FutureProvider<Paged<StudentRow>> teacherStudentsProvider;  // sort "percent"
extern const state::FutureProvider<AssignableOptions> assignableProvider;
extern const state::FutureProvider<QList<BranchRow>> branchListProvider;
