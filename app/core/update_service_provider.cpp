/*
 * Builds an UpdateService with default options unless the provider is overridden.
 */
#include "core/update_service_provider.h"

const state::Provider<std::shared_ptr<UpdateService>> updateServiceProvider{
    [](state::Ref&) { return std::make_shared<UpdateService>(); }};
