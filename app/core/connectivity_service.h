// Whether the organisation's server is believed reachable. Starts online, goes
// offline when a request cannot reach the server, and while offline probes the
// server's health path on a timer of its own until an answer comes. Probes use
// a client of their own: no session, no token refresh, no reachability report.
#pragma once

#include "core/force_offline.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

enum class NetState { online, offline };

class ConnectivityService : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeIntervalMs = 15'000;
    static constexpr int kConnectTimeoutMs = 5'000;
    static constexpr int kReceiveTimeoutMs = 5'000;

    // baseUrl: the API base address (see apiBaseUrl()); the probe GETs baseUrl + "/health".
    // forceOffline: the development switch followed (debugForceOffline() when null).
    explicit ConnectivityService(QString baseUrl, int probeIntervalMs = kProbeIntervalMs,
                                 BoolNotifier* forceOffline = nullptr, QObject* parent = nullptr);
    // The server's base address, the 15 s probe, debugForceOffline().
    explicit ConnectivityService(QObject* parent = nullptr);
    ~ConnectivityService() override;

    NetState state() const { return state_; }
    // Online and not forced offline.
    bool isOnline() const { return state_ == NetState::online && !force_.value(); }
    // Whether the offline probe timer runs.
    bool isProbing() const { return probeTimer_ != nullptr; }

    void reportFailure();
    void reportSuccess();

signals:
    void changed(NetState state);
    // After each probe that went out: whether the server answered below 500.
    void probed(bool reachable);

private:
    void setState(NetState state);
    void onForceChanged(bool on);
    QCoro::Task<void> probeOnce();

    QString baseUrl_;
    int probeIntervalMs_;
    NetState state_ = NetState::online;
    BoolNotifier& force_;
    int forceListener_ = 0;
    bool dying_ = false;
    std::unique_ptr<QTimer> probeTimer_;
    QNetworkAccessManager probeClient_;
    QList<QPointer<QNetworkReply>> inFlight_;
};
