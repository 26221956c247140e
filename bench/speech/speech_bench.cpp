// How quickly a spoken answer reaches the application, and what one 100 ms
// poll tick costs the main thread (it must stay far below a frame budget so
// the window keeps drawing while the recogniser decodes).
//
// Latency is measured on the host clock: the input is fed in real time by that
// clock, so "end of the spoken audio to onResult" is what a student would wait.
#include "host_harness.h"
#include "../../tests/speech_e2e/phrase_table.h"
#include "speech/espeak_engine.h"
#include "speech/voice.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

struct Prepared {
    QTemporaryDir dir;
    std::vector<std::pair<const speech_e2e::AnswerSet*, std::string>> rows;
    std::vector<int64_t> durationsMs;
};

void prepare(Prepared& out, const std::vector<speech_e2e::AnswerSet>& sets) {
    for (const auto& set : sets) {
        for (const std::string& answer : set.options) {
            speech::Pcm pcm;
            speech::espeak::synthesize(answer, set.voice, speech::Voice::wordsPerMinute(0), pcm);
            const speech::Pcm mono = speech::toMono(pcm, speech::kRecognizerRate);
            const QString file = QDir(out.dir.path()).filePath(QStringLiteral("%1.wav").arg(out.rows.size() + 1, 3, 10, QChar('0')));
            speech::writeWavFile(file.toStdString(), mono);
            out.rows.emplace_back(&set, answer);
            // Where the speech ends: espeak-ng pads its output with near silence.
            int peak = 1;
            for (int16_t v : mono.samples) peak = std::max(peak, std::abs(int(v)));
            size_t last = 0;
            for (size_t k = 0; k < mono.samples.size(); ++k)
                if (std::abs(int(mono.samples[k])) > peak / 50) last = k + 1;
            out.durationsMs.push_back(double(last) * 1000.0 / speech::kRecognizerRate);
        }
    }
}

// English answers, or Uzbek ones (heard again against the other options and the everyday words).
Prepared& phrases(bool uzbek) {
    static Prepared en, uz;
    static bool made[2] = {false, false};
    if (!made[uzbek]) prepare(uzbek ? uz : en, uzbek ? speech_e2e::uzbekSets() : speech_e2e::englishSets());
    made[uzbek] = true;
    return uzbek ? uz : en;
}

EncodableValue listenArgs(const std::vector<std::string>* options) {
    EncodableMap m{{EncodableValue("timeoutMs"), EncodableValue(int32_t(7000))}};
    if (options) m.emplace(EncodableValue("candidates"), EncodableValue(EncodableList(options->begin(), options->end())));
    return EncodableValue(std::move(m));
}

// One pass over the phrase table per iteration; counters give the median and
// worst latency and the worst tick; range 0 English answers, 1 Uzbek ones.
void BM_EndOfSpeechToResult(benchmark::State& state) {
    Prepared& p = phrases(state.range(0) == 1);
    std::vector<double> latencies;
    double worstTickMs = 0;
    for (auto _ : state) {
        qputenv("ZARVEK_STT_INPUT", p.dir.path().toUtf8());
        hct::resetSpeechAndAudio();
        HostHarness h;
        h.speech("isSupported");  // model loading is not part of an answer
        for (size_t i = 0; i < p.rows.size(); ++i) {
            h.calls.clear();
            const uint64_t start = h.clock.tickCountMs();
            h.speech("listen", listenArgs(&p.rows[i].first->options));
            while (h.calls.empty() && h.clock.tickCountMs() - start < 8000) {
                const auto t0 = std::chrono::steady_clock::now();
                h.clock.advance(100);
                const auto t1 = std::chrono::steady_clock::now();
                worstTickMs = std::max(worstTickMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
                HostHarness::spin();
            }
            if (!h.calls.empty() && h.calls[0].method == "onResult")
                latencies.push_back(double(int64_t(h.calls[0].atMs - start)) - double(p.durationsMs[i]));
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_latency_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
    state.counters["worst_latency_ms"] = latencies.empty() ? -1 : latencies.back();
    state.counters["worst_tick_ms"] = worstTickMs;
    state.counters["results"] = double(latencies.size()) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_EndOfSpeechToResult)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The main thread's cost of one tick while speech is being decoded, with the
// answer rule (range 0) and with free dictation (range 1).
void BM_PollTick(benchmark::State& state) {
    Prepared& p = phrases(false);
    const bool dictation = state.range(0) == 1;
    qputenv("ZARVEK_STT_INPUT", p.dir.path().toUtf8());
    hct::resetSpeechAndAudio();
    HostHarness h;
    h.speech("isSupported");
    size_t row = 0;
    auto listen = [&] {
        h.calls.clear();
        h.speech("listen", listenArgs(dictation ? nullptr : &p.rows[row % p.rows.size()].first->options));
        ++row;
    };
    listen();
    for (auto _ : state) {
        h.clock.advance(100);
        state.PauseTiming();
        HostHarness::spin();
        if (!h.calls.empty() || !hct::listening()) listen();
        state.ResumeTiming();
    }
    hct::resetSpeechAndAudio();
}
BENCHMARK(BM_PollTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

// "speak" returns once the sound has started; synthesis happens inside the
// call, so this is the main thread's cost of speaking one exam prompt.
void BM_SpeakPrompt(benchmark::State& state) {
    hct::resetSpeechAndAudio();
    HostHarness h;
    const EncodableValue args = map({{"text", "What is the English word for daraxt? Say it after the signal."},
                                     {"rate", 0.85},
                                     {"language", "en-US"}});
    h.audioCall("speak", args);  // the voice is created once
    for (auto _ : state) benchmark::DoNotOptimize(h.audioCall("speak", args));
    hct::resetSpeechAndAudio();
}
BENCHMARK(BM_SpeakPrompt)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("ZARVEK_AUDIO_SINK", "null");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hct::resetSpeechAndAudio();
    return 0;
}
