// The spoken-answer matrix on real PocketSphinx behind the room filter: every
// voice, rate, pitch, noise and silence of spoken_matrix.h speaks every option
// of every answer set and the words outside them; the recogniser hears each
// against its set. Steady noise alone is heard too: it must never be taken.
// The threshold is chosen on the tuning voices and reported on the held-out ones.
//
// Each utterance is fed in poll-sized pieces as a microphone would deliver
// them; its result time is the poll tick that produced it plus the decoding
// done in that tick, counted from the last sample of speech.
//
// Environment: ZARVEK_SPEECH_MATRIX=quick runs a reduced matrix, =sampled
// every cell with one answer set each (the README's run);
// ZARVEK_SPEECH_POLL_MS, ZARVEK_SPEECH_END_SILENCE (frames),
// ZARVEK_SPEECH_VOICE_START (voiced frames of the window that start an
// utterance), ZARVEK_SPEECH_LEAD_IN (frames heard before that decision),
// ZARVEK_SPEECH_SUPPRESSION (the room filter's level, 0..3),
// ZARVEK_SPEECH_LOUD_FLOOR (the floor above which a room is loud) and
// ZARVEK_SPEECH_RAW=1 (the decoder hears the unfiltered input)
// try other settings; ZARVEK_SPEECH_WORKERS (1 to 4) sets the threads;
// ZARVEK_SPEECH_LANGUAGE=English or Uzbek hears one language only. The full table
// goes to speech_matrix.md, every utterance to speech_matrix.csv.
#include "../../tests/speech_e2e/spoken_matrix.h"
#include "speech/decoys.h"
#include "speech/phonetics.h"
#include "speech/recognizer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace sm = speech_matrix;

namespace {

constexpr int kListenMs = 7000;
constexpr int kNoiseAfterMs = 3000;

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The utterance as the microphone hands it over: what has arrived by the
// current tick, then silence.
class FedInput : public speech::AudioInput {
public:
    bool start() override {
        pos_ = 0;
        return true;
    }
    void stop() override {}
    void read(std::vector<int16_t>& out) override {
        for (; pos_ < upTo_; ++pos_) out.push_back(pos_ < int64_t(u_->samples.size()) ? u_->samples[size_t(pos_)] : 0);
    }
    void use(const sm::Utterance* u) {
        u_ = u;
        upTo_ = 0;
    }
    void arriveUntil(int64_t sample) { upTo_ = sample; }

private:
    const sm::Utterance* u_ = nullptr;
    int64_t pos_ = 0;
    int64_t upTo_ = 0;
};

struct Cell {
    int lang, voice, rate, pitch, noise, silence;
};

struct Heard {
    Cell cell;
    bool outside = false;
    bool noiseOnly = false;  // nobody spoke
    std::string said;
    std::string hyp;  // the answer the rule landed on, "" for none
    double confidence = 0;
    int frames = 0;
    double phoneDistance = 0;
    std::string answerPhones, loopPhones;
    double roomFloorDb = 0;
    bool loudRoom = false;
    double latencyMs = -1;  // -1: nothing before the listen ended
    speech::RecoEvent event;  // the hearing as the recogniser judged it (with every answer taken)
    // The utterances heard after this one in the same listen: the host drops a
    // hearing its rule does not take and listens on, so a later one may be taken.
    std::vector<Heard> later;
};

// The host judges English answers and Uzbek ones each by its own rule, and
// either among other voices by the stricter one.
struct Rules {
    speech::RejectRule en, uz;
    speech::VoicesRule voices = speech::VoicesRule::never();
    const speech::RejectRule& of(int lang) const { return lang == 0 ? en : uz; }
    static Rules both(const speech::RejectRule& r) { return {r, r}; }
    bool takes(const Heard& h) const {
        const speech::RejectRule& r = of(h.cell.lang);
        if (h.hyp.empty() || !r.takes(h.confidence, h.frames, h.phoneDistance) || !r.leads(h.event.rivalLead, h.event.decoyLead)) return false;
        return !voices.holdsVoices(h.event) || voices.takes(h.event);
    }
};

struct Tally {
    int right = 0, wrong = 0, rejected = 0, outside = 0, outsideRejected = 0, noise = 0, noiseTaken = 0;
    std::vector<double> latencies;
    void add(const Heard& first, const Rules& rules) {
        // The listen's answer: the first hearing the rule takes.
        const Heard* taken = rules.takes(first) ? &first : nullptr;
        for (size_t i = 0; !taken && i < first.later.size(); ++i)
            if (rules.takes(first.later[i])) taken = &first.later[i];
        const Heard& h = taken ? *taken : first;
        const bool accepted = taken != nullptr;
        if (h.noiseOnly) {
            ++noise;
            if (accepted) ++noiseTaken;
            return;
        }
        if (h.outside) {
            ++outside;
            if (!accepted) ++outsideRejected;
            return;
        }
        if (!accepted) ++rejected;
        else if (h.hyp == h.said) ++right;
        else ++wrong;
        if (accepted && h.latencyMs >= 0) latencies.push_back(h.latencyMs);
    }
    int said() const { return right + wrong + rejected; }
    double pct(int n, int of) const { return of ? 100.0 * n / of : 0; }
    double quantile(double q) {
        if (latencies.empty()) return -1;
        std::sort(latencies.begin(), latencies.end());
        return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))];
    }
};

// The words said outside the options are never among the everyday words an
// answer is heard against, nor any a letter away from one: the figures for
// outside words show words the list does not hold.
std::vector<std::string> decoysLeftOut() {
    std::vector<std::string> outside;
    for (const sm::Language& l : sm::languages())
        for (const auto& set : *l.sets)
            for (const std::string& o : set.outside)
                for (const std::string& w : speech::cleanWords(o)) outside.push_back(w);
    auto letters = [](const std::string& a, const std::string& b) {
        auto split = [](const std::string& w) {
            std::vector<std::string> out;
            for (char c : w) out.emplace_back(1, c);
            return out;
        };
        return speech::edits(split(a), split(b));
    };
    std::vector<std::string> out;
    for (const std::string& w : speech::uzbekDecoyWords())
        for (const std::string& o : outside)
            if (letters(w, o) <= 1) {
                out.push_back(w);
                break;
            }
    return out;
}

struct Settings {
    bool quick = false;
    bool sampled = false;  // every cell, each with one answer set (and its outside words)
    int pollMs = 50;  // the host's poll
    int endSilence = speech::kEndSilenceFrames;
    int voiceStart = speech::kVoiceStartFrames;
    int leadIn = speech::kLeadInFrames;
    bool raw = false;
    int suppression = speech::RoomFilter::kDefaultSuppression;
    double loudFloor = speech::kLoudRoomFloorDb;
    int workers = 2;
    QByteArray language;  // one language's rows only, by name; empty: both
};

std::vector<int> pick(size_t n, bool quick, std::vector<int> quickOnes) {
    std::vector<int> all;
    for (size_t i = 0; i < n; ++i) all.push_back(int(i));
    return quick ? quickOnes : all;
}

std::vector<Heard> runMatrix(const Settings& st) {
    // Groups of one voice, rate and pitch: their clips are made once and heard
    // under every noise and silence.
    std::vector<Cell> groups;
    for (int l = 0; l < int(sm::languages().size()); ++l)
        if (st.language.isEmpty() || st.language == sm::languages()[size_t(l)].name)
        for (int v : pick(sm::languages()[size_t(l)].voices.size(), st.quick, {1, 4}))
            for (int r : pick(sm::rates().size(), st.quick, {0, 2}))
                for (int p : pick(sm::pitches().size(), st.quick, {1}))
                    groups.push_back({l, v, r, p, 0, 0});
    std::vector<Heard> all;
    std::mutex lock;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        auto token = speech::findModelToken();
        if (!token) return;
        speech::Recognizer rec;
        rec.setEndSilenceFrames(st.endSilence);
        rec.setVoiceStartFrames(st.voiceStart);
        rec.setLeadInFrames(st.leadIn);
        rec.setHearCleaned(!st.raw);
        rec.setSuppression(st.suppression);
        rec.setLoudRoomFloorDb(st.loudFloor);
        if (rec.setRecognizer(*token) != speech::kOk) return;
        rec.setRejectRule(speech::RejectRule::takeAll());
        rec.setAlwaysHearRivals(true);
        rec.setDecoysLeftOut(decoysLeftOut());
        auto input = std::make_unique<FedInput>();
        FedInput* feed = input.get();
        rec.setInput(std::move(input));
        speech::RecoContext ctx(rec);
        speech::RecoGrammar grammar(ctx);
        for (size_t g; (g = next++) < groups.size();) {
            const Cell base = groups[g];
            const sm::Language& lang = sm::languages()[size_t(base.lang)];
            struct Item {
                const sm::AnswerSet* set;
                std::string said;
                bool outside;
                sm::Clip clip;
                bool noiseOnly = false;
            };
            std::vector<Item> items;
            for (const sm::AnswerSet& set : *lang.sets) {
                for (const auto& o : set.options) items.push_back({&set, o, false, {}});
                for (const auto& o : set.outside) items.push_back({&set, o, true, {}});
            }
            // Nobody speaking: one listen of room noise for each answer set.
            for (const sm::AnswerSet& set : *lang.sets) items.push_back({&set, std::string(), false, {}, true});
            auto setOf = [&](int n, int s) { return &(*lang.sets)[(g * 6 + size_t(n) * 2 + size_t(s)) % lang.sets->size()]; };
            for (Item& it : items) {
                bool needed = !st.sampled;
                for (int n = 0; n < int(sm::noises().size()) && !needed; ++n)
                    for (int s = 0; s < int(sm::silencesMs().size()); ++s) needed = needed || setOf(n, s) == it.set;
                if (needed && !it.noiseOnly)
                    it.clip = sm::speak(it.said, lang.voices[size_t(base.voice)], sm::rates()[size_t(base.rate)],
                                        sm::pitches()[size_t(base.pitch)]);
            }
            std::vector<Heard> out;
            for (int n : pick(sm::noises().size(), false, {}))
                for (int s : pick(sm::silencesMs().size(), st.quick, {0})) {
                    Cell cell = base;
                    cell.noise = n;
                    cell.silence = s;
                    uint32_t seed = uint32_t(g * 131 + size_t(n) * 17 + size_t(s));
                    const sm::Noise noise = sm::noises()[size_t(n)];
                    const bool steady = sm::steady(noise);
                    for (const Item& it : items) {
                        if (st.sampled && it.set != setOf(n, s)) continue;
                        // Room noise alone for a whole 7 s listen, 10 dB under the speech, in the steady
                        // noises' cells; two talkers alone, each 10 dB under it, in theirs.
                        const bool talkers = noise == sm::Noise::Talkers2;
                        if (it.noiseOnly && !steady && !talkers) continue;
                        const std::string voice = lang.voices[size_t(base.voice)];
                        sm::Utterance u;
                        const size_t listenSamples = size_t(kListenMs) * speech::kRecognizerRate / 1000;
                        if (it.noiseOnly && talkers) {
                            u.samples = sm::talkersAlone(listenSamples, sm::kSpeechDbfs, ++seed, voice);
                        } else if (it.noiseOnly) {
                            u.samples = sm::roomNoise(noise, listenSamples, sm::kSpeechDbfs - 10, ++seed);
                        } else {
                            // A room's noise goes on for 3 s after the word.
                            u = sm::compose(it.clip, sm::silencesMs()[size_t(s)], noise, ++seed,
                                            noise == sm::Noise::None ? -1 : kNoiseAfterMs, voice);
                        }
                        const int listenMs = std::max<int>(
                            kListenMs, int(int64_t(u.samples.size()) * 1000 / speech::kRecognizerRate) + 500);
                        grammar.clearRule();
                        for (const auto& o : it.set->options) grammar.addWordTransition(o);
                        grammar.commit();
                        grammar.setRuleState(true);
                        feed->use(&u);
                        rec.setRecoState(true);
                        Heard h{cell, it.outside, it.noiseOnly, it.said, {}, 0, 0, 0, {}, {}, 0, false, -1, {}, {}};
                        const int64_t perTick = int64_t(st.pollMs) * speech::kRecognizerRate / 1000;
                        // Every hearing of the listen is kept; the rules pick the one the host would take.
                        constexpr size_t kMostHearings = 8;
                        bool any = false;
                        for (int64_t tick = 1; tick * st.pollMs <= listenMs && h.later.size() < kMostHearings; ++tick) {
                            feed->arriveUntil(tick * perTick);
                            const auto t0 = std::chrono::steady_clock::now();
                            speech::RecoEvent e;
                            while (ctx.getEvent(e)) {
                                if (e.kind == speech::RecoEvent::Kind::FalseRecognition) continue;
                                const double cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                                Heard& into = any ? h.later.emplace_back(Heard{cell, it.outside, it.noiseOnly, it.said, {}, 0, 0, 0, {}, {}, 0, false, -1, {}, {}}) : h;
                                any = true;
                                into.hyp = e.kind == speech::RecoEvent::Kind::Recognition ? e.text : e.best;
                                into.confidence = e.confidence;
                                into.frames = e.frames;
                                into.phoneDistance = e.phoneDistance;
                                into.answerPhones = e.answerPhones;
                                into.loopPhones = e.loopPhones;
                                into.roomFloorDb = e.roomFloorDb;
                                into.loudRoom = e.loudRoom;
                                into.event = e;
                                into.latencyMs = double(tick * st.pollMs) + cpuMs - double(u.speechEnd) * 1000.0 / speech::kRecognizerRate;
                            }
                        }
                        rec.setRecoState(false);
                        ctx.purgeEvents();
                        out.push_back(std::move(h));
                    }
                }
            std::lock_guard<std::mutex> hold(lock);
            all.insert(all.end(), out.begin(), out.end());
            std::fprintf(stderr, "  matrix: group %zu of %zu heard\n", g + 1, groups.size());
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < std::clamp(st.workers, 1, 4); ++i) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    return all;
}

QString cellLabel(const Cell& c) {
    const sm::Language& l = sm::languages()[size_t(c.lang)];
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 s |")
        .arg(l.name, l.voices[size_t(c.voice)])
        .arg(sm::rates()[size_t(c.rate)])
        .arg(sm::pitches()[size_t(c.pitch)])
        .arg(sm::noiseName(sm::noises()[size_t(c.noise)]))
        .arg(sm::silencesMs()[size_t(c.silence)] / 1000.0, 0, 'f', 1);
}

QString row(Tally t) {
    return QStringLiteral(" %1/%2 | %3 | %4 | %5/%6 | %7 | %8 |")
        .arg(t.right).arg(t.said()).arg(t.wrong).arg(t.rejected)
        .arg(t.outsideRejected).arg(t.outside)
        .arg(t.quantile(0.5), 0, 'f', 0).arg(t.quantile(0.95), 0, 'f', 0);
}

int key(const Cell& c) { return ((((c.lang * 16 + c.voice) * 4 + c.rate) * 4 + c.pitch) * 8 + c.noise) * 4 + c.silence; }

bool heldOut(const Cell& c) { return c.voice >= sm::languages()[size_t(c.lang)].tuningVoices; }
bool babbleCell(const Cell& c) { return sm::voices(sm::noises()[size_t(c.noise)]); }

// The goals' figures for one rule over one group of voices: right answers per
// language and wrong ones over clean and room noise, outside words, noise alone.
struct Figures {
    Tally en, uz, any, all;
};
Figures figures(const std::vector<Heard>& heard, const Rules& rule, bool held) {
    Figures f;
    for (const Heard& h : heard) {
        if (heldOut(h.cell) != held) continue;
        f.all.add(h, rule);
        if (babbleCell(h.cell)) continue;
        (h.cell.lang == 0 ? f.en : f.uz).add(h, rule);
        f.any.add(h, rule);
    }
    return f;
}

// The grid the threshold is chosen from.
std::vector<speech::RejectRule> ruleGrid(int lang) {
    std::vector<speech::RejectRule> rules;
    for (double perFrame : {-1.0, -1.5, -2.0, -2.5, -3.0, -3.5, -4.0})
        for (double allowance : {-40.0, -80.0, -120.0, -150.0, -200.0})
            for (double phones : {1e9, 2.0, 1.6, 1.3})
                for (double lead : {-1e300, -20.0, -10.0, 0.0, 10.0, 20.0})
                    for (double decoys : {-1e300, -40.0, -20.0, -10.0, 0.0, 10.0, 20.0}) {
                        rules.push_back({perFrame, allowance, phones, lead, decoys});
                        if (lang == 0) break;  // English answers hear no everyday words
                    }
    return rules;
}

// The rules of the round before rooms of voices and the other options' hearing.
const speech::RejectRule kLastRoundEnglish{-3.0, -80.0, 2.0};
const speech::RejectRule kLastRoundUzbek{-3.5, -80.0, 1e9};

// On the tuning voices, for each language apart, in clean speech and room
// noise, with rooms of voices judged as the host does: of the rules that keep
// the right answers within half a point of the last round's (the held-out
// voices may lose more; runs differ by about that much) and take no more wrong
// ones than it or the host's rule (or at most 2 %), the one that rejects the
// most words outside the options.
speech::RejectRule chooseRule(const std::vector<Heard>& heard, int lang, const speech::VoicesRule& voices) {
    auto tally = [&](const speech::RejectRule& rule, bool lastRound = false) {
        Rules r = Rules::both(rule);
        if (!lastRound) r.voices = voices;
        Tally t;
        for (const Heard& h : heard)
            if (!heldOut(h.cell) && h.cell.lang == lang && !babbleCell(h.cell)) t.add(h, r);
        return t;
    };
    Tally before = tally(lang == 0 ? kLastRoundEnglish : kLastRoundUzbek, true);
    Tally host = tally(lang == 0 ? speech::RejectRule::english() : speech::RejectRule::uzbek());
    const double rightFloor = before.pct(before.right, before.said()) - 0.5;
    const double wrongCeiling =
        std::max(2.0, std::min(before.pct(before.wrong, before.said()), host.pct(host.wrong, host.said())));
    speech::RejectRule best = lang == 0 ? kLastRoundEnglish : kLastRoundUzbek;
    double bestOut = before.pct(before.outsideRejected, before.outside), bestRight = before.pct(before.right, before.said());
    for (const auto& rule : ruleGrid(lang)) {
        Tally t = tally(rule);
        const double right = t.pct(t.right, t.said()), out = t.pct(t.outsideRejected, t.outside);
        if (right < rightFloor || t.pct(t.wrong, t.said()) > wrongCeiling || t.noiseTaken > 0) continue;
        if (out > bestOut + 1e-9 || (out > bestOut - 1e-9 && right > bestRight + 1e-9)) {
            best = rule;
            bestOut = out;
            bestRight = right;
        }
    }
    return best;
}

// On the tuning voices, both languages at their rules: of the ways to know a
// room of voices and judge a hearing there that keep each language's right
// answers in clean speech and room noise within half a point of what they are
// without, the one that misses least the goals in those rooms (at most 2 %
// wrong answers in each, talkers alone never taken; each talkers' listen taken
// counts as ten points), then gains most over every room, a wrong answer
// costing five right ones (a right answer not heard costs the student a tap,
// a wrong one a mistake never made).
speech::VoicesRule chooseVoicesRule(const std::vector<Heard>& heard, const Rules& rules) {
    auto cleanRight = [&](const Rules& r, int lang) {
        Tally t;
        for (const Heard& h : heard)
            if (!heldOut(h.cell) && h.cell.lang == lang && !babbleCell(h.cell)) t.add(h, r);
        return t.pct(t.right, t.said());
    };
    Rules without = rules;
    without.voices = speech::VoicesRule::never();
    const double floorEn = cleanRight(without, 0) - 0.5, floorUz = cleanRight(without, 1) - 0.5;
    speech::VoicesRule best = speech::VoicesRule::never();
    double bestMiss = 1e300;
    int bestGain = -(1 << 30);
    for (int before : {10, 20, 40, 80, 1 << 30})
        for (int around : {10, 20, 40, 80})
            for (double loop : {1.5, 2.0, 2.5, 3.0})
                for (double whole : {-1e300, -1.0, 0.0, 0.5})
                    for (double lead : {20.0, 80.0, 300.0, 1000.0, 2000.0, speech::VoicesRule::kNone}) {
                        Rules r = rules;
                        r.voices = {before, around, loop, whole, lead};
                        if (cleanRight(r, 0) < floorEn || cleanRight(r, 1) < floorUz) continue;
                        double miss = 0;
                        int right = 0, wrong = 0;
                        std::map<std::pair<int, int>, Tally> rooms;
                        for (const Heard& h : heard) {
                            if (heldOut(h.cell)) continue;
                            Tally one;
                            one.add(h, r);
                            right += one.right;
                            wrong += one.wrong;
                            if (babbleCell(h.cell)) rooms[{h.cell.lang, h.cell.noise}].add(h, r);
                        }
                        for (auto& [k, t] : rooms) miss += std::max(0.0, t.pct(t.wrong, t.said()) - 2.0) + 10.0 * t.noiseTaken;
                        const int gain = right - 5 * wrong;
                        if (miss < bestMiss - 1e-9 || (miss < bestMiss + 1e-9 && gain > bestGain)) {
                            best = r.voices;
                            bestMiss = miss;
                            bestGain = gain;
                        }
                    }
    return best;
}

QString voicesText(const speech::VoicesRule& v) {
    if (v.voiceAround >= (1 << 30)) return QStringLiteral("none");
    const QString room = QStringLiteral("voice before %1 frames, around and after %2, loop phones above %3 per answer phone")
                             .arg(v.voiceBefore >= (1 << 30) ? QStringLiteral("never") : QString::number(v.voiceBefore))
                             .arg(v.voiceAround).arg(v.loopPhonesPer, 0, 'f', 1);
    if (!v.takesAny()) return room + QStringLiteral("; none taken there");
    return room + QStringLiteral("; taken at %1 per frame over the whole utterance and a lead of %2 over the others")
                      .arg(v.wholePerFrame < -1e299 ? QStringLiteral("any") : QString::number(v.wholePerFrame, 'f', 1))
                      .arg(v.rivalLead, 0, 'f', 0);
}

QString ruleText(const speech::RejectRule& r) {
    QString t = QStringLiteral("%1 %2/frames per frame").arg(r.perFrame, 0, 'f', 1).arg(r.shortAllowance, 0, 'f', 0);
    if (r.maxPhoneDistance < 1e8) t += QStringLiteral(", phones within %1").arg(r.maxPhoneDistance, 0, 'f', 1);
    if (r.minRivalLead > -1e299) t += QStringLiteral(", leading the others by %1").arg(r.minRivalLead, 0, 'f', 0);
    if (r.minDecoyLead > -1e299) t += QStringLiteral(", the everyday words by %1").arg(r.minDecoyLead, 0, 'f', 0);
    return t;
}

QString report(const std::vector<Heard>& heard, const Settings& st, const Rules& threshold, const Rules& lastRound) {
    QString md;
    md += QStringLiteral("Poll %1 ms, end of speech after %2 ms of silence, %3 utterances; an answer is taken at %4.\n\n")
              .arg(st.pollMs).arg(st.endSilence * 10).arg(heard.size())
              .arg(QStringLiteral("%1 (English), %2 (Uzbek)").arg(ruleText(threshold.en), ruleText(threshold.uz)));
    // Totals: the goals are read from these.
    md += QStringLiteral("| Voices | Language | Noise | Right | Wrong | Rejected | Outside words rejected | Noise alone taken | Median ms | 95th ms |\n"
                         "|---|---|---|---|---|---|---|---|---|---|\n");
    for (int held = 0; held < 2; ++held)
    for (int l = 0; l < int(sm::languages().size()); ++l) {
        for (int n = -1; n < int(sm::noises().size()); ++n) {
            Tally t;
            for (const Heard& h : heard)
                if (heldOut(h.cell) == bool(held) && h.cell.lang == l && (n < 0 || h.cell.noise == n)) t.add(h, threshold);
            if (!t.said()) continue;
            const QString name = n < 0 ? QStringLiteral("all") : QString::fromLatin1(sm::noiseName(sm::noises()[size_t(n)]));
            md += QStringLiteral("| %1 | %2 | %3 | %4 % | %5 % | %6 % | %7 % | %8 | %9 | %10 |\n")
                      .arg(held ? QStringLiteral("held out") : QStringLiteral("tuning"))
                      .arg(sm::languages()[size_t(l)].name, name)
                      .arg(t.pct(t.right, t.said()), 0, 'f', 1).arg(t.pct(t.wrong, t.said()), 0, 'f', 1)
                      .arg(t.pct(t.rejected, t.said()), 0, 'f', 1).arg(t.pct(t.outsideRejected, t.outside), 0, 'f', 1)
                      .arg(t.noise ? QStringLiteral("%1/%2").arg(t.noiseTaken).arg(t.noise) : QStringLiteral("-"))
                      .arg(t.quantile(0.5), 0, 'f', 0).arg(t.quantile(0.95), 0, 'f', 0);
        }
    }
    // How the threshold trades right answers against wrong ones taken, on the
    // tuning voices and on the held-out ones (clean and room noise; outside
    // words and noise alone over every noise).
    md += QStringLiteral("\n| Taken at | Voices | English right | Uzbek right | Wrong taken | Outside words rejected | Noise alone taken |\n|---|---|---|---|---|---|---|\n");
    std::vector<Rules> rules = {Rules::both(speech::RejectRule::takeAll()), threshold, lastRound};
    for (double perFrame : {-1.5, -2.0, -2.5, -3.0})
        for (double lead : {-1e300, 20.0})
            rules.push_back(Rules::both({perFrame, -80.0, 2.0, lead}));
    for (const auto& rule : rules) {
        for (int held = 0; held < 2; ++held) {
            Figures f = figures(heard, rule, held);
            md += QStringLiteral("| %1 | %2 | %3 % | %4 % | %5 % | %6 % | %7/%8 |\n")
                      .arg(rule.en.perFrame < -1e100 ? QStringLiteral("every answer")
                           : &rule == &rules[1]  ? QStringLiteral("the host's")
                           : &rule == &rules[2]  ? QStringLiteral("the last round's")
                                                 : ruleText(rule.en))
                      .arg(held ? QStringLiteral("held out") : QStringLiteral("tuning"))
                      .arg(f.en.pct(f.en.right, f.en.said()), 0, 'f', 1)
                      .arg(f.uz.pct(f.uz.right, f.uz.said()), 0, 'f', 1).arg(f.any.pct(f.any.wrong, f.any.said()), 0, 'f', 1)
                      .arg(f.all.pct(f.all.outsideRejected, f.all.outside), 0, 'f', 1)
                      .arg(f.all.noiseTaken).arg(f.all.noise);
        }
    }
    // Rooms with other voices on their own: each room and lead before the
    // word, with the wrong answers taken and the talkers alone taken.
    md += QStringLiteral("\n| Voices | Language | Room | Before the word | Right | Wrong taken | Rejected | Outside words rejected | Talkers alone taken |\n"
                         "|---|---|---|---|---|---|---|---|---|\n");
    for (int held = 0; held < 2; ++held)
        for (int l = 0; l < int(sm::languages().size()); ++l)
            for (int n = 0; n < int(sm::noises().size()); ++n) {
                if (!sm::voices(sm::noises()[size_t(n)])) continue;
                for (int s = -1; s < int(sm::silencesMs().size()); ++s) {
                    Tally t;
                    for (const Heard& h : heard)
                        if (heldOut(h.cell) == bool(held) && h.cell.lang == l && h.cell.noise == n &&
                            (s < 0 || h.cell.silence == s || h.noiseOnly))
                            t.add(h, threshold);
                    if (!t.said()) continue;
                    md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 % | %6/%7, %8 % | %9 % | %10 % | %11 |\n")
                              .arg(held ? QStringLiteral("held out") : QStringLiteral("tuning"))
                              .arg(sm::languages()[size_t(l)].name, sm::noiseName(sm::noises()[size_t(n)]))
                              .arg(s < 0 ? QStringLiteral("all") : QStringLiteral("%1 s").arg(sm::silencesMs()[size_t(s)] / 1000.0, 0, 'f', 1))
                              .arg(t.pct(t.right, t.said()), 0, 'f', 1)
                              .arg(t.wrong).arg(t.said()).arg(t.pct(t.wrong, t.said()), 0, 'f', 1)
                              .arg(t.pct(t.rejected, t.said()), 0, 'f', 1)
                              .arg(t.pct(t.outsideRejected, t.outside), 0, 'f', 1)
                              .arg(t.noise ? QStringLiteral("%1/%2").arg(t.noiseTaken).arg(t.noise) : QStringLiteral("-"));
                }
            }
    // Wrong answers taken in every room, and the worst single cell of voice, rate, pitch and lead.
    md += QStringLiteral("\n| Voices | Language | Room | Wrong taken | Worst cell |\n|---|---|---|---|---|\n");
    for (int held = 0; held < 2; ++held)
        for (int l = 0; l < int(sm::languages().size()); ++l)
            for (int n = 0; n < int(sm::noises().size()); ++n) {
                Tally t;
                std::map<int, std::pair<Cell, Tally>> byCell;
                for (const Heard& h : heard) {
                    if (heldOut(h.cell) != bool(held) || h.cell.lang != l || h.cell.noise != n) continue;
                    t.add(h, threshold);
                    auto& [c, ct] = byCell[key(h.cell)];
                    c = h.cell;
                    ct.add(h, threshold);
                }
                if (!t.said()) continue;
                QString worst = QStringLiteral("-");
                double worstPct = 0;
                for (auto& [k, ct] : byCell)
                    if (ct.second.wrong > 0 && ct.second.pct(ct.second.wrong, ct.second.said()) > worstPct) {
                        worstPct = ct.second.pct(ct.second.wrong, ct.second.said());
                        worst = QStringLiteral("%1/%2 (%3, %4 wpm, pitch %5, %6 s)")
                                    .arg(ct.second.wrong).arg(ct.second.said())
                                    .arg(sm::languages()[size_t(l)].voices[size_t(ct.first.voice)])
                                    .arg(sm::rates()[size_t(ct.first.rate)]).arg(sm::pitches()[size_t(ct.first.pitch)])
                                    .arg(sm::silencesMs()[size_t(ct.first.silence)] / 1000.0, 0, 'f', 1);
                    }
                md += QStringLiteral("| %1 | %2 | %3 | %4/%5, %6 % | %7 |\n")
                          .arg(held ? QStringLiteral("held out") : QStringLiteral("tuning"))
                          .arg(sm::languages()[size_t(l)].name, sm::noiseName(sm::noises()[size_t(n)]))
                          .arg(t.wrong).arg(t.said()).arg(t.pct(t.wrong, t.said()), 0, 'f', 1)
                          .arg(worst);
            }
    // Every cell.
    md += QStringLiteral("\n| Language | Voice | Words/min | Pitch | Noise | Silence | Right | Wrong | Rejected | Outside rejected | Median ms | 95th ms |\n"
                         "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::map<int, std::pair<Cell, Tally>> cells;
    for (const Heard& h : heard) {
        auto& [c, t] = cells[key(h.cell)];
        c = h.cell;
        t.add(h, threshold);
    }
    for (auto& [k, ct] : cells) md += cellLabel(ct.first) + row(ct.second) + QLatin1Char('\n');
    return md;
}

void BM_SpokenMatrix(benchmark::State& state) {
    Settings st;
    st.quick = qgetenv("ZARVEK_SPEECH_MATRIX") == "quick";
    st.sampled = qgetenv("ZARVEK_SPEECH_MATRIX") == "sampled";
    st.pollMs = envInt("ZARVEK_SPEECH_POLL_MS", st.pollMs);
    st.endSilence = envInt("ZARVEK_SPEECH_END_SILENCE", st.endSilence);
    st.workers = envInt("ZARVEK_SPEECH_WORKERS", st.workers);
    st.language = qgetenv("ZARVEK_SPEECH_LANGUAGE");
    st.voiceStart = envInt("ZARVEK_SPEECH_VOICE_START", st.voiceStart);
    st.leadIn = envInt("ZARVEK_SPEECH_LEAD_IN", st.leadIn);
    st.raw = qgetenv("ZARVEK_SPEECH_RAW") == "1";
    st.suppression = envInt("ZARVEK_SPEECH_SUPPRESSION", st.suppression);
    st.loudFloor = envInt("ZARVEK_SPEECH_LOUD_FLOOR", int(std::min(st.loudFloor, 1e6)));
    std::vector<Heard> heard;
    for (auto _ : state) heard = runMatrix(st);
    QFile csv(QStringLiteral("speech_matrix.csv"));
    if (csv.open(QIODevice::WriteOnly | QIODevice::Text)) {
        csv.write("language,voice,rate,pitch,noise,silence_ms,outside,noise_only,said,heard,confidence,frames,latency_ms,phone_distance,answer_phones,loop_phones,room_floor_db,loud_room,utterance_frames,whole_confidence,rival_lead,decoy_lead,voice_before,voice_around,voice_after,answer_phone_count,loop_phone_count,listen,hearing\n");
        int listen = 0;
        for (const Heard& first : heard) {
          ++listen;
          for (size_t at = 0; at <= first.later.size(); ++at) {
            const Heard& h = at == 0 ? first : first.later[at - 1];
            const sm::Language& l = sm::languages()[size_t(h.cell.lang)];
            csv.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%13,\"%8\",\"%9\",%10,%11,%12,%14,%15,%16,%17,%18")
                          .arg(l.name, l.voices[size_t(h.cell.voice)])
                          .arg(sm::rates()[size_t(h.cell.rate)]).arg(sm::pitches()[size_t(h.cell.pitch)])
                          .arg(sm::noiseName(sm::noises()[size_t(h.cell.noise)]))
                          .arg(sm::silencesMs()[size_t(h.cell.silence)]).arg(h.outside ? 1 : 0)
                          .arg(QString::fromStdString(h.said), QString::fromStdString(h.hyp))
                          .arg(h.confidence, 0, 'f', 4).arg(h.frames).arg(h.latencyMs, 0, 'f', 1)
                          .arg(h.noiseOnly ? 1 : 0)
                          .arg(h.phoneDistance, 0, 'f', 3)
                          .arg(QString::fromStdString(h.answerPhones), QString::fromStdString(h.loopPhones))
                          .arg(h.roomFloorDb, 0, 'f', 1).arg(h.loudRoom ? 1 : 0)
                          .toUtf8());
            const speech::RecoEvent& e = h.event;
            csv.write(QStringLiteral(",%1,%2,%3,%11,%4,%5,%6,%7,%8,%9,%10\n")
                          .arg(e.utteranceFrames).arg(e.wholeConfidence, 0, 'f', 4).arg(std::min(e.rivalLead, 1e6), 0, 'f', 2)
                          .arg(e.voiceBefore).arg(e.voiceAround).arg(e.voiceAfter).arg(e.answerPhoneCount).arg(e.loopPhoneCount).arg(listen).arg(at)
                          .arg(std::min(e.decoyLead, 1e6), 0, 'f', 2)
                          .toUtf8());
          }
        }
    }
    const Rules product{speech::RejectRule::english(), speech::RejectRule::uzbek(), speech::VoicesRule{}};
    // Rooms of voices are chosen at the host's rules, then the rules with rooms of voices judged so.
    Rules chosen{speech::RejectRule::english(), speech::RejectRule::uzbek(), chooseVoicesRule(heard, product)};
    chosen.en = chooseRule(heard, 0, chosen.voices);
    chosen.uz = chooseRule(heard, 1, chosen.voices);
    const Rules lastRound{kLastRoundEnglish, kLastRoundUzbek};
    QString md = QStringLiteral("Chosen on the tuning voices: English %1, Uzbek %2, rooms of voices: %3 (the host's: %4, %5, %6); the tables take answers at the host's.\n\n")
                     .arg(ruleText(chosen.en), ruleText(chosen.uz), voicesText(chosen.voices), ruleText(product.en), ruleText(product.uz))
                     .arg(voicesText(product.voices));
    md += report(heard, st, product, lastRound);
    QFile out(QStringLiteral("speech_matrix.md"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Text)) out.write(md.toUtf8());
    std::printf("%s\n", md.section(QStringLiteral("\n\n| Language | Voice"), 0, 0).toUtf8().constData());
    Tally t;
    for (const Heard& h : heard) t.add(h, product);
    state.counters["utterances"] = double(heard.size());
    state.counters["right_pct"] = t.pct(t.right, t.said());
    state.counters["wrong_pct"] = t.pct(t.wrong, t.said());
    state.counters["outside_rejected_pct"] = t.pct(t.outsideRejected, t.outside);
    state.counters["median_ms"] = t.quantile(0.5);
    state.counters["p95_ms"] = t.quantile(0.95);
}
BENCHMARK(BM_SpokenMatrix)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
