#include "core/kiosk_service.h"

QCoro::Task<void> KioskService::exitKiosk() { co_return; }

const state::Provider<std::shared_ptr<KioskService>> kioskServiceProvider{
    [](state::Ref&) { return std::make_shared<KioskService>(); }};
