// The key-value store of the session: the host's secure-storage plugin over
// its method channel. A store that is not there (no messenger, no plugin)
// reads as empty and refuses writes.
#pragma once

#include "core/key_value_store.h"
#include "engine/binary_messenger.h"

class SecureStore : public KeyValueStore {
public:
    // messenger: the application's end; nullptr means host_binding::messenger() at each call.
    explicit SecureStore(engine::BinaryMessenger* messenger = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<QHash<QString, QString>> readAll() override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

private:
    engine::BinaryMessenger* messenger() const;
    engine::BinaryMessenger* messenger_;
};
