// Whether the organisation's server is believed reachable. Starts online, goes
// offline when a request cannot reach the server, and while offline probes the
// server's health path on a timer of its own until an answer comes. Probes go
// out on their own connections: no session, no token refresh, no reachability
// report, and a deadline over each.
#pragma once

#include "core/force_offline.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

enum class NetState { online, offline };

// A notifier of its NetState: through connectivityProvider, watchers are
// rebuilt on every change between online and offline; `changed` tells the same
// to plain Qt receivers.
class ConnectivityService : public state::Notifier<NetState> {
    Q_OBJECT
public:
    static constexpr int kProbeIntervalMs = 15'000;
    static constexpr int kConnectTimeoutMs = 5'000;
    static constexpr int kReceiveTimeoutMs = 5'000;
    static constexpr int kDeadlineMs = 10'000;
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;

    // baseUrl: the API base address (see apiBaseUrl()); the probe GETs baseUrl + "/health".
    // forceOffline: the development switch followed (debugForceOffline() when null).
    explicit ConnectivityService(QString baseUrl, int probeIntervalMs = kProbeIntervalMs,
                                 BoolNotifier* forceOffline = nullptr, QObject* parent = nullptr);
    // The server's base address, the 15 s probe, debugForceOffline().
    explicit ConnectivityService(QObject* parent = nullptr);
    ~ConnectivityService() override;

    NetState build() override { return net_; }
    const NetState& state() const { return net_; }
    // Online and not forced offline.
    bool isOnline() const { return net_ == NetState::online && !force_.value(); }
    // Whether the offline probe timer runs.
    bool isProbing() const { return probeTimer_ != nullptr; }

    void reportFailure();
    void reportSuccess();

signals:
    void changed(NetState state);
    // After each probe that went out: whether the server answered below 500.
    void probed(bool reachable);

private:
    void setNetState(NetState state);
    void onForceChanged(bool on);
    QCoro::Task<void> probeOnce();

    QString baseUrl_;
    int probeIntervalMs_;
    NetState net_ = NetState::online;
    BoolNotifier& force_;
    int forceListener_ = 0;
    bool dying_ = false;
    std::unique_ptr<QTimer> probeTimer_;
};

// The one ConnectivityService of the root container, kept for its life.
extern const state::NotifierProvider<ConnectivityService> connectivityProvider;
