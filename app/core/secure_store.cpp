/*
 * Each store operation becomes one call on the host's channel through callPlugin(), which folds a
 * missing messenger and a missing plugin into one empty reply. The reading methods turn that into
 * "nothing stored", while the changing ones pass it to requireSuccess(), which throws. An error
 * reply from the plugin throws KeyValueStoreError in both groups, so a broken store is not
 * mistaken for an empty one.
 */
#include "core/secure_store.h"

#include "core/host_binding.h"
#include "engine/method_channel.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStore, "zarvek.store", QtDebugMsg)

constexpr const char* kChannel = "uz.zarvek/secure_storage";

engine::EncodableValue keyArgs(const QString& key) {
    return engine::EncodableMap{{engine::EncodableValue("key"), engine::EncodableValue(key.toStdString())}};
}

// Sends one call; nullopt when nothing answers the channel.
QCoro::Task<std::optional<engine::MethodReply>> callPlugin(engine::BinaryMessenger* messenger,
                                                            std::string method,
                                                            engine::EncodableValue args) {
    if (!messenger) co_return std::nullopt;
    // Lives in the coroutine frame, so the channel stays in place until the reply has arrived.
    engine::MethodChannel channel(*messenger, kChannel);
    auto pending = channel.call(method, args);
    engine::MethodReply reply = co_await std::move(pending);
    // Only a missing plugin becomes nullopt; an error reply is returned as it is, for the caller
    // to raise under its own operation name.
    if (reply.kind == engine::MethodReply::Kind::NotImplemented) co_return std::nullopt;
    co_return reply;
}

// With code "E1" and message "locked" a read throws "read failed: E1 (locked)"; without a message
// the brackets are left out. The log line carries only the code. Being noreturn, it lets callers
// use the reply's value right after their check.
[[noreturn]] void fail(const char* what, const engine::MethodReply& reply) {
    qCDebug(lcStore) << what << "failed:" << reply.errorCode.c_str();
    throw KeyValueStoreError(std::string(what) + " failed: " + reply.errorCode +
                             (reply.errorMessage.empty() ? "" : " (" + reply.errorMessage + ")"));
}

// For the calls that change the store: any answer but success throws.
void requireSuccess(const char* what, const std::optional<engine::MethodReply>& reply) {
    // Tested first, since the next line dereferences the reply.
    if (!reply) throw KeyValueStoreError(std::string(what) + " failed: no secure storage");
    if (!reply->isSuccess()) fail(what, *reply);
}

}  // namespace

SecureStore::SecureStore(engine::BinaryMessenger* messenger) : messenger_(messenger) {}

// Looked up at each call, so a store built without a messenger uses whatever the binding holds by
// then.
engine::BinaryMessenger* SecureStore::messenger() const {
    return messenger_ ? messenger_ : host_binding::messenger();
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    const auto reply = co_await callPlugin(messenger(), "read", keyArgs(key));
    if (!reply) co_return std::nullopt;
    if (!reply->isSuccess()) fail("read", *reply);
    // A null value means the key is absent. A stored empty string is different and comes back as
    // "".
    if (reply->value.isNull()) co_return std::nullopt;
    const auto* s = reply->value.getIf<std::string>();
    if (!s) throw KeyValueStoreError("read failed: the value is not a string");
    co_return QString::fromStdString(*s);
}

QCoro::Task<QHash<QString, QString>> SecureStore::readAll() {
    const auto reply = co_await callPlugin(messenger(), "readAll", {});
    QHash<QString, QString> all;
    if (!reply) co_return all;
    if (!reply->isSuccess()) fail("readAll", *reply);
    const auto* map = reply->value.getIf<engine::EncodableMap>();
    if (!map) throw KeyValueStoreError("readAll failed: the answer is not a map");
    for (const auto& [k, v] : *map) {
        const auto* ks = k.getIf<std::string>();
        const auto* vs = v.getIf<std::string>();
        // An entry whose key or value is not a string is left out, and the rest are still
        // returned.
        if (ks && vs) all.insert(QString::fromStdString(*ks), QString::fromStdString(*vs));
    }
    co_return all;
}

QCoro::Task<void> SecureStore::write(QString key, QString value) {
    engine::EncodableMap args{{engine::EncodableValue("key"), engine::EncodableValue(key.toStdString())},
                              {engine::EncodableValue("value"), engine::EncodableValue(value.toStdString())}};
    requireSuccess("write", co_await callPlugin(messenger(), "write", std::move(args)));
}

QCoro::Task<void> SecureStore::remove(QString key) {
    // The channel's name for this operation is "delete", and the error text uses it too.
    requireSuccess("delete", co_await callPlugin(messenger(), "delete", keyArgs(key)));
}

QCoro::Task<void> SecureStore::removeAll() {
    requireSuccess("deleteAll", co_await callPlugin(messenger(), "deleteAll", {}));
}
