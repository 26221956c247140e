// The lazy section list: the walk into entries (pure, table-driven), and the
// list itself on a real QApplication with the manual ticker: what is built
// while scrolling, pooled rows, fades, focus and Tab, adopted widgets.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "../kit/kit_support.h"
#include "theme/app_context.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/scroll_into_view.h"

namespace {

using ms = std::chrono::milliseconds;

// A plain card of a fixed height.
QWidget* box(int h) {
  // Created without a parent, so whoever asks for the widget has to take it over.
  auto* w = new QWidget;
  w->setFixedHeight(h);
  return w;
}
// The item holds a recipe rather than a widget, so the list can build the card again after it has
// been scrolled away. The height is captured by value for those later calls.
LazyItem card(int h = 40) { return LazyItem::widget([h] { return box(h); }); }

// A block that is never split.
class Whole : public LazyBlock {
 public:
  // No piece count means that the block cannot be split. flatten then makes one entry with piece
  // -1 and no block, and the widget comes from build.
  std::optional<int> pieceCount(const AppContextData&, double) const override { return std::nullopt; }
  QWidget* buildPiece(const AppContextData&, int, double) const override { return nullptr; }
  QWidget* build(const AppContextData&) const override { return box(30); }
};

// Splits into a header and one piece per row, so table(2) gives three entries, "#0" to "#2". At
// the compact sizes used below an empty table gives none.
std::shared_ptr<AppDataTable> table(int rows, double minWidth = 560) {
  std::vector<AppColumn> cols{{.label = "ISM", .flex = 2}, {.label = "HOLAT", .flex = 1}};
  std::vector<AppDataRow> data;
  for (int i = 0; i < rows; ++i) {
    // Cells are factories as well: each call returns a new text, and the row number is captured by
    // value because the calls come after this loop.
    data.push_back({.cells = {[i](const CellContext&) { return new AppText(QString("Talaba %1").arg(i), {}); },
                              [](const CellContext&) { return new AppText("OCHIQ", {}); }}});
  }
  return std::make_shared<AppDataTable>(cols, data, minWidth);
}

// A window wide enough for tables to keep their header and rows. Tests pass it to flatten
// directly, without a window on screen.
AppContextData wide() {
  AppContextData c;
  c.windowSize = QSizeF(1280, 800);
  return c;
}

// Keys are paths of child positions joined by "/", with "#" and the piece number for a split
// block. "2/1/0" is the first child of the second child of the third item.
QStringList keysOf(const LazyFlat& f) {
  QStringList out;
  for (int i = 0; i < int(f.entries.size()); ++i) out << f.entryKey(i);
  return out;
}

// A window holding one list.
struct ListHost {
  // The window owns the list through its layout and destroys it, so the plain pointer below is
  // valid as long as the host is.
  QWidget window;
  LazyListView* list;
  // Window size and reduced motion are set before the list exists, so that its first layout
  // already sees them.
  explicit ListHost(std::vector<LazyItem> children, QSize size = QSize(800, 600), bool reduce = false) {
    window.resize(size);
    AppScope::of(&window)->setWindowSize(QSizeF(size));
    if (reduce) AppScope::of(&window)->setReduceMotion(true);
    auto* lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    list = new LazyListView(std::move(children), QMarginsF(0, 0, 0, 0));
    lay->addWidget(list);
    window.show();
    QApplication::processEvents();
    // Ordinary layouts may spread building over several turns. layoutNow finishes it at once, so a
    // test can look at pieces as soon as the host is constructed.
    list->layoutNow();
    // Builds replaced during the first layouts go at the end of the turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The scroll bar clamps the target to its range. The events are processed so that the list can
  // build and place pieces before the test looks at them.
  void scrollTo(int y) {
    list->verticalScrollBar()->setValue(y);
    QApplication::processEvents();
  }
};

}  // namespace

TEST(LazyFlatten, KeysFadesAndPieces) {
  const auto ctx = wide();
  struct Row {
    const char* name;
    std::vector<LazyItem> children;
    // The expected entries in order, and the positions whose fade is taken off the item and
    // handled by the list.
    QStringList keys;
    std::set<QString> fadeKeys;
  };
  std::vector<Row> rows;
  rows.push_back({"plain cards and nested groups",
                  {card(), card(),
                   std::make_shared<LazyColumn>(std::vector<LazyItem>{
                       card(), std::make_shared<LazyColumn>(std::vector<LazyItem>{card(), card(), card(), card()})})},
                  {"0", "1", "2/0", "2/1/0", "2/1/1", "2/1/2", "2/1/3"},
                  {}});
  // A card is not a block, so at the top level nothing needs splitting: the fade stays part of the
  // one entry and no fade key is recorded.
  rows.push_back({"top-level fade around a card stays a FadeUp", {LazyItem::fadeUp(card())}, {"0"}, {}});
  // The table sits at position 1 and has a header and two rows, hence "1#0" to "1#2". The three
  // pieces share a single fade, recorded under "1".
  rows.push_back({"fade around a table is unwrapped", {card(), LazyItem::fadeUp(table(2), ms(30), 8)},
                  {"0", "1#0", "1#1", "1#2"}, {"1"}});
  // Inside a group even a plain card gives up its fade, unlike the top-level card above.
  rows.push_back({"fade inside a group is unwrapped",
                  {std::make_shared<LazyColumn>(std::vector<LazyItem>{LazyItem::fadeUp(card()), card()})},
                  {"0/0", "0/1"}, {"0/0"}});
  // Taking off the outer fade leaves another fade, not a table. The item therefore stays whole and
  // its key has no "#".
  rows.push_back({"only one level is unwrapped", {LazyItem::fadeUp(LazyItem::fadeUp(table(1)))}, {"0"}, {}});
  rows.push_back({"a block that answers none is one entry", {std::make_shared<Whole>()}, {"0"}, {}});
  rows.push_back({"an empty grid is one empty entry", {std::make_shared<CardGrid>(std::vector<std::function<QWidget*()>>{})},
                  {"0"}, {}});
  rows.push_back({"an empty table shows its header", {table(0)}, {"0#0"}, {}});
  // The empty item still uses up position 0, so the card keeps key "1". Keys do not move when a
  // neighbour turns empty.
  rows.push_back({"empty items are skipped", {LazyItem(), card()}, {"1"}, {}});
  for (const Row& r : rows) {
    const LazyFlat f = LazyListView::flatten(r.children, ctx, 900);
    EXPECT_EQ(keysOf(f), r.keys) << r.name << ": " << keysOf(f).join(',').toStdString();
    EXPECT_EQ(f.fadeKeys, r.fadeKeys) << r.name;
  }

  // Details a page relies on.
  {
    const LazyFlat f = LazyListView::flatten({LazyItem::fadeUp(card())}, ctx, 900);
    EXPECT_EQ(f.owners[0].item.kind(), LazyItem::Kind::fade) << "the FadeUp stays around the card";
  }
  {
    const LazyFlat f = LazyListView::flatten({LazyItem::fadeUp(table(2), ms(60), 8)}, ctx, 900);
    // An owner names its scope by index, and the scope lists the fades that apply. The one here
    // must carry the 60 ms it was created with, and the owner counts three pieces: header and two
    // rows.
    ASSERT_EQ(f.scopes[size_t(f.owners[0].scope)].fades.size(), 1u);
    EXPECT_EQ(f.scopes[size_t(f.owners[0].scope)].fades[0].delay, ms(60));
    EXPECT_EQ(f.owners[0].pieces, 3);
  }
  {
    auto group = std::make_shared<LazyColumn>(std::vector<LazyItem>{
        LazyItem::fadeUp(card()), std::make_shared<LazyColumn>(std::vector<LazyItem>{LazyItem::fadeUp(card())})});
    const LazyFlat f = LazyListView::flatten({group}, ctx, 900);
    // Group "0" holds the fades "0/0" and "0/1/0", which makes two. The inner group "0/1" has only
    // its own.
    EXPECT_EQ(f.groupFades.at("0").size(), 2u) << "an outer group collects the fades of inner ones";
    EXPECT_EQ(f.groupFades.at("0/1").size(), 1u);
    EXPECT_EQ(f.groupKeys, (std::set<QString>{"0", "0/1"}));
  }
  {
    const LazyFlat f = LazyListView::flatten({std::make_shared<Whole>()}, ctx, 900);
    // -1 marks an entry that is a whole component rather than one piece of a split block.
    EXPECT_EQ(f.entries[0].piece, -1);
    EXPECT_EQ(f.owners[0].block, nullptr) << "built from the component as it stands";
  }
  {
    // A copy, because the shared context is const. The same empty table gives a header at 900 and
    // nothing at 440 in a compact window.
    AppContextData compact = ctx;
    compact.windowSize = QSizeF(480, 800);
    EXPECT_TRUE(LazyListView::flatten({table(0)}, compact, 440).entries.empty()) << "an empty table as cards is nothing";
  }
}

TEST(LazyListView, ControllerKeptWhileKeyStaysReplayedAfter) {
  // A fade around a table is taken over by the list, so there is a controller under "0" to follow.
  // For a lone top-level card there would be none.
  ListHost h({LazyItem::fadeUp(table(3))});
  const AppAnimation* first = h.list->fadeController("0");
  ASSERT_NE(first, nullptr);
  // 400 ms is longer than the 280 ms entrance, so the controller has reached its end.
  step(400);
  EXPECT_DOUBLE_EQ(first->value(), 1.0);
  // Same key, other content: the controller stays and does not replay.
  h.list->setChildren({LazyItem::fadeUp(table(5))});
  // The controllers are looked up after a layout, when the new children have been walked and their
  // keys compared with the old ones.
  h.list->layoutNow();
  EXPECT_EQ(h.list->fadeController("0"), first);
  EXPECT_DOUBLE_EQ(h.list->fadeController("0")->value(), 1.0);
  // A skeleton at that position is no block: the key vanishes...
  h.list->setChildren({LazyItem::fadeUp(LazyItem::widget([] { return new SkeletonCard(120); }))});
  // The new item keeps its fade around one widget, so flattening records no fade for "0" and the
  // list drops the controller.
  h.list->layoutNow();
  EXPECT_EQ(h.list->fadeController("0"), nullptr);
  // ...and the table's return plays the entrance again.
  h.list->setChildren({LazyItem::fadeUp(table(5))});
  h.list->layoutNow();
  ASSERT_NE(h.list->fadeController("0"), nullptr);
  // Time has not been stepped since the table came back, so a new controller must still be short
  // of its end.
  EXPECT_LT(h.list->fadeController("0")->value(), 1.0);
}

TEST(LazyListView, BuildsOnlyWhatIsNearTheViewport) {
  ListHost h({table(500)}, QSize(800, 600));
  // 500 rows and the header.
  ASSERT_EQ(h.list->entryCount(), 501);
  // Entry 0 is the header, so entry 3 gives the height of an ordinary row, from which the limit
  // below is worked out.
  QWidget* row = h.list->pieceAt(3);
  ASSERT_NE(row, nullptr);
  const int rowH = row->height();
  ASSERT_GT(rowH, 20);
  // The most pieces that may exist at once: the 600 pixels of the view and the overscan above and
  // below it, in rows, plus three to cover rows cut at the edges and rounding.
  const int bound = (600 + 2 * LazyListView::overscan) / rowH + 3;
  int most = 0;
  auto* bar = h.list->verticalScrollBar();
  // Steps of 173 are smaller than the view, so no stretch of the table is skipped. The maximum is
  // read again on each pass because measuring rows can change it.
  for (int y = 0; y <= bar->maximum(); y += 173) {
    h.scrollTo(y);
    most = std::max(most, h.list->builtCount());
    ASSERT_LE(h.list->builtCount(), bound) << "at " << y;
  }
  h.scrollTo(bar->maximum());
  EXPECT_NE(h.list->pieceAt(500), nullptr) << "the last row is reached";
  for (int y = bar->maximum(); y >= 0; y -= 211) {
    h.scrollTo(y);
    ASSERT_LE(h.list->builtCount(), bound) << "back at " << y;
  }
  h.scrollTo(0);
  EXPECT_NE(h.list->pieceAt(0), nullptr);
  // The other side of the limit: more was built than fits the view, so the margin beyond it really
  // is filled.
  EXPECT_GT(most, 600 / rowH);
  // Rows are rebound, not rebuilt: far fewer row widgets exist than rows.
  EXPECT_LE(int(h.list->viewport()->findChildren<DataTableRowView*>(Qt::FindDirectChildrenOnly).size()), bound + 64);
}

TEST(LazyListView, OneControllerForATableAndLateRowsSettled) {
  // Forty rows and a header make 41 entries, far more than the 400 pixel view shows, so the last
  // row is certain to be built late.
  ListHost h({LazyItem::fadeUp(table(40), ms(60), 8)}, QSize(800, 400));
  EXPECT_EQ(h.list->entryCount(), 41);
  EXPECT_EQ(h.list->fadeControllerCount(), 1);
  QWidget* early = h.list->pieceAt(1);
  ASSERT_NE(early, nullptr);
  ASSERT_NE(early->graphicsEffect(), nullptr) << "a row on screen fades in";
  // The 60 ms delay and then half of the 280 ms entrance, so the opacity must lie strictly between
  // 0 and 1.
  step(60 + 140);
  auto* fx = qobject_cast<AppFx*>(early->graphicsEffect());
  ASSERT_NE(fx, nullptr);
  EXPECT_GT(fx->opacity(), 0.0);
  EXPECT_LT(fx->opacity(), 1.0);
  // In all 400 ms have passed, more than the 340 that delay and entrance need together. The effect
  // must then be removed, not left at full opacity.
  step(200);  // past 280 ms + delay
  EXPECT_EQ(early->graphicsEffect(), nullptr) << "settled rows paint directly";
  h.scrollTo(h.list->verticalScrollBar()->maximum());
  // Entry 40 is the last row. It is first built after the shared controller has ended, so it gets
  // no effect.
  QWidget* late = h.list->pieceAt(40);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->graphicsEffect(), nullptr) << "a row reached later is built settled";
}

TEST(LazyListView, ReduceMotionSlidesNothing) {
  // Covers both places a fade can come from, a split table and a group of cards. With reduced
  // motion the controllers exist but start at their end value.
  ListHost h({LazyItem::fadeUp(table(10), ms(90), 8),
              std::make_shared<LazyColumn>(std::vector<LazyItem>{LazyItem::fadeUp(card()), LazyItem::fadeUp(card())})},
             QSize(800, 600), true);
  for (int e : h.list->builtEntries()) EXPECT_EQ(h.list->pieceAt(e)->graphicsEffect(), nullptr) << e;
  ASSERT_NE(h.list->fadeController("0"), nullptr);
  EXPECT_DOUBLE_EQ(h.list->fadeController("0")->value(), 1.0);
}

TEST(LazyListView, GroupFadesStartTogether) {
  std::vector<LazyItem> kids;
  // Thirty cards of 80 pixels are 2400 in a 400 pixel view, so most are not built at first. Each
  // has its own fade with its own stagger.
  for (int i = 0; i < 30; ++i) kids.push_back(LazyItem::fadeUp(card(80), FadeUp::stagger(i), 8));
  ListHost h({card(), card(), std::make_shared<LazyColumn>(kids)}, QSize(800, 400));
  EXPECT_EQ(h.list->fadeControllerCount(), 30) << "every fade of the group starts with its first built piece";
  EXPECT_NE(h.list->fadeController("2/29"), nullptr);
  // Two cards come before the group, so its last child, position 29, is entry 31. It has a
  // controller already although its widget does not exist.
  EXPECT_EQ(h.list->pieceAt(31), nullptr) << "the last one is not built; built: " << [&] {
    QStringList l;
    for (int e : h.list->builtEntries()) l << QString::number(e);
    return l.join(',').toStdString();
  }() << " max " << h.list->verticalScrollBar()->maximum() << " vh " << h.list->viewport()->height();
}

TEST(LazyListView, TopLevelFadePlaysOnceAndAdoptedSurvives) {
  auto* field = new QLineEdit;
  // adopt hands the list a finished widget instead of a recipe. The list cannot make it again, so
  // it has to keep this one while it is out of view.
  std::vector<LazyItem> kids{LazyItem::fadeUp(card(60)), LazyItem::adopt(field)};
  for (int i = 0; i < 60; ++i) kids.push_back(card(60));
  ListHost h(kids, QSize(800, 400));
  // For a single card the entrance is the FadeUp widget itself, so its presence or absence tells
  // whether the piece was built with an animation.
  EXPECT_NE(qobject_cast<FadeUp*>(h.list->pieceAt(0)), nullptr)
      << (h.list->pieceAt(0) ? h.list->pieceAt(0)->metaObject()->className() : "none");
  QTest::keyClicks(field, "Salom");
  // The entrance ends before the card is scrolled away. After that the return must build the plain
  // card, without the wrapper.
  step(400);
  h.scrollTo(h.list->verticalScrollBar()->maximum());
  EXPECT_EQ(h.list->pieceAt(0), nullptr) << h.list->verticalScrollBar()->value() << " of " << h.list->verticalScrollBar()->maximum();
  EXPECT_FALSE(field->isVisible()) << "an adopted widget out of view is hidden, not destroyed";
  h.scrollTo(0);
  EXPECT_EQ(qobject_cast<FadeUp*>(h.list->pieceAt(0)), nullptr) << "a card built again does not replay";
  // The very same field is back in its place, which is why the text typed earlier is still there.
  EXPECT_EQ(h.list->pieceAt(1), field);
  EXPECT_EQ(field->text(), "Salom");
}

TEST(LazyListView, FocusedPieceIsKeptAndTabBuildsTheNext) {
  std::vector<LazyItem> kids;
  for (int i = 0; i < 40; ++i) {
    // Each field shows the number of its entry, so a test can tell from the text which one has the
    // focus.
    kids.push_back(LazyItem::widget([i] {
      auto* e = new QLineEdit(QString::number(i));
      e->setFixedHeight(50);
      return e;
    }));
  }
  ListHost h(kids, QSize(800, 300));
  // A widget has keyboard focus only while its window is active, so the window is activated before
  // setFocus is checked.
  QApplication::setActiveWindow(&h.window);
  auto* first = qobject_cast<QLineEdit*>(h.list->pieceAt(0));
  ASSERT_NE(first, nullptr);
  first->setFocus();
  QApplication::processEvents();
  // Forty fields of 50 pixels are 2000 in a 300 pixel view, so at the bottom entry 0 is far
  // outside the margin and would normally be given up.
  h.scrollTo(h.list->verticalScrollBar()->maximum());
  EXPECT_EQ(h.list->pieceAt(0), first) << "the focused piece is never recycled";
  EXPECT_TRUE(first->hasFocus());
  h.scrollTo(0);
  // Tab walks by position and builds what lies past the last built piece.
  const std::vector<int> built = h.list->builtEntries();
  // The highest entry that exists right now. The next one has no widget yet, so Tab can reach it
  // only if the list builds it during the key press.
  const int lastBuilt = built.back();
  auto* last = qobject_cast<QLineEdit*>(h.list->pieceAt(lastBuilt));
  last->setFocus();
  QApplication::processEvents();
  QTest::keyClick(last, Qt::Key_Tab);
  QWidget* now = QApplication::focusWidget();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(h.list->entryOf(now), lastBuilt + 1);
  EXPECT_EQ(qobject_cast<QLineEdit*>(now)->text(), QString::number(lastBuilt + 1));
  // Going back must reach the piece the walk came from, which also shows that building the next
  // one did not replace it.
  QTest::keyClick(now, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), h.list->pieceAt(lastBuilt));
}

// A table whose rows each hold a button that takes keyboard focus.
std::shared_ptr<AppDataTable> buttonTable(int rows, const QString& tag) {
  std::vector<AppColumn> cols{{.label = "ISM", .flex = 2}, {.label = "AMAL", .flex = 1, .action = true}};
  std::vector<AppDataRow> data;
  for (int i = 0; i < rows; ++i) {
    data.push_back({.cells = {[i](const CellContext&) { return new AppText(QString("Talaba %1").arg(i), {}); },
                              [i, tag](const CellContext&) {
                                // The tag goes into the text, so a button of the new table can be
                                // told from one left over from the old.
                                auto* b = new QPushButton(QString("%1 %2").arg(tag).arg(i));
                                b->setFocusPolicy(Qt::StrongFocus);
                                return b;
                              }}});
  }
  return std::make_shared<AppDataTable>(cols, data);
}

// Each case starts with a fresh list of 30 rows and a focused button, then replaces the rows or
// changes the width. Afterwards the list must still have pieces and hold the focus, and Tab must
// work.
TEST(LazyListView, RebuildWhileARowButtonHasFocus) {
  // Hiding the focused row makes Qt move focus through the list, which must
  // not start a second rebuild inside the first one.
  struct Case {
    const char* name;
    int rowsAfter;  // 0: the same children, the window only gets narrower
  };
  const Case cases[] = {{"same rows again", 30}, {"fewer rows", 3}, {"more rows", 60}, {"width change", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHost h({LazyItem(buttonTable(30, "A"))}, QSize(1000, 400));
    QApplication::setActiveWindow(&h.window);
    QPushButton* button = nullptr;
    for (int e : h.list->builtEntries()) {
      // Skips the header and the first row, so the focused button lies inside the rows and not at
      // their start.
      if (e < 2) continue;
      // The assignment inside the condition is intended: the loop ends at the first built row that
      // has a button and keeps that button.
      if ((button = h.list->pieceAt(e)->findChild<QPushButton*>())) break;
    }
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    if (c.rowsAfter > 0) {
      h.list->setChildren({LazyItem(buttonTable(c.rowsAfter, "B"))});
      h.list->layoutNow();
    } else {
      h.window.resize(700, 400);
    }
    // Two rounds, because events handled in the first can post further work for the second.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GT(h.list->builtCount(), 0);
    // Focus stays with the list, and Tab walks into its rows again.
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    // The focused button may be gone after the rebuild. The focus may then rest on the list or on
    // something in it, but must not leave it.
    EXPECT_TRUE(f == h.list || h.list->isAncestorOf(f));
    QTest::keyClick(f, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_GE(h.list->entryOf(next), 0);
    auto* nextButton = qobject_cast<QPushButton*>(next);
    ASSERT_NE(nextButton, nullptr);
    // With new children the button reached must be labelled "B", so a row of the old table still
    // in the Tab order would fail. The width case keeps its children and so its "A" labels.
    if (c.rowsAfter > 0) {
      EXPECT_TRUE(nextButton->text().startsWith("B"));
    }
  }
}

TEST(LazyListView, RemeasureAboveKeepsTheFirstVisibleStill) {
  // Cards whose real height (90) differs from the first estimate.
  std::vector<LazyItem> kids;
  // Heights alternate between 30 and 90, so a single estimate for entries not yet built is wrong
  // for about half of them.
  for (int i = 0; i < 200; ++i) kids.push_back(LazyItem::widget([i] { return box(i % 2 ? 90 : 30); }));
  ListHost h(kids, QSize(800, 400));
  h.scrollTo(4000);
  const int e = h.list->builtEntries().empty() ? -1 : h.list->builtEntries().front();
  ASSERT_GE(e, 0);
  // The first entry whose bottom is below the top edge.
  int anchor = -1;
  for (int i : h.list->builtEntries()) {
    // Positions are relative to the view's top edge, and bottom() is y + height - 1. A card at -30
    // that is 30 tall has bottom -1 and is skipped; at -29 its last pixel row is visible and it is
    // taken.
    if (h.list->pieceAt(i)->geometry().bottom() >= 0) {
      anchor = i;
      break;
    }
  }
  ASSERT_GE(anchor, 0);
  const int y = h.list->pieceAt(anchor)->y();
  h.scrollTo(h.list->verticalScrollBar()->value() - 1);  // builds and measures entries above
  // One pixel up and one down cancel out, so the anchor must stand exactly where it was. If
  // heights measured above it were not made up for, it would have shifted.
  h.scrollTo(h.list->verticalScrollBar()->value() + 1);
  EXPECT_EQ(h.list->pieceAt(anchor)->y(), y);
}

TEST(LazyListView, EmptyListAndDestroyedDuringDelayedFade) {
  { ListHost h({}); EXPECT_EQ(h.list->entryCount(), 0); }
  // On the heap so that it can be destroyed in the middle: 50 ms into a 200 ms delay the fade has
  // not started yet.
  auto* h = new ListHost({LazyItem::fadeUp(table(5), ms(200), 8)});
  step(50);
  delete h;  // the delayed start must find nothing
  // Steps well past the moment at which the delayed fade would have started. Reaching the end
  // without a crash is the result.
  step(500);
  SUCCEED();
}

TEST(LazyListView, ScrollIntoViewKnowsTheList) {
  auto* field = new QLineEdit;
  field->setFixedHeight(40);
  ScrollIntoView::attach(field);
  std::vector<LazyItem> kids;
  // Thirty cards of 60 pixels on either side, 1800 each, leave room to place the field at any
  // height in the view. It becomes entry 30.
  for (int i = 0; i < 30; ++i) kids.push_back(card(60));
  kids.push_back(LazyItem::adopt(field));
  for (int i = 0; i < 30; ++i) kids.push_back(card(60));
  ListHost h(kids, QSize(800, 400));
  QApplication::setActiveWindow(&h.window);
  // The field is hidden while it is out of view and could not take the focus, so the list has to
  // bring its entry in first.
  h.list->showEntry(30);
  field->setFocus();
  QApplication::processEvents();
  step(300);
  // A fifth of the way down, from where the list places the field.
  const int want = h.list->contentYOf(field) - int(std::lround(0.2 * (h.list->viewport()->height() - 40)));
  // In a 400 pixel view the 40 pixel field leaves 360 free, and a fifth of that is 72. The list
  // must end up scrolled to 72 pixels less than the field's position in the content.
  EXPECT_EQ(h.list->verticalScrollBar()->value(), want);
  EXPECT_EQ(h.list->pieceAt(30), field);
}

TEST(RefreshableFill, AStateViewCanBePulled) {
  QWidget window;
  window.resize(600, 500);
  auto* lay = new QVBoxLayout(&window);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* fill = new RefreshableFill(StateView::error("Tarmoq xatosi", [] {}));
  auto* r = new Refreshable({.child = fill});
  lay->addWidget(r);
  window.show();
  QApplication::processEvents();
  EXPECT_GE(fill->widget()->height(), fill->viewport()->height()) << "at least as tall as the page";
  // Three notches upwards at the top of the page must together start one refresh, not three.
  for (int i = 0; i < 3; ++i) {
    const QPointF at(300, 250);
    // The event goes to the widget lying under the point, as a real wheel event would, so it has
    // to travel up from the state view's own children. The viewport is used if there is no child
    // there.
    QWidget* under = fill->viewport()->childAt(at.toPoint());
    QWidget* target = under ? under : fill->viewport();
    const QPointF local = target->mapFrom(fill->viewport(), at);
    // A positive vertical angle turns the wheel up, which at the top of the page is the pull.
    QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  }
  QApplication::processEvents();
  EXPECT_EQ(r->refreshCount(), 1);
  EXPECT_FALSE(r->refreshing()) << "no providers: over at once";
}

namespace {

// A card that, like a page's provider-fed card, measures short until its
// content has come (a turn after it is shown), then paints a solid colour.
class LateCard : public QWidget {
 public:
  // The height at construction matters: a card built anew is 10 pixels tall again until it has
  // been shown, whatever its predecessor had reached.
  LateCard() { setFixedHeight(10); }

 protected:
  void showEvent(QShowEvent*) override {
    QPointer<LateCard> self(this);
    // A zero timer fires in a later turn of the event loop, so the first layout measures the card
    // at 10 pixels and has to cope with the change to 150.
    QTimer::singleShot(0, this, [self] {
      if (self) self->setFixedHeight(150);
    });
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x5B, 0x0E, 0xC7)); }
};

}  // namespace

TEST(LazyListView, CardRowsStayAndPaintWhenTheScrollBarComesWithTheirHeight) {
  // Short, the cards fit without a scroll bar; grown, they need one, which
  // narrows the list. The rows must survive that change of width: built anew
  // they would be short again, the bar would go, and so on every turn.
  std::vector<std::function<QWidget*()>> cards(4, [] { return new LateCard; });
  // Four cards of 10 pixels fit easily into the 400 pixel window. Stacked at 150 they need 600, so
  // the scroll bar appears only after they have grown.
  ListHost h({LazyItem(std::make_shared<CardGrid>(cards, 300, 18))}, QSize(500, 400));
  // These rounds let the zero timers fire, the list measure the new heights and the bar appear.
  // Only then is a row picked to compare with.
  for (int i = 0; i < 6; ++i) {
    step(16);
    QApplication::processEvents();
  }
  ASSERT_TRUE(h.list->verticalScrollBar()->isVisible()) << "the grown cards need the bar";
  QWidget* row = h.list->pieceAt(0);
  ASSERT_NE(row, nullptr);
  for (int i = 0; i < 6; ++i) {
    step(16);
    QApplication::processEvents();
    // Compared on every turn, because a row that is built anew and grows back would look right in
    // a single check at the end.
    EXPECT_EQ(h.list->pieceAt(0), row) << "turn " << i << ": the row was built anew";
  }
  EXPECT_TRUE(h.list->verticalScrollBar()->isVisible());
  EXPECT_EQ(h.list->entryHeight(0), 150);
  // What a person sees: the first card painted in its colour.
  const QImage shot = h.window.grab().toImage();
  // Half of the 150 pixel height is 75, so the sampled point lies in the first row of cards and
  // not in a gap below it.
  const QPoint mid = h.list->viewport()->mapTo(&h.window, QPoint(h.list->contentWidth() / 2, 75));
  EXPECT_EQ(shot.pixelColor(mid), QColor(0x5B, 0x0E, 0xC7));
}

// Pieces that each take longer than a layout's share to build: a layout
// builds one, the next turns build the rest (what is on screen first), and
// layoutNow still builds everything at once.
TEST(LazyListView, APageOfSlowPiecesIsBuiltOverSeveralTurns) {
  auto slowCards = [] {
    std::vector<LazyItem> items;
    for (int i = 0; i < 60; ++i)
      items.push_back(LazyItem::widget([] {
        // A busy wait that ends only after the whole building budget has passed, so one piece uses
        // up a layout's share. It blocks the thread, as slow building would.
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() <= LazyListView::buildBudgetMs) {
        }
        return box(40);
      }));
    return items;
  };
  // The list stands at its top, so the margin counts only below the view. Extra entries past this
  // number would mean that the list builds more than it needs.
  const int near = (600 + LazyListView::overscan) / 40 + 1;  // entries 0 .. near-1

  // Set up by hand because ListHost calls layoutNow, which would build all the pieces before the
  // first, budgeted layout could be looked at.
  QWidget window;
  window.resize(800, 600);
  AppScope::of(&window)->setWindowSize(QSizeF(800, 600));
  auto* lay = new QVBoxLayout(&window);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* list = new LazyListView(slowCards(), QMarginsF(0, 0, 0, 0));
  lay->addWidget(list);
  window.show();  // its first layout runs inside, on the resize
  // What is on screen is built at once, however slow; only the margin waits.
  const int onScreen = 600 / 40;
  // The view shows 600 / 40 = 15 cards. Exactly these must exist after the first layout, although
  // each of them alone exceeds the budget.
  ASSERT_EQ(list->builtCount(), onScreen);
  for (int e : list->builtEntries()) EXPECT_LT(e, onScreen) << "built " << e;
  // Runs the event loop, in which the remaining pieces are built turn by turn. The limit of 20
  // seconds is only reached if the list stops building.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->builtCount() >= near; }, 20000));
  EXPECT_EQ(list->builtCount(), near);

  ListHost whole(slowCards());  // layoutNow
  EXPECT_EQ(whole.list->builtCount(), near);
}

// A new width (a window one pixel wider and back) walks the list again: what
// the user scrolled to stays on screen where it was, and the bar stays put.
TEST(LazyListView, ANewWidthKeepsWhatWasScrolledTo) {
  // The first card is taller than the whole view. The cards add up to 620 + 40 * 30 + 40 * 90 =
  // 5420, so the last target, 5200, shows the end of the cards and the start of the table.
  std::vector<LazyItem> kids{card(620)};
  for (int i = 0; i < 80; ++i) kids.push_back(card(i % 2 ? 90 : 30));
  kids.push_back(LazyItem(table(40)));
  ListHost h(kids, QSize(800, 400));
  for (const int target : {900, 2600, 5200}) {
    h.scrollTo(target);
    int anchor = -1;
    for (int i : h.list->builtEntries()) {
      // The first piece that reaches into the view, chosen as in the remeasure test above. It
      // stands for what the user is looking at.
      if (h.list->pieceAt(i)->geometry().bottom() >= 0) {
        anchor = i;
        break;
      }
    }
    ASSERT_GE(anchor, 0);
    const int y = h.list->pieceAt(anchor)->y();
    const int value = h.list->verticalScrollBar()->value();
    // One pixel wider and back. The checks come after the original width has returned, so position
    // and bar value can be compared exactly.
    for (const int w : {801, 800}) {
      h.window.resize(w, 400);
      // The scope's window size is set along with the real one, so both sources of the width agree
      // when the list walks its items again.
      AppScope::of(&h.window)->setWindowSize(QSizeF(w, 400));
      QApplication::processEvents();
      QApplication::processEvents();
    }
    ASSERT_NE(h.list->pieceAt(anchor), nullptr) << "at " << target;
    EXPECT_EQ(h.list->pieceAt(anchor)->y(), y) << "at " << target;
    EXPECT_EQ(h.list->verticalScrollBar()->value(), value) << "at " << target;
  }
}

// The journal's and the Team Lead board's shapes: a rail beside lists whose
// rows take the focus (the journal's feed and composer side by side; the
// board's adopted header with its bell over its rows). Tab walks each list
// row by row, building what lies below, leaves it at its end and reaches the
// rail again; Shift+Tab goes back the same way and leaves a list at its start.
TEST(LazyListView, TabLeavesTheListAtItsEndAndShiftTabAtItsStart) {
  // What stands around the main list: a second list beside it, an adopted widget as its first
  // entry, or a button after it in the window's layout.
  enum Shape { feedAndComposer, adoptedHeader, buttonUnder };
  struct Case {
    const char* name;
    Shape shape;
  };
  const Case cases[] = {{"a feed and a composer list side by side", feedAndComposer},
                        {"an adopted header over the rows", adoptedHeader},
                        {"a button under the list", buttonUnder}};
  auto button = [](const QString& label, int h = 50) {
    auto* b = new QPushButton(label);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedHeight(h);
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(1000, 400);
    AppScope::of(&window)->setWindowSize(QSizeF(1000, 400));
    auto* row = new QHBoxLayout(&window);
    QPushButton* rail = button("Qadamlar", 40);
    row->addWidget(rail, 0, Qt::AlignTop);
    QStringList expected;  // after the rail, in order
    std::vector<LazyItem> kids;
    // The adopted header becomes entry 0, so its button is expected before the first row.
    if (c.shape == adoptedHeader) {
      auto* header = new QWidget;
      auto* hl = new QHBoxLayout(header);
      hl->addWidget(button("Bildirishnomalar", 40));
      kids.push_back(LazyItem::adopt(header));
      expected << "Bildirishnomalar";
    }
    // 24 buttons of 50 pixels are 1200 in a 400 pixel window, so Tab cannot reach the end without
    // the list building rows on the way.
    for (int i = 0; i < 24; ++i) {
      kids.push_back(LazyItem::widget([i, button] { return button(QString("Tayyor %1").arg(i)); }));
      expected << QString("Tayyor %1").arg(i);
    }
    auto* list = new LazyListView(kids, QMarginsF(0, 0, 0, 0));
    row->addWidget(list, 1);
    if (c.shape == feedAndComposer) {
      auto* composer = new LazyListView({LazyItem::widget([button] {
                                          auto* w = new QWidget;
                                          auto* l = new QHBoxLayout(w);
                                          auto* field = new QLineEdit;
                                          // A line edit has no label text to report, so its
                                          // accessible name is what the focus check below reads.
                                          field->setAccessibleName("Yozuv matni");
                                          l->addWidget(field);
                                          l->addWidget(button("Yozish", 40));
                                          return w;
                                        })},
                                        QMarginsF(0, 0, 0, 0));
      row->addWidget(composer, 1);
      expected << "Yozuv matni" << "Yozish";
    }
    if (c.shape == buttonUnder) {
      auto* col = new QVBoxLayout;
      row->addLayout(col);
      // The stretch pushes the button to the bottom of its column. It is added after the list and
      // expected after the last row.
      col->addStretch(1);
      col->addWidget(button("Ostida", 40));
      expected << "Ostida";
    }
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    // Pieces are built in full before the first key press, so the walk starts from a settled list.
    list->layoutNow();
    QApplication::processEvents();
    // The walk starts outside the list, so the first Tab also checks the way into it.
    rail->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    auto name = [] {
      QWidget* f = QApplication::focusWidget();
      if (!f) return QString("<nothing>");
      if (auto* b = qobject_cast<QPushButton*>(f)) return b->text();
      return f->accessibleName();
    };
    // Presses the key on whatever has the focus now and returns the name of what has it
    // afterwards. Deferred deletions are carried out as well, so that widgets the list gave up are
    // gone before the next press.
    auto tab = [&](bool back = false) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return name();
    };
    QStringList forward;
    // As many presses as there are expected stops. One skipped or visited twice shifts the names
    // after it, and the joined texts show where.
    for (int i = 0; i < expected.size(); ++i) forward << tab();
    EXPECT_EQ(forward.join(" | ").toStdString(), expected.join(" | ").toStdString()) << "through the lists in order";
    // One press more than there are stops has to leave the last one and come round to the rail, so
    // the list must not hold the focus at its end.
    EXPECT_EQ(tab().toStdString(), "Qadamlar") << "out at the end, back to the rail";
    QStringList backward;
    // Walking back meets the stops in reverse. Prepending each name restores the forward order, so
    // the same expected list serves both directions.
    for (int i = 0; i < expected.size(); ++i) backward.prepend(tab(true));
    EXPECT_EQ(backward.join(" | ").toStdString(), expected.join(" | ").toStdString()) << "Shift+Tab the same way back";
    EXPECT_EQ(tab(true).toStdString(), "Qadamlar") << "out of the list at its start";
  }
}
