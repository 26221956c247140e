// The secure-storage plugin's channel handler: string values in the desktop's
// key ring, one entry per key. The key ring cannot list its entries, so the keys
// written are kept in one index entry of their own, for readAll and deleteAll.
//
// Without a working key ring, reads answer absent and writes answer an error;
// the debug log says why once. Calls are served one at a time, in order, so the
// index is never updated by two calls at once.
#pragma once

#include "engine/method_channel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

inline constexpr const char* kSecureStorageChannel = "uz.zarvek/secure_storage";

class SecureStoragePlugin : public QObject {
public:
    // service: the key ring's service name under which entries are kept.
    explicit SecureStoragePlugin(engine::BinaryMessenger& hostMessenger,
                                 QString service = QStringLiteral("uz.zarvek"));
    ~SecureStoragePlugin() override;

private:
    struct Pending {
        engine::MethodCall call;
        std::unique_ptr<engine::MethodResult> result;
    };

    QCoro::Task<void> pump();
    QCoro::Task<void> serve(engine::MethodCall call, std::unique_ptr<engine::MethodResult> result);
    // The keys written so far; nullopt when the key ring cannot be read.
    QCoro::Task<std::optional<QStringList>> loadIndex();
    QCoro::Task<bool> storeIndex(QStringList keys);
    void noteUnavailable(const QString& why);

    engine::MethodChannel channel_;
    QString service_;
    QString indexService_;
    std::optional<QStringList> index_;
    std::deque<Pending> queue_;
    bool pumping_ = false;
    bool warned_ = false;
};
