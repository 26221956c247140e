// The section list under load, offscreen: the first build and the scroll
// frames (scroll, lay out, paint the viewport) of a 10 000-row list and a
// 2 000-row table, and the heap a list adds on top of its rows' data.
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/panels.h"

#include "../support/frame_stats.h"

namespace {

// Generates rows, shows them in a real window and reports time and heap as benchmark counters.
// plainRows and tableOf make the items, Window lays them out and paints them once, and firstBuild,
// scrollFrames and BM_Memory measure around it. The two timing helpers take a function that makes
// the items, because Window consumes them and each window needs its own set. A heap reading is the
// allocator's total for the process, so it means something only as a difference from an earlier
// one.
double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// The constructor returns only after the first layout and paint, so timing it covers the whole
// first build. The layout makes list a child of window, which deletes it; the raw pointer is valid
// only as long as this object lives.
struct Window {
  QWidget window;
  LazyListView* list;
  explicit Window(std::vector<LazyItem> children) {
    window.resize(1280, 800);
    AppScope::of(&window)->setWindowSize(QSizeF(1280, 800));
    auto* lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    list = new LazyListView(std::move(children));
    lay->addWidget(list);
    window.show();
    // Handles the pending show and resize events first, so that layoutNow works with the list's
    // real size; repaint then paints at once instead of queueing an update.
    QApplication::processEvents();
    list->layoutNow();
    list->viewport()->repaint();
  }
};

// Each row is a closure that creates its widget when called, so making the rows creates no
// widgets. All n rows go into one LazyColumn, and the returned vector holds that single item.
std::vector<LazyItem> plainRows(int n) {
  std::vector<LazyItem> rows;
  rows.reserve(size_t(n));
  const AppTextStyle style = AppTheme::light().text.bodyLarge.ui();
  for (int i = 0; i < n; ++i) {
    rows.push_back(LazyItem::widget([i, style] {
      auto* w = new QWidget;
      auto* l = new QVBoxLayout(w);
      l->setContentsMargins(18, 12, 18, 12);
      l->addWidget(new AppText(QStringLiteral("Qadam %1 — takrorlash va mashq").arg(i), style));
      return w;
    }));
  }
  return {std::make_shared<LazyColumn>(std::move(rows))};
}

std::shared_ptr<AppDataTable> tableOf(int n) {
  std::vector<AppColumn> cols{{.label = "TALABA", .flex = 3}, {.label = "FILIAL", .flex = 2},
                              {.label = "HOLAT", .flex = 2}, {.label = "TO'LOV", .flex = 2, .alignment = Qt::AlignRight}};
  const AppTextStyle style = AppTheme::light().text.bodyMedium.ui();
  // The text and style are captured by value because the cell functions run after this function
  // has returned.
  auto text = [style](QString s) -> AppCell { return [s, style](const CellContext&) { return new AppText(s, style); }; };
  std::vector<AppDataRow> rows;
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    // Cells follow the order of cols. The values vary by row: rows 0, 3, 6 and so on get examTalab
    // and the others ochiq, while the amount runs from 300 to 396, so row 100 shows 303.
    rows.push_back({.cells = {[i](const CellContext&) { return new PersonCell(QStringLiteral("Talaba %1 Karimov").arg(i), QStringLiteral("+998 90 123 45 67")); },
                              text(QStringLiteral("Chilonzor")),
                              [i](const CellContext&) { return new StatusChip(i % 3 ? StatusChipKind::ochiq : StatusChipKind::examTalab); },
                              text(QStringLiteral("%1 000 so'm").arg(300 + i % 97))}});
  }
  return std::make_shared<AppDataTable>(cols, rows, 760);
}

// Making the items and writing the counter are kept out of the time. The window is destroyed at
// the end of the iteration, after timing has resumed, so its teardown is counted along with its
// construction.
void firstBuild(benchmark::State& state, const std::function<std::vector<LazyItem>()>& make) {
  for (auto _ : state) {
    state.PauseTiming();
    auto children = make();
    state.ResumeTiming();
    Window w(std::move(children));
    benchmark::DoNotOptimize(w.list->builtCount());
    state.PauseTiming();
    state.counters["built"] = w.list->builtCount();
    state.ResumeTiming();
  }
}

// Frames of 36 px down and back up, each scrolled, laid out and painted
// (the exposed strip and what moved); p50 and p95 in ms.
void scrollFrames(benchmark::State& state, const std::function<std::vector<LazyItem>()>& make) {
  Window w(make());
  std::vector<double> frames, cpu;
  int mostBuilt = 0;
  for (auto _ : state) {
    QScrollBar* bar = w.list->verticalScrollBar();
    // Caps the travel at 54 000 px, so a pass has at most 1501 positions each way, both ends
    // included, however long the list is.
    const int limit = std::min(bar->maximum(), 36 * 1500);
    for (int dir : {1, -1}) {
      // The upward pass starts at limit itself, which need not be a multiple of 36. With a limit
      // of 100 the positions are 0, 36, 72 going down and 100, 64, 28 going up.
      for (int y = dir > 0 ? 0 : limit; dir > 0 ? y <= limit : y >= 0; y += 36 * dir) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        bar->setValue(y);
        QApplication::processEvents();  // paints what changed, as a frame would
        frames.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
        // The peak number of rows built at one time, which shows whether the list stays lazy while
        // scrolling.
        mostBuilt = std::max(mostBuilt, w.list->builtCount());
      }
    }
  }
  // pct and frames.back() need ascending order. The vectors are sorted separately, so a wall time
  // and a CPU time at the same percentile may come from different frames.
  std::sort(frames.begin(), frames.end());
  std::sort(cpu.begin(), cpu.end());
  // The index is rounded down: with 3002 frames, p95 is element 2850.
  auto pct = [](const std::vector<double>& v, double p) { return v.empty() ? 0.0 : v[size_t(p * (v.size() - 1))]; };
  state.counters["frames"] = double(frames.size());
  state.counters["p50_ms"] = pct(frames, 0.50);
  state.counters["p95_ms"] = pct(frames, 0.95);
  // The frame's own work on the UI thread, apart from a busy machine's waits.
  state.counters["cpu_p50_ms"] = pct(cpu, 0.50);
  state.counters["cpu_p95_ms"] = pct(cpu, 0.95);
  state.counters["max_ms"] = frames.empty() ? 0.0 : frames.back();
  state.counters["most_built"] = mostBuilt;
}

void BM_FirstBuildList10k(benchmark::State& s) { firstBuild(s, [] { return plainRows(10000); }); }
void BM_ScrollList10k(benchmark::State& s) { scrollFrames(s, [] { return plainRows(10000); }); }
void BM_FirstBuildTable2k(benchmark::State& s) {
  firstBuild(s, [] { return std::vector<LazyItem>{tableOf(2000)}; });
}
void BM_ScrollTable2k(benchmark::State& s) {
  scrollFrames(s, [] { return std::vector<LazyItem>{tableOf(2000)}; });
}

// Heap of the rows' own data, then what the list adds once built and laid out.
void BM_Memory(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    malloc_trim(0);
    const double base = heapMb();
    // This reference keeps the table alive past the window, so its data is in both heap readings
    // and subtracting model leaves what the list added. For 10 000 rows, 1 MB added comes to about
    // 105 bytes per row.
    auto table = tableOf(n);
    const double model = heapMb() - base;
    {
      Window w({table});
      QApplication::processEvents();
      const double withList = heapMb() - base;
      state.counters["model_MB"] = model;
      state.counters["list_MB"] = withList - model;
      state.counters["list_bytes_per_row"] = (withList - model) * 1024 * 1024 / n;
      state.counters["built"] = w.list->builtCount();
    }
    QApplication::processEvents();
  }
}

}  // namespace

BENCHMARK(BM_FirstBuildList10k)->Unit(benchmark::kMillisecond)->Iterations(3);
// One iteration is enough here, since a single pass already yields a frame sample for every scroll
// position.
BENCHMARK(BM_ScrollList10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstBuildTable2k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollTable2k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Memory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppTicker::instance().useManualClock(true);  // entrances do not run between frames
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
