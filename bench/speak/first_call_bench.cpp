// The first "speak" and the first "listen" after a start, through the channels
// as the program registers them (data/speech.so opened on the first call):
// each round is a fresh process, which times the call to the first sound (the
// sink's "play") or to the listen's reply, load included, then a second call
// in the same process for comparison; beside it the longest the event loop
// went without a turn during the first call (what a window would not paint).
#include "channels/host_channels.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

bool libraryMapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(name);
}

// The gaps between event-loop turns, from the call on. The loop sleeps between
// them as a window's does (a 1 ms beat wakes it), so the waiting does not take
// the CPU from a worker on a busy machine.
QElapsedTimer g_turns;
qint64 g_lastTurn = 0, g_longestGap = 0;

void startTurns() {
    static QTimer* beat = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(1);
        QObject::connect(t, &QTimer::timeout, [] {});
        t->start();
        return t;
    }();
    (void)beat;
    if (!g_turns.isValid()) g_turns.start();
    g_lastTurn = g_turns.nsecsElapsed();
    g_longestGap = 0;
}

void turn() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 now = g_turns.nsecsElapsed();
    g_longestGap = std::max(g_longestGap, now - g_lastTurn);
    g_lastTurn = now;
}

void waitReply(engine::MethodChannel& ch, const std::string& method, const EncodableValue& args, bool* ok) {
    bool got = false;
    ch.invokeMethod(method, args, [&](const engine::MethodReply& r) {
        got = true;
        if (ok) *ok = r.isSuccess() && r.value.getIf<bool>() && *r.value.getIf<bool>();
    });
    QElapsedTimer guard;
    guard.start();
    while (!got && guard.elapsed() < 60000) turn();
    turn();  // a call answered before it returned has held the loop all along
}

// One second of silence at 16 kHz, the recogniser's input for the listen.
void writeSilence(const QString& path) {
    const uint32_t n = 16000, bytes = n * 2;
    std::ofstream f(path.toStdString(), std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4); u32(36 + bytes); f.write("WAVEfmt ", 8); u32(16); u16(1); u16(1);
    u32(16000); u32(32000); u16(2); u16(16); f.write("data", 4); u32(bytes);
    std::vector<char> zeros(bytes, 0);
    f.write(zeros.data(), bytes);
}

int child(const char* mode, const QString& sinkLog) {
    engine::MessagePipe pipe;
    RegisterAudioChannel(pipe.hostEnd());
    RegisterSpeechChannel(pipe.hostEnd());
    engine::MethodChannel audio(pipe.appEnd(), "uz.zarvek/audio");
    engine::MethodChannel stt(pipe.appEnd(), "uz.zarvek/stt");
    stt.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) { r->success(); });
    const bool mappedBefore = libraryMapped("libpocketsphinx") || libraryMapped("libespeak-ng");

    double ms[2] = {0, 0}, stall[2] = {0, 0};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        if (std::strcmp(mode, "speak") == 0) {
            QFile::remove(sinkLog);
            const EncodableValue args(EncodableMap{{EncodableValue("text"), EncodableValue("Savolni tinglang.")}});
            t.start();
            startTurns();
            waitReply(audio, "speak", args, nullptr);
            while (!(QFile::exists(sinkLog) && QFile(sinkLog).size() > 0) && t.elapsed() < 30000) turn();
            ms[i] = t.nsecsElapsed() / 1e6;
            stall[i] = g_longestGap / 1e6;
            waitReply(audio, "stop", {}, nullptr);
        } else {
            const EncodableValue args(EncodableMap{
                {EncodableValue("candidates"), EncodableValue(EncodableList{EncodableValue("olma"), EncodableValue("anor"),
                                                                            EncodableValue("behi")})},
                {EncodableValue("timeoutMs"), EncodableValue(int32_t(5000))}});
            bool listening = false;
            t.start();
            startTurns();
            waitReply(stt, "listen", args, &listening);
            ms[i] = t.nsecsElapsed() / 1e6;
            stall[i] = g_longestGap / 1e6;
            ok = ok && listening;
            waitReply(stt, "stop", {}, nullptr);
        }
    }
    std::printf("%d %.1f %.1f %d %.1f %.1f\n", mappedBefore ? 1 : 0, ms[0], ms[1], ok ? 1 : 0, stall[0], stall[1]);
    UnregisterHostChannels();
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], QString::fromLocal8Bit(argv[3]));

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString wav = dir.filePath("silence.wav"), sinkLog = dir.filePath("sink.log");
    writeSilence(wav);
    int failures = 0;
    for (const char* mode : {"speak", "listen"}) {
        std::vector<double> first, second, firstStall, secondStall;
        bool mapped = false;
        for (int r = 0; r < rounds + 1; ++r) {
            QProcess p;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("ZARVEK_AUDIO_SINK", "null:" + sinkLog);
            env.insert("ZARVEK_STT_INPUT", wav);
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {"--child", mode, sinkLog});
            p.waitForFinished(120000);
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 6 || f[3] != "1") {
                std::fprintf(stderr, "%s: child failed: %s\n", mode, p.readAllStandardError().constData());
                ++failures;
                continue;
            }
            mapped = mapped || f[0] == "1";
            if (r == 0) continue;  // the first start warms the page cache
            first.push_back(f[1].toDouble());
            second.push_back(f[2].toDouble());
            firstStall.push_back(f[4].toDouble());
            secondStall.push_back(f[5].toDouble());
        }
        std::printf("first %-6s after a start: median %.1f ms, worst %.1f ms; second call %.1f ms; "
                    "speech libraries mapped before the call: %s\n",
                    mode, median(first), first.empty() ? 0 : *std::max_element(first.begin(), first.end()),
                    median(second), mapped ? "yes" : "no");
        std::printf("  longest event-loop stall during it: first call median %.1f ms, worst %.1f ms; second call %.1f ms\n",
                    median(firstStall),
                    firstStall.empty() ? 0 : *std::max_element(firstStall.begin(), firstStall.end()),
                    median(secondStall));
        if (mapped) ++failures;
    }
    return failures ? 1 : 0;
}
