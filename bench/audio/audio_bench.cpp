// A 30-minute WAV (44.1 kHz stereo, about 300 MB) played through the audio
// channel while a window repaints on every 16 ms tick: how long the "speak"
// reply takes and the longest stall of the main thread from the call through
// the first seconds of playback (the window must never wait for the file).
// The sink takes the samples at a device's pace on the main thread (the
// logging sink, ZARVEK_AUDIO_SINK=null); for comparison, the time to decode
// the whole file at once, as playback used to.
#include "host_harness.h"
#include "speech/audio_sink.h"
#include "speech/pcm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "../support/frame_stats.h"

using namespace speech_test;
namespace hct = host_channels_testing;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr int kRate = 44100;
constexpr int kMinutes = 30;

const std::string& longWav() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.filePath(QStringLiteral("lesson.wav")).toStdString();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        std::vector<int16_t> chunk(size_t(kRate) * 2);
        for (int s = 0; s < kMinutes * 60; ++s) {
            for (int i = 0; i < kRate; ++i) {
                const double t = double(s) + double(i) / kRate;
                const auto v = int16_t(6000 * std::sin(2 * M_PI * (220 + 20 * (s % 7)) * t));
                chunk[size_t(i) * 2] = v;
                chunk[size_t(i) * 2 + 1] = int16_t(v / 2);
            }
            sf_writef_short(f, chunk.data(), kRate);
        }
        sf_close(f);
        return p;
    }();
    return path;
}

// A window that repaints on every tick and keeps the gaps between its frames.
class Drawing : public QWidget {
public:
    Drawing() {
        resize(640, 400);
        tick_.setInterval(16);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] { update(); });
    }
    void startCounting() {
        gaps.clear();
        counting_ = false;
        tick_.start();
    }
    void stopCounting() { tick_.stop(); }
    std::vector<double> gaps;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv(int(gaps.size() * 7 % 360), 120, 230));
        const auto now = Clock::now();
        if (counting_) gaps.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
        counting_ = true;  // from the first frame on
        last_ = now;
    }

private:
    QTimer tick_;
    Clock::time_point last_;
    bool counting_ = false;
};

void BM_PlayHalfHourWav(benchmark::State& state) {
    const std::string& wav = longWav();
    HostHarness h(false);
    hct::setClock(nullptr);  // the sink takes the file at the pace of real time
    Drawing window;
    window.show();
    const EncodableValue args(EncodableMap{{EncodableValue("audioUrl"), EncodableValue(wav)}});
    double worstReply = 0, worstGap = 0, worstTurn = 0, worstTurnCpu = 0;
    std::vector<double> allGaps;
    for (auto _ : state) {
        speech::sinkEventLog().clear();
        window.startCounting();
        // A second of drawing first, then the call in the middle of it.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto call = Clock::now();
        const MethodReply r = h.audioCall("speak", args);
        worstReply = std::max(worstReply, msSince(call));
        benchmark::DoNotOptimize(r);
        t.restart();
        while (t.elapsed() < 3000) {
            const auto turn = Clock::now();
            const double cpu = threadCpuMs();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            worstTurn = std::max(worstTurn, msSince(turn));
            worstTurnCpu = std::max(worstTurnCpu, threadCpuMs() - cpu);
        }
        window.stopCounting();
        h.audioCall("stop");
        for (double g : window.gaps) worstGap = std::max(worstGap, g);
        allGaps.insert(allGaps.end(), window.gaps.begin(), window.gaps.end());
    }
    // What decoding the whole file at once cost the thread that did it.
    const auto whole = Clock::now();
    speech::Pcm pcm;
    speech::readSoundFile(wav, pcm);
    state.counters["whole_decode_ms"] = msSince(whole);
    state.counters["file_mb"] = double(pcm.samples.size() * sizeof(int16_t)) / 1e6;
    state.counters["reply_ms"] = worstReply;
    state.counters["worst_frame_gap_ms"] = worstGap;
    state.counters["p99_frame_gap_ms"] = pct(allGaps, 0.99);
    state.counters["worst_turn_ms"] = worstTurn;
    state.counters["worst_turn_cpu_ms"] = worstTurnCpu;
    state.counters["played"] = speech::sinkEventLog().empty() ? 0 : 1;
}
BENCHMARK(BM_PlayHalfHourWav)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
