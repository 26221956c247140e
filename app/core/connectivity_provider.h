// The connectivity service in the root container. Repositories hold the
// service object (connectivityServiceProvider), which never changes with the
// network; query providers that must fetch again on every change between
// online and offline watch the state (connectivityProvider).
#pragma once

#include "core/connectivity_service.h"
#include "state/state.h"

#include <QMetaObject>
#include <memory>

extern const state::Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider;

// State: online or offline, following the service's changes (and the
// development force-offline switch, which the service folds into isOnline).
class ConnectivityNotifier : public state::Notifier<NetState> {
public:
    NetState build() override;
    ~ConnectivityNotifier() override;
    ConnectivityService& service() const { return *service_; }

private:
    std::shared_ptr<ConnectivityService> service_;
    QMetaObject::Connection connection_;
};

extern const state::NotifierProvider<ConnectivityNotifier> connectivityProvider;
