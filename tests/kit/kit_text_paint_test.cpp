// Labels drawn from kept shaped lines match QPainter::drawText pixel for
// pixel: at fractional places, in each alignment, clipped when too wide, in
// the kit's faces and the icon font, and again when drawn from the cache.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <functional>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"

namespace {

// Renders the same string twice into identical images, once through QPainter and once through
// AppTextPaint, and requires the images to be equal. paint() fixes what both renders share (size,
// background, font, pen and direction), so a difference can come only from the draw callback.
// style() and cases() supply the fonts and strings that both tests loop over.
AppTextStyle style(AppFamily family, double size, int weight, bool tabular = false, double spacing = 0) {
  AppTextStyle s;
  s.family = family;
  s.size = size;
  s.weight = weight;
  s.tabular = tabular;
  s.letterSpacing = spacing;
  return s;
}

QImage paint(const QFont& font, Qt::LayoutDirection dir, const std::function<void(QPainter&)>& draw) {
  QImage img(220, 60, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0xF3, 0xEE, 0xFD));
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setLayoutDirection(dir);
  p.setFont(font);
  p.setPen(QColor(0x5B, 0x3D, 0xF5));
  draw(p);
  return img;
}

struct Case {
  const char* what;
  QFont font;
  QString text;
};

// The heading ends in a space and carries letter spacing, so trailing whitespace and spacing take
// part in the comparison, which matters most when the text is aligned right or centred.
std::vector<Case> cases() {
  return {
      {"button label", AppFonts::font(style(AppFamily::manrope, 13.5, 800), 1.0), QStringLiteral("Biriktirish")},
      {"pill", AppFonts::font(style(AppFamily::manrope, 11, 800), 1.0), QStringLiteral("Qizil ro'yxat")},
      {"initials", AppFonts::font(style(AppFamily::manrope, 12, 800), 1.3), QStringLiteral("OʻA")},
      {"tabular count", AppFonts::font(style(AppFamily::manrope, 11, 800, true), 1.0), QStringLiteral("12/40 qadam")},
      {"spaced heading", AppFonts::font(style(AppFamily::sora, 20, 700, false, 0.6), 1.0), QStringLiteral("EXAM TALAB ")},
      {"icon", AppIcons::font(24), QString(QChar(AppIcons::add))},
  };
}

}  // namespace

TEST(KitTextPaint, ALineInARectangleDrawsAsDrawTextDoes) {
  // The 12 x 9 rectangle is too small for a whole label and covers overflow. Fractional origins
  // and sizes in the others expose a difference in how positions are rounded.
  const std::vector<QRectF> rects{{10, 8, 180, 30},   {10.5, 8.25, 179.3, 29.6}, {0.75, 0, 61.4, 22},
                                  {40, 20.5, 12, 9},  {3.3, 40.7, 200, 14.2}};
  const std::vector<int> flags{Qt::AlignCenter, Qt::AlignCenter | Qt::TextSingleLine, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignBottom,
                               Qt::AlignHCenter | Qt::AlignTop};
  for (const Case& c : cases())
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft})
      for (const QRectF& r : rects)
        for (int f : flags)
          for (int round = 0; round < 2; ++round) {  // shaped, then from the cache
            const QImage want = paint(c.font, dir, [&](QPainter& p) { p.drawText(r, f, c.text); });
            const QImage got = paint(c.font, dir, [&](QPainter& p) { AppTextPaint::drawIn(p, r, f, c.text); });
            // ASSERT ends the test at the first mismatch; with 6 cases, 2 directions, 5
            // rectangles, 5 flag sets and 2 rounds, one fault could otherwise print up to 600
            // failures.
            ASSERT_EQ(want, got) << c.what << " in " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                 << " flags " << f << " dir " << int(dir) << " round " << round;
          }
}

// Here the point gives the baseline and no rectangle or alignment takes part, so this covers the
// placement of the glyphs alone.
TEST(KitTextPaint, ALineAtABaselineDrawsAsDrawTextDoes) {
  for (const Case& c : cases())
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft})
      for (const QPointF& at : {QPointF(10, 30), QPointF(12.4, 31.7), QPointF(0.5, 20.25)})
        for (int round = 0; round < 2; ++round) {
          const QImage want = paint(c.font, dir, [&](QPainter& p) { p.drawText(at, c.text); });
          const QImage got = paint(c.font, dir, [&](QPainter& p) { AppTextPaint::drawAt(p, at, c.text); });
          ASSERT_EQ(want, got) << c.what << " at " << at.x() << "," << at.y() << " dir " << int(dir);
          // Callers that lay text out by advance() need the same width QFontMetricsF reports, or
          // their positions would drift from what is drawn.
          EXPECT_DOUBLE_EQ(AppTextPaint::advance(c.font, c.text), QFontMetricsF(c.font).horizontalAdvance(c.text));
        }
}
