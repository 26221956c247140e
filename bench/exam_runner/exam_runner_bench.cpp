// The exam runner's main-thread cost, offscreen: the time from tapping an
// answer to the next question painted (the local server's own time left out:
// main-thread CPU time, which does not run while the reply is on its way), and
// the frame time while listening (the pulsing microphone and the progress
// fill moving), with its 95th percentile.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/exam_repository.h"
#include "core/offline_store_provider.h"
#include "data_test_support.h"
#include "local_server.h"
#include "screens/exam/exam_question_parts.h"
#include "screens/exam/exam_question_view.h"
#include "screens/exam/exam_runner.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_motion.h"

namespace {

LocalServer* gServer = nullptr;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

class Header : public ExamRunnerHeader {
 public:
  void setAttempt(const ExamAttempt&) override {}
  QSize sizeHint() const override { return {400, 56}; }
};

// No host: the speech and audio services answer as unavailable at once, so
// only the runner's own work is measured.
struct World {
  MemorySessionStore sessions;
  std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(sessions);
  std::unique_ptr<HostMount> mount;
  QPointer<state::ProviderScope> scope;
  QWidget* host = nullptr;
  ExamRunner* runner = nullptr;

  World() {
    api->setBaseUrl(gServer->apiBase());
    signIn(*api, {"+998900000006", "station123"});
    const QString base = gServer->apiBase();
    // The runner's host page as the root view, mounted as the host mounts the program.
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = std::vector<state::Override>{
        apiClientProvider.overrideWithValue(api),
        connectivityProvider.overrideWith([base] { return std::make_unique<ConnectivityService>(base, 3'600'000); })};
    setup.rootView = [] {
      auto page = std::make_unique<QWidget>();
      auto* lay = new QVBoxLayout(page.get());
      lay->setContentsMargins(0, 0, 0, 0);
      return page;
    };
    mount = std::make_unique<HostMount>(QSize(1280, 800), std::move(setup));
    scope = mount->scope();
    host = mount->root();
  }
  void start() {
    delete runner;
    auto repo = scope->container().read(examRepositoryProvider);
    ExamRunner::Options o;
    o.attempt = awaitTask(repo->start(QStringLiteral("s-1")));
    o.header = new Header;
    o.fitted = true;
    o.onExit = [] {};
    o.onAttemptChanged = [](const ExamAttempt&) {};
    runner = new ExamRunner(std::move(o), host);
    host->layout()->addWidget(runner);
    runner->show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
  }
};

void BM_AnswerToNextQuestionPainted(benchmark::State& state) {
  gServer->reset();
  World w;
  w.start();
  std::vector<double> times;
  for (auto _ : state) {
    if (!w.runner->question() || w.runner->result()) {
      state.PauseTiming();
      gServer->reset();
      signIn(*w.api, {"+998900000006", "station123"});
      w.start();
      state.ResumeTiming();
    }
    const ExamQuestion q = *w.runner->question();
    // The local server's right option of its n-th question sits at n - 1 mod 4.
    const int n = q.id.split(QStringLiteral("-q")).value(1).toInt();
    ExamOptionRow* row = w.runner->questionView()->optionsColumn()->rows().value((n - 1) % 4);
    const double cpu0 = threadCpuSeconds();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
    while (w.runner->question() && w.runner->question()->id == q.id && !w.runner->result())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    w.runner->repaint();
    const double s = threadCpuSeconds() - cpu0;
    times.push_back(s * 1000);
    state.SetIterationTime(s);
  }
  state.counters["p95_ms"] = percentile(times, 0.95);
}
BENCHMARK(BM_AnswerToNextQuestionPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_FrameWhileListening(benchmark::State& state) {
  AppTicker::instance().useManualClock(true);
  ExamQuestionView view({});
  view.resize(1280, 800);
  ExamQuestionView::Props p;
  p.question.counterLabel = QStringLiteral("SAVOL 3 / 6");
  p.question.sectionLabel = QStringLiteral("Chuqur");
  p.question.section = ExamSection::chuqur;
  p.question.prompt = QStringLiteral("\"apple\" so'zining tarjimasini ayting");
  p.question.options = {{0, "A", "olma"}, {1, "B", "nok"}, {2, "C", "gilos"}, {3, "D", "olxo'ri"}};
  p.fitted = true;
  p.micState = ExamMicState::listening;
  p.heard = QStringLiteral("olma");
  view.setProps(p);
  view.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  std::vector<double> frames;
  int k = 0;
  for (auto _ : state) {
    if (k++ % 30 == 0) {  // the fill keeps moving: a new percentage every half second
      p.question.progressPercent = (p.question.progressPercent + 17) % 101;
      view.setProps(p);
    }
    const auto t0 = std::chrono::steady_clock::now();
    AppTicker::instance().advance(16);
    view.repaint();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frames.push_back(s * 1000);
    state.SetIterationTime(s);
  }
  state.counters["p95_ms"] = percentile(frames, 0.95);
  state.counters["max_ms"] = percentile(frames, 1.0);
}
BENCHMARK(BM_FrameWhileListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  LocalServer server;
  if (!server.start()) return 1;
  gServer = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
