// The speech channel "uz.zarvek/stt" answered by the real host handlers over a
// real message pipe, with real PocketSphinx behind them and the manual clock
// driving the poll. The input is an empty folder: the microphone hears silence.
#include "host_harness.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

// Both texts are compared byte for byte with what the host sends, so a change of wording there has
// to be made here as well.
constexpr const char* kNotHeard = "Ovoz eshitilmadi — qayta gapiring yoki variantni bosing";
constexpr const char* kGrammarFailed = "Nutqni tanish sozlanmadi — variantni bosing";

// The silent folder is shared by the whole suite, while each test gets its own harness, and with
// it a new pipe, clock and call list.
class SpeechChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        silence_ = new QTemporaryDir;
        // The environment has to be ready before the first question, because the set-up is tried
        // once and later changes to these variables are not picked up. The reset comes last so
        // that the next attempt starts from them.
        qputenv("ZARVEK_STT_INPUT", silence_->path().toUtf8());
        qunsetenv("ZARVEK_STT_MODEL");
        hct::resetSpeechAndAudio();
    }
    static void TearDownTestSuite() {
        // The reset comes before the folder is deleted, so the recogniser is not left with an
        // input whose folder has gone.
        hct::resetSpeechAndAudio();
        delete silence_;
    }
    // Asking here makes the set-up happen before the test's own steps, and a machine without a
    // recogniser fails at this line and not in the middle of a test.
    void SetUp() override { ASSERT_TRUE(h.speech("isSupported").value == EncodableValue(true)); }

    // A null argument leaves its entry out of the map altogether. Passing {} therefore tests a
    // missing entry, not one that is present with a null value.
    static EncodableValue listenArgs(EncodableValue candidates, EncodableValue timeout) {
        EncodableMap m{{EncodableValue("language"), EncodableValue("en-US")}};
        if (!candidates.isNull()) m.emplace(EncodableValue("candidates"), std::move(candidates));
        if (!timeout.isNull()) m.emplace(EncodableValue("timeoutMs"), std::move(timeout));
        return EncodableValue(std::move(m));
    }
    static EncodableValue apples() { return EncodableValue(EncodableList{"Apple", "Pear tree"}); }

    HostHarness h;
    static QTemporaryDir* silence_;
};
QTemporaryDir* SpeechChannel::silence_ = nullptr;

TEST_F(SpeechChannel, CandidatesBuildARuleOfTheNonEmptyTexts) {
    // Four entries go in, the status counts three of them, and the rule holds two: the empty text
    // and the number add no alternative. The two counts differ on purpose, so neither can stand in
    // for the other.
    const EncodableValue candidates(EncodableList{"Apple", "", int32_t(5), "Pear tree"});
    const MethodReply r = h.speech("listen", listenArgs(candidates, int32_t(7000)));
    EXPECT_EQ(r.value, EncodableValue(true));
    EXPECT_EQ(hct::speechStatus(), "grammatika tayyor (3 variant)");
    ASSERT_NE(hct::grammar(), nullptr);
    EXPECT_EQ(hct::grammar()->alternatives(), 2u);
    // The rule holds the texts in lower case, although the candidates were sent with capitals.
    EXPECT_NE(hct::grammar()->committedJsgf().find("( apple ) | ( pear tree )"), std::string::npos)
        << hct::grammar()->committedJsgf();
    EXPECT_FALSE(hct::dictationActive());
    EXPECT_TRUE(h.calls.empty());
    h.speech("stop");
}

TEST_F(SpeechChannel, NoCandidatesListensWithDictation) {
    struct Row {
        const char* name;
        EncodableValue args;
    };
    // In the last row the whole argument is a list, so neither candidates nor a timeout can be
    // read from it; the listen still starts, with dictation.
    const Row rows[] = {
        {"empty list", listenArgs(EncodableValue(EncodableList{}), int32_t(7000))},
        {"no candidates entry", listenArgs({}, int32_t(7000))},
        {"candidates not a list", listenArgs(EncodableValue("Apple"), {})},
        {"argument not a map", EncodableValue(EncodableList{"Apple"})},
    };
    for (const Row& row : rows) {
        // Start from the answer rule so the switch to dictation is seen.
        ASSERT_EQ(h.speech("listen", listenArgs(apples(), {})).value, EncodableValue(true)) << row.name;
        ASSERT_FALSE(hct::dictationActive()) << row.name;
        // The status still describes the answer rule built just above, which gives the dictation
        // listen something to overwrite if it wrongly wrote a status.
        const std::string before = hct::speechStatus();
        EXPECT_EQ(h.speech("listen", row.args).value, EncodableValue(true)) << row.name;
        EXPECT_TRUE(hct::dictationActive()) << row.name;
        EXPECT_TRUE(hct::listening()) << row.name;
        EXPECT_EQ(hct::speechStatus(), before) << row.name << ": dictation leaves the status";
        h.speech("stop");
    }
    EXPECT_TRUE(h.calls.empty());
}

TEST_F(SpeechChannel, TimeOutFiresOnTheFirstTickAtOrPastTheDeadline) {
    struct Row {
        const char* name;
        EncodableValue timeout;
        // Calls are stamped after each 100 ms step, so a deadline of 250 is seen at 300, while
        // 1200 falls on a step and is seen at 1200. Zero and negative timeouts are already due,
        // yet need the first step, since nothing polls while the clock stands still.
        uint64_t errorAfterMs;  // first 100 ms tick at or past the deadline
    };
    // Both integer widths are accepted as a timeout. A value of another type is treated like a
    // missing one and gives 7000 ms; the text "100" is not converted.
    const Row rows[] = {
        {"zero", int32_t(0), 100},
        {"negative", int32_t(-2500), 100},
        {"250 ms", int32_t(250), 300},
        {"64-bit integer", int64_t(1200), 1200},
        {"double uses the default", 2.5, 7000},
        {"missing uses the default", {}, 7000},
        {"string uses the default", EncodableValue("100"), 7000},
    };
    for (const Row& row : rows) {
        h.calls.clear();
        // The clock is not set back between rows, so each row measures from its own start.
        const uint64_t start = h.clock.tickCountMs();
        ASSERT_EQ(h.speech("listen", listenArgs(apples(), row.timeout)).value, EncodableValue(true)) << row.name;
        // This goes a second past the longest deadline of 7000, so a second error from the same
        // listen would be counted too.
        h.advance(8000);
        ASSERT_EQ(h.calls.size(), 1u) << row.name;
        EXPECT_EQ(h.calls[0].method, "onError") << row.name;
        EXPECT_EQ(textOf(h.calls[0].arguments, "message"), kNotHeard) << row.name;
        EXPECT_EQ(h.calls[0].atMs - start, row.errorAfterMs) << row.name;
        EXPECT_FALSE(hct::listening()) << row.name;
        EXPECT_FALSE(h.clock.timerRunning(hct::kSpeechTimerId)) << row.name;
    }
}

TEST_F(SpeechChannel, ARecognitionQueuedBeforeTheFirstTickWinsOverTimeOutZero) {
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(0))).value, EncodableValue(true));
    // The deadline has already been reached when the first poll runs. The result is still
    // expected, so the poll has to take queued events before it compares the clock with the
    // deadline.
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::Recognition, "Apple"});
    h.advance(1000);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].method, "onResult");
    EXPECT_EQ(textOf(h.calls[0].arguments, "text"), "Apple");
}

TEST_F(SpeechChannel, ARecognitionEndsTheListenWithOneResultAndNoError) {
    const uint64_t start = h.clock.tickCountMs();
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(7000))).value, EncodableValue(true));
    h.advance(2000);
    EXPECT_TRUE(h.calls.empty());
    // A false recognition first: dropped without a message.
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::FalseRecognition, ""});
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::Recognition, "Pear tree"});
    // This runs far past the 7000 ms deadline, so an error arriving after the result would show up
    // as a second call.
    h.advance(10000);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].method, "onResult");
    const auto* m = h.calls[0].arguments.getIf<EncodableMap>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->size(), 1u);
    EXPECT_EQ(textOf(h.calls[0].arguments, "text"), "Pear tree");
    // The events are queued at 2000 and nothing polls until the clock moves, so the result is seen
    // at the end of the next step, 2100.
    EXPECT_EQ(h.calls[0].atMs - start, 2100u);
    EXPECT_FALSE(hct::listening());
    EXPECT_FALSE(h.clock.timerRunning(hct::kSpeechTimerId));
}

// Each method is tried both during a listen and when idle, and the reply is a null success in both
// cases.
TEST_F(SpeechChannel, StopAndCancelEndAListenWithoutACallback) {
    for (const char* method : {"stop", "cancel"}) {
        ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(500))).value, EncodableValue(true));
        h.advance(200);
        const MethodReply r = h.speech(method);
        EXPECT_TRUE(r.isSuccess()) << method;
        EXPECT_TRUE(r.value.isNull()) << method;
        EXPECT_FALSE(hct::listening()) << method;
        // The listen had 500 ms and was ended at 200. Going well past 500 shows that its deadline
        // ended with it.
        h.advance(10000);
        EXPECT_TRUE(h.calls.empty()) << method;
        // When idle: null again, nothing changes.
        const std::string status = hct::speechStatus();
        EXPECT_TRUE(h.speech(method).isSuccess()) << method;
        EXPECT_EQ(hct::speechStatus(), status) << method;
        EXPECT_FALSE(hct::listening()) << method;
    }
}

TEST_F(SpeechChannel, ASecondListenRestartsTheDeadlineWithOneTimer) {
    const uint64_t start = h.clock.tickCountMs();
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(1000))).value, EncodableValue(true));
    h.advance(500);
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(1000))).value, EncodableValue(true));
    // Starting again while listening must re-arm the timer already running. A second one would go
    // on polling after the first was stopped.
    EXPECT_EQ(h.clock.timerCount(), 1);
    // The second listen starts at 500 and has 1000 ms of its own, which gives 1500. The first
    // deadline, at 1000, must no longer count.
    EXPECT_EQ(hct::listenDeadline(), start + 1500);
    h.advance(5000);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].method, "onError");
    EXPECT_EQ(h.calls[0].atMs - start, 1500u);
}

TEST_F(SpeechChannel, RecognitionsLeftFromAnEarlierListenAreDropped) {
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(7000))).value, EncodableValue(true));
    // Both events are waiting at the same poll. The first ends the listen, so the second is never
    // reported and could still be queued when the next listen starts.
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::Recognition, "Apple"});
    hct::recoContext()->queueForTesting({speech::RecoEvent::Kind::Recognition, "Pear tree"});
    h.advance(100);
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(textOf(h.calls[0].arguments, "text"), "Apple");
    // "Pear tree" belonged to the last question, not to this one.
    ASSERT_EQ(h.speech("listen", listenArgs(apples(), int32_t(0))).value, EncodableValue(true));
    // With a timeout of 0 the first poll reports an error unless it finds an event first. A
    // leftover "Pear tree" would win and arrive as onResult, so onError proves that the queue was
    // emptied.
    h.advance(100);
    ASSERT_EQ(h.calls.size(), 2u);
    EXPECT_EQ(h.calls[1].method, "onError");
}

TEST_F(SpeechChannel, AGrammarWithNothingSpeakableReportsBeforeTheFalseReply) {
    const MethodReply r = h.speech("listen", listenArgs(EncodableValue(EncodableList{"!!!", "?"}), {}));
    EXPECT_EQ(r.value, EncodableValue(false));
    // The clock has not moved since the call, so this error comes from answering listen itself and
    // not from the poll.
    ASSERT_EQ(h.calls.size(), 1u);
    EXPECT_EQ(h.calls[0].method, "onError");
    EXPECT_EQ(textOf(h.calls[0].arguments, "message"), kGrammarFailed);
    EXPECT_EQ(hct::speechStatus(), "grammatika yozilmadi 0x80070057");
    EXPECT_FALSE(hct::listening());
    // The next listen builds a rule as usual.
    EXPECT_EQ(h.speech("listen", listenArgs(apples(), {})).value, EncodableValue(true));
    EXPECT_EQ(hct::speechStatus(), "grammatika tayyor (2 variant)");
    h.speech("stop");
}

TEST_F(SpeechChannel, ReadyRecogniserAnswersTheQuestions) {
    EXPECT_EQ(h.speech("ensurePermission").value, EncodableValue(true));
    const MethodReply d = h.speech("diagnose");
    // Only the type is checked here, because the text depends on what the recogniser did earlier.
    // After the listen below it is known exactly, and stop leaves it in place.
    ASSERT_TRUE(d.value.is<std::string>());
    h.speech("listen", listenArgs(apples(), {}));
    h.speech("stop");
    EXPECT_EQ(h.speech("diagnose").value, EncodableValue("grammatika tayyor (2 variant)"));
}

TEST_F(SpeechChannel, UnknownMethodsAreNotImplemented) {
    // Names are matched exactly, so a capital letter or a trailing space makes a name unknown.
    // onResult is a name the host sends and does not answer.
    for (const char* m : {"foo", "Listen", "listen ", "onResult", "onPartial"}) {
        EXPECT_EQ(h.speech(m).kind, MethodReply::Kind::NotImplemented) << m;
    }
    EXPECT_TRUE(h.calls.empty());
}

// Without a usable recogniser: every question answers false, the attempt is
// made once, and "diagnose" explains why.
TEST(SpeechChannelWithoutRecogniser, AnswersFalseAndExplains) {
    // A null input stands for the silent folder, and a null model leaves the variable unset, so
    // each row breaks just one part of the set-up.
    struct Row {
        const char* name;
        const char* input;
        const char* model;
        const char* status;
    };
    const Row rows[] = {
        {"no input device", "none", nullptr,
         "inproc dvigatel mikrofonga ulanmadi 0x80070015 · dvigatel ro'yxatda bor"},
        {"no model installed", nullptr, "/nonexistent/model",
         "inproc dvigatel ochilmadi 0x80070002 · NUTQNI TANISH DVIGATELI O'RNATILMAGAN (pocketsphinx-en-us paketi kerak)"},
    };
    QTemporaryDir silence;
    for (const Row& row : rows) {
        qputenv("ZARVEK_STT_INPUT", row.input ? QByteArray(row.input) : silence.path().toUtf8());
        if (row.model) qputenv("ZARVEK_STT_MODEL", row.model);
        else qunsetenv("ZARVEK_STT_MODEL");
        // Each row needs an attempt of its own, made with the variables just set; without the
        // reset the second row would get the first row's outcome.
        hct::resetSpeechAndAudio();
        HostHarness h;
        EXPECT_EQ(h.speech("isSupported").value, EncodableValue(false)) << row.name;
        // A working set-up now would not be tried: the one attempt is spent.
        qputenv("ZARVEK_STT_INPUT", silence.path().toUtf8());
        qunsetenv("ZARVEK_STT_MODEL");
        EXPECT_EQ(h.speech("isSupported").value, EncodableValue(false)) << row.name;
        EXPECT_EQ(h.speech("ensurePermission").value, EncodableValue(false)) << row.name;
        EXPECT_EQ(h.speech("diagnose").value, EncodableValue(row.status)) << row.name;
        // Unlike a grammar that fails, a missing recogniser gives a false reply with no onError.
        EXPECT_EQ(h.speech("listen", map({{"candidates", EncodableValue(EncodableList{"Apple"})}})).value,
                  EncodableValue(false))
            << row.name;
        // No timeout was given, so this goes past the default of 7000 ms and shows that the
        // refused listen left no deadline running.
        h.advance(8000);
        EXPECT_TRUE(h.calls.empty()) << row.name;
    }
    // The failed attempt is cleared so that tests run later in the same process get a new one.
    hct::resetSpeechAndAudio();
}

}  // namespace
