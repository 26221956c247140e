// The self-updater's service (placeholder until the updater lands).
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class UpdateService : public QObject {
    Q_OBJECT
public:
    explicit UpdateService(QObject* parent = nullptr);
    // True only when it has started the swap to a newer downloaded version.
    QCoro::Task<bool> applyPendingAtStartup();
    // The check at start and then every 6 hours.
    void startBackgroundChecks();
};
