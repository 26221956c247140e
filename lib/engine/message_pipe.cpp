#include "engine/binary_messenger.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcEngine, "zarvek.engine", QtDebugMsg)

namespace engine {

// Every delivery is posted to one context object, so messages and replies keep
// their order and run from the event loop, never inside send(). Destroying the
// context drops whatever was still posted; replies that outlive the pipe see the
// weak pointer expired and do nothing.
struct MessagePipe::Impl : std::enable_shared_from_this<MessagePipe::Impl> {
    class End final : public BinaryMessenger {
    public:
        End(Impl* pipe, int side) : pipe_(pipe), side_(side) {}
        void send(const std::string& channel, const QByteArray& message, BinaryReply reply) override {
            pipe_->send(side_, channel, message, std::move(reply));
        }
        void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
            if (pipe_->closed) return;
            auto& handlers = pipe_->handlers[side_];
            if (handler)
                handlers[channel] = std::move(handler);
            else
                handlers.erase(channel);
        }
        std::weak_ptr<const void> lifetime() const override { return pipe_->weak_from_this(); }

    private:
        Impl* pipe_;
        int side_;
    };

    End ends[2]{End(this, 0), End(this, 1)};
    std::unordered_map<std::string, BinaryMessageHandler> handlers[2];
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool closed = false;
    int delivering = 0;  // deliveries running right now (a handler may destroy the pipe)

    void post(std::function<void()> task) {
        if (closed) return;
        QMetaObject::invokeMethod(
            context.get(),
            [weak = weak_from_this(), task = std::move(task)]() {
                auto self = weak.lock();
                if (!self || self->closed) return;
                ++self->delivering;
                task();
                --self->delivering;
            },
            Qt::QueuedConnection);
    }

    void send(int from, const std::string& channel, const QByteArray& message, BinaryReply reply) {
        std::weak_ptr<Impl> weak = weak_from_this();
        post([weak, to = 1 - from, channel, message, reply = std::move(reply)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->handlers[to].find(channel);
            if (it == self->handlers[to].end()) {
                qCDebug(lcEngine) << "no handler on channel" << channel.c_str();
                if (reply) reply(QByteArray());
                return;
            }
            // A copy: the handler may replace or remove itself while it runs.
            BinaryMessageHandler handler = it->second;
            handler(message, self->makeReply(std::move(reply)));
        });
    }

    // The reply handed to a handler: answered at most once, delivered queued.
    BinaryReply makeReply(BinaryReply original) {
        if (!original) return [](const QByteArray&) {};
        auto pending = std::make_shared<BinaryReply>(std::move(original));
        std::weak_ptr<Impl> weak = weak_from_this();
        return [weak, pending](const QByteArray& bytes) {
            auto self = weak.lock();
            if (!self || !*pending) return;
            self->post([cb = std::exchange(*pending, {}), bytes]() { cb(bytes); });
        };
    }
};

MessagePipe::MessagePipe() : d(std::make_shared<Impl>()) {}

MessagePipe::~MessagePipe() {
    // Closed first: handlers and pending replies dropped below may still try to
    // send or answer, which must then be ignored rather than reach a dead pipe.
    d->closed = true;
    {
        auto handlers0 = std::move(d->handlers[0]);
        auto handlers1 = std::move(d->handlers[1]);
    }
    if (d->delivering > 0)
        d->context.release()->deleteLater();  // we are inside one of its deliveries
    else
        d->context.reset();
    d.reset();
}

BinaryMessenger& MessagePipe::hostEnd() { return d->ends[0]; }
BinaryMessenger& MessagePipe::appEnd() { return d->ends[1]; }

}  // namespace engine
