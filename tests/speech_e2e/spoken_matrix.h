// The spoken-answer matrix: answer sets with words outside them, voices of
// three synthesisers (espeak-ng and its variants, flite's and festival's speakers), rates and
// pitches, steady room noise, other talkers and silences around the speech.
// The threshold is tuned on the first voices of each language and checked on
// the held-out ones. The benchmark runs all of it; the tests speak a few cells.
#pragma once

#include "speech/espeak_engine.h"
#include "speech/pcm.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace speech_matrix {

struct AnswerSet {
    std::vector<std::string> options;
    std::vector<std::string> outside;  // said instead of an option; must be rejected
};

inline const std::vector<AnswerSet>& englishSets() {
    static const std::vector<AnswerSet> sets = {
        {{"Apple", "Pear tree", "Orange juice", "Banana"}, {"Computer", "Elephant"}},
        {{"I am a student", "She is a teacher", "We go to school", "They play football"}, {"Yesterday", "Umbrella"}},
        {{"Good morning", "Thank you very much", "See you later", "How are you"}, {"Potato", "Engineer"}},
        {{"The weather is cold", "It is raining today", "The sun is shining", "Open the window"},
         {"Chocolate", "Bicycle"}},
        {{"Red", "Blue", "Green", "Yellow"}, {"Purple", "Mountain"}},
        {{"Mother", "Father", "Brother", "Sister"}, {"Doctor", "Table"}},
        {{"Monday", "Wednesday", "Friday", "Sunday"}, {"Tuesday", "Library"}},
        {{"Kitchen", "Bedroom", "Garden", "Classroom"}, {"Airport", "Hospital"}},
        {{"Dog", "Cat", "Horse", "Bird"}, {"Fish", "Monkey"}},
        {{"I like reading books", "My name is Ali", "Where is the bus stop", "What time is it"},
         {"I am hungry", "Close the door"}},
    };
    return sets;
}

inline const std::vector<AnswerSet>& uzbekSets() {
    static const std::vector<AnswerSet> sets = {
        {{"kitob", "daraxt", "o'qituvchi", "maktab"}, {"qo'shiq", "dengiz"}},
        {{"olma", "qalam", "do'st", "bahor"}, {"tuxum", "sariq"}},
        {{"oila", "yulduz", "shahar", "chiroq"}, {"kecha", "bozor"}},
        {{"g'alaba", "o'rik", "tong", "non"}, {"sigir", "qo'y"}},
        {{"suv", "osmon", "qish", "yoz"}, {"tog'", "gul"}},
        {{"bog'", "daftar", "eshik", "deraza"}, {"stol", "o'rindiq"}},
        {{"ona", "ota", "aka", "singil"}, {"buvi", "qiz"}},
        {{"choy", "go'sht", "sabzi", "piyoz"}, {"guruch", "tarvuz"}},
        {{"qor", "yomg'ir", "shamol", "bulut"}, {"quyosh", "oy"}},
        {{"ko'cha", "uy", "mashina", "poyezd"}, {"samolyot", "ko'prik"}},
    };
    return sets;
}

struct Language {
    const char* name;
    // The tuning voices: male, female, a second of each kind, the klatt source.
    // Then voices the tuning never hears: flite's four speakers ("flite:"), other espeak-ng variants,
    // festival's three ("festival:").
    std::vector<const char*> voices;
    int tuningVoices;
    const std::vector<AnswerSet>* sets;
};

inline const std::vector<Language>& languages() {
    static const std::vector<Language> langs = {
        {"English",
         {"en-us", "en-us+f3", "en-us+m3", "en-us+klatt", "flite:slt", "flite:rms", "flite:awb", "flite:kal16",
          "en-us+m7", "festival:kal", "festival:ked", "festival:slt"},
         4, &englishSets()},
        {"Uzbek", {"uz", "uz+f2", "uz+m3", "uz+klatt", "uz+m1", "uz+f4", "uz+klatt3", "uz+croak"}, 4, &uzbekSets()},
    };
    return langs;
}

inline const std::vector<int>& rates() {
    static const std::vector<int> r = {130, 175, 230};
    return r;
}
inline const std::vector<int>& pitches() {
    static const std::vector<int> p = {35, 65};
    return p;
}

// Speech is set to -20 dBFS (a voice close to a desk microphone). Steady room
// noise: pink and brown at -40 dBFS; the machines of a room 10 dB under the
// speech (-30 dBFS): brown noise through 100 Hz-5 kHz, a fan's hum with its
// harmonics, an air conditioner's broadband hiss, each slowly swelling and
// fading; other talkers 10 dB below the speech: six espeak-ng voices at once
// (a murmur), or two talkers of other synthesisers, each 10 dB under the
// student and as near as a neighbour's desk.
enum class Noise { None, PinkRoom, BrownRoom, BandBrown, FanHum, AirCon, Babble10, Talkers2 };
inline const std::vector<Noise>& noises() {
    static const std::vector<Noise> n = {Noise::None,  Noise::PinkRoom, Noise::BrownRoom, Noise::BandBrown,
                                         Noise::FanHum, Noise::AirCon,   Noise::Babble10, Noise::Talkers2};
    return n;
}
// Rooms with other voices in them.
inline bool voices(Noise n) { return n == Noise::Babble10 || n == Noise::Talkers2; }
// The noises that never stop and have no voice in them: alone, they must never be taken.
inline bool steady(Noise n) { return n != Noise::None && n != Noise::Babble10 && n != Noise::Talkers2; }
inline const std::vector<Noise>& steadyNoises() {
    static const std::vector<Noise> n = {Noise::PinkRoom, Noise::BrownRoom, Noise::BandBrown, Noise::FanHum,
                                         Noise::AirCon};
    return n;
}
constexpr double kSpeechDbfs = -20;
constexpr double kRoomNoiseDbfs = -40;
constexpr double kMachineDbfs = -30;
inline double noiseDbfs(Noise n) {
    return n == Noise::PinkRoom || n == Noise::BrownRoom ? kRoomNoiseDbfs : kMachineDbfs;
}
inline const char* noiseName(Noise n) {
    switch (n) {
    case Noise::None: return "none";
    case Noise::PinkRoom: return "pink -40 dBFS";
    case Noise::BrownRoom: return "brown -40 dBFS";
    case Noise::BandBrown: return "brown 100 Hz-5 kHz -30 dBFS";
    case Noise::FanHum: return "fan hum -30 dBFS";
    case Noise::AirCon: return "air conditioner -30 dBFS";
    case Noise::Babble10: return "babble 10 dB";
    case Noise::Talkers2: return "two talkers 10 dB";
    }
    return "";
}
inline const std::vector<int>& silencesMs() {
    static const std::vector<int> s = {100, 1500};
    return s;
}

// One clean utterance at the recogniser's rate, and where its speech ends.
struct Clip {
    std::vector<int16_t> samples;
    int64_t speechBegin = 0;
    int64_t speechEnd = 0;  // one past the last sample of speech
};

// flite speaks at its own pace (about 175 words a minute) and pitch; the rate
// stretches its durations, the pitch sets its mean (35 low, 65 high).
inline bool fliteSpeak(const std::string& text, const std::string& voice, int wpm, int pitch, speech::Pcm& out) {
    static const QString exe = QStandardPaths::findExecutable(QStringLiteral("flite"));
    if (exe.isEmpty()) return false;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("say.wav"));
    const bool low = pitch < 50;
    const bool female = voice == "slt";
    QProcess p;
    p.start(exe, {QStringLiteral("-voice"), QString::fromStdString(voice), QStringLiteral("--setf"),
                  QStringLiteral("duration_stretch=%1").arg(175.0 / wpm, 0, 'f', 3), QStringLiteral("--setf"),
                  QStringLiteral("int_f0_target_mean=%1").arg(female ? (low ? 150 : 200) : (low ? 90 : 125)),
                  QStringLiteral("-t"), QString::fromStdString(text), QStringLiteral("-o"), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
    return speech::readSoundFile(file.toStdString(), out);
}

inline bool isFlite(const std::string& voice) { return voice.rfind("flite:", 0) == 0; }

// Festival's voices (kal and ked diphones, slt HTS): the rate stretches their
// durations; they keep their own pitch.
inline bool festivalSpeak(const std::string& text, const std::string& voice, int wpm, speech::Pcm& out) {
    static const QString exe = QStandardPaths::findExecutable(QStringLiteral("text2wave"));
    if (exe.isEmpty()) return false;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("say.wav"));
    const QString name = voice == "slt" ? QStringLiteral("cmu_us_slt_arctic_hts") : QString::fromStdString(voice) + QStringLiteral("_diphone");
    QProcess p;
    p.start(exe, {QStringLiteral("-eval"),
                  QStringLiteral("(begin (voice_%1) (Parameter.set 'Duration_Stretch %2))").arg(name).arg(175.0 / wpm, 0, 'f', 3),
                  QStringLiteral("-o"), file});
    p.write(QByteArray::fromStdString(text));
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
    return speech::readSoundFile(file.toStdString(), out);
}

inline bool isFestival(const std::string& voice) { return voice.rfind("festival:", 0) == 0; }

inline Clip speak(const std::string& text, const std::string& voice, int wpm, int pitch) {
    speech::Pcm pcm;
    Clip c;
    const bool ok = isFlite(voice)       ? fliteSpeak(text, voice.substr(6), wpm, pitch, pcm)
                    : isFestival(voice) ? festivalSpeak(text, voice.substr(9), wpm, pcm)
                                        : speech::espeak::synthesize(text, voice, wpm, pcm, nullptr, pitch);
    if (!ok) return c;
    c.samples = speech::toMono(pcm, speech::kRecognizerRate).samples;
    // espeak-ng pads its output with near silence; speech is what stands above it.
    int peak = 1;
    for (int16_t s : c.samples) peak = std::max(peak, std::abs(int(s)));
    const int floor = peak / 50;
    int64_t first = -1, last = -1;
    for (int64_t i = 0; i < int64_t(c.samples.size()); ++i) {
        if (std::abs(int(c.samples[size_t(i)])) > floor) {
            if (first < 0) first = i;
            last = i;
        }
    }
    c.speechBegin = std::max<int64_t>(first, 0);
    c.speechEnd = last + 1;
    return c;
}

// Pink noise (Paul Kellet's filter over white noise), unit-free.
inline std::vector<float> pinkNoise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> white(0.f, 1.f);
    std::vector<float> out(n);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (size_t i = 0; i < n; ++i) {
        const float w = white(rng);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        out[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
        b6 = w * 0.115926f;
    }
    return out;
}

// Brown noise (integrated white noise, leaky so it stays centred), unit-free.
inline std::vector<float> brownNoise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> white(0.f, 1.f);
    std::vector<float> out(n);
    float b = 0;
    for (size_t i = 0; i < n; ++i) out[i] = b = 0.998f * b + 0.0632f * white(rng);
    return out;
}

// One-pole filters, for shaping noise.
inline void lowPass(std::vector<float>& x, double hz) {
    const float a = float(std::exp(-2.0 * M_PI * hz / speech::kRecognizerRate));
    float y = 0;
    for (float& v : x) v = y = (1 - a) * v + a * y;
}
inline void highPass(std::vector<float>& x, double hz) {
    const float a = float(std::exp(-2.0 * M_PI * hz / speech::kRecognizerRate));
    float y = 0, prev = 0;
    for (float& v : x) {
        y = a * (y + v - prev);
        prev = v;
        v = y;
    }
}
// A slow swell and fade of about 1.5 dB over a few seconds, as machines do.
inline void swell(std::vector<float>& x, double periodS, uint32_t seed) {
    const double phase = double(seed % 628) / 100.0;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= float(1.0 + 0.18 * std::sin(phase + 2.0 * M_PI * double(i) / (periodS * speech::kRecognizerRate)));
}

// Steady noise alone, at the given level: what a microphone hears in a room where nobody speaks.
inline std::vector<int16_t> roomNoise(Noise kind, size_t n, double dbfs, uint32_t seed) {
    std::vector<float> x;
    switch (kind) {
    case Noise::BrownRoom: x = brownNoise(n, seed); break;
    case Noise::BandBrown:
        x = brownNoise(n, seed);
        highPass(x, 100);
        lowPass(x, 5000);
        lowPass(x, 5000);
        swell(x, 5.0, seed);
        break;
    case Noise::FanHum: {
        // The motor's hum at 100 Hz and the blades' at 150 Hz, with their
        // harmonics, over a soft rush of air.
        x = brownNoise(n, seed);
        highPass(x, 60);
        double p = 0;
        for (float v : x) p += double(v) * v;
        const float rush = float(0.3 / std::sqrt(std::max(p / double(std::max<size_t>(n, 1)), 1e-12)));
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / speech::kRecognizerRate;
            double h = 0;
            for (int k = 1; k <= 8; ++k) h += std::sin(2 * M_PI * 100 * k * t + k) / k;
            for (int k = 1; k <= 5; ++k) h += 0.6 * std::sin(2 * M_PI * 150 * k * t + 2 * k) / k;
            x[i] = float(h) + rush * x[i];
        }
        swell(x, 7.0, seed);
        break;
    }
    case Noise::AirCon: {
        std::mt19937 rng(seed);
        std::normal_distribution<float> white(0.f, 1.f);
        x.resize(n);
        for (float& v : x) v = white(rng);
        lowPass(x, 4000);
        highPass(x, 80);
        std::vector<float> low = brownNoise(n, seed + 1);
        highPass(low, 60);
        for (size_t i = 0; i < n; ++i) x[i] += 3.f * low[i];
        swell(x, 9.0, seed);
        break;
    }
    default: x = pinkNoise(n, seed); break;
    }
    double p = 0;
    for (float v : x) p += double(v) * v;
    p = n ? p / double(n) : 0;
    const double gain = p > 0 ? 32767.0 * std::pow(10.0, dbfs / 20.0) / std::sqrt(p) : 0;
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::clamp(std::lround(x[i] * gain), -32768L, 32767L));
    return out;
}

// Other students talking: six voices saying other sentences at once, looped.
inline const std::vector<float>& babble() {
    static const std::vector<float> mix = [] {
        const std::pair<const char*, const char*> talkers[] = {
            {"en-us+m1", "Yesterday we read a long story about a farmer and his three clever sons."},
            {"en-us+f2", "Please open your books at page twelve and look at the second picture."},
            {"uz+m2", "Bugun darsda yangi so'zlarni o'rgandik va uyga vazifa oldik."},
            {"uz+f4", "Ertalab maktabga borganimda ko'chada do'stimni uchratdim."},
            {"en-us+m6", "The bus was late again so everybody waited in the rain for an hour."},
            {"en-us+f4", "My little brother likes to draw cars and houses with bright colours."},
        };
        std::vector<float> out;
        size_t offset = 0;
        for (const auto& [voice, text] : talkers) {
            speech::Pcm pcm;
            speech::espeak::synthesize(text, voice, 165, pcm);
            const speech::Pcm mono = speech::toMono(pcm, speech::kRecognizerRate);
            if (out.size() < mono.samples.size()) out.resize(mono.samples.size(), 0.f);
            // Each talker starts elsewhere, so pauses do not line up.
            for (size_t i = 0; i < mono.samples.size(); ++i)
                out[(i + offset) % out.size()] += float(mono.samples[i]);
            offset += out.size() / 7;
        }
        return out;
    }();
    return mix;
}

inline double power(const float* x, size_t n) {
    double p = 0;
    for (size_t i = 0; i < n; ++i) p += double(x[i]) * x[i];
    return n ? p / double(n) : 0;
}

// Other students and staff at the next desks: voices of all three
// synthesisers, none of them a voice the matrix answers in, each saying a few
// sentences with short breaths between them. A track, looped, at unit power.
struct Talker {
    const char* voice;
    const char* text;
    std::vector<float> track;
};
inline const std::vector<Talker>& talkers() {
    static const std::vector<Talker> all = [] {
        std::vector<Talker> t = {
            {"en-us+m1", "Yesterday we read a long story about a farmer and his three clever sons. Then we wrote about our own families. The teacher liked mine.", {}},
            {"flite:rms", "Please open your books at page twelve and look at the second picture. What can you see in the garden? Tell your partner.", {}},
            {"uz+m2", "Bugun darsda yangi so'zlarni o'rgandik va uyga vazifa oldik. Ertaga imtihon bor, hamma tayyorlanishi kerak.", {}},
            {"festival:kal", "The bus was late again so everybody waited in the rain for an hour. Next week I will ride my bicycle to school instead.", {}},
            {"en-us+f2", "My little brother likes to draw cars and houses with bright colours. He wants to be an artist when he grows up.", {}},
            {"flite:slt", "Have you finished the second exercise? I think the answer to question four is wrong. Let us check it again together.", {}},
            {"uz+f3", "Ertalab maktabga borganimda ko'chada do'stimni uchratdim. Biz birga kutubxonaga bordik va kitob oldik.", {}},
            {"festival:ked", "Could you tell me where the office is? I need to pay for the course and collect my certificate before five o'clock.", {}},
        };
        for (Talker& k : t) {
            const std::string voice = k.voice;
            speech::Pcm pcm;
            const bool ok = voice.rfind("flite:", 0) == 0      ? fliteSpeak(k.text, voice.substr(6), 165, 50, pcm)
                            : voice.rfind("festival:", 0) == 0 ? festivalSpeak(k.text, voice.substr(9), 165, pcm)
                                                               : speech::espeak::synthesize(k.text, voice, 165, pcm);
            if (!ok) continue;
            const speech::Pcm mono = speech::toMono(pcm, speech::kRecognizerRate);
            k.track.assign(mono.samples.begin(), mono.samples.end());
            // A breath of 250 ms before it comes round again.
            k.track.insert(k.track.end(), size_t(speech::kRecognizerRate / 4), 0.f);
            const double p = power(k.track.data(), k.track.size());
            for (float& v : k.track) v = p > 0 ? float(v / std::sqrt(p)) : 0.f;
        }
        return t;
    }();
    return all;
}

// Two talkers other than `avoid` (the answer's voice), chosen by the seed, each
// at the given power (linear, of a sample), starting at their own places.
inline std::vector<float> twoTalkers(size_t n, uint32_t seed, const std::string& avoid, double eachPower) {
    std::vector<size_t> pool;
    for (size_t i = 0; i < talkers().size(); ++i)
        if (talkers()[i].voice != avoid && !talkers()[i].track.empty()) pool.push_back(i);
    std::vector<float> out(n, 0.f);
    if (pool.size() < 2) return out;
    const size_t a = seed % pool.size();
    const size_t b = (a + 1 + (seed / pool.size()) % (pool.size() - 1)) % pool.size();
    const float gain = float(std::sqrt(eachPower));
    for (size_t k : {pool[a], pool[b]}) {
        const std::vector<float>& t = talkers()[k].track;
        const size_t start = size_t((seed * 2654435761u) >> 7) % t.size();
        for (size_t i = 0; i < n; ++i) out[i] += gain * t[(start + i) % t.size()];
        seed = seed * 1103515245u + 12345u;
    }
    return out;
}

// Two talkers alone at the level they have 10 dB under speech at `speechDbfs`.
inline std::vector<int16_t> talkersAlone(size_t n, double speechDbfs, uint32_t seed, const std::string& avoid = {}) {
    const double each = std::pow(32767.0 * std::pow(10.0, (speechDbfs - 10) / 20.0), 2);
    const std::vector<float> x = twoTalkers(n, seed, avoid, each);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::clamp(std::lround(x[i]), -32768L, 32767L));
    return out;
}

// The clip with silence before and after and the noise over all of it, at the
// given speech-to-noise ratio (speech power measured over the speech alone).
struct Utterance {
    std::vector<int16_t> samples;
    int64_t speechEnd = 0;
};

// trailMs: how long the room goes on after the clip (the lead's length when negative).
// voice: the answer's, which the other talkers never use.
inline Utterance compose(const Clip& clip, int silenceMs, Noise noise, uint32_t seed, int trailMs = -1,
                         const std::string& voice = {}) {
    const int64_t pad = int64_t(silenceMs) * speech::kRecognizerRate / 1000;
    const int64_t trail = trailMs < 0 ? pad : int64_t(trailMs) * speech::kRecognizerRate / 1000;
    std::vector<float> x(size_t(pad + trail) + clip.samples.size(), 0.f);
    Utterance u;
    u.speechEnd = pad + clip.speechEnd;
    if (clip.speechEnd <= clip.speechBegin) return u;
    std::vector<float> speechOnly(clip.samples.begin() + clip.speechBegin, clip.samples.begin() + clip.speechEnd);
    const double ps = power(speechOnly.data(), speechOnly.size());
    const double level = ps > 0 ? 32767.0 * std::pow(10.0, kSpeechDbfs / 20.0) / std::sqrt(ps) : 0;
    for (size_t i = 0; i < clip.samples.size(); ++i) x[size_t(pad) + i] = float(clip.samples[i] * level);
    if (steady(noise)) {
        const std::vector<int16_t> n = roomNoise(noise, x.size(), noiseDbfs(noise), seed);
        for (size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    } else if (noise == Noise::Babble10) {
        const auto& b = babble();
        std::vector<float> n(x.size());
        const size_t start = size_t(seed * 7919u) % b.size();
        for (size_t i = 0; i < n.size(); ++i) n[i] = b[(start + i) % b.size()];
        const double pn = power(n.data(), n.size());
        const double gain = pn > 0 ? std::sqrt(ps * level * level / (pn * std::pow(10.0, 10.0 / 10.0))) : 0;
        for (size_t i = 0; i < x.size(); ++i) x[i] += float(gain) * n[i];
    } else if (noise == Noise::Talkers2) {
        const std::vector<float> n = twoTalkers(x.size(), seed, voice, ps * level * level / 10.0);
        for (size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    }
    u.samples.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i) u.samples[i] = int16_t(std::clamp(std::lround(x[i]), -32768L, 32767L));
    return u;
}

}  // namespace speech_matrix
