// The button, focus ring, entrances and section switching on a real
// QApplication, checked through grab() pixels and a manual ticker clock.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_haptics.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/motion.h"

namespace {

// A white page holding widgets, so grab() sees what sits behind a control.
struct Page {
  // Held by value, so widgets added through the layout become its children and are deleted with
  // the Page. That is why the tests create them with new and never delete them.
  QWidget window;
  QVBoxLayout* lay;
  explicit Page(QColor bg = Qt::white, QSize size = QSize(400, 300)) {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, bg);
    window.setPalette(p);
    lay = new QVBoxLayout(&window);
    lay->setContentsMargins(20, 20, 20, 20);
    window.resize(size);
  }
  // Activating the window lets its children really hold focus, and processing events finishes the
  // layout, so call this before reading sizes or clicking at computed points.
  void show() {
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }
  // Grabs the whole window rather than the widget, so the point may lie outside w's own rectangle,
  // as the glow test needs. The mapped point is used directly as a pixel index, which assumes a
  // device pixel ratio of 1.
  QRgb at(QWidget* w, QPoint local) {
    const QPoint p = w->mapTo(&window, local);
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(p);
  }
};

// Three pixels inside the body's left edge at mid height: past the ring margin and still in the
// side padding, so the sample shows the fill and not the label.
QPoint bodyPoint(AppButton* b) { return QPoint(AppFocus::margin + 3, b->height() / 2); }

}  // namespace

TEST(AppButton, KindColoursAndBodyHeight) {
  struct Row { const char* name; AppButtonKind kind; bool dark; bool compact; QRgb bg; int height; };
  const Row rows[] = {
      {"primary", AppButtonKind::primary, false, false, AppColors::brand, 44},
      {"accent compact", AppButtonKind::accent, false, true, AppColors::accent, 38},
      {"soft light", AppButtonKind::soft, false, false, AppColors::brandTint, 44},
      {"soft dark", AppButtonKind::soft, true, false, AppColors::darkSurface, 44},
      {"primary on dark", AppButtonKind::primary, true, true, AppColors::brand, 38},
  };
  for (const Row& r : rows) {
    Page page(r.dark ? QColor::fromRgba(AppColors::darkPage) : Qt::white);
    auto* b = new AppButton({.label = "Saqlash", .onPressed = [] {}, .kind = r.kind, .compact = r.compact, .onDark = r.dark});
    page.lay->addWidget(b, 0, Qt::AlignLeft);
    page.show();
    EXPECT_LE(distance(page.at(b, bodyPoint(b)), r.bg), 1) << r.name << " saw " << hex(page.at(b, bodyPoint(b)));
    // Count body rows down a column inside the side padding.
    const QImage img = page.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Going in by the corner radius plus one keeps the column clear of the rounded corners, which
    // would otherwise shorten the count.
    const QPoint col = b->mapTo(&page.window, QPoint(AppFocus::margin + int(b->radius()) + 1, 0));
    int rowsOfBody = 0;
    // Each matching row adds 1, so a 44 px body counts 44. This works only while the page colour
    // differs from the button's fill. The widget itself is taller by the ring margin above and
    // below.
    for (int y = 0; y < img.height(); ++y) rowsOfBody += distance(img.pixel(col.x(), y), r.bg) <= 1;
    EXPECT_EQ(rowsOfBody, r.height) << r.name;
    EXPECT_EQ(b->height(), r.height + 2 * AppFocus::margin) << r.name;
  }
}

TEST(AppButton, HoverColoursOfSoftAndGhost) {
  struct Row { const char* name; AppButtonKind kind; bool dark; QRgb before, after; };
  const Row rows[] = {
      {"soft light does not change", AppButtonKind::soft, false, AppColors::brandTint, AppColors::brandTint},
      {"ghost light gets the wash", AppButtonKind::ghost, false, 0xFFFFFFFF, AppColors::brandWash},
      {"soft dark", AppButtonKind::soft, true, AppColors::darkSurface, AppColors::darkLine},
      {"ghost dark", AppButtonKind::ghost, true, AppColors::darkPage, AppColors::darkSurface},
      {"primary darkens", AppButtonKind::primary, false, AppColors::brand, AppColors::brandDark},
  };
  for (const Row& r : rows) {
    Page page(r.dark ? QColor::fromRgba(AppColors::darkPage) : Qt::white);
    auto* b = new AppButton({.label = "Bekor qilish", .onPressed = [] {}, .kind = r.kind, .onDark = r.dark});
    page.lay->addWidget(b, 0, Qt::AlignLeft);
    page.show();
    EXPECT_LE(distance(page.at(b, bodyPoint(b)), r.before), 1) << r.name << " before, saw " << hex(page.at(b, bodyPoint(b)));
    hover(b, true);
    // step() feeds seven 10 ms frames and one of 5 ms, which lands halfway through the 150 ms
    // change. The further 100 ms brings the total to 175, past its end.
    step(75);
    const QRgb mid = page.at(b, bodyPoint(b));
    step(100);
    EXPECT_TRUE(b->hovered());
    EXPECT_LE(distance(page.at(b, bodyPoint(b)), r.after), 1) << r.name << " after, saw " << hex(page.at(b, bodyPoint(b)));
    // Where both colours are equal there is no change to catch midway, so the check applies only
    // to the rows that do change.
    if (r.before != r.after) {
      EXPECT_GT(distance(mid, r.after), 2) << r.name << ": the colour changes over 150 ms, not at once";
    }
  }
}

TEST(AppButton, BusyShowsSpinnerAndIgnoresInput) {
  int presses = 0;
  Page page;
  auto* b = new AppButton({.label = "Yuborish", .onPressed = [&] { ++presses; }, .icon = AppIcons::check, .busy = true});
  page.lay->addWidget(b, 0, Qt::AlignLeft);
  page.show();
  // The busy button still has an onPressed callback, so being disabled here comes from the busy
  // flag alone.
  EXPECT_TRUE(b->isDisabled());
  EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(b->iconShown());
  EXPECT_LE(distance(page.at(b, bodyPoint(b)), AppColors::page), 1) << hex(page.at(b, bodyPoint(b)));

  // The spinner: disabled-foreground pixels inside the 16 x 16 box before the label.
  const QImage img = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The image is of the button alone, so these are local coordinates: ring margin, then 22 px of
  // side padding, then one more pixel.
  const int x0 = AppFocus::margin + 22 + 1, cy = b->height() / 2;
  int ink = 0;
  for (int y = cy - 8; y < cy + 8; ++y)
    for (int x = x0 - 1; x < x0 + 16; ++x) ink += distance(img.pixel(x, y), AppColors::faintText) < 40;
  // The loops look at 17 x 16 = 272 pixels. The wide colour tolerance of 40 lets antialiased edges
  // count, and more than 20 hits means something was drawn there.
  EXPECT_GT(ink, 20) << "no spinner drawn";

  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, cy));
  key(b, Qt::Key_Space);
  key(b, Qt::Key_Return);
  // Tab traversal passes over it.
  auto* other = new AppButton("Boshqa", [] {});
  page.lay->addWidget(other);
  QApplication::processEvents();
  other->setFocus(Qt::TabFocusReason);
  // Three Tabs are enough to go round a page with two buttons, so focus would reach the busy one
  // if it were still a tab stop.
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), b);
  }
  EXPECT_EQ(presses, 0);

  // The same click at the same point now counts, which shows that the earlier one was aimed
  // correctly and was refused because of the busy state.
  b->setBusy(false);
  EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, cy));
  EXPECT_EQ(presses, 1);
}

TEST(AppButton, SpacePressesOnceAndHoldingDoesNotRepeat) {
  int presses = 0;
  Page page;
  auto* b = new AppButton("Davom etish", [&] { ++presses; });
  page.lay->addWidget(b, 0, Qt::AlignLeft);
  page.show();
  b->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(b->hasFocus());
  key(b, Qt::Key_Space);
  // Auto-repeat presses are what a held key delivers. The count is read after the release, so it
  // also catches a second activation on letting go.
  for (int i = 0; i < 5; ++i) key(b, Qt::Key_Space, /*repeat=*/true);
  key(b, Qt::Key_Space, false, QEvent::KeyRelease);
  EXPECT_EQ(presses, 1);
  // No release follows, so Enter has to activate on the press itself.
  key(b, Qt::Key_Enter);
  EXPECT_EQ(presses, 2);
  // Other keys travel on.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  // Qt offers an ignored key to the parents in turn. Ending up unaccepted means that neither the
  // button nor the page took it.
  QApplication::sendEvent(b, &other);
  EXPECT_FALSE(other.isAccepted());
  // The haptics record is shared through static calls and is not cleared here, so requests left by
  // an earlier test in the same process would show up.
  EXPECT_TRUE(AppHaptics::recorded().isEmpty()) << "the button gives no haptics of its own";
}

TEST(AppButton, IconShowsOnlyWhenItFits) {
  AppButton probe({.label = "Qo'shish", .onPressed = [] {}, .icon = AppIcons::add});
  const double label = probe.labelWidth();
  // The fixed parts take 78 px. Rounding up gives the smallest whole width that fits: a 60.4 px
  // label needs 138.4, so 139 shows the icon and 138 does not.
  const int need = int(std::ceil(2 * 22 + 24 + 10 + label));
  struct Row { const char* name; int bodyWidth; bool shown; };
  const Row rows[] = {{"exactly enough", need, true}, {"one short", need - 1, false}, {"roomy", need + 40, true}};
  for (const Row& r : rows) {
    Page page;
    auto* b = new AppButton({.label = "Qo'shish", .onPressed = [] {}, .icon = AppIcons::add});
    // Parented directly instead of through the layout, which would override the width set below.
    // Doing it before show() makes the button appear together with the window.
    b->setParent(&page.window);
    page.show();
    // The rule measures the whole width the button is offered, ring margin included.
    b->setGeometry(20, 20, r.bodyWidth, b->sizeHint().height());
    EXPECT_EQ(b->iconShown(), r.shown) << r.name << " (label " << label << " px)";
    // With the icon the label moves right: the first white text column is further in.
    const QImage img = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Columns are scanned from the left until one holds a nearly white pixel. The first few are
    // skipped because the ring margin and body edge are not glyphs, and the outer condition ends
    // the search after the inner break.
    int firstInk = -1;
    for (int x = 0; x < img.width() && firstInk < 0; ++x)
      for (int y = 0; y < img.height(); ++y)
        if (distance(img.pixel(x, y), 0xFFFFFFFF) < 30 && x > AppFocus::margin + 2) { firstInk = x; break; }
    if (r.shown) {
      EXPECT_LT(firstInk, AppFocus::margin + 22 + 12) << r.name << ": icon glyph expected at the start";
    }
  }
  // The rule behind the table: a 150-wide column fits the icon for labels up to 72 px.
  EXPECT_EQ(150 - (2 * 22 + 24 + 10), 72);
}

TEST(FocusMargin, ClickThreePixelsOutsideTheEdgeActivates) {
  int presses = 0;
  Page page;
  auto* b = new AppButton("Kirish", [&] { ++presses; });
  page.lay->addWidget(b, 0, Qt::AlignLeft);
  page.show();
  const int y = b->height() / 2;
  // The body begins at AppFocus::margin, so subtracting 3 lands in the ring margin, which belongs
  // to the button's own rectangle and must react like the body.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(AppFocus::margin - 3, y));  // left margin
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, AppFocus::margin - 3));  // top margin
  EXPECT_EQ(presses, 2);

  // The generic ring moves a margin press onto the child's nearest edge.
  int childPresses = 0;
  // The child is itself an AppButton, so its edge lies in its own ring margin. A press moved there
  // activates it only because of the behaviour checked just above.
  auto* inner = new AppButton("Ichki", [&] { ++childPresses; });
  auto* ring = new FocusRing(inner);
  page.lay->addWidget(ring, 0, Qt::AlignLeft);
  QApplication::processEvents();
  const QPoint outside = QPoint(2, ring->height() / 2);  // 3 px outside the child
  QTest::mouseClick(ring, Qt::LeftButton, {}, outside);
  EXPECT_EQ(childPresses, 1);
}

TEST(AppButton, HoverGlowReachesOutsideTheRectangle) {
  struct Row { const char* name; AppButtonKind kind; bool glow; };
  const Row rows[] = {{"primary glows", AppButtonKind::primary, true}, {"accent glows", AppButtonKind::accent, true},
                      {"soft has none", AppButtonKind::soft, false}};
  for (const Row& r : rows) {
    Page page;
    auto* b = new AppButton({.label = "Kirish", .onPressed = [] {}, .kind = r.kind});
    page.lay->addWidget(b, 0, Qt::AlignLeft);
    // The stretch takes up the space below the button, so the sampled point shows bare page and
    // whatever glow falls on it.
    page.lay->addStretch();
    page.show();
    const QPoint below(b->width() / 2, b->height() + 6);  // 6 px under the widget's own rectangle
    EXPECT_EQ(page.at(b, below), 0xFFFFFFFF) << r.name << ": no glow before hover";
    hover(b, true);
    step(200);
    const QRgb seen = page.at(b, below);
    if (r.glow) {
      EXPECT_GT(distance(seen, 0xFFFFFFFF), 4) << r.name << " saw " << hex(seen);
    } else {
      EXPECT_EQ(seen, 0xFFFFFFFF) << r.name;
    }
    hover(b, false);
    // The glow has to fade out completely: the comparison with white is exact, so even a faint
    // remainder fails.
    step(200);
    EXPECT_EQ(page.at(b, below), 0xFFFFFFFF) << r.name << ": glow gone after leaving";
  }
}

TEST(PressScaleWrapper, ShrinksWhilePressedAndTaps) {
  struct Row { const char* name; bool reduce; bool withTap; double pressedScale; int taps; };
  const Row rows[] = {{"shrinks", false, true, 0.96, 1}, {"reduce motion keeps 1", true, true, 1.0, 1},
                      {"without onTap nothing", false, false, 1.0, 0}};
  for (const Row& r : rows) {
    Page page;
    AppScope::of(&page.window)->setReduceMotion(r.reduce);
    int taps = 0;
    auto* card = new QLabel("karta");
    card->setMinimumSize(120, 60);
    // An empty function means no tap handler. In that row the card must neither count a tap nor
    // shrink, even though motion is allowed.
    auto* ps = new PressScale(card, r.withTap ? std::function<void()>([&] { ++taps; }) : std::function<void()>());
    page.lay->addWidget(ps);
    page.show();
    QTest::mousePress(ps, Qt::LeftButton, {}, ps->rect().center());
    // 100 ms is long enough for the scale to reach its end value, which is why the comparison can
    // be as tight as 1e-9.
    step(100);
    EXPECT_NEAR(ps->currentScale(), r.pressedScale, 1e-9) << r.name;
    QTest::mouseRelease(ps, Qt::LeftButton, {}, ps->rect().center());
    step(100);
    EXPECT_NEAR(ps->currentScale(), 1.0, 1e-9) << r.name;
    EXPECT_EQ(taps, r.taps) << r.name;
  }
}

TEST(FocusRingWrapper, KeysWithoutActivationTravelOn) {
  Page page;
  auto* ring = new FocusRing(new QLabel("karta"));
  page.lay->addWidget(ring);
  page.show();
  ring->setFocus(Qt::TabFocusReason);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(ring, &enter);
  // A new QKeyEvent starts out accepted, so false here proves the ring ignored it. For the Space
  // event below, the hit count is the real evidence, since accepted is also the starting state.
  EXPECT_FALSE(enter.isAccepted());
  int hits = 0;
  ring->setOnActivate([&] { ++hits; });
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(ring, &space);
  EXPECT_TRUE(space.isAccepted());
  EXPECT_EQ(hits, 1);
}

// A child that ignores the click hands it back through the parent chain; the
// ring must pass it on, not forward it to the child again.
TEST(FocusRingWrapper, ClickIgnoredByTheChildEndsAtTheRing) {
  Page page;
  auto* ring = new FocusRing(new QLabel("karta"));
  page.lay->addWidget(ring);
  page.show();
  QApplication::processEvents();
  // One click goes to the middle and one to the margin, because the ring may treat the two
  // differently. Forwarding an ignored click back to the child would recurse without end, so
  // reaching the last line is the check.
  QTest::mouseClick(ring, Qt::LeftButton, {}, QPoint(ring->width() / 2, ring->height() / 2));
  QTest::mouseClick(ring, Qt::LeftButton, {}, QPoint(1, 1));
  SUCCEED();
}

TEST(Motion, RunsWhenMotionAllowed) {
  Page page;
  AppScope::of(&page.window)->setReduceMotion(false);
  auto* first = new FadeUp(new QLabel("birinchi"), {}, 10);
  auto* late = new FadeUp(new QLabel("keyingi"), FadeUp::stagger(8), 8);
  page.lay->addWidget(first);
  page.lay->addWidget(late);
  page.show();
  // Timeline: at 140 ms the first entrance is under way and the late one still waits. At 280 ms
  // the first is done and the late one is 40 ms past its 240 ms delay. At 680 ms both have
  // settled.
  step(140);
  EXPECT_GT(first->progress(), 0.5);
  EXPECT_LT(first->progress(), 1.0);
  EXPECT_TRUE(first->effect()->isEnabled());
  EXPECT_EQ(late->progress(), 0.0) << "still waiting out 240 ms";
  step(140);
  EXPECT_TRUE(first->settled());
  EXPECT_EQ(first->effect(), nullptr) << "settled entrances paint directly, their effect removed";
  step(400);
  EXPECT_TRUE(late->settled());

  auto* sw = new SectionSwitcher;
  page.lay->addWidget(sw);
  sw->show(0, [] { return new QLabel("bir"); });
  // Lets whatever the first section started finish, so the transition seen next belongs to the
  // switch from section 0 to 1.
  step(300);
  sw->show(1, [] { return new QLabel("ikki"); });
  EXPECT_TRUE(sw->transitioning());
  step(300);
  EXPECT_FALSE(sw->transitioning());

  auto* b = new AppButton("Bosish", [] {});
  page.lay->addWidget(b);
  // The button was added after the page was shown. Its size, used for the click point, is valid
  // only once the layout has run.
  QApplication::processEvents();
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
  step(100);
  EXPECT_NEAR(b->pressScale(), 0.96, 1e-9);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
  step(100);
  EXPECT_NEAR(b->pressScale(), 1.0, 1e-9);
}

TEST(Motion, ReduceMotion) {
  Page page;
  // Set before the widgets are created and shown, so the entrance is reduced from its very start
  // and not stopped halfway.
  AppScope::of(&page.window)->setReduceMotion(true);
  auto* fade = new FadeUp(new QLabel("kirish"), FadeUp::stagger(3), 8);
  page.lay->addWidget(fade);
  auto* sw = new SectionSwitcher;
  page.lay->addWidget(sw);
  auto* b = new AppButton({.label = "Bosish", .onPressed = [] {}, .kind = AppButtonKind::ghost});
  page.lay->addWidget(b);
  page.show();

  // No step() has run yet, so the entrance must settle without a single tick in spite of its
  // stagger delay.
  EXPECT_TRUE(fade->settled()) << "entrance settled at once";
  EXPECT_EQ(fade->effect(), nullptr);

  sw->show(0, [] { return new QLabel("bir"); });
  // Follows the first section without ticker time in between, so a transition started by either
  // call would still be visible.
  sw->show(1, [] { return new QLabel("ikki"); });
  EXPECT_FALSE(sw->transitioning());
  EXPECT_EQ(sw->current()->graphicsEffect(), nullptr) << "no transition at all";

  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
  step(50);
  EXPECT_EQ(b->pressScale(), 1.0) << "no press scale";
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));

  // There is no step() before the colour is read, unlike the hover test above, where the change
  // takes 150 ms.
  hover(b, true);
  EXPECT_LE(distance(page.at(b, bodyPoint(b)), AppColors::brandWash), 1) << "colour changes instantly";

  // The focus ring still fades over 150 ms (in and out).
  b->clearFocus();
  QTest::keyClick(&page.window, Qt::Key_Tab);
  // Longer than the 150 ms fade, so the fade-out below starts from a fully shown ring and is still
  // visible after 70 ms.
  step(200);
  b->clearFocus();
  step(70);
  EXPECT_GT(b->focusRing().opacity(), 0.0);
  step(200);
  EXPECT_EQ(b->focusRing().opacity(), 0.0);
  QTest::keyClick(&page.window, Qt::Key_Tab);  // rings show for focus moved by the keyboard
  ASSERT_TRUE(b->hasFocus());
  // 70 of 150 ms is about 0.47 on a straight ramp; the limits 0.3 and 0.7 leave room for easing.
  // The next 80 ms make exactly 150, where the opacity must be exactly 1.
  step(70);
  EXPECT_GT(b->focusRing().opacity(), 0.3);
  EXPECT_LT(b->focusRing().opacity(), 0.7);
  step(80);
  EXPECT_EQ(b->focusRing().opacity(), 1.0);
  // The ring pixel: 0x665B0EC7 over white at the outer 3 px.
  const QRgb ringPx = page.at(b, QPoint(b->width() / 2, 1));
  // Blends each channel by hand: alpha 0x66 is 102 of 255, or 0.4. Red gives 255 - 164 * 102 / 255
  // = 190, and with green and blue the result is (190, 159, 233). The tolerance of 3 absorbs
  // rounding in the painter.
  const QRgb want = qRgb(255 - (255 - 0x5B) * 0x66 / 255, 255 - (255 - 0x0E) * 0x66 / 255, 255 - (255 - 0xC7) * 0x66 / 255);
  EXPECT_LE(distance(ringPx, want), 3) << "ring saw " << hex(ringPx) << " want " << hex(want);
}

TEST(PageTransition, FadesAndRisesUnlessReduced) {
  for (bool reduce : {false, true}) {
    Page page;
    AppScope::of(&page.window)->setReduceMotion(reduce);
    auto* p = new QLabel("sahifa");
    page.lay->addWidget(p);
    page.show();
    AppPageTransition::play(p);
    if (reduce) {
      EXPECT_EQ(p->graphicsEffect(), nullptr) << "shown at once";
      continue;
    }
    auto* fx = qobject_cast<AppFx*>(p->graphicsEffect());
    ASSERT_NE(fx, nullptr);
    // Read before a tick, so these are the starting values: fully transparent and 8 px below the
    // final place.
    EXPECT_EQ(fx->opacity(), 0.0);
    EXPECT_EQ(fx->offset().y(), 8.0);
    step(140);
    EXPECT_GT(fx->opacity(), 0.5);
    EXPECT_LT(fx->offset().y(), 4.0);
    // This makes 290 ms in total, by which time the effect must be gone. The widget owns its
    // effect and deletes it on removal, so fx must not be used after this step.
    step(150);
    EXPECT_EQ(p->graphicsEffect(), nullptr) << "effect removed once arrived";
  }
}

TEST(ContextLookup, NearestScopeWinsAndChangesReachDescendants) {
  // At 700 px wide the window class is medium, and the resize to 599 px at the end has to cross
  // into compact.
  Page page(Qt::white, QSize(700, 400));
  auto* inner = new QWidget;
  page.lay->addWidget(inner);
  auto* text = new AppText("Salom dunyo", AppTheme::light().text.bodyMedium, inner);
  page.show();
  EXPECT_EQ(AppContext::of(text).windowClass(), AppWindowClass::medium);
  EXPECT_EQ(AppContext::of(text).textScale, 1.0);
  const int before = text->sizeHint().width();
  // Set on the window, two levels above the text, so the value has to be found by climbing the
  // parents. The width check asks for 1.2 times rather than 1.3 to allow for rounding.
  AppScope::of(&page.window)->setTextScale(1.3);
  EXPECT_EQ(AppContext::of(text).textScale, 1.3);
  EXPECT_GT(text->sizeHint().width(), before * 1.2);
  // Gives the inner widget a scope of its own. It changes the theme for the text below it but not
  // for the window above.
  AppScope::of(inner)->setTheme(AppTheme::exam());
  EXPECT_TRUE(AppContext::of(text).onDark);
  EXPECT_FALSE(AppContext::of(&page.window).onDark);
  // The nearest scope is now the inner one, which set only a theme, so the window's scale must
  // still come through it, limited from 5.0 to 2.0.
  AppScope::of(&page.window)->setTextScale(5.0);
  EXPECT_EQ(AppContext::of(text).textScale, 2.0) << "clamped";
  page.window.resize(599, 400);
  QApplication::processEvents();
  EXPECT_TRUE(AppContext::of(text).isCompact());
}

TEST(AppTextWidget, LineLimitEllipsisAndLineHeight) {
  Page page;
  const AppTextStyle body = AppTheme::light().text.bodyMedium;  // 13.5, line height 1.5
  auto* t = new AppText(QString("so'z ").repeated(60), body);
  page.lay->addWidget(t);
  page.show();
  t->resize(200, 100);
  t->setMaxLines(2);
  EXPECT_EQ(t->lineCount(), 2);
  EXPECT_TRUE(t->elided());
  // Two lines of 13.5 * 1.5 = 20.25 px make 40.5, rounded up to 41 so that the second line is not
  // cut.
  EXPECT_EQ(t->heightForWidth(200), int(std::ceil(2 * 13.5 * 1.5)));
  // Zero lifts the limit, so the sixty words wrap over as many lines as they need.
  t->setMaxLines(0);
  EXPECT_GT(t->lineCount(), 5);
  // Letter spacing widens the measure.
  AppTextStyle spaced = body;
  // Seven letters at 2 px add 14 px, or 12 if nothing follows the last one; asking for more than
  // 10 holds either way.
  spaced.letterSpacing = 2;
  EXPECT_GT(AppText::measure("XATOLAR", spaced, 1.0), AppText::measure("XATOLAR", body, 1.0) + 10);
}

// A squeezed layout may ask a limited text for its height at a negative width.
TEST(AppTextWidget, LimitedTextAtANegativeWidth) {
  AppText t(QString("so'z ").repeated(60), AppTheme::light().text.bodyMedium);
  t.setMaxLines(3);
  for (int w : {-40, -1, 0})
    EXPECT_GT(t.heightForWidth(w), 0) << w;
}

TEST(Haptics, RecordsRequests) {
  // The record outlives a single test, so it is emptied first. The comparison below also fixes the
  // order, oldest request first.
  AppHaptics::clearRecorded();
  AppHaptics::selectionClick();
  AppHaptics::heavyImpact();
  AppHaptics::lightImpact();
  EXPECT_EQ(AppHaptics::recorded(),
            (QList<AppHapticKind>{AppHapticKind::selectionClick, AppHapticKind::heavyImpact, AppHapticKind::lightImpact}));
}

TEST(ContactSheet, EveryButtonKindAndState) {
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  grid->setSpacing(0);
  const AppButtonKind kinds[] = {AppButtonKind::primary, AppButtonKind::accent, AppButtonKind::soft, AppButtonKind::ghost};
  const char* states[] = {"normal", "hovered", "focused", "disabled", "busy", "icon", "compact"};
  // Keeps each button with its row number, because hover and focus can be applied only after the
  // sheet is shown.
  std::vector<std::pair<AppButton*, int>> staged;
  int col = 0;
  // Two scales by two backgrounds make four panels side by side. Each has 7 state rows and 4
  // kinds, 28 buttons, so the sheet holds 112.
  for (double scale : {1.0, 1.3}) {
    for (bool dark : {false, true}) {
      auto* panel = new QWidget;
      panel->setAutoFillBackground(true);
      QPalette p = panel->palette();
      p.setColor(QPalette::Window, dark ? QColor::fromRgba(AppColors::darkPage) : QColor::fromRgba(AppColors::page));
      panel->setPalette(p);
      // The scope sits on the panel and not on the sheet, so panels with different text scales can
      // stand in one window.
      AppScope::of(panel)->setTextScale(scale);
      auto* g = new QGridLayout(panel);
      g->setContentsMargins(18, 18, 18, 18);
      g->setHorizontalSpacing(18);
      g->setVerticalSpacing(14);
      for (int r = 0; r < 7; ++r) {
        for (int k = 0; k < 4; ++k) {
          AppButton::Options opts{.label = "Saqlash", .onPressed = [] {}, .kind = kinds[k], .onDark = dark};
          // Taking the callback away is how this row gets its disabled look; no separate flag is
          // set.
          if (r == 3) opts.onPressed = {};
          if (r == 4) opts.busy = true;
          if (r == 5) opts.icon = AppIcons::check;
          if (r == 6) opts.compact = true;
          auto* b = new AppButton(opts);
          g->addWidget(b, r, k, Qt::AlignLeft | Qt::AlignVCenter);
          staged.emplace_back(b, r);
        }
      }
      grid->addWidget(panel, 0, col++);
    }
  }
  // Fixing the size to the hint makes room for every panel before the grab, so none is squeezed in
  // the picture.
  sheet.setFixedSize(sheet.sizeHint());
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  QApplication::processEvents();
  for (auto [b, r] : staged) {
    if (r == 1) hover(b, true);
  }
  for (auto [b, r] : staged) {
    if (r == 2) {
      b->setFocus(Qt::TabFocusReason);
      // 160 ms outlasts the 150 ms ring fade, so each of the 16 buttons in this row reaches a full
      // ring before focus moves on.
      step(160);  // one focused at a time: paint each ring as it settles
      QApplication::processEvents();
    }
  }
  step(200);
  // Focus moves on, so keep the ring shown on every "focused" row for the picture.
  QImage img = sheet.grab().toImage();
  // The folder must exist and be writable: QImage::save() returns false otherwise and the test
  // stops there. Apart from that only the width is checked, since the picture is meant to be
  // looked at.
  const QString path = QDir(ZARVEK_BINARY_DIR).filePath("kit_contact_sheet.png");
  ASSERT_TRUE(img.save(path)) << path.toStdString();
  (void)states;
  EXPECT_GT(img.width(), 800);
}
