// Real recognition of real synthetic speech: espeak-ng says one answer of a
// five-option set into a 16 kHz WAV, PocketSphinx hears it through the file
// input at the manual clock's pace, restricted to that set.
#include "phrase_table.h"
#include "spoken_matrix.h"
#include "speech/espeak_engine.h"
#include "speech/recognizer.h"
#include "speech/voice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace speech;

namespace {

struct Outcome {
    std::string expected;
    std::string heard;
    bool ok() const { return heard == expected; }
};

// One answer said by a voice, heard against its options.
struct Said {
    const char* voice;
    std::vector<std::string> options;
    std::string answer;
};

std::vector<Outcome> runRows(const std::vector<Said>& said, const QString& dir) {
    int n = 0;
    for (const Said& row : said) {
        Pcm pcm;
        EXPECT_TRUE(espeak::synthesize(row.answer, row.voice, Voice::wordsPerMinute(0), pcm)) << row.answer;
        const QString file = QDir(dir).filePath(QStringLiteral("%1.wav").arg(++n, 3, 10, QChar('0')));
        EXPECT_TRUE(writeWavFile(file.toStdString(), toMono(pcm, kRecognizerRate)));
    }
    ManualClock clock;
    auto token = findModelToken();
    EXPECT_TRUE(token.has_value());
    if (!token) return {};
    Recognizer rec;
    EXPECT_EQ(rec.setRecognizer(*token), kOk);
    EXPECT_EQ(rec.setInput(std::make_unique<WavFileInput>(dir.toStdString(), clock)), kOk);
    RecoContext ctx(rec);
    RecoGrammar grammar(ctx);
    std::vector<Outcome> out;
    for (const Said& row : said) {
        grammar.clearRule();
        for (const std::string& o : row.options) EXPECT_EQ(grammar.addWordTransition(o), kOk) << o;
        EXPECT_EQ(grammar.commit(), kOk);
        EXPECT_EQ(grammar.setRuleState(true), kOk);
        EXPECT_EQ(rec.setRecoState(true), kOk);
        Outcome o{row.answer, "<nothing>"};
        for (int tick = 0; tick < 80; ++tick) {
            clock.advance(100);
            RecoEvent e;
            bool done = false;
            while (ctx.getEvent(e)) {
                if (e.kind == RecoEvent::Kind::Recognition) {
                    o.heard = e.text;
                    done = true;
                    break;
                }
            }
            if (done) break;
        }
        rec.setRecoState(false);
        ctx.purgeEvents();
        out.push_back(o);
    }
    return out;
}

std::vector<Outcome> runSets(const std::vector<speech_e2e::AnswerSet>& sets, const QString& dir) {
    std::vector<Said> said;
    for (const auto& set : sets)
        for (const std::string& answer : set.options) said.push_back({set.voice, set.options, answer});
    return runRows(said, dir);
}

double report(const char* name, const std::vector<Outcome>& rows) {
    int ok = 0;
    for (const auto& r : rows) {
        if (r.ok()) ++ok;
        else std::printf("  [%s] said \"%s\", heard \"%s\"\n", name, r.expected.c_str(), r.heard.c_str());
    }
    const double pct = rows.empty() ? 0 : 100.0 * ok / double(rows.size());
    std::printf("%s accuracy: %d/%zu = %.1f %%\n", name, ok, rows.size(), pct);
    QFile f(QStringLiteral(ZARVEK_BINARY_DIR "/speech_accuracy.txt"));
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QStringLiteral("recogniser %1 %2/%3 %4 %\n").arg(name).arg(ok).arg(rows.size()).arg(pct, 0, 'f', 1).toUtf8());
    return pct;
}

TEST(RecognizerEndToEnd, EnglishAnswersAreHeardAsTheirCandidates) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto rows = runSets(speech_e2e::englishSets(), dir.path());
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_GE(report("english", rows), 95.0);
}

TEST(RecognizerEndToEnd, UzbekAnswersAreMeasured) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto rows = runSets(speech_e2e::uzbekSets(), dir.path());
    ASSERT_EQ(rows.size(), 10u);
    report("uzbek", rows);  // recorded, not held to a bar: the model is English
}

// Uzbek answers are heard through pronunciations made from their spelling:
// each row has the letters it shows, said by an Uzbek voice.
TEST(RecognizerEndToEnd, UzbekSpellingsAreHeardAsTheirOption) {
    struct Row {
        const char* name;
        Said said;
    };
    const std::vector<Row> rows = {
        {"ApostropheO", {"uz+f2", {"o'rik", "uy", "qor", "non"}, "o'rik"}},
        {"ApostropheG", {"uz", {"yomg'ir", "shamol", "bulut", "qor"}, "yomg'ir"}},
        {"DigraphSh", {"uz+m3", {"shahar", "chiroq", "oila", "yulduz"}, "shahar"}},
        {"DigraphCh", {"uz", {"shahar", "chiroq", "oila", "yulduz"}, "chiroq"}},
        {"DigraphNg", {"uz", {"ona", "ota", "aka", "singil"}, "singil"}},
        {"UvularQ", {"uz+f2", {"qalam", "olma", "do'st", "bahor"}, "qalam"}},
        {"LetterX", {"uz", {"daraxt", "kitob", "maktab", "o'qituvchi"}, "daraxt"}},
        {"EnglishDictionaryWordSaidInUzbek", {"uz", {"suv", "osmon", "qish", "yoz"}, "suv"}},
        // Options that are themselves among the everyday words answers are heard against.
        {"EverydayWordAsAnOption", {"uz", {"baliq", "tosh", "kitob", "daryo"}, "baliq"}},
        {"EverydayWordsAsEveryOption", {"uz+f2", {"quloq", "barmoq", "yurak", "daryo"}, "yurak"}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Said> said;
    for (const Row& r : rows) said.push_back(r.said);
    const std::vector<Outcome> heard = runRows(said, dir.path());
    ASSERT_EQ(heard.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(heard[i].heard, heard[i].expected) << rows[i].name;
}

// A word in a room whose machines stand 10 dB under the voice is heard
// through the harder filter; in a quiet room, a steady murmur 20 dB under the
// voice, or a listen that opens on the word (its first frames are no measure
// of the room), through the gentle one. Either way the answer is heard.
TEST(RecognizerEndToEnd, ALoudRoomIsHeardThroughTheHarderFilter) {
    namespace sm = speech_matrix;
    struct Row {
        sm::Noise noise;
        bool loud;
        int leadMs = 1000;
    };
    const Row rows[] = {
        {sm::Noise::None, false},     {sm::Noise::PinkRoom, false}, {sm::Noise::BrownRoom, false},
        {sm::Noise::BandBrown, true}, {sm::Noise::FanHum, true},    {sm::Noise::AirCon, true},
        {sm::Noise::None, false, 0},
    };
    const std::vector<std::string> options = {"Apple", "Pear tree", "Orange juice", "Banana"};
    const sm::Clip clip = sm::speak("Orange juice", "en-us", 175, 50);
    ASSERT_FALSE(clip.samples.empty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Row& r : rows) {
        Pcm pcm;
        pcm.samples = sm::compose(clip, r.leadMs, r.noise, 5, r.noise == sm::Noise::None ? -1 : 2000).samples;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("%1.wav").arg(++n, 3, 10, QChar('0')));
        ASSERT_TRUE(writeWavFile(file.toStdString(), pcm));
    }
    ManualClock clock;
    auto token = findModelToken();
    ASSERT_TRUE(token.has_value());
    Recognizer rec;
    ASSERT_EQ(rec.setRecognizer(*token), kOk);
    ASSERT_EQ(rec.setInput(std::make_unique<WavFileInput>(dir.path().toStdString(), clock)), kOk);
    RecoContext ctx(rec);
    RecoGrammar grammar(ctx);
    for (const std::string& o : options) ASSERT_EQ(grammar.addWordTransition(o), kOk);
    ASSERT_EQ(grammar.commit(), kOk);
    for (const Row& r : rows) {
        SCOPED_TRACE(sm::noiseName(r.noise));
        ASSERT_EQ(grammar.setRuleState(true), kOk);
        ASSERT_EQ(rec.setRecoState(true), kOk);
        RecoEvent heard;
        bool done = false;
        for (int tick = 0; tick < 60 && !done; ++tick) {
            clock.advance(100);
            RecoEvent e;
            while (!done && ctx.getEvent(e)) {
                if (e.kind == RecoEvent::Kind::FalseRecognition) continue;
                heard = e;
                done = true;
            }
        }
        rec.setRecoState(false);
        ctx.purgeEvents();
        ASSERT_TRUE(done);
        EXPECT_EQ(heard.kind, RecoEvent::Kind::Recognition);
        EXPECT_EQ(heard.text, "Orange juice");
        EXPECT_EQ(heard.loudRoom, r.loud) << "room floor " << heard.roomFloorDb;
    }
}

}  // namespace
