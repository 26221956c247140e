// A 300-student journals board reloaded ten times, every composer open: the
// UI thread's CPU time from the new board's arrival to the section rebuilt,
// laid out and painted, and the number of draft editors made meanwhile (the
// section must adopt its editors into the new cards, not make new ones).
#include <QtCore/QJsonArray>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/journal_repository.h"
#include "core/offline_store_provider.h"
#include "data_test_support.h"
#include "local_server.h"
#include "screens/mentor/journals_section.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"

#include "../support/frame_stats.h"
#include "../support/server_bench_main.h"

namespace {

LocalServer* gServer = nullptr;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QJsonObject bigBoard(int n) {
  QJsonArray items;
  for (int i = 0; i < n; ++i)
    items.append(QJsonObject{{"studentId", QStringLiteral("b-%1").arg(i)},
                             {"fullName", QStringLiteral("O'quvchi %1 Sinov").arg(i)},
                             {"summaryLabel", QStringLiteral("%1/16 soat yozilgan").arg(i % 17)},
                             {"quote", QStringLiteral("Bugun %1-qadamda video ko'rdim va so'zlarni takrorladim").arg(i)}});
  return {{"date", "2026-03-10"}, {"dateTitle", "10-mart 2026"}, {"dayLabel", "Bugun"}, {"uncommented", n},
          {"items", items}};
}

void BM_ReloadBoardOf300(benchmark::State& state) {
  gServer->reset();
  gServer->fault({{"method", "GET"}, {"path", "/journal/students"}, {"body", bigBoard(300)}});
  MemorySessionStore sessions;
  auto api = std::make_shared<ApiClient>(sessions);
  api->setBaseUrl(gServer->apiBase());
  signIn(*api, {"+998900000004", "mentor123"});
  const QString base = gServer->apiBase();
  // The section as the root view, mounted as the host mounts the program.
  zarvek::StartSetup setup;
  setup.store = std::shared_ptr<OfflineStore>();
  setup.updates = std::shared_ptr<UpdateService>();
  setup.overrides = std::vector<state::Override>{
      apiClientProvider.overrideWithValue(api),
      connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
  MentorJournalsSection* section = nullptr;
  setup.rootView = [&section] {
    auto made = std::make_unique<MentorJournalsSection>();
    section = made.get();
    return made;
  };
  HostMount mount(QSize(760, 900), std::move(setup));
  state::ProviderScope& scope = *mount.scope();
  auto pump = [] {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      AppTicker::instance().advance(16);
    }
  };
  auto value = [&] { return scope.container().read(mentorJournalProvider); };
  while (!value().hasValue()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  pump();
  const MentorJournalBoard board = value().value();
  for (const MentorJournalRow& r : board.items) section->primary(r, board.date, false);
  pump();
  // Editors for every card that has been on screen, scrolled through once.
  LazyListView* list = section->list();
  for (int e = 0; e < list->entryCount(); e += 4) {
    list->showEntry(e);
    list->layoutNow();
    QApplication::processEvents();
  }
  list->showEntry(0);
  pump();
  const int editors = section->editorsCreated();

  std::vector<double> frames;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      const int builds = section->buildCount();
      scope.container().invalidate(mentorJournalProvider);
      // The refresh keeps the old board and builds once; then the new one arrives.
      while (value().isLoading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
      const double t0 = threadCpuMs();
      while (section->buildCount() < builds + 2) QApplication::processEvents();
      list->layoutNow();
      section->repaint();
      const double ms = threadCpuMs() - t0;
      frames.push_back(ms);
      state.SetIterationTime(ms / 1000);
    }
  }
  const int made = section->editorsCreated() - editors;
  state.counters["editors"] = editors;
  state.counters["new_editors"] = made;
  state.counters["p50_ms"] = percentile(frames, 0.5);
  state.counters["p95_ms"] = percentile(frames, 0.95);
  if (made != 0) state.SkipWithError("reloads made new editors");
}
BENCHMARK(BM_ReloadBoardOf300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return runOnLocalServer(argc, argv, gServer);
}
