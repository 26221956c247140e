// A named channel of method calls over one messenger end, encoded with the
// standard method codec. Either end may install a handler and either may call.
#pragma once

#include "binary_messenger.h"
#include "standard_codec.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// Answers one call exactly once. Dropping it unanswered replies "not implemented".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {});
    void notImplemented();

private:
    BinaryReply reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A channel may outlive its messenger (a call still awaited when the engine
// goes): from then on it touches the messenger no more, a call gets the error
// "channel-closed" and invokeMethod's reply is "not implemented".
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name);
    ~MethodChannel();  // removes its handler
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const std::string& name() const { return name_; }

    // An empty handler removes it; a call arriving then gets "not implemented".
    void setMethodCallHandler(MethodCallHandler handler);

    // Sends a call; onReply (if given) receives the decoded reply once.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      std::function<void(const MethodReply&)> onReply = {});

    // The same, awaited. Never throws: a malformed reply arrives as an error reply.
    QCoro::Task<MethodReply> call(const std::string& method, const EncodableValue& arguments = {});

private:
    bool messengerGone() const { return tracked_ && life_.expired(); }

    BinaryMessenger& messenger_;
    std::string name_;
    std::weak_ptr<const void> life_;
    bool tracked_ = false;
    bool handlerInstalled_ = false;
};

}  // namespace engine
