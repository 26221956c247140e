/*
 * Checks method calls made over a message pipe: how success, error, unanswered and undecodable
 * calls come back to the caller. Most tests put a channel of the same name on each end, call from
 * one, and pump the event loop until the reply is there. Awaited calls go through a small
 * coroutine that stores the result in an optional, which the pump loop watches. Two tests use a
 * raw pipe end in place of a channel, to send bytes no channel would encode or to hold a reply
 * back.
 */
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace engine;

namespace {

template <class F> bool pump(F done, int rounds = 1000) {
    for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

// Turns an awaited call into a plain return value by pumping events until the coroutine has stored
// its result. The result is an empty optional if the rounds run out first.
template <class T> std::optional<T> runTask(QCoro::Task<T> task) {
    std::optional<T> out;
    // The task and the target are parameters, not captures, because parameters are kept in the
    // coroutine frame while captures live in the lambda object.
    auto waiter = [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o = co_await std::move(t); };
    auto w = waiter(std::move(task), out);
    pump([&] { return out.has_value(); });
    return out;
}

}  // namespace

TEST(MethodChannel, CallsAndRepliesEveryKind) {
    MessagePipe pipe;
    MethodChannel host(pipe.hostEnd(), "uz.test/ch");
    MethodChannel app(pipe.appEnd(), "uz.test/ch");
    // On the "drop" path the unique_ptr destroys the result without an answer, and the caller must
    // still get a reply instead of waiting for ever.
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo")
            result->success(call.arguments);
        else if (call.method == "fail")
            result->error("CODE", "xabar", EncodableValue(int32_t(4)));
        else if (call.method == "drop")
            return;  // dropped unanswered: not implemented
        else
            result->notImplemented();
    });

    struct Row {
        const char* method;
        EncodableValue args;
        MethodReply::Kind kind;
    };
    const std::vector<Row> rows = {
        {"echo", EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(int64_t(1))}}), MethodReply::Kind::Success},
        {"echo", EncodableValue(), MethodReply::Kind::Success},
        {"fail", EncodableValue(), MethodReply::Kind::Error},
        {"drop", EncodableValue(), MethodReply::Kind::NotImplemented},
        {"other", EncodableValue(), MethodReply::Kind::NotImplemented},
    };
    for (const auto& row : rows) {
        auto reply = runTask(app.call(row.method, row.args));
        ASSERT_TRUE(reply.has_value()) << row.method;
        EXPECT_EQ(int(reply->kind), int(row.kind)) << row.method;
        if (row.kind == MethodReply::Kind::Success) { EXPECT_TRUE(reply->value == row.args) << row.method; }
        // In an error reply, value holds the details given as the third argument of error(), here
        // the int32 4.
        if (row.kind == MethodReply::Kind::Error) {
            EXPECT_EQ(reply->errorCode, "CODE");
            EXPECT_EQ(reply->errorMessage, "xabar");
            EXPECT_TRUE(reply->value == EncodableValue(int32_t(4)));
        }
    }
}

TEST(MethodChannel, CallWithoutHandlerIsNotImplemented) {
    MessagePipe pipe;
    MethodChannel app(pipe.appEnd(), "nobody");
    // Nothing listens on the host end, so the pipe gives its empty reply, and the channel must
    // report that as not implemented.
    auto reply = runTask(app.call("listen"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->kind, MethodReply::Kind::NotImplemented);

    // A handler removed with its channel object: not implemented again.
    {
        MethodChannel host(pipe.hostEnd(), "nobody");
        host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(true); });
        EXPECT_TRUE(runTask(app.call("x"))->isSuccess());
    }
    EXPECT_EQ(runTask(app.call("x"))->kind, MethodReply::Kind::NotImplemented);
}

TEST(MethodChannel, InvokeWithoutReplyAndCallbacksFromTheHost) {
    MessagePipe pipe;
    MethodChannel host(pipe.hostEnd(), "uz.test/stt");
    MethodChannel app(pipe.appEnd(), "uz.test/stt");
    std::vector<std::string> seen;
    // The result parameter is unnamed and never answered, so it is dropped when the handler
    // returns. That is why the third call below ends as not implemented.
    app.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult>) {
        const auto* text = call.arguments.find("text");
        // The lookup gives null when there is no "text" entry, and the type is checked before the
        // string is read. An empty map sent as onError is therefore recorded as "onError:".
        seen.push_back(call.method + ":" + (text && text->is<std::string>() ? *text->getIf<std::string>() : ""));
    });
    host.invokeMethod("onResult", EncodableValue(EncodableMap{{EncodableValue("text"), EncodableValue("olma")}}));
    host.invokeMethod("onError", EncodableValue(EncodableMap{}));
    std::optional<MethodReply> r;
    host.invokeMethod("onResult", {}, [&](const MethodReply& reply) { r = reply; });
    // Messages arrive in the order sent, so the reply to the third call means the two calls
    // without a callback have been handled too.
    ASSERT_TRUE(pump([&] { return r.has_value(); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"onResult:olma", "onError:", "onResult:"}));
    EXPECT_EQ(r->kind, MethodReply::Kind::NotImplemented) << "result dropped by the handler";
}

TEST(MethodChannel, MalformedCallGetsDecodeError) {
    MessagePipe pipe;
    MethodChannel host(pipe.hostEnd(), "ch");
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
        called = true;
        r->success();
    });
    std::optional<MethodReply> reply;
    // The bytes go straight into the pipe end because a channel would encode a well-formed call.
    // The reply then has to be decoded by hand.
    pipe.appEnd().send("ch", QByteArray("\x03\x01", 2), [&](const QByteArray& b) { reply = codec::decodeReply(b); });
    ASSERT_TRUE(pump([&] { return reply.has_value(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(reply->errorCode, "decode-error");
}

TEST(MethodChannel, AwaitedCallEndsWhenThePipeGoesAway) {
    auto pipe = std::make_unique<MessagePipe>();
    std::unique_ptr<MethodResult> held;
    // A raw handler stands in for the host channel so that the result can be stored and the call
    // stays pending.
    pipe->hostEnd().setMessageHandler("ch", [&](const QByteArray&, BinaryReply r) {
        held = std::make_unique<MethodResult>(std::move(r));
    });
    MethodChannel app(pipe->appEnd(), "ch");
    std::optional<MethodReply> out;
    auto waiter = [](QCoro::Task<MethodReply> t, std::optional<MethodReply>& o) -> QCoro::Task<> {
        o = co_await std::move(t);
    };
    auto w = waiter(app.call("slow"), out);
    ASSERT_TRUE(pump([&] { return held != nullptr; }));
    // The pipe goes before the held result, so the dropped result has no way left to answer. The
    // awaiting coroutine must be ended with its own error code.
    pipe.reset();
    held.reset();  // answers into a dead pipe
    ASSERT_TRUE(pump([&] { return out.has_value(); }));
    EXPECT_EQ(out->errorCode, "channel-closed");
}
