// Data table rows, cards and frame slices on a real QApplication: the mode
// rules, the card layout, the frame's corners through grab() pixels, hover and
// row recycling in a lazy list, and a contact sheet of the kit's list pieces.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "../kit/kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"

namespace {

// A context made by hand, tied to no window, so the mode rules can be asked about widths and text
// scales without showing a widget.
AppContextData ctxAt(double windowWidth, double textScale = 1.0) {
  AppContextData c;
  c.windowSize = QSizeF(windowWidth, 800);
  c.textScale = textScale;
  return c;
}

// A cell is a function that makes a new widget when called. The string is captured by value
// because the cell is called after this function has returned.
AppCell text(const QString& s) {
  return [s](const CellContext&) { return new AppText(s, AppTheme::light().text.bodyMedium.ui()); };
}

// The flag marks the last column as an action column, which a card places at its bottom instead of
// among the label and value pairs.
std::vector<AppColumn> columns3(bool action = false) {
  return {{.label = "TALABA", .flex = 3}, {.label = "FILIAL", .flex = 2}, {.label = "AMAL", .flex = 1, .action = action}};
}

std::vector<AppDataRow> rowsOf(int n) {
  std::vector<AppDataRow> rows;
  for (int i = 0; i < n; ++i) rows.push_back({.cells = {text(QString("Talaba %1").arg(i)), text("Chilonzor"), text("OCHIQ")}});
  return rows;
}

// A window without margins or spacing, so a widget's first pixel is the window's first pixel.
// Motion is off from the start; tests that follow a hover animation turn it on again.
struct Host {
  QWidget window;
  QVBoxLayout* lay;
  Host(QSize size, QColor bg = QColor::fromRgba(AppColors::page)) {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, bg);
    window.setPalette(p);
    lay = new QVBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    window.resize(size);
    AppScope::of(&window)->setWindowSize(QSizeF(size));
    AppScope::of(&window)->setReduceMotion(true);
  }
  void show() {
    window.show();
    QApplication::processEvents();
    // A second pass, for layout work that the first one may have queued.
    QApplication::processEvents();
  }
  QImage image() { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

}  // namespace

TEST(AppDataTable, ModeByWidthAndTextScale) {
  AppDataTable t(columns3(), rowsOf(4), 760);
  // The table needs its minimum width times the text scale plus 2 px for the frame: 760 + 2 = 762
  // at 1.0, and 760 * 1.3 + 2 = 990 at 1.3. One pixel less gives cards.
  struct Row { const char* name; double window, scale, width; bool table; };
  const Row rows[] = {
      {"762 at 1.0 is a table", 1280, 1.0, 762, true},
      {"761 at 1.0 is cards", 1280, 1.0, 761, false},
      {"990 at 1.3 is a table", 1280, 1.3, 990, true},
      {"989 at 1.3 is cards", 1280, 1.3, 989, false},
      {"compact is always cards", 560, 1.0, 2000, false},
  };
  // Zero card columns means the rows are drawn as a table.
  for (const Row& r : rows) EXPECT_EQ(t.cardColumns(ctxAt(r.window, r.scale), r.width) == 0, r.table) << r.name;
  EXPECT_EQ(t.cardColumns(ctxAt(560), 2000), 1) << "one card per line on compact";
  // Cards: n = floor((w + 14) / (300 + 14)) then the no-lone-card rule.
  AppDataTable five(columns3(), rowsOf(5), 2000);
  // The width is 4 * 314 - 14 = 1242, and (1242 + 14) / 314 gives 4 columns. Five rows would then
  // leave one card alone, so the count drops to 3, and five cards in threes make the two pieces
  // checked next.
  EXPECT_EQ(five.cardColumns(ctxAt(1280), 4 * 314 - 14), 3) << "5 rows where 4 fit: rows of 3 and 2";
  EXPECT_EQ(*five.pieceCount(ctxAt(1280), 4 * 314 - 14), 2);
  // At 900 px the 760 minimum fits, so this is table mode with one header piece and four row
  // pieces.
  EXPECT_EQ(*t.pieceCount(ctxAt(1280), 900), 5) << "header plus rows";
}

TEST(AppDataTable, EmptyTable) {
  AppDataTable t(columns3(), {}, 760);
  EXPECT_EQ(*t.pieceCount(ctxAt(1280), 900), 1);
  // buildPiece() returns a widget without a parent, so the test has to delete it.
  std::unique_ptr<QWidget> head(t.buildPiece(ctxAt(1280), 0, 900));
  auto* slice = qobject_cast<FrameSlice*>(head.get());
  ASSERT_NE(slice, nullptr);
  EXPECT_TRUE(slice->first() && slice->last()) << "the header alone is first and last";
  EXPECT_EQ(*t.pieceCount(ctxAt(1280), 500), 0) << "as cards it shows nothing";
  // 480 px is below the table's minimum, so the whole widget is in card mode, where no rows means
  // no height.
  Host h(QSize(480, 300));
  QWidget* whole = t.build(AppContext::of(&h.window));
  h.lay->addWidget(whole, 0, Qt::AlignTop);
  h.show();
  EXPECT_EQ(whole->height(), 0);
}

TEST(DataRowCard, Parts) {
  // The parts are the card's pieces from top to bottom. A null cell is an absent one, and columns
  // past the end of a short row count the same way, so they leave neither a pair nor a divider.
  struct Row {
    const char* name;
    std::vector<AppColumn> columns;
    std::vector<AppCell> cells;
    QStringList parts;
  };
  const Row rows[] = {
      {"head, pairs, no trailing divider", columns3(), {text("A"), text("B"), text("C")},
       {"head", "divider", "pair", "divider", "pair"}},
      {"absent first cell starts with a divider", columns3(), {nullptr, text("B"), text("C")},
       {"divider", "pair", "divider", "pair"}},
      {"action cells at the bottom after one divider", columns3(true), {text("A"), text("B"), text("C")},
       {"head", "divider", "pair", "divider", "action"}},
      {"a short row leaves the rest empty", columns3(), {text("A")}, {"head"}},
  };
  for (const Row& r : rows) {
    DataRowCard card(r.columns, AppDataRow{.cells = r.cells});
    EXPECT_EQ(card.parts(), r.parts) << r.name << ": " << card.parts().join(',').toStdString();
  }
}

TEST(AppDataTable, LoneLastCardTakesTheWidth) {
  // 7 rows in 3 columns: 3, 3 and the seventh across the width.
  AppDataTable t(columns3(), rowsOf(7), 4000);
  // Exactly three cards of 300 px with two 14 px gaps, 928 px in all. Two columns would leave the
  // seventh card alone as well (2, 2, 2, 1), so here the lone card is stretched instead.
  const int width = 3 * 300 + 2 * 14;
  Host h(QSize(width, 1200));
  QWidget* whole = t.build(AppContext::of(&h.window));
  h.lay->addWidget(whole, 0, Qt::AlignTop);
  h.show();
  // The size hint measures 800 wide (two columns) aside: what is shown keeps
  // the three columns of the width it has.
  EXPECT_GT(whole->sizeHint().height(), 0);
  std::vector<DataRowCard*> cards;
  // Measuring may leave cards of another column count in the tree, hidden, so the visible ones
  // alone are counted. Their order is the order of creation, which puts the seventh row at index
  // 6.
  for (DataRowCard* c : whole->findChildren<DataRowCard*>())
    if (c->isVisible()) cards.push_back(c);
  ASSERT_EQ(cards.size(), 7u);
  EXPECT_EQ(cards[0]->width(), 300);
  EXPECT_EQ(cards[6]->width(), width);
  EXPECT_EQ(cards[6]->x(), 0);
  // The same as pieces of a list: the last card row holds one full-width card.
  const AppContextData c = AppContext::of(&h.window);
  // In card mode a piece is one line of cards and there is no header piece: seven cards in threes
  // make three pieces, and index 2 is the last line.
  ASSERT_EQ(*t.pieceCount(c, width), 3);
  Host ph(QSize(width, 600));
  QWidget* piece = t.buildPiece(c, 2, width);
  ph.lay->addWidget(piece, 0, Qt::AlignTop);
  ph.show();
  const auto last = piece->findChildren<DataRowCard*>();
  ASSERT_EQ(last.size(), 1);
  EXPECT_EQ(last[0]->width(), width);
  EXPECT_EQ(last[0]->y(), 14) << "14 px above every card row but the first";
}

TEST(FrameSlice, CornersAndNoSeam) {
  const QRgb page = AppColors::page, border = AppColors::line, fill = AppColors::surface;
  // The expected colours at the slice's left corners and at the middle of its top and bottom
  // edges. A rounded corner lets the page through, while an edge that joins a neighbour has no
  // line, so the fill shows there and the side border runs to the end.
  struct Row { const char* name; bool first, last; QRgb topLeft, topMid, bottomLeft, bottomMid; };
  const Row rows[] = {
      {"first and last", true, true, page, border, page, border},
      {"first only", true, false, page, border, border, fill},
      {"last only", false, true, border, fill, page, border},
      {"middle", false, false, border, fill, border, fill},
  };
  for (const Row& r : rows) {
    Host h(QSize(240, 100));
    auto* s = new FrameSlice(r.first, r.last, new QWidget);
    // The child is an empty widget, so it needs a fixed height to give the slice something to
    // frame.
    s->child()->setFixedHeight(60);
    h.lay->addWidget(s, 0, Qt::AlignTop);
    h.lay->addStretch();
    h.show();
    const QImage img = h.image();
    const int bottom = s->height() - 1;
    EXPECT_LE(distance(img.pixel(0, 0), r.topLeft), 2) << r.name << " top-left " << hex(img.pixel(0, 0));
    EXPECT_LE(distance(img.pixel(120, 0), r.topMid), 2) << r.name << " top " << hex(img.pixel(120, 0));
    EXPECT_LE(distance(img.pixel(0, bottom), r.bottomLeft), 2) << r.name << " bottom-left";
    EXPECT_LE(distance(img.pixel(120, bottom), r.bottomMid), 2) << r.name << " bottom";
    EXPECT_LE(distance(img.pixel(0, 30), border), 2) << r.name << " the side border runs through";
    EXPECT_LE(distance(img.pixel(239, 30), border), 2) << r.name << " right border";
  }
  // Two slices stacked: one frame, no line or gap where they meet.
  Host h(QSize(240, 200));
  auto* a = new FrameSlice(true, false, new QWidget);
  auto* b = new FrameSlice(false, true, new QWidget);
  a->child()->setFixedHeight(50);
  b->child()->setFixedHeight(50);
  h.lay->addWidget(a);
  h.lay->addWidget(b);
  h.lay->addStretch();
  h.show();
  const QImage img = h.image();
  const int seam = b->y();
  // Checks the last two pixel rows of the upper slice and the first two of the lower one. Any line
  // or gap at the join would break the fill in the middle or the border at the side.
  for (int y = seam - 2; y <= seam + 1; ++y) {
    EXPECT_LE(distance(img.pixel(120, y), fill), 1) << "inside at " << y;
    EXPECT_LE(distance(img.pixel(0, y), border), 2) << "side at " << y;
  }
}

TEST(DataTableRowView, StripeHoverAndFlexWidths) {
  auto cols = std::make_shared<const std::vector<AppColumn>>(
      std::vector<AppColumn>{{.label = "A", .flex = 2}, {.label = "B", .flex = 1}});
  Host h(QSize(800, 200));
  // The host turns motion off, and the colour would then have no midway state to look at.
  AppScope::of(&h.window)->setReduceMotion(false);
  auto* row = new DataTableRowView(cols, {.cells = {text("x"), text("y")}}, true, false);
  h.lay->addWidget(row, 0, Qt::AlignTop);
  h.lay->addStretch();
  h.show();
  EXPECT_EQ(row->rowBackground().rgba(), 0xFFFDFBFFu) << "striped";
  hover(row, true);
  // The hover colour is a fade: after 75 ms it has not arrived, and after 175 ms in total it has.
  step(75);
  EXPECT_NE(row->rowBackground().rgba(), AppColors::brandWash) << "mid-way after 75 ms";
  step(100);
  EXPECT_EQ(row->rowBackground().rgba(), AppColors::brandWash);
  // Flex 2 : 1 of the inner width (800 - 2 frame - 36 padding), exact.
  const int inner = 800 - 2 - 36;
  EXPECT_EQ(row->cellWidget(0)->mapTo(row, QPoint(0, 0)).x(), 1 + 18);
  EXPECT_EQ(row->cellWidget(1)->mapTo(row, QPoint(0, 0)).x(), 1 + 18 + int(std::lround(inner * 2 / 3.0)));
}

TEST(DataTableRowView, HoveredRowRecycled) {
  Host h(QSize(800, 400));
  // 300 rows are far more than the 400 px window can show, so scrolling has to take row widgets
  // out of view and use them again.
  auto* list = new LazyListView({std::make_shared<AppDataTable>(columns3(), rowsOf(300), 560)}, QMarginsF(0, 0, 0, 0));
  h.lay->addWidget(list);
  h.show();
  list->layoutNow();
  // Piece 0 is the header, so piece 2 is the second data row.
  auto* row = qobject_cast<DataTableRowView*>(list->pieceAt(2));
  ASSERT_NE(row, nullptr);
  hover(row, true);
  EXPECT_TRUE(row->hovered());
  // Turns null if the widget is deleted, which lets the test tell a pooled row from a destroyed
  // one.
  QPointer<DataTableRowView> kept(row);
  // Half way down the list the hovered row is far out of view, although the mouse has sent it no
  // leave event.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  QApplication::processEvents();
  step(200);
  ASSERT_TRUE(kept) << "pooled, not destroyed";
  EXPECT_FALSE(kept->hovered()) << "a recycled row starts at rest";
  const int e = list->entryOf(kept);
  // A negative entry means the widget holds no row at the moment. The colour is compared just when
  // it has been bound to one again.
  if (e >= 0) {
    EXPECT_EQ(kept->rowBackground().rgba(), kept->restingBackground().rgba());
  }
}

// A dimmed row whose cells are still keeps its half-opacity image between
// paints; it must look exactly as the row that renders its cells each time,
// at rest, hovered, bound to other data and at another text scale.
TEST(DataTableRowView, StillDimmedRowLooksAsRenderedEachTime) {
  auto cols = std::make_shared<const std::vector<AppColumn>>(columns3());
  // Makes the same dimmed row twice over, differing in stillCells alone, so any difference between
  // the two images comes from keeping the cells' picture.
  auto rowOf = [](const QString& name, bool still) {
    AppDataRow r{.cells = {text(name), text("Chilonzor"), text("OCHIQ")}, .dimmed = true};
    r.stillCells = still;
    return r;
  };
  // Two windows of equal size run side by side. Both get the same hover, steps, data and text
  // scale, in the same order, before their images are compared.
  Host kept(QSize(800, 120)), fresh(QSize(800, 120));
  AppScope::of(&kept.window)->setReduceMotion(false);
  AppScope::of(&fresh.window)->setReduceMotion(false);
  auto* a = new DataTableRowView(cols, rowOf("Talaba 1", true), false, false);
  auto* b = new DataTableRowView(cols, rowOf("Talaba 1", false), false, false);
  kept.lay->addWidget(a, 0, Qt::AlignTop);
  fresh.lay->addWidget(b, 0, Qt::AlignTop);
  kept.show();
  fresh.show();
  const QImage atRest = kept.image();
  // The images must be equal in every pixel, with no tolerance for rounding.
  EXPECT_TRUE(atRest == fresh.image()) << "at rest";
  hover(a, true);
  hover(b, true);
  // One step moves both fades, since both rows were hovered before it. The kept picture has to
  // blend with a background that is still changing.
  step(75);
  EXPECT_TRUE(kept.image() == fresh.image()) << "mid-way through the hover";
  step(100);
  EXPECT_TRUE(kept.image() == fresh.image()) << "hovered";
  // The same widgets take new data in place, as a recycled row does, so a picture made from the
  // old cells must be dropped.
  a->bind(cols, rowOf("Talaba 2", true), true, false, {});
  b->bind(cols, rowOf("Talaba 2", false), true, false, {});
  QApplication::processEvents();
  const QImage rebound = kept.image();
  EXPECT_TRUE(rebound != atRest) << "the old cells' image is gone";
  EXPECT_TRUE(rebound == fresh.image()) << "bound to another row";
  // A larger text scale changes the cells without a new bind(), so the kept picture has to be
  // renewed for this reason too.
  AppScope::of(&kept.window)->setTextScale(1.3);
  AppScope::of(&fresh.window)->setTextScale(1.3);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(kept.image() == fresh.image()) << "at a larger text scale";
  // The same row as a card.
  Host keptCard(QSize(360, 260)), freshCard(QSize(360, 260));
  keptCard.lay->addWidget(new DataRowCard(*cols, rowOf("Talaba 3", true)), 0, Qt::AlignTop);
  freshCard.lay->addWidget(new DataRowCard(*cols, rowOf("Talaba 3", false)), 0, Qt::AlignTop);
  keptCard.show();
  freshCard.show();
  EXPECT_TRUE(keptCard.image() == freshCard.image()) << "card";
}

// Draws the list pieces together at a wide and a narrow window and saves a picture for looking at.
// It compares no pixels and fails only when an image cannot be written.
TEST(ContactSheet, ListsAtTwoWidths) {
  for (int width : {1280, 480}) {
    // The height of 10 is provisional; the window gets its real height once the column is filled
    // and can be measured.
    Host h(QSize(width, 10), QColor::fromRgba(AppColors::page));
    auto* col = new QWidget;
    auto* lay = new QVBoxLayout(col);
    lay->setContentsMargins(28, 18, 28, 18);
    lay->setSpacing(18);
    std::vector<AppColumn> cols{{.label = "TALABA", .flex = 3},
                                {.label = "FILIAL", .flex = 2},
                                {.label = "HOLAT", .flex = 2},
                                {.label = "TO'LOV", .flex = 2, .alignment = Qt::AlignRight},
                                {.label = "AMAL", .flex = 2, .alignment = Qt::AlignRight, .action = true}};
    const QStringList names{"Aziza Karimova", "bobur tursunov", "Gʻayrat Oʻktamov", "Dilnoza", "Eʼzoza Rahimova"};
    const QColor tints[] = {QColor::fromRgba(AppColors::brand), QColor::fromRgba(AppColors::accent),
                            QColor::fromRgba(AppColors::blue), QColor::fromRgba(AppColors::success)};
    std::vector<AppDataRow> rows;
    for (int i = 0; i < names.size(); ++i) {
      const QString n = names[i];
      // Four tints for five names, so the fifth person has the first tint again.
      const QColor tint = tints[i % 4];
      rows.push_back({.cells = {[n, tint](const CellContext&) { return new PersonCell(n, QStringLiteral("+998 90 123 45 67"), tint); },
                                text("Chilonzor"),
                                [i](const CellContext&) { return new StatusChip(i % 2 ? StatusChipKind::examTalab : StatusChipKind::ochiq); },
                                text(QString("%1 000 so'm").arg(350 + i * 25)),
                                [](const CellContext& c) {
                                  // The same cell serves both modes: in a card the button spreads
                                  // over the width, in a table row it is the compact form.
                                  return new AppButton({.label = "Ochish", .onPressed = [] {}, .kind = AppButtonKind::soft,
                                                        .compact = !c.inCard, .expand = c.inCard});
                                }},
                      .onTap = [] {},
                      .dimmed = i == 4});
    }
    const AppContextData ctx = AppContext::of(&h.window);
    // The table object is a temporary that ends with this statement, while the widget it built
    // lives on in the layout.
    lay->addWidget(AppDataTable(cols, rows, 760).build(ctx));
    lay->addWidget(AppDataTable(cols, rows, 1400).build(ctx));  // the same rows as cards
    std::vector<std::function<QWidget*()>> cards;
    // The index is captured by value because the builders run after the loop has ended.
    for (int i = 0; i < 5; ++i) cards.push_back([i] { return new KpiCard(QString("KO'RSATKICH %1").arg(i + 1), QString::number(120 + i)); });
    lay->addWidget(CardGrid(cards, 300, 14).build(ctx));
    lay->addWidget(StateView::error("Serverga ulanib bo'lmadi — internetni tekshiring", [] {}));
    lay->addWidget(StateView::empty(AppIcons::info, "Hozircha ma'lumot yo'q"));
    // The dark variants need a dark ground under them, so this panel fills its own background with
    // the dark page colour.
    auto* dark = new QWidget;
    dark->setAutoFillBackground(true);
    QPalette dp = dark->palette();
    dp.setColor(QPalette::Window, QColor::fromRgba(AppColors::darkPage));
    dark->setPalette(dp);
    auto* dl = new QVBoxLayout(dark);
    dl->setContentsMargins(18, 18, 18, 18);
    dl->setSpacing(14);
    dl->addWidget(StateView::error("Serverda xatolik", [] {}, true));
    dl->addWidget(new SkeletonIdentity(true));
    dl->addWidget(new SkeletonParagraph(3, true));
    lay->addWidget(dark);
    lay->addWidget(new SkeletonCard(96));
    lay->addWidget(new SkeletonParagraph(4));
    lay->addWidget(new Skeleton({.circle = true, .width = 44, .height = 44}));
    h.lay->addWidget(col);
    // heightForWidth() gives -1 when the height does not depend on the width; the size hint is
    // used then.
    h.window.resize(width, col->heightForWidth(width) > 0 ? col->heightForWidth(width) : col->sizeHint().height());
    h.show();
    const QString dir = QStringLiteral(ZARVEK_BINARY_DIR "/screenshots");
    // save() does not create folders, so the directory must exist first.
    QDir().mkpath(dir);
    const QString path = dir + QString("/kit_lists_sheet_%1.png").arg(width);
    ASSERT_TRUE(h.window.grab().save(path)) << path.toStdString();
  }
}

TEST(DataTableRowView, TapAnywhereOnTheRowOrCard) {
  auto cols = std::make_shared<const std::vector<AppColumn>>(columns3());
  int taps = 0;
  // Row and card get copies of the same handler, and both copies add to this one counter.
  AppDataRow row{.cells = {text("A"), text("B"), text("C")}, .onTap = [&] { ++taps; }};
  Host h(QSize(800, 400));
  auto* view = new DataTableRowView(cols, row, false, true);
  auto* card = new DataRowCard(cols, row);
  h.lay->addWidget(view);
  h.lay->addWidget(card);
  h.lay->addStretch();
  h.show();
  struct Row { const char* name; QWidget* w; QPoint at; };
  // The points are worked out after show(), when the layout has given the widgets their sizes.
  // Both lie in the padding near the right edge, where no cell takes the click.
  const Row rows[] = {
      {"row, between cells", view, QPoint(view->width() - 4, view->height() / 2)},
      {"card, empty part", card, QPoint(card->width() - 6, card->height() - 6)},
  };
  for (const Row& r : rows) {
    const int before = taps;
    // The click is sent to the row or card itself, with the point in its own coordinates.
    QTest::mouseClick(r.w, Qt::LeftButton, {}, r.at);
    EXPECT_EQ(taps, before + 1) << r.name;
    EXPECT_EQ(r.w->cursor().shape(), Qt::PointingHandCursor) << r.name;
  }
  // A row without onTap, and with fewer cells than columns. The cursor is read without showing it,
  // so it depends on construction alone.
  DataTableRowView plain(cols, {.cells = {text("A")}}, false, true);
  EXPECT_NE(plain.cursor().shape(), Qt::PointingHandCursor) << "no tap, no click cursor";
}
