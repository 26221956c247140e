// State views and skeletons on a real QApplication: tile colours, widths and
// margins, the button rule and the shimmer, checked through grab() pixels.
#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "../kit/kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"

namespace {

// Puts one widget under test in a filled window of a known size and background, so grabbed pixels
// can be compared with exact colours. The layout belongs to the window and goes with it.
struct Host {
  QWidget window;
  QVBoxLayout* lay;
  Host(QSize size, QColor bg = Qt::white, int margin = 0) {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, bg);
    window.setPalette(p);
    lay = new QVBoxLayout(&window);
    lay->setContentsMargins(margin, margin, margin, margin);
    window.resize(size);
    // The scope is told the size directly, so widgets that read it from their context see the size
    // of this window.
    AppScope::of(&window)->setWindowSize(QSizeF(size));
  }
  // The 400 ms step lets entrance animations run before pixels are read. Tests that look at the
  // first moments of an animation call window.show() themselves instead.
  void show() {
    window.show();
    QApplication::processEvents();
    step(400);
  }
  QImage image() { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
  // Takes a new grab on each call, so it shows the state after the latest step. The widget must
  // sit inside the window, as mapTo() requires an ancestor.
  QRgb at(QWidget* w, QPoint local) { return image().pixel(w->mapTo(&window, local)); }
};

// The opaque colour left when a colour of the given alpha is painted over another, channel by
// channel. For example 200 at 0.45 over 255 gives 90 + 140.25, rounded to 230.
QRgb blend(QRgb over, double alpha, QRgb under) {
  auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
  return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)), mix(qBlue(over), qBlue(under)));
}


}  // namespace

TEST(StateView, TileStrengthOnLightAndDark) {
  struct Row { const char* name; bool dark; QRgb page; double alpha; };
  const Row rows[] = {
      {"light page, 0.45", false, AppColors::surface, 0.45},
      {"dark page, 0.35", true, AppColors::darkPage, 0.35},
  };
  for (const Row& r : rows) {
    // The tile's outer part is translucent, so the window must have the same page colour that
    // blend() mixes in below.
    Host h(QSize(600, 500), QColor::fromRgba(r.page));
    auto* v = StateView::error("Tarmoq xatosi", [] {}, r.dark);
    h.lay->addWidget(v);
    h.show();
    const QRgb fill = stateTonePair(StateTone::danger).background.rgba();
    // In the 88 px tile, 6 px from the left at half height lies in the pale outer ring. The point
    // 18 px in, read below, lies in the inner part, which has the full tone colour.
    const QRgb outer = h.at(v->tile(), QPoint(6, 44));
    EXPECT_LE(distance(outer, blend(fill, r.alpha, r.page)), 2) << r.name << " saw " << hex(outer);
    const QRgb inner = h.at(v->tile(), QPoint(18, 44));
    EXPECT_LE(distance(inner, fill), 1) << r.name << " saw " << hex(inner);
    EXPECT_EQ(v->tile()->size(), QSize(88, 88)) << r.name;
  }
}

TEST(StateView, WidthAndMargins) {
  // The column takes the window width less 22 px on both sides, up to 460. At 1280 it is 460 wide
  // and starts at 410; at 320 it is 276 wide and starts at 22.
  struct Row { const char* name; int width; int columnWidth; int left; };
  const Row rows[] = {
      {"wide window caps at 460", 1280, 460, (1280 - 460) / 2},
      {"narrow window keeps 22 px", 320, 320 - 44, 22},
  };
  for (const Row& r : rows) {
    Host h(QSize(r.width, 600));
    auto* v = StateView::empty(AppIcons::info, "Hozircha bo'sh", QStringLiteral("Yangilash"), [] {});
    h.lay->addWidget(v);
    h.show();
    EXPECT_EQ(v->column()->width(), r.columnWidth) << r.name;
    EXPECT_EQ(v->column()->mapTo(v, QPoint(0, 0)).x(), r.left) << r.name;
  }
}

TEST(StateView, ButtonNeedsLabelAndAction) {
  struct Row { const char* name; std::optional<QString> label; bool action; bool button; };
  const Row rows[] = {
      {"both", QStringLiteral("Qo'shish"), true, true},
      {"label only", QStringLiteral("Qo'shish"), false, false},
      {"action only", std::nullopt, true, false},
  };
  for (const Row& r : rows) {
    // Left empty unless the row wants an action; an empty function counts as no action, and a
    // label alone then makes no button.
    std::function<void()> act;
    if (r.action) act = [] {};
    StateView v({.icon = AppIcons::info, .title = "Bo'sh", .actionLabel = r.label, .onAction = act});
    EXPECT_EQ(v.button() != nullptr, r.button) << r.name;
  }
  int retried = 0;
  // This view is not put in a layout, so the test owns it. The callback is run through the
  // button's options rather than by a click, which needs no shown window.
  std::unique_ptr<StateView> e(StateView::error("Serverda xatolik", [&] { ++retried; }));
  ASSERT_NE(e->button(), nullptr);
  EXPECT_EQ(e->button()->options().label, "Qayta urinish");
  e->button()->options().onPressed();
  EXPECT_EQ(retried, 1);
  ASSERT_NE(e->message(), nullptr);
  EXPECT_EQ(e->message()->text(), "Serverda xatolik");

  // No message: no message line and no 10-px gap.
  StateView withMsg({.icon = AppIcons::info, .title = "Bo'sh", .message = QStringLiteral("Matn")});
  StateView without({.icon = AppIcons::info, .title = "Bo'sh"});
  EXPECT_EQ(without.message(), nullptr);
  // The text gets 400 - 44 = 356 px, the width inside the two 22 px margins. Measuring it at 400
  // could give fewer lines and a wrong height.
  EXPECT_EQ(withMsg.heightForWidth(400) - without.heightForWidth(400),
            10 + withMsg.message()->heightForWidth(400 - 44));
}

TEST(StateView, ReduceMotionShowsAtOnce) {
  Host h(QSize(600, 500));
  AppScope::of(&h.window)->setReduceMotion(true);
  auto* v = StateView::empty(AppIcons::info, "Bo'sh");
  h.lay->addWidget(v);
  // Shown without Host::show(), because its 400 ms step could let an ordinary entrance finish and
  // the check would pass with motion still on.
  h.window.show();
  QApplication::processEvents();
  EXPECT_TRUE(v->entrance()->settled());
}

TEST(Skeleton, Shimmer) {
  const QRgb base = Skeleton::baseColor(false).rgba(), hi = Skeleton::highlightColor(false).rgba();
  Host h(QSize(240, 40), Qt::white, 0);
  auto* s = new Skeleton({.width = 200, .height = 12, .radius = 10});
  h.lay->addWidget(s, 0, Qt::AlignLeft | Qt::AlignTop);
  // Host::show() would move the sweep on by 400 of its 1400 ms, so the window is shown directly
  // and the first rows find the phase near its start.
  h.window.show();
  QApplication::processEvents();
  ASSERT_TRUE(s->animating());
  const double t0 = s->phase();
  struct Row { const char* name; int stepMs; double t; int x; QRgb want; };
  // Steps are cumulative; the sweep period is 1400 ms.
  const Row rows[] = {
      {"t=0: all base", 0, 0.0, 100, base},
      {"t=0: left edge base", 0, 0.0, 2, base},
      {"t=0.5: highlight at the left edge", 700, 0.5, 1, hi},
      {"t=0.5: base past the band", 0, 0.5, 60, base},
  };
  // The order of the rows matters: a step of 0 samples the same moment at another x, and the
  // single 700 ms step brings the phase to 700 / 1400 = 0.5.
  for (const Row& r : rows) {
    step(r.stepMs);
    EXPECT_NEAR(s->phase() - t0, r.t, 0.01) << r.name;
    const QRgb seen = h.at(s, QPoint(r.x, 6));
    EXPECT_LE(distance(seen, r.want), 3) << r.name << " saw " << hex(seen);
  }
  // t = 1 is never sampled by the repeating sweep: paint the gradient itself.
  QImage img(200, 12, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // At t = 1 the band is centred on x = 100 of the 200 px bar, so 20 and 190 fall outside it on
  // either side.
  p.fillRect(QRectF(0, 0, 200, 12), Skeleton::shimmer(QRectF(0, 0, 200, 12), 1.0, false));
  p.end();
  EXPECT_LE(distance(img.pixel(100, 6), hi), 2) << "t=1: highlight at the centre";
  EXPECT_LE(distance(img.pixel(20, 6), base), 2) << "t=1: base left of the band";
  EXPECT_LE(distance(img.pixel(190, 6), base), 2) << "t=1: base right of the band";
}

TEST(Skeleton, FlatWithReduceMotion) {
  Host h(QSize(240, 40));
  AppScope::of(&h.window)->setReduceMotion(true);
  auto* s = new Skeleton({.width = 200, .height = 12, .radius = 10});
  h.lay->addWidget(s, 0, Qt::AlignLeft | Qt::AlignTop);
  h.window.show();
  QApplication::processEvents();
  EXPECT_FALSE(s->animating());
  // Half a sweep, the moment at which a moving skeleton has its highlight at the left edge. Base
  // colour at x = 4 therefore shows that nothing moves.
  step(700);
  EXPECT_LE(distance(h.at(s, QPoint(4, 6)), Skeleton::baseColor(false).rgba()), 1);
  AppScope::of(&h.window)->setReduceMotion(false);
  // No events are processed after the setting changes, so the skeleton has to react to it at once.
  EXPECT_TRUE(s->animating()) << "resumes when motion is allowed again";
}

TEST(SkeletonParagraph, LastLineIsShorter) {
  struct Row { const char* name; int lines; };
  const Row rows[] = {{"one line", 1}, {"four lines", 4}};
  for (const Row& r : rows) {
    Host h(QSize(400, 200), Qt::white, 0);
    // With motion off the bars are one flat colour. A passing highlight would drop pixels from the
    // count of base-coloured ones below.
    AppScope::of(&h.window)->setReduceMotion(true);
    auto* para = new SkeletonParagraph(r.lines);
    h.lay->addWidget(para, 0, Qt::AlignTop);
    h.window.show();
    QApplication::processEvents();
    const QImage img = h.image();
    const QRgb base = Skeleton::baseColor(false).rgba();
    int bars = 0;
    for (int i = 0; i < r.lines; ++i) {
      // Bars are 12 px high with 10 px between them, so line i starts at i * 22 and y + 6 is its
      // middle, away from the rounded corners.
      const int y = para->mapTo(&h.window, QPoint(0, i * 22 + 6)).y();
      int filled = 0;
      for (int x = 0; x < 400; ++x) filled += distance(img.pixel(x, y), base) <= 2;
      // The last line is 220 px and the others fill the 400 px window. A single line is also the
      // last one, so it is short too.
      const int want = i == r.lines - 1 ? 220 : 400;
      EXPECT_NEAR(filled, want, 3) << r.name << " line " << i;
      ++bars;
    }
    // Gaps lie between lines and not after the last: four lines give 4 * 12 + 3 * 10 = 78 px.
    EXPECT_EQ(para->height(), r.lines * 12 + (r.lines - 1) * 10) << r.name;
    EXPECT_EQ(bars, r.lines);
  }
}

TEST(LazyListView, BelowItsRowsTheListShowsThePageColour) {
  // A scroll area's viewport paints its Base role; the list must not show white there.
  for (const bool exam : {false, true}) {
    // Red is neither theme's page colour, so a list that painted nothing here would let it through
    // and fail.
    Host h(QSize(400, 500), Qt::red);
    const AppTheme theme = exam ? AppTheme::exam() : AppTheme::light();
    AppScope::of(&h.window)->setTheme(theme);
    std::vector<LazyItem> items;
    items.push_back(LazyItem::widget([] {
      auto* w = new QWidget;
      // One row of 40 px leaves the rest of the 500 px list bare, and the sample at y = 450 is far
      // below it.
      w->setFixedHeight(40);
      return w;
    }));
    auto* list = new LazyListView(std::move(items));
    h.lay->addWidget(list);
    h.show();
    const QRgb seen = h.at(list, QPoint(200, 450));
    EXPECT_LE(distance(seen, theme.page.rgba()), 1) << (exam ? "exam" : "light") << " saw " << hex(seen);
  }
}
