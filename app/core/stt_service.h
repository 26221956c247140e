// Client of the host's speech channel "uz.zarvek/stt": asks whether speech
// recognition works, starts a listen with the answer candidates, and turns the
// host's calls back ("onResult", "onError") into `results`. A missing host
// handler or a platform error is a plain negative outcome, never an exception.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "state/state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One event of the speech stream.
struct SttResult {
    QString text;                    // "" for an error
    bool isFinal = true;             // false only for a partial result
    std::optional<QString> message;  // the error text; none for a result

    bool operator==(const SttResult&) const = default;
};
Q_DECLARE_METATYPE(SttResult)

class SttService : public QObject {
    Q_OBJECT
public:
    // Takes over the handler of the host's calls on the channel. Null messenger:
    // no host, every call answers as unavailable.
    explicit SttService(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    SttService();  // on the application's binding to the host
    ~SttService() override;  // the channel no longer reaches this object

    QCoro::Task<bool> isSupported();
    QCoro::Task<bool> ensurePermission();
    QCoro::Task<bool> listen(QStringList candidates, QString language);
    QCoro::Task<> stop();
    QCoro::Task<> cancel();
    // Closes the result stream: no event reaches listeners afterwards.
    void dispose();
    bool disposed() const { return disposed_; }

signals:
    // The broadcast stream: every listener connected at the moment gets the event.
    void results(const SttResult& result);

private:
    void onHostCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> reply);
    void add(const SttResult& r);
    QCoro::Task<> callIgnoringFailures(std::string method);

    std::unique_ptr<engine::MethodChannel> channel_;
    std::optional<bool> supported_;
    bool disposed_ = false;
};

// One speech service for the container's life; closed when the provider goes.
extern const state::Provider<std::shared_ptr<SttService>> sttServiceProvider;
