// A small string key-value store, awaited. The session store is written
// against this; the real one is the secure store over the host's plugin
// channel, tests may use MemoryKeyValueStore.
#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>
#include <stdexcept>

// A store that cannot be read or written reports this.
class KeyValueStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    // Absent when the key has no value. Throws KeyValueStoreError when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<QHash<QString, QString>> readAll() = 0;
    // Throw KeyValueStoreError when the store cannot be written.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<void> removeAll() = 0;
};

class MemoryKeyValueStore : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        auto it = values_.constFind(key);
        co_return it == values_.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<QHash<QString, QString>> readAll() override {
        // A copy: GCC 12 moves from a member named in co_return, emptying the store.
        QHash<QString, QString> all = values_;
        co_return all;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values_.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values_.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        values_.clear();
        co_return;
    }
    QHash<QString, QString>& values() { return values_; }

private:
    QHash<QString, QString> values_;
};
