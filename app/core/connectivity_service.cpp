#include "core/connectivity_service.h"

#include "core/api_base.h"

#include "core/http_wire.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcNet, "zarvek.net", QtDebugMsg)
}

ConnectivityService::ConnectivityService(QString baseUrl, int probeIntervalMs, BoolNotifier* forceOffline,
                                         QObject* parent)
    : baseUrl_(std::move(baseUrl)),
      probeIntervalMs_(probeIntervalMs),
      force_(forceOffline ? *forceOffline : debugForceOffline()) {
    setParent(parent);
    forceListener_ = force_.addListener([this](bool on) { onForceChanged(on); });
    while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
}

ConnectivityService::ConnectivityService(QObject* parent)
    : ConnectivityService(apiBaseUrl(), kProbeIntervalMs, nullptr, parent) {}

ConnectivityService::~ConnectivityService() {
    // Resume the waiting probes now, while their frames can still see us go.
    dying_ = true;
    force_.removeListener(forceListener_);
    probeTimer_.reset();
}

void ConnectivityService::setNetState(NetState state) {
    if (net_ == state) return;
    net_ = state;
    setState(state);
    qCDebug(lcNet) << "server" << (state == NetState::online ? "reachable" : "unreachable");
    emit changed(net_);
}

void ConnectivityService::reportFailure() {
    setNetState(NetState::offline);
    if (probeTimer_) return;
    probeTimer_ = std::make_unique<QTimer>();
    probeTimer_->setInterval(probeIntervalMs_);
    connect(probeTimer_.get(), &QTimer::timeout, this, [this] { probeOnce(); });
    probeTimer_->start();
}

void ConnectivityService::reportSuccess() {
    // While forced offline the service stays offline: an answer that arrives
    // then (a request already under way) must not take the change to online
    // that lifting the switch makes, or the outbox would never be pushed.
    if (force_.value()) return;
    probeTimer_.reset();
    setNetState(NetState::online);
}

void ConnectivityService::onForceChanged(bool on) {
    if (on)
        reportFailure();
    else
        probeOnce();
}

QCoro::Task<void> ConnectivityService::probeOnce() {
    if (force_.value()) co_return;
    QPointer<ConnectivityService> self(this);

    wire::Request request;
    request.url = QUrl(baseUrl_ + QStringLiteral("/health"));
    // Only the status matters; a health answer has no business being large.
    request.limits = {kConnectTimeoutMs, kReceiveTimeoutMs, kDeadlineMs, kMaxBodyBytes};
    auto probing = wire::exchange(std::move(request), this);
    const wire::Outcome out = co_await std::move(probing);
    if (!self || dying_) co_return;

    // Redirects are not followed: a 3xx is an answer from our server.
    const bool reachable = out.ok() && out.head.status < 500;
    emit probed(reachable);
    if (reachable) reportSuccess();
}

const state::NotifierProvider<ConnectivityService> connectivityProvider;
