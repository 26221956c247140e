// Tables of the kit's pure rules: window classes, stagger, responsive functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/motion.h"

#include <QtGui/QFontInfo>
#include <QtGui/QRawFont>

namespace {
// Every ordered comparison with NaN is false, so these cases pin down which branch a rule falls
// into when no threshold test succeeds.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Plain context data without any widget; the window height is 800 throughout, so cases differ only
// by width, text scale and keyboard.
AppContextData ctx(double width, double scale = 1.0, double keyboard = 0) {
  AppContextData d;
  d.windowSize = QSizeF(width, 800);
  d.textScale = scale;
  d.keyboardInset = keyboard;
  return d;
}
}  // namespace

// Each limit belongs to the upper class: 600 is already medium and 840 already expanded. NaN
// passes no "less than" test and so ends up expanded.
TEST(WindowClass, Thresholds) {
  struct Row { const char* name; double width; AppWindowClass want; };
  const Row rows[] = {
      {"599.9 compact", 599.9, AppWindowClass::compact},
      {"600 medium", 600, AppWindowClass::medium},
      {"839.9 medium", 839.9, AppWindowClass::medium},
      {"840 expanded", 840, AppWindowClass::expanded},
      {"zero compact", 0, AppWindowClass::compact},
      {"NaN expanded", kNaN, AppWindowClass::expanded},
  };
  for (const Row& r : rows) {
    // Compared as text so that a failure names the classes.
    EXPECT_EQ(toString(windowClassFor(r.width)), toString(r.want)) << r.name;
    EXPECT_EQ(ctx(r.width).isCompact(), r.want == AppWindowClass::compact) << r.name;
  }
}

// A step is 30 ms and the index is held within 0 to 8: 8 gives 240, 20 gives the same 240, and -3
// gives 0.
TEST(FadeUpStagger, ClampedSteps) {
  struct Row { int i; int ms; };
  const Row rows[] = {{-3, 0}, {0, 0}, {1, 30}, {8, 240}, {20, 240}};
  for (const Row& r : rows) EXPECT_EQ(FadeUp::stagger(r.i).count(), r.ms) << "i=" << r.i;
}

TEST(Responsive, GutterTailGapNarrow) {
  struct Row { const char* name; double width; double gutter, tail; bool narrow; };
  const Row rows[] = {
      {"379 compact narrow", 379, 14, 22, true},
      {"380 compact", 380, 14, 22, false},
      {"599.9 compact", 599.9, 14, 22, false},
      {"600 medium", 600, 28, 44, false},
      {"840 expanded", 840, 28, 44, false},
      {"NaN", kNaN, 28, 44, false},
  };
  // The same expected values are checked at each scale, because these rules depend on window width
  // and not on text size.
  for (double scale : {1.0, 1.3, 2.0}) {
    for (const Row& r : rows) {
      const auto c = ctx(r.width, scale);
      EXPECT_EQ(AppResponsive::gutter(c), r.gutter) << r.name << " scale " << scale;
      EXPECT_EQ(AppResponsive::tailGap(c), r.tail) << r.name << " scale " << scale;
      EXPECT_EQ(AppResponsive::isNarrowPhone(c), r.narrow) << r.name << " scale " << scale;
    }
  }
}

TEST(Responsive, Paddings) {
  struct Row { const char* name; double width, keyboard; bool useKb; QMarginsF page, app; };
  // Margins run left, top, right, bottom. An open keyboard is added to the bottom: on compact the
  // page gets 22 + 300 = 322 and the app padding 44 + 300 = 344. With useKb false only the 22 and
  // 44 remain.
  const Row rows[] = {
      {"compact, keyboard open", 599, 300, true, {14, 14, 14, 322}, {22, 10, 22, 344}},
      {"compact, keyboard ignored", 599, 300, false, {14, 14, 14, 22}, {22, 10, 22, 44}},
      {"narrow phone", 379, 0, true, {14, 14, 14, 22}, {14, 10, 14, 44}},
      {"medium", 600, 0, true, {28, 18, 28, 44}, {22, 10, 22, 44}},
      {"expanded with keyboard", 840, 100, true, {28, 18, 28, 144}, {22, 10, 22, 144}},
      {"NaN not narrow", kNaN, 0, true, {28, 18, 28, 44}, {22, 10, 22, 44}},
  };
  for (double scale : {1.0, 1.3, 2.0}) {
    for (const Row& r : rows) {
      const auto c = ctx(r.width, scale, r.keyboard);
      EXPECT_EQ(pagePadding(c, r.useKb), r.page) << r.name << " scale " << scale;
      EXPECT_EQ(appPadding(c, r.useKb), r.app) << r.name << " scale " << scale;
      // The inset itself is reported even in the case where the paddings are told to ignore it.
      EXPECT_EQ(AppResponsive::keyboardInset(c), r.keyboard) << r.name;
    }
  }
  // The third argument takes the place of the usual top padding of 10.
  EXPECT_EQ(appPadding(ctx(700), false, 22).top(), 22);
}

TEST(Responsive, ScaledWidthAndTwoPane) {
  struct Row { double scale, width, want; };
  // Width times scale, for example 220 * 1.3 = 286, with no upper limit within these cases.
  const Row rows[] = {{1.0, 220, 220}, {1.3, 220, 286}, {2.0, 220, 440}, {1.3, 600, 780}, {2.0, 140, 280}};
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(scaledWidth(ctx(700, r.scale), r.width), r.want) << "scale " << r.scale << " width " << r.width;

  struct Pane { double width; bool want; };
  // NaN gives one pane here although windowClassFor calls it expanded, so the two rules must not
  // be swapped for each other.
  const Pane panes[] = {{839.9, false}, {840, true}, {1200, true}, {kNaN, false}};
  for (const Pane& p : panes) EXPECT_EQ(panelTwoPane(p.width), p.want) << "width " << p.width;
}

TEST(Responsive, FieldRowRule) {
  struct Row { const char* name; double window, scale, maxWidth; int children; std::vector<int> flex; int slotCount; double min; bool want; };
  // Gaps of 18 come off before the width is shared. Three equal children need 2 * 18 + 3 * 200 =
  // 636, and one pixel less stacks them. A slot count of 0 goes by the number of children, while a
  // lone child in two slots is measured as half the row: (600 - 18) / 2 = 291, above 240. At scale
  // 2.0 the minimum is 440, more than (800 - 18) / 2 = 391.
  const Row rows[] = {
      {"[3,2] at 600, scale 1.0", 700, 1.0, 600, 2, {3, 2}, 2, 220, true},
      {"[3,2] at 600, scale 1.1", 700, 1.1, 600, 2, {3, 2}, 2, 220, false},
      {"[3,2] at 600, scale 1.3", 700, 1.3, 600, 2, {3, 2}, 2, 220, false},
      {"three equal fit", 900, 1.0, 36 + 3 * 200, 3, {}, 0, 200, true},
      {"three equal short by one", 900, 1.0, 36 + 3 * 200 - 1, 3, {}, 0, 200, false},
      {"compact always stacks", 599, 1.0, 2000, 2, {}, 2, 200, false},
      {"one child in two slotCount", 900, 1.0, 600, 1, {}, 2, 240, true},
      {"scale 2.0 stacks", 900, 2.0, 800, 2, {}, 2, 220, false},
      {"NaN width never fits", 900, 1.0, kNaN, 2, {}, 2, 200, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(fieldRowSideBySide(ctx(r.window, r.scale), r.maxWidth, r.children, r.flex, r.slotCount, r.min), r.want)
        << r.name;
}

TEST(Fonts, FacesByStyleName) {
  struct Row { AppFamily family; int weight; bool tabular; const char* family_; const char* style; };
  const Row rows[] = {
      {AppFamily::manrope, 800, false, "Manrope", "ExtraBold"},
      {AppFamily::manrope, 600, false, "Manrope", "SemiBold"},
      {AppFamily::manrope, 500, true, "Manrope Tabular", "Medium"},
      {AppFamily::sora, 800, false, "Sora", "ExtraBold"},
      {AppFamily::sora, 700, false, "Sora", "Bold"},
      {AppFamily::sora, 800, true, "Sora Tabular", "ExtraBold"},
  };
  for (const Row& r : rows) {
    AppTextStyle s;
    s.family = r.family;
    s.weight = r.weight;
    s.tabular = r.tabular;
    s.size = 13.5;
    const QFont f = AppFonts::font(s);
    // QFontInfo describes the font actually matched, not the one requested, so a missing face
    // replaced by a substitute is caught here.
    const QFontInfo info(f);
    EXPECT_EQ(info.family(), QString::fromLatin1(r.family_)) << r.family_ << " " << r.weight;
    EXPECT_EQ(info.styleName(), QString::fromLatin1(r.style)) << r.family_ << " " << r.weight;
    // The style's size is in pixels at 96 per inch while QFont holds points: 13.5 px is stored as
    // 10.125 pt.
    EXPECT_DOUBLE_EQ(f.pointSizeF() * 96.0 / 72.0, 13.5);
  }
}

TEST(Fonts, TabularFiguresHaveOneWidth) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.weight = 800;
  s.size = 40;
  const QRawFont tab = QRawFont::fromFont(AppFonts::font(s.withTabular()));
  // An invalid font would yield no advances, and the loop below would then pass without comparing
  // anything.
  ASSERT_TRUE(tab.isValid());
  const QString digits = QStringLiteral("0123456789");
  auto advances = [&](const QRawFont& raw) {
    const auto glyphs = raw.glyphIndexesForString(digits);
    return raw.advancesForGlyphIndexes(glyphs);
  };
  const auto t = advances(tab);
  // Each digit is compared with the advance of "0", so columns of numbers line up whatever digits
  // they hold.
  for (int i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i].x(), t[0].x(), 0.01) << "digit " << i;
}

TEST(Icons, FontHasCodePoints) {
  // A raw font answers for this one face without falling back to others, so a glyph it lacks
  // cannot be hidden by another font.
  const QRawFont raw = QRawFont::fromFont(AppIcons::font(24));
  ASSERT_TRUE(raw.isValid()) << AppIcons::family().toStdString();
  for (char16_t cp : {AppIcons::add, AppIcons::home, AppIcons::check, AppIcons::mic})
    EXPECT_TRUE(raw.supportsCharacter(QChar(cp))) << std::hex << int(cp);
  // Only the start of the name is fixed, which lets a variant of the family pass too.
  EXPECT_TRUE(AppIcons::family().startsWith(QStringLiteral("Material Icons")));
}
