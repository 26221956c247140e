// Spoken answers end to end through the host: espeak-ng speaks one option of
// a five-option set into a 16 kHz WAV, the host's input is fed that file at
// the manual clock's pace, and the application's end of the speech channel
// must receive "onResult" with that option's own text.
#include "host_harness.h"
#include "phrase_table.h"
#include "speech/espeak_engine.h"
#include "speech/voice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

struct Row {
    const speech_e2e::AnswerSet* set;
    std::string answer;
};

double runThroughHost(const char* name, const std::vector<speech_e2e::AnswerSet>& sets) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    std::vector<Row> rows;
    for (const auto& set : sets) {
        for (const std::string& answer : set.options) {
            speech::Pcm pcm;
            EXPECT_TRUE(speech::espeak::synthesize(answer, set.voice, speech::Voice::wordsPerMinute(0), pcm));
            const QString file = QDir(dir.path()).filePath(QStringLiteral("%1.wav").arg(rows.size() + 1, 3, 10, QChar('0')));
            EXPECT_TRUE(speech::writeWavFile(file.toStdString(), speech::toMono(pcm, speech::kRecognizerRate)));
            rows.push_back({&set, answer});
        }
    }
    qputenv("ZARVEK_STT_INPUT", dir.path().toUtf8());
    qunsetenv("ZARVEK_STT_MODEL");
    hct::resetSpeechAndAudio();
    HostHarness h;
    int ok = 0;
    for (const Row& row : rows) {
        h.calls.clear();
        EncodableList candidates(row.set->options.begin(), row.set->options.end());
        const MethodReply r = h.speech("listen", map({{"candidates", EncodableValue(candidates)},
                                                      {"language", "en-US"},
                                                      {"timeoutMs", int32_t(7000)}}));
        EXPECT_EQ(r.value, EncodableValue(true)) << row.answer;
        for (int t = 0; t < 75 && h.calls.empty(); ++t) h.advance(100);
        std::string heard = "<nothing>";
        if (h.calls.size() == 1 && h.calls[0].method == "onResult") heard = textOf(h.calls[0].arguments, "text");
        else if (!h.calls.empty()) heard = h.calls[0].method;
        if (heard == row.answer) ++ok;
        else std::printf("  [%s] said \"%s\", heard \"%s\"\n", name, row.answer.c_str(), heard.c_str());
        h.speech("cancel");
    }
    hct::resetSpeechAndAudio();
    const double pct = rows.empty() ? 0 : 100.0 * ok / double(rows.size());
    std::printf("%s accuracy through the host: %d/%zu = %.1f %%\n", name, ok, rows.size(), pct);
    QFile f(QStringLiteral(ZARVEK_BINARY_DIR "/speech_accuracy.txt"));
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QStringLiteral("channel %1 %2/%3 %4 %\n").arg(name).arg(ok).arg(rows.size()).arg(pct, 0, 'f', 1).toUtf8());
    return pct;
}

TEST(SpokenAnswersThroughTheHost, English) {
    EXPECT_GE(runThroughHost("english", speech_e2e::englishSets()), 95.0);
}

TEST(SpokenAnswersThroughTheHost, UzbekIsMeasured) {
    runThroughHost("uzbek", speech_e2e::uzbekSets());  // recorded only: the acoustic model is English
}

// With no candidates the host listens with the model's language model.
TEST(SpokenAnswersThroughTheHost, DictationHearsFreeSpeech) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    speech::Pcm pcm;
    ASSERT_TRUE(speech::espeak::synthesize("the weather is cold today", "en-us", speech::Voice::wordsPerMinute(0), pcm));
    const QString file = QDir(dir.path()).filePath("dictation.wav");
    ASSERT_TRUE(speech::writeWavFile(file.toStdString(), speech::toMono(pcm, speech::kRecognizerRate)));
    qputenv("ZARVEK_STT_INPUT", file.toUtf8());
    hct::resetSpeechAndAudio();
    {
        HostHarness h;
        ASSERT_EQ(h.speech("listen", map({{"timeoutMs", int32_t(7000)}})).value, EncodableValue(true));
        EXPECT_TRUE(hct::dictationActive());
        for (int t = 0; t < 75 && h.calls.empty(); ++t) h.advance(100);
        ASSERT_EQ(h.calls.size(), 1u);
        EXPECT_EQ(h.calls[0].method, "onResult");
        const std::string heard = textOf(h.calls[0].arguments, "text");
        std::printf("dictation heard \"%s\"\n", heard.c_str());
        // The open vocabulary hears synthetic speech poorly; what matters here is
        // that dictation runs and ends in one result with words.
        EXPECT_FALSE(heard.empty());
    }
    hct::resetSpeechAndAudio();
}

}  // namespace
