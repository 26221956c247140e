// The audio channel "uz.zarvek/audio" answered by the real host handlers over
// a real message pipe: espeak-ng synthesises, libsndfile opens the files, and
// the logging sink (ZARVEK_AUDIO_SINK=null) records what would have sounded.
#include "host_harness.h"
#include "speech/audio_sink.h"
#include "speech/pcm.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

class AudioChannel : public ::testing::Test {
protected:
    void SetUp() override {
        // The remaining setup writes files into this directory, so the test stops here if it could
        // not be created.
        ASSERT_TRUE(dir_.isValid());
        hct::resetSpeechAndAudio();
        // Cleared after the reset, so that whatever the reset itself might log is not counted
        // against the test.
        speech::sinkEventLog().clear();
        // At 16000 samples a second, 16000 frames last 1000 ms and the 8000 frames of the second
        // file 500 ms. The expected log lines contain these lengths.
        tone_ = writeTone("tone.wav", 16000);
        tone2_ = writeTone("tone2.wav", 8000);
    }
    void TearDown() override { hct::resetSpeechAndAudio(); }

    std::string writeTone(const char* name, int frames) {
        speech::Pcm pcm;
        pcm.sampleRate = 16000;
        // A sawtooth that repeats every 40 samples, which is 400 Hz, and runs from -8000 to 7600,
        // well inside the 16-bit range.
        for (int i = 0; i < frames; ++i) pcm.samples.push_back(int16_t((i % 40) * 400 - 8000));
        const std::string path = QDir(dir_.path()).filePath(name).toStdString();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(speech::writeWavFile(path, pcm));
        return path;
    }
    // Returns a copy, so a test can hold on to the events seen so far while the sink goes on
    // logging.
    std::vector<std::string> log() const { return speech::sinkEventLog(); }

    QTemporaryDir dir_;
    std::string tone_, tone2_;
    // Declared last and so destroyed first, before the temporary directory with the sound files is
    // deleted.
    HostHarness h;
};

// Puts the events on one line, so that a failed comparison shows the whole sequence in order.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : " | ") + l;
    return s;
}

TEST_F(AudioChannel, SpeakPlaysAFileOrSpeaksTheText) {
    const std::string dirPath = dir_.path().toStdString();
    const std::string textFile = QDir(dir_.path()).filePath("notes.txt").toStdString();
    QFile f(QString::fromStdString(textFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but has no sound format, which tells the check for existence apart from the
    // attempt to open it as audio.
    f.write("not a sound");
    f.close();
    struct Row {
        const char* name;
        EncodableValue args;
        bool reply;
        std::string logged;  // the one expected sink event, "" for none
    };
    // A recording that plays wins over the text. When it cannot be played the text is spoken, and
    // when there is no usable text either the reply is false and nothing is logged.
    const Row rows[] = {
        {"existing file plays, text not spoken", map({{"audioUrl", tone_}, {"text", "Olma"}}), true,
         "file play " + tone_ + " 1000ms"},
        {"secure web address falls back to the text", map({{"audioUrl", "https://x.uz/a.mp3"}, {"text", "Apple"}}),
         true, "voice play \"Apple\" rate=0 wpm=175 voice=en-us"},
        {"plain web address falls back too", map({{"audioUrl", "http://x.uz/a.wav"}, {"text", "Apple"}}), true,
         "voice play \"Apple\" rate=0 wpm=175 voice=en-us"},
        {"missing file falls back", map({{"audioUrl", dirPath + "/gone.wav"}, {"text", "Apple"}}), true,
         "voice play \"Apple\" rate=0 wpm=175 voice=en-us"},
        {"a folder is not a recording", map({{"audioUrl", dirPath}, {"text", "Apple"}}), true,
         "voice play \"Apple\" rate=0 wpm=175 voice=en-us"},
        {"a file that is not sound", map({{"audioUrl", textFile}, {"text", "Apple"}}), true,
         "voice play \"Apple\" rate=0 wpm=175 voice=en-us"},
        {"empty text and no file", map({{"text", ""}}), false, ""},
        {"no text and a missing file", map({{"audioUrl", dirPath + "/gone.wav"}}), false, ""},
        {"text of another type", map({{"text", int32_t(5)}}), false, ""},
        {"a list instead of a map", EncodableValue(EncodableList{"Apple"}), false, ""},
        {"null argument", EncodableValue(), false, ""},
        {"language hint with an espeak voice", map({{"text", "olma"}, {"language", "uz-UZ"}}), true,
         "voice play \"olma\" rate=0 wpm=175 voice=uz"},
        {"language hint without one", map({{"text", "olma"}, {"language", "xx-YY"}}), true,
         "voice play \"olma\" rate=0 wpm=175 voice=en-us"},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh host, so an open file or a voice chosen by an earlier row
        // cannot affect it.
        hct::resetSpeechAndAudio();
        speech::sinkEventLog().clear();
        const MethodReply r = h.audioCall("speak", row.args);
        // The reply to speak comes before the speech is prepared, so the log is complete only
        // after this wait.
        hct::waitForSpeech();
        // Even a refused request is a successful reply; the refusal is the value false, not an
        // error.
        EXPECT_TRUE(r.isSuccess()) << row.name;
        EXPECT_EQ(r.value, EncodableValue(row.reply)) << row.name;
        const std::vector<std::string> expected = row.logged.empty() ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{row.logged};
        // Durations of speech depend on espeak-ng; compare up to the label.
        std::vector<std::string> seen = log();
        // Cuts a voice line at its last space, which drops the duration. File lines stay whole,
        // because the length of the test tone is known exactly.
        for (auto& s : seen)
            if (s.rfind("voice play", 0) == 0) s = s.substr(0, s.rfind(' '));
        EXPECT_EQ(joined(seen), joined(expected)) << row.name;
    }
}

TEST_F(AudioChannel, RateIsTheDistanceFromOneInTenths) {
    struct Row {
        const char* name;
        EncodableValue rate;
        long voiceRate;
    };
    // The rate is (value - 1) * 10 cut toward zero: 0.85 gives -1.5 and so -1, and 1.27 gives 2.7
    // and so 2. The order of the rows matters, because nothing is reset between them: 50.0 would
    // give 490, which is refused, so the -2 of the row before remains.
    const Row rows[] = {
        {"0.85 as sent by the client", 0.85, -1},
        {"integer 1 reads as missing", int32_t(1), 0},
        {"integer 2 reads as missing", int32_t(2), 0},
        {"missing", EncodableValue(), 0},
        {"1.0", 1.0, 0},
        {"0.5", 0.5, -5},
        {"2.0", 2.0, 10},
        {"1.27 truncates toward zero", 1.27, 2},
        {"0.73 truncates toward zero", 0.73, -2},
        {"far out of range keeps the last rate", 50.0, -2},
    };
    for (const Row& row : rows) {
        EncodableMap m{{EncodableValue("text"), EncodableValue("Apple")}};
        // A null rate is left out of the map, so the "missing" row sends no key at all rather than
        // a key with a null value.
        if (!row.rate.isNull()) m.emplace(EncodableValue("rate"), row.rate);
        EXPECT_EQ(h.audioCall("speak", EncodableValue(m)).value, EncodableValue(true)) << row.name;
        hct::waitForSpeech();
        ASSERT_NE(hct::voice(), nullptr);
        EXPECT_EQ(hct::voice()->rate(), row.voiceRate) << row.name;
        // The space after the number makes the match exact; without it, an expected rate of 1
        // would also match a logged rate of 10.
        EXPECT_EQ(log().back().find("rate=" + std::to_string(row.voiceRate) + " "), log().back().find("rate="))
            << row.name << ": " << log().back();
    }
}

TEST_F(AudioChannel, WordsPerMinuteFollowTheRateScale) {
    struct Row {
        long rate;
        int wpm;
    };
    // The middle rows fit 175 * 3^(rate / 10), rounded: a rate of 5 gives 303 and -5 gives 101. At
    // the two ends that formula would give 58 and 525, but the results are held at 80 and 450.
    const Row rows[] = {{-10, 80}, {-5, 101}, {-1, 157}, {0, 175}, {1, 195}, {5, 303}, {10, 450}};
    for (const Row& row : rows) EXPECT_EQ(speech::Voice::wordsPerMinute(row.rate), row.wpm) << row.rate;
}

TEST_F(AudioChannel, ANewFileClosesTheOneStillPlaying) {
    EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", tone_}})).value, EncodableValue(true));
    // 200 ms into a tone of 1000 ms the first file is still playing, so opening the second has to
    // log a stop in between.
    h.advance(200);
    EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", tone2_}})).value, EncodableValue(true));
    EXPECT_EQ(joined(log()), "file play " + tone_ + " 1000ms | file stop | file play " + tone2_ + " 500ms");
}

TEST_F(AudioChannel, SpeechDoesNotStopAFileAndANewTextDropsTheOldOne) {
    struct Row {
        const char* name;
        bool firstSounding;  // the first text is sounding when the second comes
        std::vector<std::string> starts;  // the log, each line up to its length
    };
    // A text that has reached the sink is stopped with an event. One that is still being prepared
    // is dropped without a trace, so the second row expects neither its start nor a stop.
    const Row rows[] = {
        {"while the first still sounds", true,
         {"file play", "voice play \"one two", "voice stop", "voice play \"six\""}},
        {"while the first is still prepared", false, {"file play", "voice play \"six\""}},
    };
    for (const Row& row : rows) {
        hct::resetSpeechAndAudio();
        speech::sinkEventLog().clear();
        EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", tone_}})).value, EncodableValue(true)) << row.name;
        EXPECT_EQ(h.audioCall("speak", map({{"text", "one two three four five"}})).value, EncodableValue(true));
        if (row.firstSounding) hct::waitForSpeech();
        EXPECT_EQ(h.audioCall("speak", map({{"text", "six"}})).value, EncodableValue(true));
        hct::waitForSpeech();
        const auto l = log();
        // Checked first and fatally, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(l.size(), row.starts.size()) << row.name << ": " << joined(l);
        for (size_t i = 0; i < l.size(); ++i)
            EXPECT_EQ(l[i].rfind(row.starts[i], 0), 0u) << row.name << ": " << l[i];
        // The file must still be open after both texts, since speech and recordings sound
        // independently.
        EXPECT_TRUE(hct::audioAliasOpen()) << row.name;
    }
}

TEST_F(AudioChannel, SpeakAnswersBeforeALongPromptIsReady) {
    // 2000 characters take espeak-ng far longer than a frame; the reply must not wait.
    std::string prompt;
    while (prompt.size() < 2000) prompt += "The weather is cold today, so take a warm coat. ";
    // The sentence has 48 characters, so the loop ends at 42 copies and 2016 characters; this cuts
    // the prompt to exactly 2000.
    prompt.resize(2000);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(h.audioCall("speak", map({{"text", prompt}})).value, EncodableValue(true));
    const auto took = std::chrono::steady_clock::now() - before;
    // Asked before anything waits for the speech, so it shows that the work goes on after the
    // reply.
    EXPECT_TRUE(hct::voice()->preparing()) << "the reply came before the sound was ready";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 200);
    EXPECT_TRUE(log().empty());
    // Given a longer limit than the other waits name, because this prompt takes much more work.
    hct::waitForSpeech(30000);
    ASSERT_EQ(log().size(), 1u) << joined(log());
    EXPECT_EQ(log()[0].rfind("voice play \"The weather", 0), 0u);
}

TEST_F(AudioChannel, StopSilencesSpeechAndEndsTheFile) {
    EXPECT_TRUE(h.audioCall("stop").isSuccess());
    EXPECT_TRUE(log().empty()) << "stop when nothing sounds changes nothing";
    EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", tone_}})).value, EncodableValue(true));
    EXPECT_EQ(h.audioCall("speak", map({{"text", "one two three four five"}})).value, EncodableValue(true));
    hct::waitForSpeech();
    const MethodReply r = h.audioCall("stop");
    EXPECT_TRUE(r.isSuccess());
    EXPECT_TRUE(r.value.isNull());
    const auto l = log();
    ASSERT_EQ(l.size(), 4u) << joined(l);
    // The first two events are the starts of the file and of the speech. Stop then ends the speech
    // before the file, and this order is part of the check.
    EXPECT_EQ(l[2], "voice stop");
    EXPECT_EQ(l[3], "file stop");
    EXPECT_FALSE(hct::audioAliasOpen());
}

TEST_F(AudioChannel, AFileThatOpensButCannotPlayLeavesNothingOpen) {
    // A recording with no frames can be opened but has nothing to play, which reaches the failure
    // that comes after a successful open.
    const std::string empty = writeTone("empty.wav", 0);
    EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", empty}})).value, EncodableValue(false));
    EXPECT_FALSE(hct::audioAliasOpen());
    EXPECT_EQ(h.audioCall("speak", map({{"audioUrl", tone_}})).value, EncodableValue(true));
    EXPECT_TRUE(hct::audioAliasOpen());
    // The empty file has logged neither a start nor a stop, so the tone's start is the only event.
    EXPECT_EQ(joined(log()), "file play " + tone_ + " 1000ms");
}

TEST_F(AudioChannel, OtherQuestions) {
    EXPECT_EQ(h.audioCall("isSupported").value, EncodableValue(true));
    // Method names are matched exactly, including case: "Speak" is as unknown as "pause".
    for (const char* m : {"pause", "Speak", "play", ""}) {
        EXPECT_EQ(h.audioCall(m).kind, MethodReply::Kind::NotImplemented) << m;
    }
}

}  // namespace
