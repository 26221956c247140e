// Kiosk hooks; on this platform leaving kiosk mode does nothing.
#pragma once

#include "state/state.h"

#include <QCoro/QCoroTask>
#include <memory>

class KioskService {
public:
    virtual ~KioskService() = default;
    // Called by the router on every authentication change while a non-student is signed in.
    virtual QCoro::Task<void> exitKiosk();
};

extern const state::Provider<std::shared_ptr<KioskService>> kioskServiceProvider;
