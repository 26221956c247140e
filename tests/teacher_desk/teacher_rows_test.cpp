// The queue's rows as drawn, from an answer injected in place of the demo's:
// the form at each section width (cards, grid, table) and where a tap
// selects, the exam chip only on a done row, dimmed rows at half opacity
// (sampled pixels), full-width buttons in cards, and the tiles' selection
// fade on the kit's ticker.
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include "core/progress_repository.h"
#include "screens/teacher/queue_section.h"
#include "teacher_program.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

using namespace teacher_test;

namespace {

QJsonObject queueRow(const char* id, const char* name, bool done, bool examTalab, bool dimmed) {
  return {{"studentId", id},
          {"fullName", name},
          {"stepId", 20},
          {"stepLabel", "20-qadam"},
          {"video", QJsonObject{{"label", "5/5"}, {"isReady", true}}},
          {"teamLead", QJsonObject{{"isReady", true}, {"label", "Tayyor"}}},
          {"examTalab", examTalab},
          {"done", done},
          {"dimmed", dimmed}};
}

// d-1 done with an exam due, d-2 waiting with an exam flag (no chip while not
// done), d-3 a dimmed twin of d-2.
void injectQueue() {
  const QJsonObject body{
      {"kpi", QJsonObject{{"navbatda", 2}, {"bugunTasdiqlandi", 1}, {"examTalab", 1}, {"qizilRoyxatda", 0}}},
      {"items", QJsonArray{queueRow("d-1", "Dilshod Tursunov", true, true, false),
                           queueRow("d-2", "Gulnora Ergasheva", false, true, false),
                           queueRow("d-3", "Sardor Qodirov", false, false, true)}}};
  server()->fault({{"method", "GET"}, {"path", "/progress/queue"}, {"status", 200}, {"body", body}, {"times", -1}});
}

// The window's pixel at a point of w.
QColor pixelAt(Program& p, QWidget* w, QPoint at) {
  const QImage shot = p.window->grab().toImage();
  return shot.pixelColor(w->mapTo(p.window.get(), at));
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor half(const QColor& a, const QColor& b) {
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The row, card or tile holding a student's widgets, whatever the form.
template <class W>
W* holderOf(Program& p, const QString& childName) {
  for (W* w : p.window->findChildren<W*>())
    if (w->isVisible() && w->template findChild<QWidget*>(childName)) return w;
  return nullptr;
}

// Resizes the window until the queue section is `width` wide.
void sectionWidth(Program& p, int width) {
  for (int i = 0; i < 4 && p.queue()->width() != width; ++i)
    p.resize(p.window->width() + width - p.queue()->width(), 1400);
}

}  // namespace

using TeacherRows = TeacherDesk;

TEST_F(TeacherRows, FormsChipAndDimmingAtEachWidth) {
  injectQueue();
  Program p(QSize(1280, 800));
  p.signIn(QStringLiteral("d-1"));
  struct Row {
    const char* name;
    int windowWidth;      // a compact window when set
    int width;            // else the section's width
    bool table;           // rows (DataTableRowView) rather than cards
    bool selects;
  };
  const Row rows[] = {
      {"compact window: cards", 480, 0, false, false},
      {"839: a grid of cards", 0, 839, false, false},
      {"840: the table, rows select", 0, 840, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Tall enough for every card to be on screen.
    if (r.windowWidth) p.resize(r.windowWidth, 1400);
    else sectionWidth(p, r.width);
    if (!r.windowWidth) {
      ASSERT_EQ(p.queue()->width(), r.width);
    }
    AppTicker::instance().advance(2000);
    turns(20);
    ASSERT_NE(p.findButton("approve:d-1"), nullptr);
    QWidget* holder1 = r.table ? static_cast<QWidget*>(holderOf<DataTableRowView>(p, "approve:d-1"))
                               : holderOf<DataRowCard>(p, "approve:d-1");
    ASSERT_NE(holder1, nullptr) << (r.table ? "a table row" : "a card");

    // A done row: "O'tdi ✓" on a disabled soft button, with the exam chip.
    AppButton* done = p.findButton("approve:d-1");
    EXPECT_EQ(done->options().label, QStringLiteral("O'tdi ✓"));
    EXPECT_EQ(done->options().kind, AppButtonKind::soft);
    EXPECT_TRUE(done->isDisabled());
    StatusChip* chip = holder1->findChild<StatusChip*>();
    ASSERT_NE(chip, nullptr) << "EXAM TALAB on the done row";
    EXPECT_EQ(chip->kind(), StatusChipKind::examTalab);
    // Not done: never the chip, whatever the flag says.
    QWidget* holder2 = r.table ? static_cast<QWidget*>(holderOf<DataTableRowView>(p, "approve:d-2"))
                               : holderOf<DataRowCard>(p, "approve:d-2");
    ASSERT_NE(holder2, nullptr);
    EXPECT_EQ(holder2->findChild<StatusChip*>(), nullptr);

    // Cards: the buttons span the card (14-px margins each side).
    if (!r.table) {
      for (const char* id : {"approve:d-1", "approve:d-2"}) {
        AppButton* b = p.findButton(id);
        QWidget* card = holderOf<DataRowCard>(p, id);
        EXPECT_EQ(b->width(), card->width() - 28) << id << " is full width";
      }
    }

    // The dimmed row at half opacity: its button is its twin's colour halfway
    // to what lies under the row.
    AppButton* plain = p.findButton("approve:d-2");
    AppButton* dim = p.findButton("approve:d-3");
    ASSERT_NE(dim, nullptr);
    const QPoint at(10, plain->height() / 2);
    const QColor twin = pixelAt(p, plain, at);
    EXPECT_TRUE(near(twin, QColor::fromRgba(AppColors::brand), 10)) << twin.name().toStdString();
    QColor under = TableFrame::fill();
    if (r.table) under = holderOf<DataTableRowView>(p, "approve:d-3")->restingBackground();
    const QColor dimmed = pixelAt(p, dim, at);
    EXPECT_TRUE(near(dimmed, half(twin, under), 8))
        << dimmed.name().toStdString() << " vs " << half(twin, under).name().toStdString();

    // A tap selects only at 840.
    QWidget* tapped = r.table ? static_cast<QWidget*>(holderOf<DataTableRowView>(p, "approve:d-2"))
                              : holderOf<DataRowCard>(p, "approve:d-2");
    QTest::mouseClick(tapped, Qt::LeftButton, {}, QPoint(30, 20));
    turns(10);
    EXPECT_EQ(p.queue()->twoPaneShown(), r.selects);
    if (r.selects) {
      // The tiles: the chip on the done one, the dimmed one at half opacity.
      ASSERT_NE(p.find("tile:d-1"), nullptr);
      EXPECT_NE(p.find("tile:d-1")->findChild<StatusChip*>(), nullptr);
      EXPECT_EQ(p.find("tile:d-2")->findChild<StatusChip*>(), nullptr);
      // The top border's anti-aliased row is half border, half page: the
      // dimmed tile's is halfway from the plain one's to the page under it.
      QWidget* t1 = p.find("tile:d-1");  // unselected, as the dimmed one
      QWidget* t3 = p.find("tile:d-3");
      const QPoint edge(t1->width() / 2, 1);
      const QColor border = pixelAt(p, t1, edge);
      const QColor page = pixelAt(p, t3, QPoint(t3->width() / 2, t3->height() + 5));
      const QColor faded = pixelAt(p, t3, edge);
      EXPECT_TRUE(near(faded, half(border, page), 8))
          << faded.name().toStdString() << " vs " << half(border, page).name().toStdString();
      p.queue()->closeDetail();
      turns(10);
    }
  }
  p.resize(480, 900);
  AppTicker::instance().advance(2000);
  p.save("teacher_queue_rows_480.png");
}

TEST_F(TeacherRows, TileSelectionFadesOnTheTicker) {
  Program p(QSize(1280, 800));
  p.signIn();
  const std::optional<TeacherQueue> queue = [&]() -> std::optional<TeacherQueue> {
    const auto v = p.container().read(teacherQueueProvider);
    return v.valueOrNull() ? std::optional<TeacherQueue>(*v.valueOrNull()) : std::nullopt;
  }();
  ASSERT_TRUE(queue && queue->items.size() >= 2);
  const QueueRow first = queue->items[0], second = queue->items[1];
  p.queue()->select(first);
  AppTicker::instance().advance(400);
  turns(10);
  ASSERT_TRUE(p.queue()->twoPaneShown());

  // The fill inside the tile's top border: white unselected, light violet selected.
  const QColor white(Qt::white), wash = QColor::fromRgba(AppColors::brandWash);
  auto fill = [&](const QueueRow& r) {
    QWidget* tile = p.find("tile:" + r.studentId);
    EXPECT_NE(tile, nullptr) << r.studentId.toStdString();
    return tile ? pixelAt(p, tile, QPoint(tile->width() / 2, 5)) : QColor();
  };
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the ticker stands still
  };
  EXPECT_TRUE(near(fill(first), wash, 2)) << "opening the pane does not fade";

  // Another tile by keyboard: the old one fades out, the new one in, over 150 ms.
  QTest::keyClick(p.find<FocusRing>("tileRing:" + second.studentId), Qt::Key_Space);
  settle();
  ASSERT_EQ(p.queue()->selectedStudent(), std::optional<QString>(second.studentId));
  // Announced as buttons that carry their selection.
  for (const auto& [id, selected] : {std::pair{second.studentId, true}, std::pair{first.studentId, false}}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p.find<FocusRing>("tileRing:" + id));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button) << id.toStdString();
    EXPECT_EQ(bool(a->state().selected), selected) << id.toStdString();
  }
  EXPECT_TRUE(near(fill(second), white, 2)) << "starts unselected";
  EXPECT_TRUE(near(fill(first), wash, 2)) << "starts selected";
  AppTicker::instance().advance(75);
  settle();
  const QColor mid = fill(second);
  EXPECT_TRUE(mid.red() < white.red() - 1 && mid.red() > wash.red() + 1) << "halfway: " << mid.name().toStdString();
  AppTicker::instance().advance(80);
  settle();
  EXPECT_TRUE(near(fill(second), wash, 1)) << fill(second).name().toStdString();
  EXPECT_TRUE(near(fill(first), white, 1)) << fill(first).name().toStdString();

  // Reduced motion: the new look at once.
  AppScope::of(p.window.get())->setReduceMotion(true);
  QTest::keyClick(p.find<FocusRing>("tileRing:" + first.studentId), Qt::Key_Return);
  settle();
  EXPECT_TRUE(near(fill(first), wash, 1)) << fill(first).name().toStdString();
  EXPECT_TRUE(near(fill(second), white, 1)) << fill(second).name().toStdString();
  AppScope::of(p.window.get())->clearReduceMotion();
}
