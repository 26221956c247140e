// Listening as a microphone in a room does, through real PocketSphinx behind
// the room filter and the host's speech channel: steady room noise alone is
// never an answer (the listen ends at its deadline with the time-out text), a
// word that is not an option is dropped without a message while the listen
// goes on, and an option said after a while of room noise is heard. The
// machines of a room (band-limited brown noise, a fan's hum, an air
// conditioner) stand 10 dB under the speech, and go on after the word.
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
    // An utterance at -20 dBFS inside room noise that runs from leadMs before it
    // to trailMs after it (as long as the lead when negative).
    std::vector<int16_t> said(const std::string& text, const char* voice, sm::Noise noise, int leadMs,
                              int trailMs = -1, int64_t* speechEnd = nullptr, uint32_t seed = 11) {
        const sm::Clip clip = sm::speak(text, voice, 175, 50);
        EXPECT_FALSE(clip.samples.empty()) << text;
        sm::Utterance u = sm::compose(clip, leadMs, noise, seed, trailMs, voice);
        if (speechEnd) *speechEnd = u.speechEnd;
        return u.samples;
    }
    // Listens and steps the host clock until the host calls back or the time is up.
    void listen(const std::vector<std::string>& options, int timeoutMs, int stepMs) {
        h_->calls.clear();
        listenedAtMs_ = h_->clock.tickCountMs();
        ASSERT_EQ(h_->speech("listen", listenArgs(options, timeoutMs)).value, EncodableValue(true));
        for (int t = 0; t < stepMs && h_->calls.empty(); t += 100) h_->advance(100);
    }

    QTemporaryDir dir_;
    int files_ = 0;
    uint64_t listenedAtMs_ = 0;  // the host clock when the last listen began: its audio's first sample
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

// Every steady noise alone for 7 s at the level it has 10 dB under speech: the
// listen hears nothing the whole time and ends at its deadline.
TEST_F(RoomListening, EveryRoomNoiseAloneForSevenSecondsIsNeverAnAnswer) {
    for (sm::Noise n : sm::steadyNoises()) write(sm::roomNoise(n, size_t(kRate) * 7, sm::kSpeechDbfs - 10, 5));
    for (sm::Noise n : sm::steadyNoises()) {
        SCOPED_TRACE(sm::noiseName(n));
        listen({"Apple", "Pear tree", "Orange juice", "Banana"}, 7000, 7500);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onError") << textOf(h_->calls[0].arguments, "text");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
        EXPECT_GE(h_->calls[0].atMs, listenedAtMs_ + 7000) << "only the deadline ends it";
    }
}

// The room goes on for 3 s after the answer: the word's end, not the noise's,
// ends the utterance. Times are on the audio's own timeline (the host clock
// paces the file), so a busy machine cannot move them.
TEST_F(RoomListening, AnAnswerInContinuingNoiseComesAsTheWordEnds) {
    struct Row {
        sm::Noise noise;
        const char* voice;
        std::vector<std::string> options;
        std::string answer;
    };
    const Row rows[] = {
        {sm::Noise::PinkRoom, "en-us", {"Apple", "Pear tree", "Orange juice", "Banana"}, "Orange juice"},
        {sm::Noise::BrownRoom, "uz", {"kitob", "daraxt", "o'qituvchi", "maktab"}, "daraxt"},
        {sm::Noise::BandBrown, "en-us", {"Good morning", "Thank you very much", "See you later", "How are you"}, "See you later"},
        {sm::Noise::FanHum, "en-us+f3", {"Red", "Blue", "Green", "Yellow"}, "Yellow"},
        {sm::Noise::AirCon, "uz", {"olma", "qalam", "do'st", "bahor"}, "qalam"},
    };
    std::vector<int64_t> ends;
    for (const Row& r : rows) {
        int64_t end = 0;
        write(said(r.answer, r.voice, r.noise, 1000, 3000, &end));
        ends.push_back(end * 1000 / kRate);
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(sm::noiseName(r.noise));
        listen(r.options, 8000, 8000);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onResult");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "text"), r.answer);
        const int64_t heardAt = int64_t(h_->calls[0].atMs - listenedAtMs_);
        EXPECT_LT(heardAt, ends[i] + 3000) << "answered before the noise ends";
        EXPECT_LE(heardAt, ends[i] + 500) << "within half a second of the word's end";
    }
}

// A word that is none of the options, said in each machine's noise, sends nothing.
TEST_F(RoomListening, AWordOutsideTheOptionsInRoomNoiseSendsNothing) {
    struct Row {
        sm::Noise noise;
        const char* voice;
        std::string said;
        std::vector<std::string> options;
    };
    const Row rows[] = {
        {sm::Noise::BandBrown, "en-us+m3", "Computer", {"Apple", "Pear tree", "Orange juice", "Banana"}},
        {sm::Noise::FanHum, "en-us+m3", "Table", {"Mother", "Father", "Brother", "Sister"}},
        {sm::Noise::AirCon, "en-us", "Computer", {"Apple", "Pear tree", "Orange juice", "Banana"}},
        {sm::Noise::BrownRoom, "uz", "qo'shiq", {"kitob", "daraxt", "o'qituvchi", "maktab"}},
    };
    for (const Row& r : rows) write(said(r.said, r.voice, r.noise, 1000, 3000));
    for (const Row& r : rows) {
        SCOPED_TRACE(sm::noiseName(r.noise));
        listen(r.options, 6000, 6500);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onError") << "heard " << textOf(h_->calls[0].arguments, "text");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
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

// Two other talkers at the next desks, each 10 dB under the student, talk
// before, around and for 3 s after the answer: the option posted, if any, is
// the one the student said; a doubtful hearing sends nothing and the listen
// goes on to its deadline.
TEST_F(RoomListening, AmongTwoTalkersNoOtherOptionIsTaken) {
    struct Row {
        const char* voice;
        std::vector<std::string> options;
        std::string answer;
        uint32_t seed;
    };
    const std::vector<std::string> fruit = {"Apple", "Pear tree", "Orange juice", "Banana"};
    const std::vector<std::string> colours = {"Red", "Blue", "Green", "Yellow"};
    const std::vector<std::string> family = {"Mother", "Father", "Brother", "Sister"};
    const std::vector<std::string> days = {"Monday", "Wednesday", "Friday", "Sunday"};
    const std::vector<std::string> greetings = {"Good morning", "Thank you very much", "See you later", "How are you"};
    const std::vector<std::string> weather = {"qor", "yomg'ir", "shamol", "bulut"};
    const std::vector<std::string> kin = {"ona", "ota", "aka", "singil"};
    const std::vector<std::string> food = {"choy", "go'sht", "sabzi", "piyoz"};
    const Row rows[] = {
        {"en-us", fruit, "Apple", 1},          {"en-us+f3", fruit, "Banana", 2},
        {"en-us+m3", colours, "Red", 3},       {"en-us", colours, "Green", 4},
        {"en-us+f3", family, "Mother", 5},     {"en-us+m3", family, "Sister", 6},
        {"en-us", days, "Friday", 7},          {"en-us+klatt", days, "Monday", 8},
        {"en-us+f3", greetings, "See you later", 9}, {"en-us", greetings, "How are you", 10},
        {"uz", weather, "qor", 11},            {"uz+f2", weather, "bulut", 12},
        {"uz", kin, "ona", 13},                {"uz+m3", kin, "ota", 14},
        {"uz", food, "choy", 15},              {"uz+f2", food, "piyoz", 16},
    };
    for (const Row& r : rows) write(said(r.answer, r.voice, sm::Noise::Talkers2, 1500, 3000, nullptr, r.seed));
    int heard = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.voice) + " " + r.answer);
        listen(r.options, 8000, 8500);
        ASSERT_EQ(h_->calls.size(), 1u);
        if (h_->calls[0].method == "onResult") {
            EXPECT_EQ(textOf(h_->calls[0].arguments, "text"), r.answer) << "another option posted for the student";
            ++heard;
        } else {
            EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
            EXPECT_GE(h_->calls[0].atMs, listenedAtMs_ + 8000) << "only the deadline ends it";
        }
    }
    std::printf("among two talkers: %d of %zu answers heard, none other taken\n", heard, std::size(rows));
}

// Two talkers and nobody answering, for the whole 7 s listen: the time-out, nothing sent.
TEST_F(RoomListening, TwoTalkersAloneEndInTheTimeOut) {
    struct Row {
        std::vector<std::string> options;
        uint32_t seed;
    };
    const Row rows[] = {
        {{"Apple", "Pear tree", "Orange juice", "Banana"}, 21},
        {{"Good morning", "Thank you very much", "See you later", "How are you"}, 22},
        {{"Red", "Blue", "Green", "Yellow"}, 23},
        {{"kitob", "daraxt", "o'qituvchi", "maktab"}, 24},
        {{"ona", "ota", "aka", "singil"}, 25},
        {{"I am a student", "She is a teacher", "We go to school", "They play football"}, 26},
    };
    for (const Row& r : rows) write(sm::talkersAlone(size_t(kRate) * 7, sm::kSpeechDbfs, r.seed));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.options[0]);
        listen(r.options, 7000, 7500);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onError") << "heard " << textOf(h_->calls[0].arguments, "text");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
        EXPECT_GE(h_->calls[0].atMs, listenedAtMs_ + 7000) << "only the deadline ends it";
    }
}

// English words outside the options, in a quiet room and in steady room noise: nothing is sent.
TEST_F(RoomListening, AWordOutsideTheOptionsInQuietAndSteadyNoiseSendsNothing) {
    struct Row {
        sm::Noise noise;
        const char* voice;
        std::string said;
        std::vector<std::string> options;
    };
    const Row rows[] = {
        {sm::Noise::None, "en-us", "Library", {"Monday", "Wednesday", "Friday", "Sunday"}},
        {sm::Noise::None, "en-us+f3", "Tuesday", {"Monday", "Wednesday", "Friday", "Sunday"}},
        {sm::Noise::None, "en-us+m3", "Fish", {"Dog", "Cat", "Horse", "Bird"}},
        {sm::Noise::None, "en-us+klatt", "Umbrella", {"I am a student", "She is a teacher", "We go to school", "They play football"}},
        {sm::Noise::PinkRoom, "en-us", "Chocolate", {"The weather is cold", "It is raining today", "The sun is shining", "Open the window"}},
        {sm::Noise::PinkRoom, "en-us+f3", "Airport", {"Kitchen", "Bedroom", "Garden", "Classroom"}},
        {sm::Noise::BrownRoom, "en-us+m3", "Monkey", {"Dog", "Cat", "Horse", "Bird"}},
        {sm::Noise::BrownRoom, "en-us", "Hospital", {"Kitchen", "Bedroom", "Garden", "Classroom"}},
        // Uzbek words that fit an option as well as it fits itself, but an everyday word better.
        {sm::Noise::None, "uz+m3", "gul", {"suv", "osmon", "qish", "yoz"}},
        {sm::Noise::None, "uz", "oy", {"qor", "yomg'ir", "shamol", "bulut"}},
        {sm::Noise::PinkRoom, "uz", "oy", {"qor", "yomg'ir", "shamol", "bulut"}},
        {sm::Noise::BrownRoom, "uz+m3", "oy", {"qor", "yomg'ir", "shamol", "bulut"}},
    };
    for (const Row& r : rows) write(said(r.said, r.voice, r.noise, 1000, r.noise == sm::Noise::None ? -1 : 3000));
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(sm::noiseName(r.noise)) + " " + r.said);
        listen(r.options, 6000, 6500);
        ASSERT_EQ(h_->calls.size(), 1u);
        EXPECT_EQ(h_->calls[0].method, "onError") << "heard " << textOf(h_->calls[0].arguments, "text");
        EXPECT_EQ(textOf(h_->calls[0].arguments, "message"), kNotHeard);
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

