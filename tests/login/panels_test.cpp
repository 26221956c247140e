// Panels, chips, KPI cards and grid, two-pane layout and segmented tabs at
// the thresholds of their rules.
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

namespace {
// Handling one event can post others, such as a layout request after a resize, so the queue is run
// three times before sizes are read.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
// Makes a context by hand for rules that take one as an argument, so no widget is needed. The
// height stays at 800 because the cases vary only width and text scale.
AppContextData ctx(double windowWidth, double scale = 1.0) {
  AppContextData c;
  c.windowSize = QSizeF(windowWidth, 800);
  c.textScale = scale;
  return c;
}
}  // namespace

TEST(Chips, FromName) {
  struct Row {
    const char* name;
    QString wire;
    StatusChipKind kind;
    QString text;
  };
  // Two mappings are checked in a row, wire name to kind and kind to shown text, and the two texts
  // can differ: OTDI is shown as O'TDI. Names match by exact case, and whatever is not known, such
  // as "ochiq" or an empty name, falls back to qulf.
  const std::vector<Row> rows{
      {"OCHIQ", "OCHIQ", StatusChipKind::ochiq, "OCHIQ"},
      {"teacher approved", "TEACHER_TASDIQLADI", StatusChipKind::teacherTasdiqladi, "Teacher tasdiqladi"},
      {"exam request", "EXAM_TALAB", StatusChipKind::examTalab, "EXAM TALAB"},
      {"exam locked", "EXAM_QULFI", StatusChipKind::examQulfi, "EXAM QULFI"},
      {"passed", "OTDI", StatusChipKind::otdi, "O'TDI"},
      {"failed", "YIQILDI", StatusChipKind::yiqildi, "YIQILDI"},
      {"red list", "QIZIL_ROYXAT", StatusChipKind::qizilRoyxat, "Qizil ro'yxat"},
      {"blocked", "BLOKLANGAN", StatusChipKind::bloklangan, "BLOKLANGAN"},
      {"QULF itself", "QULF", StatusChipKind::qulf, "QULF"},
      {"lower case", "ochiq", StatusChipKind::qulf, "QULF"},
      {"empty", "", StatusChipKind::qulf, "QULF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chipFromName(row.wire), row.kind);
    EXPECT_EQ(chipText(row.kind), row.text);
    StatusChip chip(row.kind);
    EXPECT_EQ(chip.accessibleName(), "Holat: " + row.text);
  }
  // The colours are compared as alpha, red, green, blue, so the leading FF means fully opaque.
  EXPECT_EQ(chipPalette(StatusChipKind::ochiq).background.rgba(), 0xFFEFE6FDu);
  EXPECT_EQ(chipPalette(StatusChipKind::bloklangan).foreground.rgba(), 0xFFFFFFFFu);
}

TEST(Kpi, ColumnRule) {
  struct Row {
    const char* name;
    AppContextData c;
    double width;
    int compactColumns;
    int columns;
  };
  // Four columns need a quarter of at least 140 after three gaps of 14: (602 - 42) / 4 = 140
  // passes, while 601.9 gives 139.975 and falls to two. The limit grows with the text scale, 140 *
  // 1.3 = 182, which 770 just reaches and 769.6 misses with 181.9.
  const std::vector<Row> rows{
      {"compact takes the given columns", ctx(500), 480, 2, 2},
      {"compact one column", ctx(500), 480, 1, 1},
      {"quarter exactly 140", ctx(900), 602, 2, 4},
      {"quarter just under 140", ctx(900), 601.9, 2, 2},
      {"scale 1.3: needs 182", ctx(900, 1.3), 770, 2, 4},
      {"scale 1.3: 181.9", ctx(900, 1.3), 769.6, 2, 2},
      {"medium window", ctx(700), 650, 1, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The given column count matters only in a compact window: the 700 row passes 1 and still gets
    // four, since (650 - 42) / 4 = 152.
    EXPECT_EQ(kpiColumns(row.c, row.width, row.compactColumns), row.columns);
  }
}

TEST(Kpi, GridRowsAndWraps) {
  struct Row {
    const char* name;
    double window;
    int width;
    std::vector<int> rowCounts;
  };
  const std::vector<Row> rows{{"expanded: 4 then 1", 1200, 1000, {4, 1}}, {"compact 2: 2, 2, 1", 500, 480, {2, 2, 1}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    AppScope::of(&root)->setWindowSize(QSizeF(row.window, 800));
    std::vector<QWidget*> cards;
    // Only the third card gets the extra "bugun" text, which makes the cards of a row differ in
    // the height they need; the row height check below rests on that.
    for (int i = 0; i < 5; ++i)
      cards.push_back(new KpiCard("TALABALAR", QString::number(100 + i), i == 2 ? std::optional<QString>("bugun") : std::nullopt));
    auto* grid = new KpiGrid(cards, 14, 2, &root);
    grid->setGeometry(0, 0, row.width, grid->heightForWidth(row.width));
    root.show();
    settle();
    // Cards in one row share a y, and the map is sorted by it, so the counts come out from the top
    // row down.
    std::map<int, int> byY;
    for (QWidget* c : cards) byY[c->y()]++;
    std::vector<int> counts;
    for (auto& [y, n] : byY) counts.push_back(n);
    EXPECT_EQ(counts, row.rowCounts);
    const int itemW = cards[0]->width();
    // The single card in the last row keeps its column width and is not stretched over the free
    // space.
    for (QWidget* c : cards) EXPECT_EQ(c->width(), itemW) << "same width in the last row";
    // With four columns, cards 0 and 2 share the first row and can be compared. With two columns
    // card 2 opens the second row, so only the minimum height is checked there.
    if (row.window >= 840) {
      EXPECT_EQ(cards[0]->height(), cards[2]->height()) << "a row is as tall as its tallest card";
      EXPECT_EQ(cards[4]->y(), cards[0]->y() + cards[0]->height() + 14);
    } else {
      EXPECT_GE(cards[0]->height(), 92) << "compact cards are at least 92 high";
    }
  }
  // A grid without cards takes up no room, not even a gap.
  KpiGrid empty({});
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

// A grid of fixed-height placeholder boxes (the loading look of a KPI row)
// gives every box its own height, row under row, at every window class.
TEST(Kpi, PlaceholderBoxesKeepTheirHeight) {
  struct Row {
    const char* name;
    double window;
    int width;
    int columns;
  };
  // The medium row gets two columns by the quarter rule, as (540 - 42) / 4 = 124.5 is under 140;
  // the compact row gets the two passed to the grid.
  const std::vector<Row> rows{{"expanded", 1360, 1080, 4}, {"medium", 700, 540, 2}, {"compact", 480, 436, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    AppScope::of(&root)->setWindowSize(QSizeF(row.window, 800));
    std::vector<QWidget*> boxes;
    for (int i = 0; i < 4; ++i) boxes.push_back(new Skeleton({.height = 74, .radius = 14}));
    auto* grid = new KpiGrid(boxes, 14, 2, &root);
    const int lines = 4 / row.columns;
    // The gap counts only between lines: one line of four is 74 high, two lines of two are 2 * 74
    // + 14 = 162.
    EXPECT_EQ(grid->heightForWidth(row.width), lines * 74 + (lines - 1) * 14);
    grid->setGeometry(0, 0, row.width, grid->heightForWidth(row.width));
    root.show();
    settle();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(boxes[size_t(i)]->height(), 74) << "box " << i;
      EXPECT_EQ(boxes[size_t(i)]->y(), (i / row.columns) * (74 + 14)) << "box " << i;
    }
  }
}

TEST(Kpi, ValueScalesDownToFit) {
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  auto* small = new KpiCard("TUSHUM", "12");
  auto* big = new KpiCard("TUSHUM", "1 234 567 890 so'm");
  lay->addWidget(small);
  lay->addWidget(big);
  // Narrow enough that the long amount cannot be shown at full size while "12" can.
  root.resize(160, 300);
  root.show();
  settle();
  // Exactly 1.0: a value that fits is neither shrunk nor enlarged to fill the card.
  EXPECT_EQ(small->valueFit(), 1.0);
  EXPECT_LT(big->valueFit(), 1.0);
  EXPECT_GT(big->valueFit(), 0.0);
}

TEST(SegmentedTabs, FillsWhenEveryLabelFits) {
  const QStringList labels{"Hammasi", "Tayyor", "Kutilmoqda", "Kiritilmagan"};
  // This style has to agree with the one segmentsFit measures with; otherwise the threshold worked
  // out below would be off.
  AppTextStyle st;
  st.size = 12.5;
  st.weight = 800;
  double widest = 0;
  for (const QString& l : labels) widest = std::max(widest, AppText::measure(l, st, 1.0));
  // The segments share the width equally, so the widest label sets the need of all four. With a
  // widest label of 80 the threshold would be 8 + 4 * 112 = 456.
  const double threshold = 8 + 4 * (widest + 32);
  EXPECT_TRUE(segmentsFit(labels, threshold, 1.0));
  // The limit is inclusive: the exact width fits, and half a pixel less does not.
  EXPECT_FALSE(segmentsFit(labels, threshold - 0.5, 1.0));
  EXPECT_FALSE(segmentsFit(labels, threshold, 1.3)) << "text scale grows the labels";
  // An unbounded width counts as no fit, although it is larger than any threshold.
  EXPECT_FALSE(segmentsFit(labels, INFINITY, 1.0));

  struct Row {
    const char* name;
    double window;
    int width;
    bool filled;
  };
  // The threshold may be a fraction while widget widths are whole pixels, so rounding outwards and
  // adding one more pixel puts each width clearly on its side.
  const std::vector<Row> rows{{"medium, room", 800, int(std::ceil(threshold)) + 1, true},
                              {"medium, short", 800, int(std::floor(threshold)) - 1, false},
                              {"compact always scrolls", 500, 480, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    AppScope::of(&root)->setWindowSize(QSizeF(row.window, 800));
    QVariant tapped;
    std::vector<SegmentedTabs::Segment> segs;
    // The first segment carries an empty QVariant as its value, the others their label. The tap
    // below goes to the second, whose value can be told apart from a callback that never ran.
    segs.push_back({QVariant(), labels[0]});
    for (int i = 1; i < 4; ++i) segs.push_back({labels[i], labels[i]});
    auto* tabs = new SegmentedTabs(segs, QVariant(), [&](const QVariant& v) { tapped = v; }, &root);
    tabs->setGeometry(0, 0, row.width, 50);
    root.show();
    settle();
    EXPECT_EQ(tabs->filled(), row.filled);
    auto w = tabs->segmentWidgets();
    if (row.filled) {
      // Equal shares, with one pixel allowed for rounding.
      EXPECT_NEAR(w[0]->width(), w[3]->width(), 1);
    }
    // Clicks 5 pixels from the left edge and not at the centre, which mouseClick takes by default,
    // so the segment must respond near its edge too.
    QTest::mouseClick(w[1], Qt::LeftButton, {}, QPoint(5, 24));
    EXPECT_EQ(tapped.toString(), labels[1]);
  }
}

TEST(Panels, TwoPaneSwitchesAt840) {
  // The layout widget is 800 wide in both runs, so it is the width of the window that decides, not
  // its own.
  for (double window : {839.0, 840.0}) {
    SCOPED_TRACE(window);
    QWidget root;
    AppScope::of(&root)->setWindowSize(QSizeF(window, 800));
    auto* a = new QWidget;
    auto* b = new QWidget;
    a->setMinimumHeight(100);
    b->setMinimumHeight(60);
    auto* two = new AppTwoPane(a, b, 22, &root);
    two->setGeometry(0, 0, 800, two->heightForWidth(800));
    root.show();
    settle();
    if (window >= 840) {
      EXPECT_TRUE(two->sideBySide());
      EXPECT_EQ(a->y(), b->y());
      EXPECT_EQ(b->x(), a->width() + 22);
      // The 778 pixels left after the gap are split three to two, about 467 and 311. The tolerance
      // covers the rounding to whole pixels.
      EXPECT_NEAR(double(a->width()) / b->width(), 1.5, 0.02);
    } else {
      EXPECT_FALSE(two->sideBySide());
      EXPECT_EQ(b->y(), a->height() + 22);
      EXPECT_EQ(a->width(), 800);
    }
  }
}

TEST(Panels, HeaderCloseAndLogoFallback) {
  // A trailing widget alone is enough to bring up the header; with neither titles nor trailing
  // widget there is none.
  PanelCard onlyTrailing(PanelCard::Options{std::nullopt, std::nullopt, new QWidget, new QWidget, std::nullopt});
  EXPECT_NE(onlyTrailing.header(), nullptr);
  PanelCard plain(PanelCard::Options{std::nullopt, std::nullopt, nullptr, new QWidget, std::nullopt});
  EXPECT_EQ(plain.header(), nullptr);

  NoticeBox quiet("Saqlandi", NoticeTone::success);
  EXPECT_EQ(quiet.closeButton(), nullptr);
  // Passing a callback, even an empty one, is what gives the box its close button.
  NoticeBox closable("Xato", NoticeTone::danger, [] {});
  ASSERT_NE(closable.closeButton(), nullptr);
  EXPECT_EQ(closable.closeButton()->toolTip(), "Yopish");
  closable.setText("<b>x</b>");
  EXPECT_EQ(closable.text(), "<b>x</b>");

  auto* fallback = new QWidget;
  AppLogo logo(56, fallback);
  EXPECT_TRUE(logo.loaded()) << "the logo asset is compiled in";
  // The logo adopts the fallback even when it is not needed, so the fallback is deleted with it
  // and must not be deleted here.
  EXPECT_EQ(fallback->parentWidget(), &logo);
  // The logo itself is never shown, so isVisible() would be false in any case; isVisibleTo tells
  // whether the fallback was hidden on purpose.
  EXPECT_FALSE(fallback->isVisibleTo(&logo));
  EXPECT_EQ(logo.size(), QSize(56, 56));
}
