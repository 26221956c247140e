/*
 * Answers the channel's calls from one map of strings that the key ring holds as a single JSON
 * text. The handler puts calls in queue_, and pump takes them from the front, sending runs of
 * changes to serveChanges and the rest to serve. Both get the map from load, which keeps it in
 * values_ after the first read. A failed read or store goes through giveUp, and from then on load
 * returns nullopt. Each coroutine that uses the plugin after a wait checks a QPointer first, since
 * the plugin may be destroyed meanwhile.
 */
#include "secure_storage.h"

#include "key_ring.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcSecure, "zarvek.secure_storage", QtDebugMsg)

std::optional<QString> stringArg(const engine::EncodableValue& args, const char* name) {
    const engine::EncodableValue* v = args.find(name);
    if (!v) return std::nullopt;
    const auto* s = v->getIf<std::string>();
    if (!s) return std::nullopt;
    return QString::fromStdString(*s);
}

std::string utf8(const QString& s) { return s.toStdString(); }

bool isChange(const std::string& method) { return method == "write" || method == "delete" || method == "deleteAll"; }

// A change's arguments are checked before it joins a batch.
std::optional<std::string> badArgs(const engine::MethodCall& call) {
    if (call.method == "read" && !stringArg(call.arguments, "key")) return "read needs a string key";
    if (call.method == "delete" && !stringArg(call.arguments, "key")) return "delete needs a string key";
    if (call.method == "write" && (!stringArg(call.arguments, "key") || !stringArg(call.arguments, "value")))
        return "write needs a string key and value";
    // Unknown methods pass here too; serve answers them with notImplemented.
    return std::nullopt;
}

// The item's text is one compact JSON object: a key a with the value 1 becomes {"a":"1"}. decode
// reads the same form back.
QString encode(const QHash<QString, QString>& values) {
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it) o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QHash<QString, QString> decode(const QString& text) {
    QHash<QString, QString> values;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString()) values.insert(it.key(), it.value().toString());
    return values;
}

// The read started by readAhead, until a plugin takes it. Never destroyed: a
// read no plugin took may still be waiting on the bus at exit.
struct ReadAhead {
    QString service;
    std::optional<QCoro::Task<key_ring::Result>> reading;
    bool started = false;
};
ReadAhead& readAheadSlot() {
    static auto* slot = new ReadAhead;
    return *slot;
}

}  // namespace

void SecureStoragePlugin::readAhead(QString service, std::chrono::milliseconds deadline) {
    ReadAhead& slot = readAheadSlot();
    // started stays true after a plugin has taken the read, so a later call cannot start a second
    // one.
    if (slot.started) return;
    slot.started = true;
    // Copied before the next line moves service away; load compares it with its own service name.
    slot.service = service;
    slot.reading.emplace(key_ring::read(std::move(service), deadline));
}

SecureStoragePlugin::SecureStoragePlugin(engine::BinaryMessenger& hostMessenger, QString service,
                                         std::chrono::milliseconds deadline)
    : channel_(hostMessenger, kSecureStorageChannel), service_(std::move(service)), deadline_(deadline) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // The call is copied, because it may be served after this handler has returned.
            queue_.push_back({call, std::move(result)});
            // While pump waits on the key ring, a new call only joins the queue and the running
            // loop reaches it. A second loop would serve calls out of order.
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
        // Checked when its turn comes, so the error keeps its place among the other answers.
        if (const auto bad = badArgs(next.call)) {
            next.result->error("bad-args", *bad);
            continue;
        }
        if (isChange(next.call.method)) {
            std::deque<Pending> batch;
            batch.push_back(std::move(next));
            // Only neighbouring changes are joined, so a read sees exactly the changes queued
            // before it. With write, write, read, delete, the two writes form one batch, then the
            // read is served, then the delete alone. A change with bad arguments ends the batch
            // and gets its error in the next round.
            while (!queue_.empty() && isChange(queue_.front().call.method) && !badArgs(queue_.front().call)) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            QCoro::Task<void> serving = serveChanges(std::move(batch));
            co_await serving;
        } else {
            QCoro::Task<void> serving = serve(std::move(next));
            co_await serving;
        }
        // Must come before the loop tests queue_ again, which is a member.
        if (!self) co_return;
    }
    pumping_ = false;
}

// The first reason is kept and unusable_ is never cleared. Dropping values_ means that a failed
// store also ends reads from memory.
void SecureStoragePlugin::giveUp(const QString& why) {
    if (unusable_) return;
    unusable_ = why;
    values_.reset();
    qCDebug(lcSecure).noquote() << "key ring unavailable, nothing is remembered past this run:" << why;
}

QCoro::Task<std::optional<QHash<QString, QString>>> SecureStoragePlugin::load() {
    using Values = std::optional<QHash<QString, QString>>;
    if (unusable_) co_return Values();
    // A copy: GCC 12 moves from a member named in co_return.
    if (values_) co_return Values(*values_);
    QPointer<SecureStoragePlugin> self(this);
    ReadAhead& ahead = readAheadSlot();
    std::optional<QCoro::Task<key_ring::Result>> reading;
    // The exchange empties the slot, so one plugin at most takes this read. It runs under the
    // deadline given to readAhead, not deadline_.
    if (ahead.reading && ahead.service == service_)
        reading = std::exchange(ahead.reading, std::nullopt);
    else
        reading.emplace(key_ring::read(service_, deadline_));
    const key_ring::Result r = co_await std::move(*reading);
    if (!self) co_return Values();
    if (r.outcome == key_ring::Outcome::failed) {
        giveUp(r.error);
        co_return Values();
    }
    // A missing item becomes an empty map, which is kept like any other, so it is not looked up
    // again. nullopt is left to mean an unusable key ring.
    values_ = r.outcome == key_ring::Outcome::ok ? decode(r.value) : QHash<QString, QString>();
    co_return Values(*values_);
}

QCoro::Task<void> SecureStoragePlugin::serve(Pending next) {
    QPointer<SecureStoragePlugin> self(this);
    const std::string& method = next.call.method;
    engine::MethodResult& result = *next.result;
    if (method != "read" && method != "readAll") {
        result.notImplemented();
        co_return;
    }
    auto loading = load();
    const auto values = co_await loading;
    if (!self) co_return;
    const QHash<QString, QString> all = values.value_or(QHash<QString, QString>());
    if (method == "read") {
        // pump has already checked the arguments, so the key is there.
        const QString key = *stringArg(next.call.arguments, "key");
        // An absent key is answered without a value, which differs from a stored empty string.
        if (all.contains(key))
            result.success(utf8(all.value(key)));
        else
            result.success();
        co_return;
    }
    engine::EncodableMap map;
    for (auto it = all.cbegin(); it != all.cend(); ++it) map.emplace(utf8(it.key()), utf8(it.value()));
    result.success(map);
}

QCoro::Task<void> SecureStoragePlugin::serveChanges(std::deque<Pending> batch) {
    QPointer<SecureStoragePlugin> self(this);
    auto replyAll = [&batch](const std::string& code, const std::string& message) {
        for (Pending& p : batch) {
            if (code.empty())
                p.result->success();
            else
                p.result->error(code, message);
        }
    };
    auto loading = load();
    const auto before = co_await loading;
    if (!self) co_return;
    if (!before) {
        replyAll("unavailable", utf8(unusable_.value_or(QStringLiteral("the key ring cannot be read"))));
        co_return;
    }
    // The changes go into a copy; values_ keeps the old map until the key ring has accepted the
    // new one.
    QHash<QString, QString> after = *before;
    // Applied in queue order, so the last change to a key wins: write a=1, delete a, write a=2
    // leaves a=2.
    for (const Pending& p : batch) {
        const auto& args = p.call.arguments;
        if (p.call.method == "write")
            after.insert(*stringArg(args, "key"), *stringArg(args, "value"));
        else if (p.call.method == "delete")
            after.remove(*stringArg(args, "key"));
        else
            after.clear();
    }
    // Changes that cancel out, such as writing a new key and deleting it again, succeed without a
    // key ring call.
    if (after == *before) {
        replyAll({}, {});
        co_return;
    }
    key_ring::Result r;
    // An empty map removes the item instead of storing {}. A notFound from remove counts as
    // success, since only failed is refused below.
    if (after.isEmpty()) {
        auto removing = key_ring::remove(service_, deadline_);
        r = co_await removing;
    } else {
        auto writing = key_ring::write(service_, encode(after), deadline_);
        r = co_await writing;
    }
    if (!self) co_return;
    if (r.outcome == key_ring::Outcome::failed) {
        giveUp(r.error);
        replyAll("unavailable", utf8(r.error));
        co_return;
    }
    values_ = after;
    replyAll({}, {});
}
