/*
 * Turns the connectivity service's change signal into notifier state, so watchers rebuild when the
 * network state changes.
 */
#include "core/connectivity_provider.h"

const state::Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider{
    [](state::Ref&) { return std::make_shared<ConnectivityService>(); }};

NetState ConnectivityNotifier::build() {
    service_ = ref().watch(connectivityServiceProvider);
    // build() may run again; dropping the old connection first keeps one change from setting the
    // state twice.
    QObject::disconnect(connection_);
    connection_ = QObject::connect(service_.get(), &ConnectivityService::changed, this,
                                   [this](NetState s) { setState(s); });
    return service_->isOnline() ? NetState::online : NetState::offline;
}

ConnectivityNotifier::~ConnectivityNotifier() { QObject::disconnect(connection_); }

const state::NotifierProvider<ConnectivityNotifier> connectivityProvider;
