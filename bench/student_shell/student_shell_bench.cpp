// The student workspace offscreen at 1280 x 800 against the local server:
// switching tabs round the five (each page built anew, its data fetched), and
// scrolling a feed of 1000 notifications (a fault body, 20 days of 50) 36 px
// per frame down and back. A frame is the UI thread's work from the action to
// the window laid out and painted; p50 / p95 in ms, wall clock and CPU.
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/offline_store_provider.h"
#include "data_test_support.h"
#include "local_server.h"
#include "screens/student/student_notifications.h"
#include "screens/student/student_screen.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"

#include "../support/frame_stats.h"
#include "../support/server_bench_main.h"

namespace {

// Workspace and both benchmarks use it unchecked, so a benchmark can run only after
// runOnLocalServer has been given it by main.
LocalServer* gServer = nullptr;

// Each step first lets the event loop run for at least 2 ms, so that replies and queued calls are
// handled, then moves the ticker by 16. Animation time thus runs ahead of the wall clock: the
// default 20 steps advance it by 320 in about 40 ms of waiting.
void settle(int frames = 20) {
  for (int i = 0; i < frames; ++i) {
    QTest::qWait(2);
    AppTicker::instance().advance(16);
  }
}

QJsonObject feedOf(int days, int perDay) {
  QJsonArray groups;
  for (int d = 0; d < days; ++d) {
    QJsonArray items;
    for (int i = 0; i < perDay; ++i) {
      // Numbered across the days, which keeps the ids unique. With 50 a day, d = 2 and i = 5 give
      // n = 105: id n-105, step 26, time 13:05, unread, tone "fail" and, being odd, no body.
      const int n = d * perDay + i;
      QJsonObject row{{"id", QStringLiteral("n-%1").arg(n)},
                      {"title", QStringLiteral("%1-qadam tasdiqlandi").arg(1 + n % 40)},
                      {"timeLabel", QStringLiteral("%1:%2").arg(8 + i % 12).arg(i % 60, 2, 10, QChar(u'0'))},
                      {"isRead", n % 3 != 0},
                      {"tone", QStringList{"pass", "fail", "accent", "primary"}[n % 4]},
                      {"icon", "✓"}};
      if (n % 2 == 0) row.insert("body", QStringLiteral("Ustoz %1-qadamni ko'rib chiqdi va baho qo'ydi").arg(1 + n % 40));
      items.append(row);
    }
    groups.append(QJsonObject{{"day", QStringLiteral("%1-dekabr").arg(1 + d)}, {"items", items}});
  }
  const int total = days * perDay;
  return {{"groups", groups}, {"unread", total / 3}, {"unreadLabel", QStringLiteral("%1 ta yangi").arg(total / 3)},
          {"total", total}};
}

// The demo student's workspace as the root view, mounted as the host mounts the program.
struct Workspace {
  // The order of the members matters: they are destroyed from the last to the first, so the mount
  // goes before this struct's hold on the client, and the session store that the client was built
  // on goes last.
  MemorySessionStore sessions;
  std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(sessions);
  std::unique_ptr<HostMount> mount;
  // Owned by the mounted view, not by this struct; valid only while the mount lives.
  StudentScreen* screen = nullptr;

  Workspace() {
    api->setBaseUrl(gServer->apiBase());
    // Signed in before the mount, so the page starts with a session in place.
    signIn(*api, {"+998900000005", "student123"});
    const QString base = gServer->apiBase();
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = std::vector<state::Override>{
        apiClientProvider.overrideWithValue(api),
        connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
    // The factory keeps the address of the member, copied into the lambda, so it does not depend
    // on this local. The struct can be neither copied nor moved, so that address holds as long as
    // the struct does.
    StudentScreen** made = &screen;
    setup.rootView = [made] {
      auto page = std::make_unique<StudentScreen>();
      *made = page.get();
      return page;
    };
    mount = std::make_unique<HostMount>(QSize(1280, 800), std::move(setup));
    settle(40);
  }
  // Runs before the members are destroyed, so events still pending are handled while the page and
  // the client exist.
  ~Workspace() { settle(5); }
};

// Both vectors hold one entry per frame, but their percentiles are taken separately: the wall and
// CPU p95 may come from different frames.
void report(benchmark::State& state, const std::vector<double>& wall, const std::vector<double>& cpu) {
  state.counters["frames"] = double(wall.size());
  state.counters["p50_ms"] = pct(wall, 0.50);
  state.counters["p95_ms"] = pct(wall, 0.95);
  state.counters["cpu_p50_ms"] = pct(cpu, 0.50);
  state.counters["cpu_p95_ms"] = pct(cpu, 0.95);
  state.counters["max_ms"] = wall.empty() ? 0.0 : *std::max_element(wall.begin(), wall.end());
}

void BM_SwitchTabs(benchmark::State& state) {
  gServer->reset();
  Workspace w;
  std::vector<double> wall, cpu;
  // Kept outside the iterations so the round carries on from one to the next. With five tabs the
  // order is 1, 2, 3, 4, 0, and 5 iterations of 10 switches visit each tab 10 times.
  int tab = 0;
  for (auto _ : state) {
    for (int round = 0; round < 10; ++round) {
      tab = (tab + 1) % int(w.screen->tabs().size());
      QElapsedTimer t;
      t.start();
      const double c0 = threadCpuMs();
      w.screen->selectTab(tab);
      QApplication::processEvents();
      // repaint() paints at once instead of queueing, which puts a full paint of the window inside
      // the measured time.
      w.mount->window()->repaint();
      wall.push_back(double(t.nsecsElapsed()) / 1e6);
      cpu.push_back(threadCpuMs() - c0);
      settle(10);  // its data comes and the entrance plays, outside the frame
    }
  }
  report(state, wall, cpu);
  state.counters["pages_built"] = w.screen->pagesBuilt();
}
// The library's own time also includes the settling after each switch, so compare the counters,
// not that column.
BENCHMARK(BM_SwitchTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFeed1000(benchmark::State& state) {
  gServer->reset();
  // Set before the workspace is built, so that no earlier fetch can bring the server's ordinary
  // feed.
  gServer->fault({{"method", "GET"}, {"path", "/notifications"}, {"body", feedOf(20, 50)}});
  Workspace w;
  w.screen->openNotifications();
  NotificationsScreen* page = nullptr;
  // The page is looked up again each round because it may not exist yet, and finding it is not
  // enough: its body must have become the list. The wait ends after 500 rounds.
  for (int i = 0; i < 500 && !(page && page->bodyKind() == NotificationsScreen::BodyKind::list); ++i) {
    settle(1);
    page = w.screen->findChild<NotificationsScreen*>();
  }
  LazyListView* list = page ? page->findChild<LazyListView*>("notificationsList") : nullptr;
  if (!list) {
    state.SkipWithError("the feed never came");
    return;
  }
  settle(40);
  std::vector<double> wall, cpu;
  int mostBuilt = 0;
  for (auto _ : state) {
    QScrollBar* bar = list->verticalScrollBar();
    // The way down tests the current maximum at each step, so it goes on if the list has grown
    // meanwhile; the way back starts from the maximum reached by then.
    for (int dir : {1, -1}) {
      // The range grows as rows are measured: read it every frame.
      for (int y = dir > 0 ? 0 : bar->maximum(); dir > 0 ? y <= bar->maximum() : y >= 0; y += 36 * dir) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        bar->setValue(y);
        QApplication::processEvents();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - c0);
        mostBuilt = std::max(mostBuilt, list->builtCount());
      }
    }
  }
  report(state, wall, cpu);
  state.counters["most_built"] = mostBuilt;
}
BENCHMARK(BM_ScrollFeed1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return runOnLocalServer(argc, argv, gServer);
}
