#include "core/update_service.h"

UpdateService::UpdateService(QObject* parent) : QObject(parent) {}

QCoro::Task<bool> UpdateService::applyPendingAtStartup() { co_return false; }

void UpdateService::startBackgroundChecks() {}
