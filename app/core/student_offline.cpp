/*
 * Wraps the watched offline service in its adapter; a new service gives a new adapter.
 */
#include "core/student_offline.h"

#include "core/offline_service_provider.h"

const state::Provider<std::shared_ptr<StudentOffline>> studentOfflineProvider{[](state::Ref& ref) {
    return std::shared_ptr<StudentOffline>(std::make_shared<ServiceStudentOffline>(ref.watch(offlineServiceProvider)));
}};
