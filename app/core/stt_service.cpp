/*
 * Two streams meet here: calls to the host, whose replies become plain bools, and calls from the
 * host, which onHostCall() turns into SttResult events. listen() runs isSupported() and
 * ensurePermission() first and stops at the first no; its own bool is only the host's reply to the
 * call, while the recognised text arrives later through results. Events pass through add(), which
 * is silent after dispose(). The object may be destroyed during an await, so the coroutines check
 * a QPointer before touching members again.
 */
#include "core/stt_service.h"

#include "core/host_binding.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStt, "zarvek.stt")

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

namespace {

constexpr const char* kChannel = "uz.zarvek/stt";
// Sent to the host as "timeoutMs"; no timer runs on this side.
constexpr int kListenTimeoutMs = 7000;

// The fallback stands in for a missing key or a value that is not a string; an empty string that
// was sent is kept.
QString textEntry(const EncodableValue& args, const char* key, const QString& fallback) {
    const auto* v = args.find(key);
    const auto* s = v ? v->getIf<std::string>() : nullptr;
    return s ? QString::fromStdString(*s) : fallback;
}

}  // namespace

const state::Provider<std::shared_ptr<SttService>> sttServiceProvider{[](state::Ref& ref) {
    auto service = std::make_shared<SttService>();
    // A weak pointer, so the callback does not keep the service alive. Someone still holding the
    // service after this has a closed one that emits nothing.
    ref.onDispose([weak = std::weak_ptr<SttService>(service)] {
        if (auto s = weak.lock()) s->dispose();
    });
    return service;
}};

SttService::SttService(engine::BinaryMessenger* messenger, QObject* parent) : QObject(parent) {
    if (!messenger) return;
    channel_ = std::make_unique<engine::MethodChannel>(*messenger, kChannel);
    // Capturing the bare this relies on channel_ being a member: it goes with the object and takes
    // the handler along.
    channel_->setMethodCallHandler([this](const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> reply) {
        onHostCall(call, std::move(reply));
    });
}

SttService::SttService() : SttService(host_binding::messenger()) {}

SttService::~SttService() = default;  // the channel's destructor removes the handler

// Only sets the flag. The handler stays, so the host's calls are still answered, but their events
// are dropped in add().
void SttService::dispose() { disposed_ = true; }

void SttService::add(const SttResult& r) {
    if (!disposed_) emit results(r);
}

void SttService::onHostCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> reply) {
    // A null argument reads as an empty map; find() answers nothing on either.
    const EncodableValue& args = call.arguments;
    if (call.method == "onPartial") {
        add({textEntry(args, "text", QString()), false, std::nullopt});
    } else if (call.method == "onResult") {
        add({textEntry(args, "text", QString()), true, std::nullopt});
    } else if (call.method == "onError") {
        // An error is marked final as well, so a listener waiting for the last event of a listen
        // also ends here.
        add({QString(), true, textEntry(args, "message", QStringLiteral("Ovoz tanilmadi"))});
    }
    // Every call is acknowledged, including a method name that matched no branch.
    reply->success();
}

// The first answer is kept for the object's life, a false one too, also when it came from an error
// reply. Calls that overlap before that answer each ask the host.
QCoro::Task<bool> SttService::isSupported() {
    if (supported_) {
        const bool known = *supported_;  // a copy: GCC 12 moves from a member named in co_return
        co_return known;
    }
    if (!channel_) {
        supported_ = false;
        co_return false;
    }
    QPointer<SttService> self(this);
    auto pending = channel_->call("isSupported");
    const MethodReply reply = co_await std::move(pending);
    // The object may have gone during the await; writing supported_ would then touch freed memory.
    if (!self) co_return false;
    bool answer = false;
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        // A null reply counts as no without a log entry; another type also counts as no but is
        // logged.
        if (const auto* b = reply.value.getIf<bool>()) answer = *b;
        else if (!reply.value.isNull()) qCDebug(lcStt) << "isSupported: unexpected reply type";
        break;
    case MethodReply::Kind::Error:
        qCDebug(lcStt).noquote() << "STT qatlami javob bermadi: " + QString::fromStdString(reply.errorMessage);
        break;
    case MethodReply::Kind::NotImplemented:
        break;
    }
    supported_ = answer;
    co_return answer;
}

// Asked anew on each call and not remembered. Nothing of the object is used after the await, so no
// QPointer is needed.
QCoro::Task<bool> SttService::ensurePermission() {
    if (!channel_) co_return false;
    auto pending = channel_->call("ensurePermission");
    const MethodReply reply = co_await std::move(pending);
    const auto* b = reply.isSuccess() ? reply.value.getIf<bool>() : nullptr;
    co_return b ? *b : false;
}

QCoro::Task<bool> SttService::listen(QStringList candidates, QString language) {
    // Taken before the first await, while the object is certain to exist.
    QPointer<SttService> self(this);
    // Support comes before permission, so the permission call is not made where recognition is
    // unavailable.
    if (!co_await isSupported()) co_return false;
    if (!self) co_return false;
    if (!co_await ensurePermission()) co_return false;
    if (!self || !channel_) co_return false;
    EncodableList list;
    for (const QString& c : candidates) list.emplace_back(c.toStdString());
    EncodableMap args{
        {EncodableValue("language"), EncodableValue(language.toStdString())},
        {EncodableValue("candidates"), EncodableValue(std::move(list))},
        {EncodableValue("timeoutMs"), EncodableValue(int32_t(kListenTimeoutMs))},
    };
    auto pending = channel_->call("listen", EncodableValue(std::move(args)));
    const MethodReply reply = co_await std::move(pending);
    if (!self) co_return false;
    switch (reply.kind) {
    case MethodReply::Kind::Success:
        if (const auto* b = reply.value.getIf<bool>()) co_return *b;
        co_return false;
    case MethodReply::Kind::Error:
        // A page waiting on the stream learns of it too.
        add({QString(), true, QString::fromStdString(reply.errorMessage)});
        co_return false;
    // Gives false without an event, unlike an error reply; a caller must act on the returned value
    // and not wait for results.
    case MethodReply::Kind::NotImplemented:
        co_return false;
    }
    co_return false;
}

// The reply is awaited but not looked at, so an error or an unhandled method ends like a success.
QCoro::Task<> SttService::callIgnoringFailures(std::string method) {
    if (!channel_) co_return;
    auto pending = channel_->call(method);
    co_await std::move(pending);
}

QCoro::Task<> SttService::stop() { return callIgnoringFailures("stop"); }
QCoro::Task<> SttService::cancel() { return callIgnoringFailures("cancel"); }
