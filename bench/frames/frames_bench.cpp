// Frame times of every section of each workspace while it scrolls and
// animates: the real program in process (the shared program fixture) on the
// offscreen platform against the local server with --demo-scale 10000, the
// window 1360 x 860. A frame is one step of the kit's ticker (16 ms) with a
// wheel step on the section's largest scroll area and the pointer moving
// over its rows, then the events it caused handled and the window painted.
// Halfway through, a section that can be pulled to refresh is refreshed, so
// the frames in which its data arrives again are measured too.
// Each frame's wall time and main-thread CPU time are kept; a workspace's
// heaviest page is its section with the worst 95th percentile.
//
//   frames_bench [--frames=N]    frames per section (default 240)
//                [--section=TEXT]  only the sections whose title contains TEXT
//                                  (with --benchmark_filter=ROLE, one page)
//                [--trace]         each frame's CPU time and start (monotonic s) on stderr
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "local_server.h"
#include "program_harness.h"
#include "screens/student/student_screen.h"
#include "screens/super_admin/content_section.h"
#include "theme/app_motion.h"
#include "widgets/desk_shell.h"
#include "widgets/app_text.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"

namespace {

LocalServer* gServer = nullptr;
int gFrames = 240;
QString gSection;  // empty: every section
bool gTrace = false;

bool wanted(const QString& section) { return gSection.isEmpty() || section.contains(gSection, Qt::CaseInsensitive); }

double nowMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Row {
  QString workspace, section;
  int scrollRange = 0;
  double p95 = 0, worst = 0, cpuP95 = 0, cpuWorst = 0;
};
std::vector<Row> gRows;

// The section's largest visible scroll area that can scroll.
QAbstractScrollArea* scroller(QWidget* root) {
  QAbstractScrollArea* best = nullptr;
  for (QAbstractScrollArea* a : root->findChildren<QAbstractScrollArea*>()) {
    if (!a->isVisible() || a->verticalScrollBar()->maximum() <= 0) continue;
    if (!best || a->width() * a->height() > best->width() * best->height()) best = a;
  }
  return best;
}

// Data in, skeletons gone, entrances played.
void settle(QWidget* page) {
  waitUntil(
      [page] {
        for (Skeleton* s : page->findChildren<Skeleton*>())
          if (s->isVisible()) return false;
        return true;
      },
      800);
  turns(10);
  AppTicker::instance().advance(600);
  turns(5);
}

// With --trace: the widgets painted in a frame, by class.
struct PaintCount : QObject {
  std::map<QByteArray, int> byClass;
  qint64 area = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType()) {
      ++byClass[o->metaObject()->className()];
      const QRect r = static_cast<QPaintEvent*>(e)->rect();
      area += qint64(r.width()) * r.height();
    }
    return false;
  }
  QByteArray take() {
    QByteArray out = "px " + QByteArray::number(area);
    for (const auto& [k, v] : byClass) out += " " + k + "=" + QByteArray::number(v);
    byClass.clear();
    area = 0;
    return out;
  }
};

Row measure(const QString& workspace, const QString& section, QWidget* page) {
  settle(page);
  Row row{workspace, section};
  // A refresh may build the section's list anew: both are looked up again then.
  QPointer<QAbstractScrollArea> area = scroller(page);
  QPointer<QWidget> target = area ? area->viewport() : page;
  if (area) row.scrollRange = area->verticalScrollBar()->maximum();
  std::vector<double> wall, cpu;
  PaintCount paints;
  if (gTrace) qApp->installEventFilter(&paints);
  int direction = -1;  // wheel down first
  // Halfway the section is pulled to refresh (when it can be): its data comes
  // again and the frames it arrives in count like the others.
  QPointer<Refreshable> pull;
  for (Refreshable* r : page->findChildren<Refreshable*>())
    if (r->isVisible()) pull = r;
  std::optional<QCoro::Task<void>> refreshing;
  bool arrived = false;
  int frames = gFrames;
  for (int f = 0; f < frames; ++f) {
    if (pull && f == gFrames / 2) {
      refreshing.emplace(pull->refresh());
      frames += 2000;  // at most; it ends 30 frames after the data is in
    }
    // A refresh that built the section anew has ended with its old list.
    if (refreshing && !arrived && (!pull || !pull->refreshing())) {
      arrived = true;
      frames = std::max(gFrames, f + 30);
    }
    if (!target) {
      area = scroller(page);
      target = area ? area->viewport() : page;
    }
    const double w0 = nowMs(CLOCK_MONOTONIC), c0 = nowMs(CLOCK_THREAD_CPUTIME_ID);
    // The pointer walks down over the rows, 23 px a frame, and starts again.
    const int span = std::max(1, target->height() - 20);
    const int y = 10 + (f * 23) % span;
    const QPoint at(target->width() / 3, y);
    QTest::mouseMove(target, at);
    if (area) {
      QScrollBar* bar = area->verticalScrollBar();
      if (bar->value() >= bar->maximum()) direction = 1;
      if (bar->value() <= bar->minimum()) direction = -1;
      QWheelEvent wheel(QPointF(at), target->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 60 * direction),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &wheel);
    }
    AppTicker::instance().advance(16);
    // What the step posted (layouts, then the window's update) is handled now.
    QApplication::processEvents();
    QApplication::processEvents();
    wall.push_back(nowMs(CLOCK_MONOTONIC) - w0);
    cpu.push_back(nowMs(CLOCK_THREAD_CPUTIME_ID) - c0);
    if (gTrace)
      fprintf(stderr, "frame %d%s%s cpu %.1f wall %.1f at %.6f %s\n", f, pull && f == gFrames / 2 ? " pull" : "",
              refreshing && !arrived ? " refreshing" : "", cpu.back(), wall.back(), w0 / 1e3, paints.take().constData());
  }
  row.p95 = percentile(wall, 0.95);
  row.worst = *std::max_element(wall.begin(), wall.end());
  row.cpuP95 = percentile(cpu, 0.95);
  row.cpuWorst = *std::max_element(cpu.begin(), cpu.end());
  gRows.push_back(row);
  saveShot(page->window(), QStringLiteral("frames-%1-%2").arg(workspace, QString::number(gRows.size())).replace(' ', '-'));
  return row;
}

struct Workspace {
  const char* name;
  const char* phone;  // as typed: the field holds the "+998" prefix
  const char* password;
  const char* location;
};

void BM_Frames(benchmark::State& state, Workspace ws) {
  for (auto _ : state) {
    ProgramHarness h(*gServer, QSize(1360, 860));
    h.signIn(QString::fromLatin1(ws.phone), QString::fromLatin1(ws.password), QString::fromLatin1(ws.location));
    if (h.location() != QString::fromLatin1(ws.location)) {
      state.SkipWithError("sign-in failed");
      return;
    }
    QWidget* page = h.page();
    Row heaviest;
    auto keep = [&](const Row& r) {
      if (r.p95 >= heaviest.p95) heaviest = r;
    };
    if (auto* desk = page->findChild<DeskShell*>(); desk || qobject_cast<DeskShell*>(page)) {
      if (!desk) desk = qobject_cast<DeskShell*>(page);
      for (int i = 0;; ++i) {
        desk->select(i);
        if (desk->current() != i) break;
        turns(3);
        if (wanted(desk->header()->title()->text()))
          keep(measure(QString::fromLatin1(ws.name), desk->header()->title()->text(), page));
        // The content section's step editor, on a published step with its vocabulary.
        if (auto* content = desk->findChild<ContentSection*>(); content && wanted(QStringLiteral("Qadam tahriri"))) {
          content->openForm(10);
          turns(3);
          keep(measure(QString::fromLatin1(ws.name), QStringLiteral("Qadam tahriri (10-qadam)"), page));
        }
      }
    } else if (auto* student = qobject_cast<StudentScreen*>(page)) {
      for (int i = 0; i < int(student->tabs().size()); ++i) {
        student->selectTab(i);
        turns(3);
        if (wanted(student->tabs()[size_t(i)].label))
          keep(measure(QString::fromLatin1(ws.name), student->tabs()[size_t(i)].label, page));
      }
    } else {
      keep(measure(QString::fromLatin1(ws.name), QStringLiteral("—"), page));
    }
    state.SetLabel(heaviest.section.toStdString());
    state.counters["p95_ms"] = heaviest.p95;
    state.counters["worst_ms"] = heaviest.worst;
    state.counters["cpu_p95_ms"] = heaviest.cpuP95;
  }
}

BENCHMARK_CAPTURE(BM_Frames, super_admin, {"super admin", "900000001", "super123", "/super-admin"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, branch_admin, {"branch admin", "900000002", "admin123", "/filial-admin"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, teacher, {"teacher", "900000003", "teacher123", "/teacher"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, mentor, {"mentor", "900000004", "mentor123", "/mentor"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, student, {"student", "900000005", "student123", "/oquvchi"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, exam_station, {"exam station", "900000006", "station123", "/exam-stansiya"})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The pages at the kit's own text size, whatever the desktop's is: a text
  // scale set on the machine turns tables into cards and the runs no longer compare.
  if (!qEnvironmentVariableIsSet("ZARVEK_TEXT_SCALE")) qputenv("ZARVEK_TEXT_SCALE", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppTicker::instance().useManualClock(true);
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith("--frames=")) gFrames = std::max(10, QByteArray(argv[i]).mid(9).toInt());
    else if (QByteArray(argv[i]) == "--trace") gTrace = true;
    else if (QByteArray(argv[i]).startsWith("--section=")) gSection = QString::fromUtf8(QByteArray(argv[i]).mid(10));
  LocalServer server;
  if (!server.start({QStringLiteral("--demo-scale"), QStringLiteral("10000")})) return 1;
  gServer = &server;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Every section, then the heaviest page of each workspace.
  printf("\n%d frames per section, 1360 x 860\n\n", gFrames);
  printf("| Workspace | Section | Scroll range | p95 | Worst | CPU p95 | CPU worst |\n|---|---|---|---|---|---|---|\n");
  for (const Row& r : gRows)
    printf("| %s | %s | %d px | %.1f ms | %.1f ms | %.1f ms | %.1f ms |\n", qPrintable(r.workspace), qPrintable(r.section),
           r.scrollRange, r.p95, r.worst, r.cpuP95, r.cpuWorst);
  return 0;
}
