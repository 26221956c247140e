// No confident wrong answer: a few cells of the spoken matrix (English and
// Uzbek, in room noise) through real PocketSphinx, the host's speech channel
// and the application's SttService. An option said is heard as that option; a
// word outside the options reaches the application as a text that names no
// option, so the answer check calls it unrecognised.
#include "core/answer_check.h"
#include "core/stt_service.h"
#include "host_harness.h"
#include "spoken_matrix.h"
#include "speech/pcm.h"
#include "speech/recognizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;
namespace sm = speech_matrix;

namespace {

struct Row {
    const char* name;
    const char* voice;
    int wpm;
    int pitch;
    sm::Noise noise;
    int silenceMs;
    const sm::AnswerSet* set;
    std::string said;
    bool option;
};

std::vector<Row> rows() {
    const auto& en = sm::englishSets();
    const auto& uz = sm::uzbekSets();
    return {
        {"EnglishOptionInPinkNoise", "en-us+f3", 175, 65, sm::Noise::Pink20, 100, &en[2], "Thank you very much", true},
        {"EnglishOutsideWordInPinkNoise", "en-us", 175, 35, sm::Noise::Pink20, 100, &en[0], "Computer", false},
        {"EnglishOptionSlowWithLongSilence", "en-us+m3", 130, 35, sm::Noise::None, 1500, &en[1], "We go to school", true},
        {"EnglishOutsidePhraseInBabble", "en-us", 175, 35, sm::Noise::Babble10, 100, &en[8], "I am hungry", false},
        {"UzbekOptionInPinkNoise", "uz", 175, 35, sm::Noise::Pink20, 100, &uz[0], "o'qituvchi", true},
        {"UzbekOutsideWordInPinkNoise", "uz", 175, 35, sm::Noise::Pink20, 100, &uz[7], "tarvuz", false},
        {"UzbekOutsideWordInBabble", "uz", 175, 35, sm::Noise::Babble10, 100, &uz[3], "quyosh", false},
        {"UzbekOutsideWordInPinkNoiseAgain", "uz", 175, 35, sm::Noise::Pink20, 100, &uz[2], "kecha", false},
    };
}

template <class T>
void settle(T&& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 10000) QCoreApplication::processEvents();
}

TEST(RejectedAnswers, OptionsAreHeardAndOutsideWordsNameNoOption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Row> all = rows();
    for (size_t i = 0; i < all.size(); ++i) {
        const Row& r = all[i];
        const sm::Clip clip = sm::speak(r.said, r.voice, r.wpm, r.pitch);
        ASSERT_FALSE(clip.samples.empty()) << r.name;
        speech::Pcm pcm;
        pcm.samples = sm::compose(clip, r.silenceMs, r.noise, uint32_t(qHash(QByteArray(r.name)))).samples;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("%1.wav").arg(i + 1, 2, 10, QChar('0')));
        ASSERT_TRUE(speech::writeWavFile(file.toStdString(), pcm));
    }
    qputenv("ZARVEK_STT_INPUT", dir.path().toUtf8());
    qunsetenv("ZARVEK_STT_MODEL");
    hct::resetSpeechAndAudio();
    {
        HostHarness h;
        SttService stt(&h.appEnd());
        std::vector<SttResult> seen;
        QObject::connect(&stt, &SttService::results, &stt, [&](const SttResult& res) { seen.push_back(res); });
        for (const Row& r : all) {
            SCOPED_TRACE(r.name);
            seen.clear();
            QStringList options;
            for (const auto& o : r.set->options) options << QString::fromStdString(o);
            std::optional<bool> listening;
            auto start = [&]() -> QCoro::Task<> { listening = co_await stt.listen(options, "en-US"); };
            auto task = start();
            settle([&] { return listening.has_value(); });
            ASSERT_EQ(listening, std::optional<bool>(true));
            for (int t = 0; t < 70 && seen.empty(); ++t) h.advance(100);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_FALSE(seen[0].message.has_value()) << seen[0].message.value_or(QString()).toStdString();
            EXPECT_FALSE(hct::listening());
            const int named = matchOptionIndex(seen[0].text, options);
            if (r.option) {
                EXPECT_EQ(seen[0].text.toStdString(), r.said);
            } else {
                EXPECT_EQ(named, -1) << "taken as " << seen[0].text.toStdString();
                EXPECT_FALSE(seen[0].text.trimmed().isEmpty()) << "the page submits it and shows it unrecognised";
            }
        }
    }
    hct::resetSpeechAndAudio();
}

}  // namespace
