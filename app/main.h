// The application module's start-up routine.
#pragma once

#include "engine/app_host.h"

#include <QCoro/QCoroTask>

namespace zarvek {
// Applies a pending update or opens the offline store, then runs the root view.
QCoro::Task<void> main(engine::AppHost* host);
}  // namespace zarvek
