#include "secure_storage.h"

#include "key_ring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcSecure, "zarvek.secure_storage", QtDebugMsg)

const QString kIndexKey = QStringLiteral("keys");

std::optional<QString> stringArg(const engine::EncodableValue& args, const char* name) {
    const engine::EncodableValue* v = args.find(name);
    if (!v) return std::nullopt;
    const auto* s = v->getIf<std::string>();
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

std::string utf8(const QString& s) { return s.toStdString(); }

void replyError(engine::MethodResult& result, const char* code, const std::string& message) {
    result.error(code, message);
}

}  // namespace

SecureStoragePlugin::SecureStoragePlugin(engine::BinaryMessenger& hostMessenger, QString service)
    : channel_(hostMessenger, kSecureStorageChannel),
      service_(std::move(service)),
      indexService_(service_ + QStringLiteral("/index")) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            queue_.push_back({call, std::move(result)});
            if (!pumping_) pump();
        });
}

SecureStoragePlugin::~SecureStoragePlugin() = default;

QCoro::Task<void> SecureStoragePlugin::pump() {
    QPointer<SecureStoragePlugin> self(this);
    pumping_ = true;
    while (!queue_.empty()) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        co_await serve(std::move(next.call), std::move(next.result));
        if (!self) co_return;
    }
    pumping_ = false;
}

void SecureStoragePlugin::noteUnavailable(const QString& why) {
    if (warned_) return;
    warned_ = true;
    qCDebug(lcSecure).noquote() << "key ring unavailable, nothing is remembered past this run:" << why;
}

QCoro::Task<std::optional<QStringList>> SecureStoragePlugin::loadIndex() {
    // A copy: GCC 12 moves from a member named in co_return.
    if (index_) co_return std::optional<QStringList>(*index_);
    QPointer<SecureStoragePlugin> self(this);
    const key_ring::Result r = co_await key_ring::read(indexService_, kIndexKey);
    if (!self) co_return std::nullopt;
    if (r.outcome == key_ring::Outcome::failed) {
        noteUnavailable(r.error);
        co_return std::nullopt;
    }
    QStringList keys;
    if (r.outcome == key_ring::Outcome::ok) {
        for (const QJsonValue& v : QJsonDocument::fromJson(r.value.toUtf8()).array())
            if (v.isString()) keys.append(v.toString());
    }
    index_ = keys;
    co_return keys;
}

QCoro::Task<bool> SecureStoragePlugin::storeIndex(QStringList keys) {
    QPointer<SecureStoragePlugin> self(this);
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
    const key_ring::Result r = co_await key_ring::write(indexService_, kIndexKey, text);
    if (!self) co_return false;
    if (r.outcome != key_ring::Outcome::ok) {
        noteUnavailable(r.error);
        // What the key ring holds is unknown now; read it afresh next time.
        index_.reset();
        co_return false;
    }
    index_ = keys;
    co_return true;
}

QCoro::Task<void> SecureStoragePlugin::serve(engine::MethodCall call,
                                              std::unique_ptr<engine::MethodResult> result) {
    QPointer<SecureStoragePlugin> self(this);
    const std::string& method = call.method;
    using key_ring::Outcome;

    if (method == "read") {
        const auto key = stringArg(call.arguments, "key");
        if (!key) {
            replyError(*result, "bad-args", "read needs a string key");
            co_return;
        }
        const key_ring::Result r = co_await key_ring::read(service_, *key);
        if (!self) co_return;
        if (r.outcome == Outcome::failed) noteUnavailable(r.error);
        if (r.outcome == Outcome::ok)
            result->success(utf8(r.value));
        else
            result->success();
        co_return;
    }

    if (method == "write") {
        const auto key = stringArg(call.arguments, "key");
        const auto value = stringArg(call.arguments, "value");
        if (!key || !value) {
            replyError(*result, "bad-args", "write needs a string key and value");
            co_return;
        }
        // The index first: a value the index does not know could never be deleted by deleteAll.
        const auto keys = co_await loadIndex();
        if (!self) co_return;
        if (!keys) {
            replyError(*result, "unavailable", "the key ring cannot be read");
            co_return;
        }
        if (!keys->contains(*key)) {
            QStringList more = *keys;
            more.append(*key);
            const bool stored = co_await storeIndex(more);
            if (!self) co_return;
            if (!stored) {
            replyError(*result, "unavailable", "the key ring cannot be written");
            co_return;
        }
        }
        const key_ring::Result r = co_await key_ring::write(service_, *key, *value);
        if (!self) co_return;
        if (r.outcome != Outcome::ok) {
            noteUnavailable(r.error);
            {
            replyError(*result, "unavailable", utf8(r.error));
            co_return;
        }
        }
        {
            result->success();
            co_return;
        }
    }

    if (method == "delete") {
        const auto key = stringArg(call.arguments, "key");
        if (!key) {
            replyError(*result, "bad-args", "delete needs a string key");
            co_return;
        }
        const key_ring::Result r = co_await key_ring::remove(service_, *key);
        if (!self) co_return;
        if (r.outcome == Outcome::failed) {
            noteUnavailable(r.error);
            {
            replyError(*result, "unavailable", utf8(r.error));
            co_return;
        }
        }
        const auto keys = co_await loadIndex();
        if (!self) co_return;
        if (keys && keys->contains(*key)) {
            QStringList rest = *keys;
            rest.removeAll(*key);
            const bool stored = co_await storeIndex(rest);
            if (!self) co_return;
            if (!stored) {
            replyError(*result, "unavailable", "the key ring cannot be written");
            co_return;
        }
        }
        {
            result->success();
            co_return;
        }
    }

    if (method == "readAll") {
        engine::EncodableMap all;
        const auto keys = co_await loadIndex();
        if (!self) co_return;
        for (const QString& key : keys.value_or(QStringList{})) {
            const key_ring::Result r = co_await key_ring::read(service_, key);
            if (!self) co_return;
            if (r.outcome == Outcome::failed) noteUnavailable(r.error);
            if (r.outcome == Outcome::ok) all.emplace(utf8(key), utf8(r.value));
        }
        {
            result->success(all);
            co_return;
        }
    }

    if (method == "deleteAll") {
        const auto keys = co_await loadIndex();
        if (!self) co_return;
        if (!keys) {
            replyError(*result, "unavailable", "the key ring cannot be read");
            co_return;
        }
        QStringList left;
        for (const QString& key : *keys) {
            const key_ring::Result r = co_await key_ring::remove(service_, key);
            if (!self) co_return;
            if (r.outcome == Outcome::failed) {
                noteUnavailable(r.error);
                left.append(key);
            }
        }
        const bool stored = co_await storeIndex(left);
        if (!self) co_return;
        if (!stored || !left.isEmpty()) {
            replyError(*result, "unavailable", "some entries could not be deleted");
            co_return;
        }
        {
            result->success();
            co_return;
        }
    }

    result->notImplemented();
}
