// The secure-storage plugin's channel handler: string values kept together in
// one item of the desktop's key ring, so that reading the whole session asks
// the key ring once (one unlock at most) rather than once per key.
//
// The item is read on first use and then served from memory. A key ring that
// cannot be used (no service, an unlock cancelled or refused, no answer before
// the deadline) is not asked again in this run: reads answer absent, changes
// answer an error, and the debug log says why once. Calls are served one at a
// time, in order; changes queued together are written to the key ring as one.
#pragma once

#include "engine/method_channel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

inline constexpr const char* kSecureStorageChannel = "uz.zarvek/secure_storage";

class SecureStoragePlugin : public QObject {
public:
    // service: the key ring's service name under which the item is kept.
    // deadline: how long one key-ring call, an unlock prompt included, may take.
    explicit SecureStoragePlugin(engine::BinaryMessenger& hostMessenger,
                                 QString service = QStringLiteral("uz.zarvek"),
                                 std::chrono::milliseconds deadline = std::chrono::seconds(30));
    ~SecureStoragePlugin() override;

    // Starts reading the key ring's item of `service` now, before any plugin is
    // asked: the program's first page waits on the saved session, so the read
    // runs while the window and the application module are still being made.
    // The first plugin of that service that needs the item takes this read
    // (awaiting it if it is still going) instead of starting its own. Once per
    // process; later calls do nothing.
    static void readAhead(QString service = QStringLiteral("uz.zarvek"),
                          std::chrono::milliseconds deadline = std::chrono::seconds(30));

private:
    struct Pending {
        engine::MethodCall call;
        std::unique_ptr<engine::MethodResult> result;
    };

    QCoro::Task<void> pump();
    QCoro::Task<void> serve(Pending next);
    // The changes at the head of the queue, applied and stored together.
    QCoro::Task<void> serveChanges(std::deque<Pending> batch);
    // What the key ring holds; nullopt once it cannot be used.
    QCoro::Task<std::optional<QHash<QString, QString>>> load();
    void giveUp(const QString& why);

    engine::MethodChannel channel_;
    QString service_;
    std::chrono::milliseconds deadline_;
    std::optional<QHash<QString, QString>> values_;
    std::optional<QString> unusable_;
    std::deque<Pending> queue_;
    bool pumping_ = false;
};
