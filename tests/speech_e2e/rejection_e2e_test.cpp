// Listening as a microphone in a room does, through real PocketSphinx behind
// the room filter and the host's speech channel: steady room noise alone is
// never an answer (the listen ends at its deadline with the time-out text), a
// word that is not an option is dropped without a message while the listen
// goes on, and an option said after a while of room noise is heard.
#include "host_harness.h"
#include "spoken_matrix.h"
#include "speech/pcm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;
namespace sm = speech_matrix;

namespace {

const char* const kNotHeard = "Ovoz eshitilmadi — qayta gapiring yoki variantni bosing";
constexpr int kRate = speech::kRecognizerRate;

EncodableValue listenArgs(const std::vector<std::string>& options, int timeoutMs) {
    return map({{"candidates", EncodableValue(EncodableList(options.begin(), options.end()))},
                {"timeoutMs", int32_t(timeoutMs)}});
}

class RoomListening : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("ZARVEK_STT_INPUT", dir_.path().toUtf8());
        qunsetenv("ZARVEK_STT_MODEL");
        hct::resetSpeechAndAudio();
        h_ = std::make_unique<HostHarness>();
    }
    void TearDown() override {
        h_.reset();
        hct::resetSpeechAndAudio();
    }
    // The next listen's input (files are taken in name order).
    void write(const std::vector<int16_t>& samples) {
        speech::Pcm pcm;
        pcm.samples = samples;
        const QString file = QDir(dir_.path()).filePath(QStringLiteral("%1.wav").arg(++files_, 3, 10, QChar('0')));
        ASSERT_TRUE(speech::writeWavFile(file.toStdString(), pcm));
    }
    // An utterance at -20 dBFS inside room noise that runs from leadMs before it to well after it.
    std::vector<int16_t> said(const std::string& text, const char* voice, sm::Noise noise, int leadMs) {
        const sm::Clip clip = sm::speak(text, voice, 175, 50);
        EXPECT_FALSE(clip.samples.empty()) << text;
        return sm::compose(clip, leadMs, noise, 11).samples;
    }
    // Listens and steps the host clock until the host calls back or the time is up.
    void listen(const std::vector<std::string>& options, int timeoutMs, int stepMs) {
        h_->calls.clear();
        ASSERT_EQ(h_->speech("listen", listenArgs(options, timeoutMs)).value, EncodableValue(true));
        for (int t = 0; t < stepMs && h_->calls.empty(); t += 100) h_->advance(100);
    }

    QTemporaryDir dir_;
    int files_ = 0;
    std::unique_ptr<HostHarness> h_;
};

TEST_F(RoomListening, SteadyNoiseAloneEndsInTheTimeOut) {
    struct Row {
        const char* name;
        sm::Noise noise;
        double dbfs;
    };
    const Row rows[] = {
        {"pink, quiet room", sm::Noise::PinkRoom, -50},
        {"pink, busy room", sm::Noise::PinkRoom, -35},
        {"brown, quiet room", sm::Noise::BrownRoom, -50},
        {"brown, busy room", sm::Noise::BrownRoom, -35},
    };
    for (const Row& r : rows) write(sm::roomNoise(r.noise, size_t(kRate) * 4, r.dbfs, 3));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        listen({"Apple", "Pear tree", "Orange juice", "Banana"}, 3000, 3500);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onError") << textOf(h_->calls[0].arguments, "text");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
        EXPECT_GE(h_->calls[0].atMs, h_->clock.tickCountMs() - 100) << "only the deadline ends it";
        EXPECT_FALSE(hct::listening());
    }
}

TEST_F(RoomListening, AWordOutsideTheOptionsKeepsTheListenGoing) {
    write(said("The weather is cold today", "en-us", sm::Noise::PinkRoom, 300));
    listen({"Red", "Blue", "Green", "Yellow"}, 6000, 4000);
    EXPECT_TRUE(h_->calls.empty()) << "heard " << (h_->calls.empty() ? "" : textOf(h_->calls[0].arguments, "text"));
    EXPECT_TRUE(hct::listening());
    for (int t = 0; t < 3000 && h_->calls.empty(); t += 100) h_->advance(100);
    ASSERT_EQ(h_->calls.size(), 1u);
    EXPECT_EQ(h_->calls[0].method, "onError");
    EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
}

TEST_F(RoomListening, AnOptionAfterRoomNoiseIsHeard) {
    struct Row {
        const char* name;
        const char* voice;
        sm::Noise noise;
        std::vector<std::string> options;
        std::string answer;
    };
    const Row rows[] = {
        {"English in pink noise", "en-us", sm::Noise::PinkRoom, {"Apple", "Pear tree", "Orange juice", "Banana"}, "Orange juice"},
        {"Uzbek in brown noise", "uz", sm::Noise::BrownRoom, {"kitob", "daraxt", "o'qituvchi", "maktab"}, "o'qituvchi"},
    };
    for (const Row& r : rows) write(said(r.answer, r.voice, r.noise, 1500));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        listen(r.options, 7000, 7000);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onResult");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "text"), r.answer);
    }
}

// The folder is read again on every listen: a file written after the start is heard.
TEST_F(RoomListening, AFolderGivesTheNextFileThereAtEachListen) {
    listen({"Red", "Blue", "Green", "Yellow"}, 1000, 1500);
    ASSERT_EQ(h_->calls.size(), 1u);
    EXPECT_EQ(h_->calls[0].method, "onError") << "an empty folder is silence";
    for (const char* word : {"Green", "Blue"}) {
        SCOPED_TRACE(word);
        write(said(word, "en-us", sm::Noise::None, 300));
        listen({"Red", "Blue", "Green", "Yellow"}, 4000, 4000);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(textOf(h_->calls[0].arguments, "text"), word);
    }
}

}  // namespace
