/*
 * Checks a two-ended message pipe whose handlers and replies run from the Qt event loop, not from
 * inside send(). Each test builds its own pipe, sends from one end and pumps events until a
 * captured value or counter shows the outcome. Where the point is that something must not happen,
 * it pumps a fixed number of rounds with a predicate that stays false, then checks that the count
 * or list has not grown.
 */
#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace engine;

namespace {

// Runs the event loop until the predicate holds (events only, no clock).
template <class F> bool pump(F done, int rounds = 1000) {
    // The predicate is tested before each round, so a condition that already holds processes no
    // events, while one that stays false gets exactly the given number of rounds.
    for (int i = 0; i < rounds && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

}  // namespace

TEST(MessagePipe, DeliversQueuedInOrderAndNeverInsideSend) {
    MessagePipe pipe;
    std::vector<std::string> seen;
    bool insideSend = false;
    pipe.hostEnd().setMessageHandler("ch", [&](const QByteArray& m, BinaryReply reply) {
        EXPECT_FALSE(insideSend) << "handler ran inside send()";
        seen.push_back(m.toStdString());
        reply("re:" + m);
    });
    std::vector<std::string> replies;
    insideSend = true;
    for (int i = 0; i < 50; ++i) {
        pipe.appEnd().send("ch", QByteArray::number(i), [&](const QByteArray& r) {
            EXPECT_FALSE(insideSend) << "reply ran inside send()";
            replies.push_back(r.toStdString());
        });
    }
    insideSend = false;
    EXPECT_TRUE(seen.empty()) << "delivered synchronously";
    // The handler records a message before it answers, so 50 replies also mean 50 entries in seen,
    // which keeps the indexing below in range.
    ASSERT_TRUE(pump([&] { return replies.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[size_t(i)], std::to_string(i)) << "message " << i;
        EXPECT_EQ(replies[size_t(i)], "re:" + std::to_string(i)) << "reply " << i;
    }
}

TEST(MessagePipe, RepliesToDelayedAnswersKeepTheOrderTheyWereGiven) {
    MessagePipe pipe;
    std::vector<BinaryReply> held;
    pipe.appEnd().setMessageHandler("x", [&](const QByteArray&, BinaryReply reply) { held.push_back(std::move(reply)); });
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) pipe.hostEnd().send("x", {}, [&order, i](const QByteArray&) { order.push_back(i); });
    ASSERT_TRUE(pump([&] { return held.size() == 3; }));
    // Requests went out as 0, 1, 2 but are answered as 2, 0, 1, and the callbacks must run in the
    // order of the answers.
    held[2]("c");
    held[0]("a");
    held[0]("again");  // a second answer is ignored
    held[1]("b");
    ASSERT_TRUE(pump([&] { return order.size() == 3; }));
    // Five more rounds give a reply from the repeated answer the chance to show up as a fourth
    // entry.
    pump([] { return false; }, 5);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
}

TEST(MessagePipe, UnhandledChannelGetsEmptyReplyAndEndsAreSeparate) {
    MessagePipe pipe;
    // A handler on the same end as the sender must not receive the message.
    bool wrongEnd = false;
    pipe.appEnd().setMessageHandler("ch", [&](const QByteArray&, BinaryReply) { wrongEnd = true; });
    std::optional<QByteArray> reply;
    pipe.appEnd().send("ch", "hi", [&](const QByteArray& r) { reply = r; });
    ASSERT_TRUE(pump([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_FALSE(wrongEnd);

    // A handler removed after the send but before delivery: not implemented.
    pipe.hostEnd().setMessageHandler("gone", [&](const QByteArray&, BinaryReply r) { r("handled"); });
    std::optional<QByteArray> late;
    pipe.appEnd().send("gone", {}, [&](const QByteArray& r) { late = r; });
    // The message is already queued here, so an empty late reply shows that the handler is looked
    // up at delivery, not at send.
    pipe.hostEnd().setMessageHandler("gone", {});
    ASSERT_TRUE(pump([&] { return late.has_value(); }));
    EXPECT_TRUE(late->isEmpty());
}

TEST(MessagePipe, DestroyingThePipeDropsPendingWork) {
    int delivered = 0;
    BinaryReply kept;
    {
        MessagePipe pipe;
        pipe.hostEnd().setMessageHandler("ch", [&](const QByteArray&, BinaryReply r) {
            ++delivered;
            kept = std::move(r);
        });
        pipe.appEnd().send("ch", "first", [&](const QByteArray&) { ++delivered; });
        // The handler keeps its reply unanswered, so this 1 comes from the handler alone and the
        // first sender's callback has not run.
        ASSERT_TRUE(pump([&] { return delivered == 1; }));
        pipe.appEnd().send("ch", "queued", [&](const QByteArray&) { ++delivered; });
    }
    pump([] { return false; }, 10);
    EXPECT_EQ(delivered, 1) << "nothing runs after the pipe is gone";
    kept("late answer");  // an answer given after the pipe is gone goes nowhere
    pump([] { return false; }, 10);
    EXPECT_EQ(delivered, 1);
}

TEST(MessagePipe, HandlerMayDestroyThePipe) {
    auto pipe = std::make_unique<MessagePipe>();
    int after = 0;
    pipe->hostEnd().setMessageHandler("quit", [&](const QByteArray&, BinaryReply r) {
        // This destroys the pipe while its own handler is running. The next line uses only the
        // parameter r, so it needs neither the pipe nor the captures.
        pipe.reset();
        r("x");
    });
    pipe->appEnd().send("quit", {}, [&](const QByteArray&) { ++after; });
    // This second message is still queued when the first one destroys the pipe, so the final zero
    // covers both an answered and an undelivered send.
    pipe->appEnd().send("quit", {}, [&](const QByteArray&) { ++after; });
    ASSERT_TRUE(pump([&] { return pipe == nullptr; }));
    pump([] { return false; }, 10);
    EXPECT_EQ(after, 0);
}
