// The application's clients, SttService and AudioService, against the real
// host handlers in the same process, over the real pipe and codec.
#include "core/audio_service.h"
#include "core/host_binding.h"
#include "core/stt_service.h"
#include "host_harness.h"
#include "speech/audio_sink.h"
#include "speech/pcm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

// Drives the event loop by hand with a limit of 60 seconds, so a call that never completes fails
// its test instead of hanging the run. A task that throws ends the same way, since the result is
// never set.
template <class T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> out;
    // The coroutine refers to the locals of this function through the lambda, so both the lambda
    // and the task returned by it are kept in named variables while the loop runs.
    auto runner = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    auto t = runner();
    QElapsedTimer guard;
    guard.start();
    while (!out && guard.elapsed() < 60000) QCoreApplication::processEvents();
    // One more round after the result, so that messages sent along with the reply are delivered
    // before the caller checks for events.
    HostHarness::spin();
    EXPECT_TRUE(out.has_value()) << "the call never completed";
    return out.value_or(T{});
}

// The version for calls without a result. There is no optional of void, so a flag records the
// completion.
void await(QCoro::Task<>&& task) {
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto t = runner();
    QElapsedTimer guard;
    guard.start();
    while (!done && guard.elapsed() < 60000) QCoreApplication::processEvents();
    EXPECT_TRUE(done);
}

// Holds no host of its own, because the tests need different ones: the full harness, one without
// speech, or a bare pipe with handlers that answer in a set way.
class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(silence_.isValid());
        // With a directory here the host reports speech as supported; the value "none" makes it
        // report the opposite. The directory is new and empty.
        qputenv("ZARVEK_STT_INPUT", silence_.path().toUtf8());
        // Removes a setting that the surrounding environment may carry, so the tests do not depend
        // on the machine.
        qunsetenv("ZARVEK_STT_MODEL");
        speech::sinkEventLog().clear();
    }
    void TearDown() override { hct::resetSpeechAndAudio(); }

    QTemporaryDir silence_;
};

struct Recorder {
    explicit Recorder(SttService& s) {
        // The lambda captures this, so a Recorder has to stay where it was built for as long as
        // the service can emit.
        QObject::connect(&s, &SttService::results, &s, [this](const SttResult& r) { seen.push_back(r); });
    }
    std::vector<SttResult> seen;
};

TEST_F(Clients, IsSupportedIsAskedOnce) {
    qputenv("ZARVEK_STT_INPUT", "none");
    // The reset follows the change of the variable, so that the host answers according to the new
    // value.
    hct::resetSpeechAndAudio();
    HostHarness h;
    SttService stt(&h.appEnd());
    EXPECT_FALSE(await(stt.isSupported()));
    // The host could now say yes, but the service keeps its first answer.
    qputenv("ZARVEK_STT_INPUT", silence_.path().toUtf8());
    hct::resetSpeechAndAudio();
    EXPECT_FALSE(await(stt.isSupported()));
    Recorder rec(stt);
    // Listen relies on the remembered answer and gives up before sending anything, although the
    // host would now accept it.
    EXPECT_FALSE(await(stt.listen({"Apple"}, "en-US")));
    EXPECT_FALSE(hct::listening()) << "no listen was sent";
    // A new service asks again.
    SttService fresh(&h.appEnd());
    EXPECT_TRUE(await(fresh.isSupported()));
    EXPECT_TRUE(await(fresh.ensurePermission()));
}

TEST_F(Clients, ListenThenResultArrivesOnTheStream) {
    HostHarness h;
    SttService stt(&h.appEnd());
    Recorder rec(stt);
    EXPECT_TRUE(await(stt.listen({"Apple", "Pear tree"}, "uz-UZ")));
    EXPECT_TRUE(hct::listening());
    // The harness clock moves only by advance, so the deadline can be compared exactly: 7000 ms
    // after the call.
    EXPECT_EQ(hct::listenDeadline(), h.clock.tickCountMs() + 7000);
    // Puts a recognition into the host's queue in place of real speech; advancing the clock then
    // lets the host pick it up.
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::Recognition, "Pear tree"});
    h.advance(100);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0], (SttResult{"Pear tree", true, std::nullopt}));
    // A time-out arrives as an error event.
    EXPECT_TRUE(await(stt.listen({"Apple"}, "en-US")));
    // Moves exactly to the deadline, which is enough to end the session with the time-out message.
    h.advance(7000);
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1], (SttResult{"", true, QString("Ovoz eshitilmadi — qayta gapiring yoki variantni bosing")}));
    // Neither call has a session left to end, and both must still complete.
    await(stt.cancel());
    await(stt.stop());
}

TEST_F(Clients, TheErrorEventArrivesBeforeTheFalseReply) {
    HostHarness h;
    SttService stt(&h.appEnd());
    std::vector<std::string> order;
    QObject::connect(&stt, &SttService::results, &stt, [&](const SttResult& r) {
        // An event without a message would be recorded as "event -", which keeps it apart from the
        // expected error.
        order.push_back("event " + r.message.value_or("-").toStdString());
    });
    // Awaits the call in a coroutine of its own, because the reply must be noted at the moment it
    // arrives. The await helper handles further messages before it returns and so could hide a
    // wrong order.
    auto runner = [&]() -> QCoro::Task<> {
        // A phrase of punctuation alone contains nothing to recognise, so the host refuses the
        // listen and explains why in an event.
        const QStringList unspeakable{QStringLiteral("!!!")};
        const bool ok = co_await stt.listen(unspeakable, QStringLiteral("en-US"));
        order.push_back(ok ? "reply true" : "reply false");
    };
    auto t = runner();
    QElapsedTimer guard;
    guard.start();
    while (order.size() < 2 && guard.elapsed() < 60000) QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "event Nutqni tanish sozlanmadi — variantni bosing");
    EXPECT_EQ(order[1], "reply false");
}

TEST_F(Clients, HostCallsBecomeEvents) {
    HostHarness h;
    SttService stt(&h.appEnd());
    Recorder rec(stt);
    struct Row {
        const char* name;
        std::string method;
        EncodableValue args;
        std::optional<SttResult> event;
    };
    // A message that is absent or not a string becomes the general error text, and an absent text
    // becomes an empty final result. Of these calls, onPartial alone gives a result that is not
    // final, and an unknown method gives no event.
    const Row rows[] = {
        {"error without message", "onError", map({}), SttResult{"", true, QString("Ovoz tanilmadi")}},
        {"error with null argument", "onError", EncodableValue(), SttResult{"", true, QString("Ovoz tanilmadi")}},
        {"error message of another type", "onError", map({{"message", int32_t(3)}}),
         SttResult{"", true, QString("Ovoz tanilmadi")}},
        {"result", "onResult", map({{"text", "olma"}}), SttResult{"olma", true, std::nullopt}},
        {"result without text", "onResult", EncodableValue(), SttResult{"", true, std::nullopt}},
        {"partial", "onPartial", map({{"text", "ol"}}), SttResult{"ol", false, std::nullopt}},
        {"anything else", "onSomething", map({{"text", "x"}}), std::nullopt},
    };
    for (const Row& row : rows) {
        rec.seen.clear();
        QByteArray reply;
        bool replied = false;
        // Sends from the host's end of the pipe, so the call takes the same way to the service's
        // handler as one made by the real host.
        h.hostEnd().send("uz.zarvek/stt", engine::codec::encodeMethodCall({row.method, row.args}),
                         [&](const QByteArray& r) {
                             reply = r;
                             replied = true;
                         });
        HostHarness::spin();
        // Fatal, because without a reply there would be nothing meaningful to decode.
        ASSERT_TRUE(replied) << row.name;
        const MethodReply decoded = engine::codec::decodeReply(reply);
        // This holds for the unknown method as well: the service answers null instead of reporting
        // the method as not implemented.
        EXPECT_TRUE(decoded.isSuccess() && decoded.value.isNull()) << row.name << ": the handler replies null";
        if (row.event) {
            ASSERT_EQ(rec.seen.size(), 1u) << row.name;
            EXPECT_EQ(rec.seen[0], *row.event) << row.name;
        } else {
            EXPECT_TRUE(rec.seen.empty()) << row.name;
        }
    }
    // After dispose nothing reaches the listeners; the handler still answers.
    stt.dispose();
    rec.seen.clear();
    h.hostEnd().send("uz.zarvek/stt", engine::codec::encodeMethodCall({"onResult", map({{"text", "x"}})}));
    HostHarness::spin();
    EXPECT_TRUE(rec.seen.empty());
}

TEST_F(Clients, ADestroyedServiceIsNoLongerReachable) {
    HostHarness h;
    // Held by pointer so that the service can be destroyed while the pipe and the host live on.
    auto stt = std::make_unique<SttService>(&h.appEnd());
    stt.reset();
    // Starts with a text of its own, so the check below passes only if the callback really ran and
    // delivered an empty reply.
    QByteArray reply = "unset";
    h.hostEnd().send("uz.zarvek/stt", engine::codec::encodeMethodCall({"onResult", map({{"text", "x"}})}),
                     [&](const QByteArray& r) { reply = r; });
    HostHarness::spin();
    EXPECT_TRUE(reply.isEmpty()) << "nobody handles the channel any more";
}

TEST_F(Clients, ListenWithoutTheHostsSpeechChannel) {
    HostHarness h(/*withSpeech=*/false);
    SttService stt(&h.appEnd());
    Recorder rec(stt);
    EXPECT_FALSE(await(stt.isSupported()));
    EXPECT_FALSE(await(stt.ensurePermission()));
    // With no one answering the channel, the service behaves as if speech were unsupported: the
    // answer is false, without an error event.
    EXPECT_FALSE(await(stt.listen({"Apple"}, "en-US")));
    await(stt.stop());
    await(stt.cancel());
    EXPECT_TRUE(rec.seen.empty());
    SttService noHost(nullptr);
    EXPECT_FALSE(await(noHost.listen({"Apple"}, "en-US")));
    AudioService noAudio(nullptr);
    // Having no host counts as unavailable; failed is kept for a host that answers with an error,
    // as the next test shows.
    EXPECT_EQ(await(noAudio.speak("Apple")), AudioOutcome::unavailable);
    await(noAudio.stop());
}

// A host that answers with errors: the clients turn them into outcomes.
TEST_F(Clients, ErrorRepliesBecomeOutcomes) {
    engine::MessagePipe pipe;
    for (const char* ch : {"uz.zarvek/stt", "uz.zarvek/audio"}) {
        // The same handler answers whatever call arrives on either channel, so even isSupported
        // gets an error.
        pipe.hostEnd().setMessageHandler(ch, [](const QByteArray&, engine::BinaryReply reply) {
            reply(engine::codec::encodeError("BROKEN", "host broke"));
        });
    }
    SttService stt(&pipe.appEnd());
    Recorder rec(stt);
    EXPECT_FALSE(await(stt.isSupported()));
    EXPECT_FALSE(await(stt.ensurePermission()));
    EXPECT_FALSE(await(stt.listen({"Apple"}, "en-US"))) << "isSupported is false and cached";
    await(stt.stop());
    // Listen stopped at the cached answer and was never sent, so there was no error reply to turn
    // into an event.
    EXPECT_TRUE(rec.seen.empty());
    AudioService audio(&pipe.appEnd());
    EXPECT_EQ(await(audio.speak("Apple")), AudioOutcome::failed);
    await(audio.stop());
    EXPECT_EQ(toString(AudioOutcome::failed), "AudioOutcome.failed");
    EXPECT_EQ(toString(AudioOutcome::played), "AudioOutcome.played");
    EXPECT_EQ(toString(AudioOutcome::unavailable), "AudioOutcome.unavailable");
}

TEST_F(Clients, AListenErrorReplyIsAlsoAnEvent) {
    engine::MessagePipe pipe;
    pipe.hostEnd().setMessageHandler("uz.zarvek/stt", [](const QByteArray& msg, engine::BinaryReply reply) {
        const auto call = engine::codec::decodeMethodCall(msg);
        // The other calls must succeed: if isSupported failed too, listen would not be sent and
        // its error could not be seen.
        if (call && call->method == "listen") reply(engine::codec::encodeError("BUSY", "mikrofon band"));
        else reply(engine::codec::encodeSuccess(EncodableValue(true)));
    });
    SttService stt(&pipe.appEnd());
    Recorder rec(stt);
    EXPECT_FALSE(await(stt.listen({"Apple"}, "en-US")));
    ASSERT_EQ(rec.seen.size(), 1u);
    // The text of the error reply reaches the listeners as a final event, in addition to the false
    // that the caller gets.
    EXPECT_EQ(rec.seen[0], (SttResult{"", true, QString("mikrofon band")}));
}

TEST_F(Clients, SpeakOutcomes) {
    QTemporaryDir dir;
    speech::Pcm tone;
    // The sample rate keeps its default here. The log line below expects 100 ms for these 1600
    // samples, which corresponds to 16000 a second.
    for (int i = 0; i < 1600; ++i) tone.samples.push_back(int16_t(i % 100 * 100));
    const QString wav = QDir(dir.path()).filePath("w.wav");
    ASSERT_TRUE(speech::writeWavFile(wav.toStdString(), tone));
    HostHarness h;
    AudioService audio(&h.appEnd());
    // Blank text and no file: nothing is sent (the host would have spoken the blanks).
    EXPECT_EQ(await(audio.speak("   ")), AudioOutcome::unavailable);
    // An empty path counts as no recording at all, the same as leaving the argument out.
    EXPECT_EQ(await(audio.speak("   ", QString())), AudioOutcome::unavailable);
    EXPECT_TRUE(speech::sinkEventLog().empty());
    // Blank text with a recording: sent, and played.
    EXPECT_EQ(await(audio.speak("   ", wav)), AudioOutcome::played);
    ASSERT_EQ(speech::sinkEventLog().size(), 1u);
    EXPECT_EQ(speech::sinkEventLog()[0], "file play " + wav.toStdString() + " 100ms");
    // Text goes at 0.85: one step slower than normal.
    EXPECT_EQ(await(audio.speak("Apple")), AudioOutcome::played);
    // The host turns 0.85 into (0.85 - 1) * 10 = -1.5 and cuts it toward zero to -1.
    EXPECT_EQ(hct::voice()->rate(), -1);
    // The host declines a recording it cannot find and no text.
    EXPECT_EQ(await(audio.speak("", QDir(dir.path()).filePath("gone.wav"))), AudioOutcome::unavailable);
    await(audio.stop());
    // Just the last event is compared, because the spoken word may still have been in preparation
    // and then leaves no stop of its own. The recording started earlier is still open, and it is
    // ended last.
    EXPECT_EQ(speech::sinkEventLog().back(), "file stop");
}

}  // namespace

namespace {

// The providers hand out one service each, bound to the application's binding.
TEST_F(Clients, ProvidersGiveOneServiceOnTheBinding) {
    HostHarness h;
    // Bound before the container creates the services, since the providers take no messenger from
    // the test.
    host_binding::setMessenger(&h.appEnd());
    // Declared outside the block, so that the service outlives the container and can still be
    // asked whether it was disposed.
    std::shared_ptr<SttService> kept;
    {
        state::Container c;
        kept = c.read(sttServiceProvider);
        // Reading a provider again returns the same object, so the remembered isSupported answer
        // and the channel handler are shared.
        EXPECT_EQ(c.read(sttServiceProvider), kept);
        EXPECT_TRUE(await(kept->isSupported()));
        auto audio = c.read(audioServiceProvider);
        EXPECT_EQ(c.read(audioServiceProvider), audio);
        EXPECT_EQ(await(audio->speak("Apple")), AudioOutcome::played);
        EXPECT_FALSE(kept->disposed());
    }
    EXPECT_TRUE(kept->disposed()) << "the container's end closes the stream";
    // The harness is local to this test, so the application's binding must not keep pointing at
    // its pipe.
    host_binding::setMessenger(nullptr);
}

}  // namespace
