// One end of the message pipe between the application module and the host.
// Messages and replies are delivered in order on the main event loop, never
// re-entrantly inside send(). A message to a channel nobody handles gets the
// empty reply ("not implemented").
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// Called at most once; an empty reply means "not implemented".
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends to the other end's handler of the channel; reply may be empty when no answer is wanted.
    virtual void send(const std::string& channel, const QByteArray& message, BinaryReply reply = {}) = 0;
    // Installs (or, with an empty handler, removes) this end's handler of the channel.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
    // Expires when the messenger goes, so an object that may outlive it (a
    // channel kept by a pending call) knows not to touch it any more. Empty for
    // a messenger that does not tell.
    virtual std::weak_ptr<const void> lifetime() const { return {}; }
};

// Two connected ends: what one end sends, the other end's handlers receive.
// Destroying the pipe drops every pending message and reply.
class MessagePipe {
public:
    MessagePipe();
    ~MessagePipe();
    MessagePipe(const MessagePipe&) = delete;
    MessagePipe& operator=(const MessagePipe&) = delete;

    BinaryMessenger& hostEnd();
    BinaryMessenger& appEnd();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

}  // namespace engine
