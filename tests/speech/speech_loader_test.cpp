// The program's loading channels (data/speech.so opened on first use, off the
// GUI thread): what is sent before the module is open waits and is answered
// in its order, as the linked channels answer it; a module that cannot be
// opened answers each waiting message as a missing channel.
#include "channels/host_channels.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "speech_loader_testing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

namespace {

// The channel is a short key, "audio" or "stt", which sendAll turns into one of its two channel
// objects. It is not the name used on the pipe.
struct Sent {
    const char* channel;
    const char* method;
    EncodableValue args;
};

// The index is the message's place among those sent, while the list holds answers as they arrive.
// Answer i having index i is therefore what proves the order.
struct Answer {
    int index;
    MethodReply reply;
};

class SpeechLoader : public ::testing::Test {
protected:
    void TearDown() override {
        // The module is opened off the GUI thread, so the loader must be idle before the channels
        // are taken away and the module is forgotten. Clearing the path last keeps one test's
        // module from reaching the next.
        EXPECT_TRUE(QTest::qWaitFor([] { return !speech_loader_testing::busy(); }, 60000));
        UnregisterHostChannels();
        speech_loader_testing::forgetModule();
        speech_loader_testing::setModulePath({});
    }

    // Sends every message before the event loop turns, then waits for all the answers.
    std::vector<Answer> sendAll(const std::vector<Sent>& sent) {
        engine::MethodChannel audio(pipe_.appEnd(), "uz.zarvek/audio");
        engine::MethodChannel stt(pipe_.appEnd(), "uz.zarvek/stt");
        // The host can make calls of its own on this channel, and they are answered with a plain
        // success.
        stt.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) { r->success(); });
        RegisterAudioChannel(pipe_.hostEnd());
        RegisterSpeechChannel(pipe_.hostEnd());
        std::vector<Answer> answers;
        for (size_t i = 0; i < sent.size(); ++i) {
            // Any key other than "audio" goes to the speech channel.
            auto& ch = std::string(sent[i].channel) == "audio" ? audio : stt;
            ch.invokeMethod(sent[i].method, sent[i].args,
                            [&answers, i](const MethodReply& r) { answers.push_back({int(i), r}); });
        }
        // Waiting has to turn the event loop, since the answers arrive through it; a blocking wait
        // here would hold them back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() >= sent.size(); }, 60000));
        // The answers can all be in while the loader is still finishing, and callers go on to
        // register, send or forget the module after this.
        EXPECT_TRUE(QTest::qWaitFor([] { return !speech_loader_testing::busy(); }, 60000));
        return answers;
    }

    engine::MessagePipe pipe_;
};

EncodableValue speakArgs() { return EncodableValue(EncodableMap{{EncodableValue("text"), EncodableValue("Salom.")}}); }

TEST_F(SpeechLoader, MessagesSentBeforeTheModuleIsOpenAreAnsweredInTheirOrder) {
    speech_loader_testing::setModulePath(QStringLiteral(ZARVEK_SPEECH_MODULE));
    // The two channels are mixed so that keeping order within each one is not enough. The unknown
    // "rewind" must be refused in its own place, not ahead of the messages before it.
    const std::vector<Sent> sent = {
        {"audio", "isSupported", {}}, {"stt", "diagnose", {}},        {"audio", "speak", speakArgs()},
        {"stt", "stop", {}},          {"audio", "rewind", {}},        {"stt", "isSupported", {}},
        {"audio", "stop", {}},
    };
    const auto answers = sendAll(sent);
    ASSERT_EQ(answers.size(), sent.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].index, int(i)) << sent[i].method;
    // This is true only for a successful reply that holds the value true; an error, another type
    // and false all give false.
    auto boolOf = [](const MethodReply& r) { return r.isSuccess() && r.value.getIf<bool>() && *r.value.getIf<bool>(); };
    EXPECT_TRUE(boolOf(answers[0].reply)) << "espeak-ng is there";
    ASSERT_TRUE(answers[1].reply.isSuccess());
    EXPECT_NE(answers[1].reply.value.getIf<std::string>(), nullptr);
    EXPECT_FALSE(answers[1].reply.value.getIf<std::string>()->empty());
    EXPECT_TRUE(boolOf(answers[2].reply));
    EXPECT_TRUE(answers[3].reply.isSuccess());
    EXPECT_EQ(answers[4].reply.kind, MethodReply::Kind::NotImplemented);
    // Either true or false is accepted here; the test asks only that the speech channel answered
    // with a bool.
    EXPECT_TRUE(answers[5].reply.isSuccess() && answers[5].reply.value.getIf<bool>());
    EXPECT_TRUE(answers[6].reply.isSuccess());

    // Open now: a later message goes straight to the channel.
    engine::MethodChannel audio(pipe_.appEnd(), "uz.zarvek/audio");
    bool answered = false;
    // The flag is set only by a true answer, so any other reply makes the wait below run out and
    // fail.
    audio.invokeMethod("isSupported", {}, [&](const MethodReply& r) { answered = boolOf(r); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 60000));
    EXPECT_FALSE(speech_loader_testing::busy());
}

TEST_F(SpeechLoader, AMessageWaitingForItsChannelsSetUpHoldsTheOnesBehindIt) {
    speech_loader_testing::setModulePath(QStringLiteral(ZARVEK_SPEECH_MODULE));
    // The module opens for the audio channel; the speech channel's models are read on its first message.
    ASSERT_EQ(sendAll({{"audio", "isSupported", {}}}).size(), 1u);
    // The speech question comes first and needs the slow set-up. The audio messages behind it
    // could be answered at once, and they must still wait their turn.
    const std::vector<Sent> sent = {
        {"stt", "diagnose", {}}, {"audio", "speak", speakArgs()}, {"audio", "rewind", {}},
        {"stt", "stop", {}},     {"audio", "stop", {}},
    };
    const auto answers = sendAll(sent);
    ASSERT_EQ(answers.size(), sent.size());
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].index, int(i)) << sent[i].method;
    EXPECT_TRUE(answers[0].reply.isSuccess() && answers[0].reply.value.getIf<std::string>());
    EXPECT_EQ(answers[2].reply.kind, MethodReply::Kind::NotImplemented);
}

TEST_F(SpeechLoader, AModuleThatCannotBeOpenedAnswersEveryWaitingMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath("speech.so");
    // The second path does exist but holds plain text, so opening fails on the content and not on
    // a missing file. It is closed before use so that the bytes are on disk.
    QFile f(notALibrary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    f.close();
    for (const QString& path : {dir.filePath("missing/speech.so"), notALibrary}) {
        SCOPED_TRACE(path.toStdString());
        // A failed opening is remembered, so without this the second path would never be tried.
        speech_loader_testing::forgetModule();
        speech_loader_testing::setModulePath(path);
        const std::vector<Sent> sent = {
            {"stt", "listen", {}}, {"audio", "speak", speakArgs()}, {"stt", "isSupported", {}}, {"audio", "stop", {}}};
        const auto answers = sendAll(sent);
        ASSERT_EQ(answers.size(), sent.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].index, int(i));
            EXPECT_EQ(answers[i].reply.kind, MethodReply::Kind::NotImplemented) << sent[i].method;
        }
        // Still missing for what comes later, without another try.
        engine::MethodChannel audio(pipe_.appEnd(), "uz.zarvek/audio");
        // The flag turns true only for a reply of not implemented, and the idle check that follows
        // shows that no opening is still under way.
        bool answered = false;
        audio.invokeMethod("isSupported", {}, [&](const MethodReply& r) {
            answered = r.kind == MethodReply::Kind::NotImplemented;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 60000));
        EXPECT_FALSE(speech_loader_testing::busy());
        // The channels are removed before the next pass registers them again. After the last pass
        // TearDown does the same once more, so unregistering has to allow a repeated call.
        UnregisterHostChannels();
    }
}

}  // namespace
