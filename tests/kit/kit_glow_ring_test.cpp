// A hovered button's glow reaches outside its own rectangle, also over a
// table row's own background, and focus rings show for keyboard focus only.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "kit_support.h"
#include "theme/app_context.h"
#include "theme/app_colors.h"
#include "widgets/app_button.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"

namespace {

// White host window for the tests here: with a filled white background, a pixel that is not white
// was painted by a child. The constructor only prepares the window. A test adds its controls,
// calls show(), and only then reads geometry or takes an image().
struct Window {
  QWidget window;
  Window() {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    window.resize(320, 220);
    AppScope::of(&window)->setReduceMotion(true);
  }
  void show() {
    window.show();
    // hasFocus() is true only in the active window, so the focus test needs this. The events are
    // run so that layout has placed the children before a test maps or probes them.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  // grab() renders the widget tree itself rather than copying the screen, so other windows on the
  // desktop cannot disturb the pixels.
  QImage image() { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

}  // namespace

TEST(ButtonGlow, HoveredGlowReachesOutsideTheButton) {
  for (AppButtonKind kind : {AppButtonKind::primary, AppButtonKind::accent}) {
    Window w;
    auto* b = new AppButton({.label = "Saqlash", .onPressed = [] {}, .kind = kind}, &w.window);
    b->setGeometry(80, 60, 160, 54);
    w.show();
    // The picture before the hover is the reference, so what the button paints at rest outside its
    // body cancels out and only the change made by hovering counts.
    const QImage before = w.image();
    hover(b, true);
    step(400);
    const QImage after = w.image();
    // Below the button's rectangle (the glow is offset 8 px down) and beside it.
    int tinted = 0;
    // The button covers y 60 to 113, so these rows lie wholly below it: 35 rows of 200 pixels,
    // 7000 in all, of which more than 500 must change.
    for (int y = 115; y < 150; ++y)
      for (int x = 60; x < 260; ++x) tinted += distance(after.pixel(x, y), before.pixel(x, y)) > 2;
    int side = 0;
    // A strip left of the button's edge at x 80, within its height: 18 by 40 pixels, 720 in all.
    for (int y = 70; y < 110; ++y)
      for (int x = 62; x < 80; ++x) side += distance(after.pixel(x, y), before.pixel(x, y)) > 2;
    EXPECT_GT(tinted, 500) << toString(kind).toStdString() << ": the glow under the button";
    EXPECT_GT(side, 50) << toString(kind).toStdString() << ": the glow beside the button";
  }
}

// The row paints its stripe or hover colour itself; the glow of a hovered
// primary or accent button in it still shows over that colour, under the
// button as on a plain page.
TEST(ButtonGlow, AHoveredButtonGlowsOverItsTableRow) {
  for (bool striped : {false, true}) {
    Window w;
    auto* lay = new QVBoxLayout(&w.window);
    lay->setContentsMargins(0, 0, 0, 0);
    auto cols = std::make_shared<const std::vector<AppColumn>>(
        std::vector<AppColumn>{{.label = "O'QUVCHI", .flex = 2}, {.label = "AMALLAR", .flex = 1, .action = true}});
    // Set only when the row runs the second cell's builder, which captures it by reference; hence
    // the null check before its first use.
    AppButton* b = nullptr;
    AppDataRow data{.cells = {[](const CellContext&) {
                                auto* tall = new QWidget;  // a row taller than its button
                                tall->setFixedHeight(90);
                                return tall;
                              },
                              [&b](const CellContext&) {
                                b = new AppButton({.label = "Bloklash", .onPressed = [] {},
                                                   .kind = AppButtonKind::accent, .compact = true});
                                return b;
                              }}};
    auto* row = new DataTableRowView(cols, data, striped, false);
    lay->addWidget(row, 0, Qt::AlignTop);
    lay->addStretch();
    w.show();
    ASSERT_NE(b, nullptr);
    hover(row, true);
    hover(b, true);
    step(400);
    const QImage img = w.image();
    const QColor rowColour = row->rowBackground();
    EXPECT_EQ(rowColour.rgba(), AppColors::brandWash) << "the row is hovered too";
    const QPoint at = b->mapTo(&w.window, QPoint(0, 0));
    const int bodyBottom = at.y() + b->height() - AppFocus::margin;
    // Below the row lies the white window, which also differs from the row's colour; a probe
    // reaching it would count as glow and pass wrongly.
    ASSERT_LT(bodyBottom + 26, row->mapTo(&w.window, QPoint(0, row->height())).y()) << "the probe stays in the row";
    int tinted = 0, probed = 0;
    // There is no picture from before the hover here; each pixel is compared with the row's flat
    // colour. Counting the probes lets the limit follow the button's width: a 140-px button gives
    // 100 columns by 19 rows, 1900 probes, and needs more than 1425 tinted.
    for (int y = bodyBottom + 8; y <= bodyBottom + 26; ++y)
      for (int x = at.x() + 20; x < at.x() + b->width() - 20; ++x, ++probed)
        tinted += distance(img.pixel(x, y), rowColour.rgba()) > 2;
    EXPECT_GT(tinted, probed * 3 / 4) << (striped ? "striped" : "plain") << " row: the glow under the button";
  }
}

TEST(FocusRingVisibility, KeyboardFocusOnly) {
  Window w;
  auto* lay = new QVBoxLayout(&w.window);
  auto* edit = new QLineEdit;
  lay->addWidget(edit);
  auto* first = new AppButton({.label = "Birinchi", .onPressed = [] {}, .kind = AppButtonKind::ghost});
  auto* second = new AppButton({.label = "Ikkinchi", .onPressed = [] {}, .kind = AppButtonKind::ghost});
  lay->addWidget(first);
  lay->addWidget(second);
  w.show();

  struct Case { const char* how; std::function<void()> act; AppButton* target; bool ring; };
  // The mouse case also sets the focus with the mouse reason, so the target holds it whatever the
  // click itself does. Shift+Tab starts from the second button, so that the step back lands on the
  // first.
  const Case cases[] = {
      {"a mouse press", [&] { QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, first->height() / 2)); first->setFocus(Qt::MouseFocusReason); }, first, false},
      {"focus put by the program (a sheet opening, a sign-in)", [&] { second->setFocus(Qt::OtherFocusReason); }, second, false},
      {"Tab", [&] { edit->setFocus(); QTest::keyClick(edit, Qt::Key_Tab); }, first, true},
      {"Shift+Tab", [&] { second->setFocus(Qt::OtherFocusReason); QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier); }, first, true},
  };
  for (const Case& c : cases) {
    // Starting each case from the edit makes the target gain the focus anew, and a ring left by
    // the case before has time to go.
    edit->setFocus(Qt::OtherFocusReason);
    step(300);
    c.act();
    step(300);
    // Without this, the cases that expect no ring would pass when the focus never arrived.
    ASSERT_TRUE(c.target->hasFocus()) << c.how;
    // The ring is the 3-px band at the control's outer edge.
    const QImage img = c.target->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb edge = img.pixel(img.width() / 2, 1);
    EXPECT_EQ(distance(edge, qRgb(255, 255, 255)) > 20, c.ring) << c.how << " " << hex(edge);
  }
}
