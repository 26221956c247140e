// The exam station's waiting list under load, offscreen at 1280 x 800: the
// local server answers the list with 1000 students (a fault body), and the
// station page scrolls it 36 px per frame down and back, each frame
// scrolled, laid out and painted; p50 and p95 of the frame in ms.
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/offline_store_provider.h"
#include "data_test_support.h"
#include "local_server.h"
#include "screens/exam/exam_station_parts.h"
#include "screens/exam/exam_station_screen.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"

#include "../support/frame_stats.h"
#include "../support/server_bench_main.h"

namespace {

// main passes it to runOnLocalServer, and the benchmark dereferences it without a check, so it
// must point to a running server before the benchmark starts.
LocalServer* gServer = nullptr;

QJsonObject waitingOf(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i) {
    // The labels repeat every 50 rows: row 0 gives step 10, row 49 step 500, row 50 step 10 again.
    QJsonObject row{{"studentId", QStringLiteral("b-%1").arg(i)},
                    {"fullName", QStringLiteral("Talaba %1 Karimov").arg(i)},
                    {"initials", "TK"},
                    {"teacherName", "Ustoz Demo"},
                    {"checkpointLabel", QStringLiteral("%1-qadam imtihoni").arg(10 * (1 + i % 50))},
                    {"canStart", i % 3 != 0}};
    // The two optional fields follow separate cycles, which mixes four row shapes: row 1 has
    // neither, row 7 only the attempt, row 3 only the reason, row 21 both. A reason goes exactly
    // to the rows whose canStart is false.
    if (i % 7 == 0) row.insert("resumeAttemptId", QStringLiteral("att-%1").arg(i));
    if (i % 3 == 0) row.insert("blockedReason", QStringLiteral("Bugungi urinish ishlatilgan — ertaga qayta"));
    items.append(row);
  }
  return QJsonObject{{"total", n}, {"ready", n - n / 3}, {"items", items}};
}

void BM_ScrollWaiting1000(benchmark::State& state) {
  gServer->reset();
  // Set before the page is mounted, so its first request for the list already meets this body.
  gServer->fault({{"path", "/exams/waiting"}, {"body", waitingOf(1000)}});
  MemorySessionStore sessions;
  auto api = std::make_shared<ApiClient>(sessions);
  api->setBaseUrl(gServer->apiBase());
  signIn(*api, {"+998900000006", "station123"});
  const QString base = gServer->apiBase();
  // The section as the root view, mounted as the host mounts the program.
  zarvek::StartSetup setup;
  setup.store = std::shared_ptr<OfflineStore>();
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      apiClientProvider.overrideWithValue(api),
      connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
  // Not owned: the factory below fills it and gives the page itself away. The wait loop
  // dereferences it unchecked, so the factory has to run while the mount is being constructed.
  ExamStationScreen* station = nullptr;
  setup.rootView = [&station] {
    auto made = std::make_unique<ExamStationScreen>();
    station = made.get();
    return made;
  };
  HostMount mount(QSize(1280, 800), std::move(setup));
  // Gives up after 1000 rounds of at least 10 ms each, about 10 s. The body may exist before its
  // list does, hence the two tests in this order, and the ticker is stepped by hand beside the
  // event loop.
  for (int i = 0; i < 1000 && !(station->waitingBody() && station->waitingBody()->list()); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  LazyListView* list = station->waitingBody() ? station->waitingBody()->list() : nullptr;
  if (!list) {
    state.SkipWithError("the waiting list never came");
    return;
  }
  for (int i = 0; i < 40; ++i) {  // the entrance settles
    AppTicker::instance().advance(16);
    QApplication::processEvents();
  }
  std::vector<double> frames, cpu;
  int mostBuilt = 0;
  for (auto _ : state) {
    QScrollBar* bar = list->verticalScrollBar();
    // Read once for both directions. With a limit of 100 the way down visits 0, 36, 72 and the way
    // back 100, 64, 28, so the very end is reached only at the start of the return.
    const int limit = bar->maximum();
    for (int dir : {1, -1}) {
      for (int y = dir > 0 ? 0 : limit; dir > 0 ? y <= limit : y >= 0; y += 36 * dir) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        bar->setValue(y);
        QApplication::processEvents();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
        // Taken after both clocks are read, so the bookkeeping is not part of the frame.
        mostBuilt = std::max(mostBuilt, list->builtCount());
      }
    }
  }
  state.counters["frames"] = double(frames.size());
  state.counters["p50_ms"] = pct(frames, 0.50);
  state.counters["p95_ms"] = pct(frames, 0.95);
  state.counters["cpu_p50_ms"] = pct(cpu, 0.50);
  state.counters["cpu_p95_ms"] = pct(cpu, 0.95);
  // max_element of an empty vector returns its end, which must not be dereferenced.
  state.counters["max_ms"] = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
  state.counters["most_built"] = mostBuilt;
}

}  // namespace

// One iteration is the whole trip down and back, so the library's own time column is for the trip;
// the cost of a frame is in the counters.
BENCHMARK(BM_ScrollWaiting1000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is constructed, so this comes first; it also
  // replaces a value set in the shell.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return runOnLocalServer(argc, argv, gServer);
}
