/*
 * Carries method calls over a byte messenger: a call is encoded on the way out, decoded before a
 * handler sees it, and answered through a one-shot reply. The lifetime token taken at construction
 * is checked before the messenger is used again. An awaited call shares a CallState between the
 * suspended coroutine and the reply callback, and whichever comes first, the reply or the loss of
 * the callback, settles it.
 */
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <coroutine>
#include <optional>

namespace engine {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
    if (reply_) notImplemented();
}

void MethodResult::success(const EncodableValue& result) {
    // The callback is moved out before it runs, so a second answer or the destructor finds reply_
    // empty and does nothing.
    if (auto r = std::exchange(reply_, {})) r(codec::encodeSuccess(result));
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    if (auto r = std::exchange(reply_, {})) r(codec::encodeError(code, message, details));
}

void MethodResult::notImplemented() {
    if (auto r = std::exchange(reply_, {})) r(QByteArray());
}

// tracked_ reads life_, which is declared and so initialised before it. If the token is already
// expired here, the messenger counts as untracked and messengerGone() stays false.
MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)), life_(messenger.lifetime()), tracked_(!life_.expired()) {}

MethodChannel::~MethodChannel() {
    // A channel that installed nothing leaves the name alone, so it cannot remove a handler set
    // through another channel of the same name.
    if (handlerInstalled_ && !messengerGone()) messenger_.setMessageHandler(name_, {});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (messengerGone()) {
        handlerInstalled_ = false;
        return;
    }
    handlerInstalled_ = bool(handler);
    if (!handler) {
        messenger_.setMessageHandler(name_, {});
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            // Wrapped before decoding, so that a malformed call can be answered as well.
            auto result = std::make_unique<MethodResult>(std::move(reply));
            std::string error;
            auto call = codec::decodeMethodCall(message, &error);
            if (!call) {
                result->error("decode-error", error);
                return;
            }
            // The handler owns the result and may keep it to answer after returning.
            handler(*call, std::move(result));
        });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::function<void(const MethodReply&)> onReply) {
    if (messengerGone()) {
        // Answered from the event loop, as a messenger would.
        if (onReply && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [onReply = std::move(onReply)] { onReply(codec::decodeReply({})); },
                Qt::QueuedConnection);
        return;
    }
    BinaryReply reply;
    if (onReply)
        reply = [onReply = std::move(onReply)](const QByteArray& bytes) { onReply(codec::decodeReply(bytes)); };
    messenger_.send(name_, codec::encodeMethodCall({method, arguments}), std::move(reply));
}

namespace {

struct CallState {
    std::optional<MethodReply> reply;
    std::coroutine_handle<> waiter;

    void deliver(MethodReply r) {
        if (reply) return;
        // Stored before resuming, because await_resume reads it. The first answer wins; later ones
        // return above.
        reply = std::move(r);
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

// Travels inside the reply callback. When the messenger drops the callback
// unanswered (its pipe went away), the awaiting caller still gets an answer,
// from the event loop rather than from inside the messenger's teardown.
struct DropGuard {
    explicit DropGuard(std::shared_ptr<CallState> s) : state(std::move(s)) {}
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    std::shared_ptr<CallState> state;
    ~DropGuard() {
        if (state->reply) return;
        if (auto* app = QCoreApplication::instance()) {
            // Captures the state and not the guard, which is gone by the time this runs.
            QMetaObject::invokeMethod(
                app, [s = state]() { s->deliver(MethodReply::error("channel-closed", "the messenger went away")); },
                Qt::QueuedConnection);
        }
    }
};

struct ReplyAwaiter {
    std::shared_ptr<CallState> state;
    // True when the messenger answered inside send(), in which case the coroutine does not
    // suspend.
    bool await_ready() const noexcept { return state->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
    // Moving the value out leaves the optional engaged, so the guard still sees the call as
    // answered.
    MethodReply await_resume() { return std::move(*state->reply); }
};

}  // namespace

// The reference parameters and the channel's members are used only before the co_await, so
// resuming needs neither the caller's arguments nor the channel.
QCoro::Task<MethodReply> MethodChannel::call(const std::string& method, const EncodableValue& arguments) {
    if (messengerGone()) co_return MethodReply::error("channel-closed", "the messenger went away");
    auto state = std::make_shared<CallState>();
    // The guard lives only in the callback, never in this frame, so dropping the
    // callback is what fires it.
    messenger_.send(name_, codec::encodeMethodCall({method, arguments}),
                    [guard = std::make_shared<DropGuard>(state)](const QByteArray& bytes) {
                        guard->state->deliver(codec::decodeReply(bytes));
                    });
    // Named, not a temporary: GCC 12 mishandles temporaries inside co_await.
    ReplyAwaiter awaiter{state};
    MethodReply reply = co_await awaiter;
    co_return reply;
}

}  // namespace engine
