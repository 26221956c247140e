// The teacher's "Exam natijalari" under load, offscreen at 1280 x 800: the
// local server answers the attempts with 1000 result cards (a fault body),
// and the section scrolls them 36 px per frame down and back, each frame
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
#include "screens/teacher/exam_results_section.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"

#include "../support/frame_stats.h"
#include "../support/server_bench_main.h"

namespace {

LocalServer* gServer = nullptr;

// Passes, fails with a wrong-steps note and other statuses, in turn.
QJsonObject attemptsOf(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i) {
    const int kind = i % 3;
    QJsonObject card{{"attemptId", QStringLiteral("att-%1").arg(i)},
                     {"studentId", QStringLiteral("b-%1").arg(i)},
                     {"fullName", QStringLiteral("Talaba %1 Karimov").arg(i)},
                     {"initials", "TK"},
                     {"status", kind == 0 ? "OTDI" : kind == 1 ? "YIQILDI" : "EXAM_TALAB"},
                     {"tone", kind == 0 ? "pass" : kind == 1 ? "fail" : "muted"},
                     {"title", QStringLiteral("%1-qadam imtihoni · 16-dekabr").arg(10 * (1 + i % 50))},
                     {"metrics", QJsonArray{"5 savol", QStringLiteral("%1 to'g'ri").arg(5 - kind), "2 daq 10 s"}}};
    if (kind == 1) card.insert("wrongStepsNote", QStringLiteral("Xato qadamlar: 12, 14, 17"));
    items.append(card);
  }
  return QJsonObject{{"items", items}};
}

void BM_ScrollResults1000(benchmark::State& state) {
  gServer->reset();
  gServer->fault({{"path", "/exams/attempts"}, {"body", attemptsOf(1000)}});
  MemorySessionStore sessions;
  auto api = std::make_shared<ApiClient>(sessions);
  api->setBaseUrl(gServer->apiBase());
  signIn(*api, {"+998900000003", "teacher123"});
  const QString base = gServer->apiBase();
  // The section as the root view, mounted as the host mounts the program.
  zarvek::StartSetup setup;
  setup.store = std::shared_ptr<OfflineStore>();
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      apiClientProvider.overrideWithValue(api),
      connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
  TeacherExamResultsSection* section = nullptr;
  setup.rootView = [&section] {
    auto made = std::make_unique<TeacherExamResultsSection>();
    section = made.get();
    return made;
  };
  HostMount mount(QSize(1280, 800), std::move(setup));
  auto listOf = [&]() -> LazyListView* {
    return section->content() ? section->content()->findChild<LazyListView*>() : nullptr;
  };
  for (int i = 0; i < 1000 && !(listOf() && section->findChild<ExamResultCardView*>()); ++i) {
    QTest::qWait(10);
    AppTicker::instance().advance(16);
  }
  LazyListView* list = listOf();
  if (!list || !section->findChild<ExamResultCardView*>()) {
    state.SkipWithError("the results never came");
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
    const int limit = bar->maximum();
    for (int dir : {1, -1}) {
      for (int y = dir > 0 ? 0 : limit; dir > 0 ? y <= limit : y >= 0; y += 36 * dir) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        bar->setValue(y);
        QApplication::processEvents();
        // What the event loop does between frames: pieces scrolled away go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
        mostBuilt = std::max(mostBuilt, list->builtCount());
      }
    }
  }
  state.counters["columns"] = section->grid().columns;
  state.counters["frames"] = double(frames.size());
  state.counters["p50_ms"] = pct(frames, 0.50);
  state.counters["p95_ms"] = pct(frames, 0.95);
  state.counters["cpu_p50_ms"] = pct(cpu, 0.50);
  state.counters["cpu_p95_ms"] = pct(cpu, 0.95);
  state.counters["max_ms"] = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
  state.counters["most_built"] = mostBuilt;  // rows of cards built at once
}

}  // namespace

BENCHMARK(BM_ScrollResults1000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return runOnLocalServer(argc, argv, gServer);
}
