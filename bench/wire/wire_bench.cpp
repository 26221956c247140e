// Peak memory and the longest stall of the event loop while the program meets
// oversized answers, oversized and bomb-like release archives and a 10 MB
// error message. "peak_rss_MiB" is the process's high-water mark so far, so
// the last figure covers the whole run.
#include "await_task.h"
#include "local_server.h"

#include "core/api_client.h"
#include "core/update_service.h"
#include "theme/app_motion.h"
#include "widgets/panels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Each benchmark passes a JSON description of a difficult answer to one of two drivers, apiCall
// for a login request or updateCheck for an update check. The driver resets the local server,
// posts the description to its /wire control path, builds a fresh client or service on the
// server's address and waits in awaitTask for the coroutine to end. A StallMeter runs across that
// wait, and report turns it and the memory peak into counters. main sets gServer before the
// benchmarks run and clears it afterwards, so the drivers use it without a null check.
LocalServer* gServer = nullptr;

double peakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB.
    return double(u.ru_maxrss) / 1024.0;
}

// The longest gap between turns of the event loop while it runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    // Zero is the moment the clock starts, so the first gap is measured from construction.
    qint64 last = 0;
    qint64 worst = 0;
    StallMeter() {
        clock.start();
        // An idle loop still shows gaps of about 5 ms, which is the floor of the figure.
        timer.setInterval(5);
        // A gap counts only once a later tick ends it: ticks at 5, 10 and 130 ms give a worst of
        // 120. The lambda holds this, so a meter has to stay where it was built.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        timer.start();
    }
};

// Keeps nothing and reads back no session, so a client built on it starts signed out and one run
// cannot sign in the next.
class NoSessionStore : public SessionStore {
public:
    QCoro::Task<void> save(AuthSession) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
    QCoro::Task<std::optional<AuthSession>> read() override { co_return std::nullopt; }
};

void report(benchmark::State& state, const StallMeter& m) {
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["worst_stall_ms"] = double(m.worst);
}

// Sends one login and keeps the text of the ApiException it ends in; message stays empty when the
// call succeeds. With showInNotice that text is also laid out and painted.
void apiCall(benchmark::State& state, const QJsonObject& wire, bool showInNotice) {
    for (auto _ : state) {
        gServer->reset();
        gServer->control("POST", "/wire", wire);
        // Declared before the client, so it is destroyed after it.
        NoSessionStore store;
        ApiClient api(store);
        api.setBaseUrl(gServer->apiBase());
        // Started after the control requests, so preparing the server does not count as a stall.
        StallMeter meter;
        QString message;
        try {
            awaitTask(guardNetwork(api.post("/auth/login", {{"phone", "+998900000005"}, {"password", "x"}}, true)));
        } catch (const ApiException& e) {
            message = e.message();
        }
        if (showInNotice) {
            NoticeBox box(message, NoticeTone::danger);
            // The height is asked for at the same width of 380, which makes the box lay out the
            // whole message.
            box.resize(380, box.heightForWidth(380));
            box.show();
            QApplication::processEvents();
            box.grab();
        }
        report(state, meter);
        // Only the first 40 characters go into the label, or a message of millions would land in
        // the benchmark's output.
        state.SetLabel(message.left(40).toStdString());
    }
}

void BM_AnswerOf40MiBWithoutLength(benchmark::State& state) {
    apiCall(state, {{"path", "/auth/login"}, {"kind", "huge"}, {"bytes", 40 << 20}, {"chunked", true}}, false);
}
void BM_AnswerOf1point5GiB(benchmark::State& state) {
    // 3 x 2^29 is 1,610,612,736 bytes, or 1.5 GiB; the LL suffix does the shift in 64 bits.
    apiCall(state, {{"path", "/auth/login"}, {"kind", "huge"}, {"bytes", 3LL << 29}, {"chunked", true}}, false);
}
void BM_ErrorMessageOf10MB(benchmark::State& state) {
    apiCall(state, {{"path", "/auth/login"}, {"kind", "bigMessage"}, {"chars", 10'000'000}}, true);
}
void BM_ErrorListOf100kItems(benchmark::State& state) {
    apiCall(state, {{"path", "/auth/login"}, {"kind", "bigMessage"}, {"items", 100'000}}, true);
}

// Offers version 1.3.0 through the manifest, with the archive described by wire behind it, and
// runs one check in a temporary folder. zip says whether the manifest carries the digest the
// server reports for the archive it made.
void updateCheck(benchmark::State& state, const QJsonObject& wire, bool zip) {
    for (auto _ : state) {
        gServer->reset();
        const QString file = QStringLiteral("zarvek-1.3.0.zip");
        QJsonObject w = wire;
        w.insert("path", "/app/linux/files/" + file);
        const QJsonObject made = gServer->control("POST", "/wire", w);
        gServer->control("POST", "/update",
                         {{"manifest", QJsonObject{{"version", "1.3.0"},
                                                   {"file", file},
                                                   {"sha256", zip ? made.value("sha256").toString() : "00"}}}});
        // Declared before the service, so the folder and what was written there are removed after
        // the service is gone.
        QTemporaryDir root;
        QDir().mkpath(root.filePath("prog"));
        UpdateService::Options o;
        o.baseUrl = gServer->apiBase();
        o.updatesDir = root.filePath("updates");
        o.programFile = root.filePath("prog/zarvek");
        // Both hooks do nothing, so a check that gets as far as restarting the program neither
        // starts one nor ends the benchmark process.
        o.startDetached = [](const QString&, const QStringList&) { return true; };
        o.exitProcess = [](int) {};
        UpdateService service(o);
        StallMeter meter;
        awaitTask(service.checkNow());
        report(state, meter);
        // The label shows the state in which the check ended, which tells a refused archive from
        // an accepted one.
        state.SetLabel(toString(service.state()).toStdString());
    }
}

void BM_ArchiveAnnouncedAt4GiB(benchmark::State& state) {
    updateCheck(state, {{"kind", "bytes"}, {"bytes", 4LL << 30}}, false);
}
void BM_ArchiveOf1point2GiBWithoutLength(benchmark::State& state) {
    updateCheck(state, {{"kind", "bytes"}, {"bytes", 6LL << 28}, {"announce", false}}, false);
}
void BM_ZipBombOf1GiB(benchmark::State& state) { updateCheck(state, {{"kind", "zip"}, {"bomb", 1LL << 30}}, true); }
void BM_ArchiveOf20001Entries(benchmark::State& state) {
    updateCheck(state, {{"kind", "zip"}, {"entries", 20001}}, true);
}

// One iteration each: the transfers are large, and report overwrites its counters on every pass.
BENCHMARK(BM_AnswerOf40MiBWithoutLength)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerOf1point5GiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorMessageOf10MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorListOf100kItems)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveAnnouncedAt4GiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOf1point2GiBWithoutLength)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipBombOf1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOf20001Entries)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTicker::instance().useManualClock(true);
    LocalServer server;
    if (!server.start()) return 1;
    gServer = &server;
    {
        // Fonts load on the first kit widget; not part of any measure.
        NoticeBox warm(QStringLiteral("x"), NoticeTone::danger);
        warm.grab();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gServer = nullptr;
    return 0;
}
