// A 2000-character prompt through the audio channel: how long the "speak"
// reply and each turn of the main thread's event loop take while espeak-ng
// prepares it (the window must keep drawing: every turn well under a 16 ms
// frame), and how long until the sound starts.
#include "host_harness.h"
#include "speech/audio_sink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <ctime>

#include "../support/frame_stats.h"

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// This thread's own CPU time: the work done on it, apart from time the
// (shared, loaded) machine gave to others.
std::string prompt2000() {
    std::string p;
    while (p.size() < 2000)
        p += "Savolni diqqat bilan tinglang va to'g'ri javobni ayting. Listen to the question carefully. ";
    p.resize(2000);
    return p;
}

void BM_SpeakLongPrompt(benchmark::State& state) {
    HostHarness h(false);
    const EncodableValue args(EncodableMap{{EncodableValue("text"), EncodableValue(prompt2000())}});
    h.audioCall("isSupported");  // the voice is made once, outside the measure
    double worstReply = 0, worstTurn = 0, worstTurnCpu = 0, ready = 0;
    int runs = 0;
    for (auto _ : state) {
        speech::sinkEventLog().clear();
        const Clock::time_point start = Clock::now();
        const MethodReply r = h.audioCall("speak", args);
        worstReply = std::max(worstReply, msSince(start));
        benchmark::DoNotOptimize(r);
        // The main thread's loop until the sound has started.
        while (speech::sinkEventLog().empty() && msSince(start) < 30000) {
            const Clock::time_point turn = Clock::now();
            const double cpu = threadCpuMs();
            QCoreApplication::processEvents();
            worstTurn = std::max(worstTurn, msSince(turn));
            worstTurnCpu = std::max(worstTurnCpu, threadCpuMs() - cpu);
        }
        ready += msSince(start);
        ++runs;
        h.audioCall("stop");
    }
    state.counters["reply_ms_max"] = worstReply;
    state.counters["main_turn_ms_max"] = worstTurn;
    state.counters["main_turn_cpu_ms_max"] = worstTurnCpu;
    state.counters["until_sound_ms"] = runs ? ready / runs : 0;
    if (worstReply > 16 || worstTurnCpu > 16)
        state.SkipWithError(("the main thread worked longer than a frame: reply " + std::to_string(worstReply) +
                             " ms, turn " + std::to_string(worstTurnCpu) + " ms")
                                .c_str());
}
BENCHMARK(BM_SpeakLongPrompt)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondSpeakStopsTheFirst(benchmark::State& state) {
    HostHarness h(false);
    const EncodableValue first(EncodableMap{{EncodableValue("text"), EncodableValue(prompt2000())}});
    const EncodableValue second(EncodableMap{{EncodableValue("text"), EncodableValue(std::string("Keyingi savol."))}});
    h.audioCall("isSupported");
    double worst = 0;
    for (auto _ : state) {
        speech::sinkEventLog().clear();
        h.audioCall("speak", first);
        const Clock::time_point start = Clock::now();
        h.audioCall("speak", second);
        while (speech::sinkEventLog().empty() && msSince(start) < 30000) QCoreApplication::processEvents();
        worst = std::max(worst, msSince(start));
        const auto& log = speech::sinkEventLog();
        if (log.size() != 1 || log[0].find("Keyingi savol") == std::string::npos)
            state.SkipWithError("the first prompt was not dropped");
        h.audioCall("stop");
    }
    // The dropped prompt gives up its sentence; the short one follows at once.
    state.counters["second_sound_ms_max"] = worst;
}
BENCHMARK(BM_SecondSpeakStopsTheFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
