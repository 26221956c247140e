// A channel that outlives its messenger (kept by a call still awaited when the
// engine went) touches the messenger no more and answers every use itself.
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace engine;

namespace {

template <class F> bool pumpUntil(F done, int rounds = 1000) {
    for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

}  // namespace

TEST(ChannelLifetime, AChannelOutlivingItsPipeAnswersItselfAndGoesQuietly) {
    auto pipe = std::make_unique<MessagePipe>();
    auto channel = std::make_unique<MethodChannel>(pipe->appEnd(), "uz.test/late");
    channel->setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(); });
    // A call in flight when the pipe goes is answered "channel-closed".
    std::optional<MethodReply> inFlight;
    auto waitFor = [](MethodChannel& c, std::optional<MethodReply>& out) -> QCoro::Task<> {
        out = co_await c.call("listen");
    };
    auto first = waitFor(*channel, inFlight);
    pipe.reset();
    ASSERT_TRUE(pumpUntil([&] { return inFlight.has_value(); }));
    EXPECT_EQ(inFlight->errorCode, "channel-closed");

    struct Row {
        const char* name;
        std::function<void(MethodChannel&, std::optional<MethodReply>&)> use;
        std::string errorCode;  // "" for "not implemented"
    };
    const Row rows[] = {
        {"an awaited call", [&](MethodChannel& c, std::optional<MethodReply>& out) { waitFor(c, out); }, "channel-closed"},
        {"a call with a reply callback",
         [](MethodChannel& c, std::optional<MethodReply>& out) {
             c.invokeMethod("stop", {}, [&out](const MethodReply& r) { out = r; });
         },
         ""},
    };
    for (const Row& r : rows) {
        std::optional<MethodReply> out;
        r.use(*channel, out);
        ASSERT_TRUE(pumpUntil([&] { return out.has_value(); })) << r.name;
        if (r.errorCode.empty()) EXPECT_EQ(out->kind, MethodReply::Kind::NotImplemented) << r.name;
        else EXPECT_EQ(out->errorCode, r.errorCode) << r.name;
    }
    channel->setMethodCallHandler({});  // nothing to remove it from
    channel.reset();                    // and nothing touched on the way out
}
