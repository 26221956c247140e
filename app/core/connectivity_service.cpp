#include "core/connectivity_service.h"

#include "core/api_base.h"

#include <QCoro/QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    // The probe must not be redirected into another origin's answer.
    probeClient_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ConnectivityService::ConnectivityService(QObject* parent)
    : ConnectivityService(apiBaseUrl(), kProbeIntervalMs, nullptr, parent) {}

ConnectivityService::~ConnectivityService() {
    // Resume the waiting probes now, while their frames can still see us go.
    dying_ = true;
    force_.removeListener(forceListener_);
    probeTimer_.reset();
    const auto replies = inFlight_;
    for (const auto& reply : replies)
        if (reply) reply->abort();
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

    QNetworkRequest request(QUrl(baseUrl_ + QStringLiteral("/health")));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = probeClient_.get(request);
    // Connect phase until the request is on the wire, then the receive phase.
    auto* phase = new QTimer(reply);
    phase->setSingleShot(true);
    connect(phase, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::requestSent, phase, [phase] { phase->start(kReceiveTimeoutMs); });
    phase->start(kConnectTimeoutMs);
    inFlight_.append(reply);

    auto finished = qCoro(reply).waitForFinished();
    co_await std::move(finished);
    if (!self || dying_) co_return;  // the manager owns and deletes the reply
    inFlight_.removeAll(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();

    const bool reachable = status.isValid() && status.toInt() > 0 && status.toInt() < 500;
    emit probed(reachable);
    if (reachable) reportSuccess();
}

const state::NotifierProvider<ConnectivityService> connectivityProvider;
