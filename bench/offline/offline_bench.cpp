// Offline mode on loopback: a full manifest pass over 2000 steps with every
// media file already on disk, and the push of a 1000-item outbox.
#include "offline_support.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Set by main before the benchmarks run; they dereference it without a null check.
LocalServer* gServer = nullptr;

double rssMb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The kernel gives this figure in kB: a line "VmRSS:   20480 kB" loses its six-character
    // label, leaves "20480" before the space, and returns 20.0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double maxRssMb() {
    // This is the peak since the process started and never falls, so a benchmark run second also
    // reports any higher peak left by the first.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_ManifestPass2000Steps(benchmark::State& state) {
    gServer->reset();
    OfflineWorld world(*gServer);
    world.signIn();
    gServer->control("POST", "/offline", {{"unlockedThrough", 2000}, {"fromStep", 1}, {"toStep", 2000}, {"mediaBytes", 256}});
    awaitTask(world.service->ensureFresh(true));  // fetches the 4000 files once
    // Taken after the first download, so the growth reported below covers the repeated passes and
    // not the initial fill.
    const double before = rssMb();
    qint64 requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied off the clock before each pass, so the count read afterwards belongs to one
        // pass; the last iteration's count is the one reported.
        gServer->control("DELETE", "/log");
        state.ResumeTiming();
        awaitTask(world.service->ensureFresh(true));
        state.PauseTiming();
        requests = gServer->log().size();
        state.ResumeTiming();
    }
    state.counters["requests"] = double(requests);
    state.counters["steps"] = 2000;
    state.counters["files"] = double(awaitTask(world.store->assetsOfKind("VIDEO")).size() +
                                     awaitTask(world.store->assetsOfKind("AUDIO")).size());
    state.counters["rss_MB"] = rssMb();
    state.counters["rss_growth_MB"] = rssMb() - before;
    state.counters["max_rss_MB"] = maxRssMb();
}

void BM_Push1000Items(benchmark::State& state) {
    gServer->reset();
    OfflineWorld world(*gServer);
    world.signIn();
    OfflineService& s = *world.service;
    qint64 bodyBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Four queued items a round, 250 rounds: the 1000 items reported below. Queueing stays
        // outside the timed part.
        for (int i = 0; i < 250; ++i) {
            awaitTask(s.queueJournalEntry(i % 24, "2026-12-16", QStringLiteral("Yozuv %1").arg(i)));
            awaitTask(s.queuePractice(3, i + 1, 5));
            awaitTask(s.queueVideoWatch(i + 1, QStringLiteral("v%1").arg(i + 1), 1));
            awaitTask(s.queueVocabSeen(i + 1, 12));
        }
        gServer->control("DELETE", "/log");
        state.ResumeTiming();
        const bool ok = awaitTask(s.syncNow());
        state.PauseTiming();
        // A sync that reports success but leaves items pending also counts as failed, since the
        // next iteration would then push more than 1000.
        if (!ok || s.pendingCount() != 0) state.SkipWithError("push failed");
        const QJsonArray log = gServer->logOf("POST", "/sync/push");
        // Converted back to UTF-8 because QString's size counts UTF-16 units, not bytes; only the
        // first push request is measured.
        if (!log.isEmpty()) bodyBytes = log[0]["body"].toString().toUtf8().size();
        state.ResumeTiming();
    }
    state.counters["items"] = 1000;
    state.counters["body_KB"] = double(bodyBytes) / 1024.0;
    state.counters["max_rss_MB"] = maxRssMb();
}

BENCHMARK(BM_ManifestPass2000Steps)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Push1000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gServer = new LocalServer;
    if (!gServer->start()) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The worlds are locals of the benchmarks, so they are gone before the server they refer to.
    delete gServer;
    return 0;
}
