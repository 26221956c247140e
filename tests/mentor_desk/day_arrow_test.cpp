// The journals' day arrow: its colours, taps, keys, focus and accessible
// state, enabled and disabled, and a switch between the two.
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/day_arrow.h"

namespace {

// Whether the painted arrow has a pixel close to the colour.
bool paints(QWidget* w, QRgb colour) {
  // The match is against single pixels of a grab in ARGB32. Stroke edges blend with what lies
  // behind them, so one pixel nearer than 12 to the pure colour is enough.
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (distance(img.pixel(x, y), colour) < 12) return true;
  return false;
}

// One state of the arrow. The name also ends up in the test's own name, so it must stay plain
// letters, digits or underscores, as gtest requires.
struct Row {
  const char* name;
  bool enabled;
};

class DayArrowRows : public ::testing::TestWithParam<Row> {};

TEST_P(DayArrowRows, looksAndAnswersByItsState) {
  const Row row = GetParam();
  // Declared before the window on purpose of lifetime: the arrow's callback holds a reference to
  // it, and the window with its child arrow is destroyed first.
  int taps = 0;
  QWidget window;
  window.resize(200, 100);
  // An empty callback is what makes the arrow disabled; no separate flag is passed.
  auto* arrow = new DayArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi kun"),
                             row.enabled ? std::function<void()>([&] { ++taps; }) : std::function<void()>(),
                             &window);
  arrow->move(10, 10);
  arrow->resize(arrow->sizeHint());
  window.show();
  step(0);

  EXPECT_GE(arrow->width(), 48);
  EXPECT_GE(arrow->height(), 48);
  EXPECT_EQ(arrow->toolTip(), QStringLiteral("Oldingi kun"));
  EXPECT_EQ(arrow->active(), row.enabled);
  // The colours trade places with the state, so a row fails both when its own colour is absent and
  // when the other state's colour shows.
  const QRgb want = row.enabled ? AppColors::faintText : AppColors::line;
  const QRgb other = row.enabled ? AppColors::line : AppColors::faintText;
  EXPECT_TRUE(paints(arrow, want)) << row.name << ": no pixel near " << hex(want);
  EXPECT_FALSE(paints(arrow, other)) << row.name << ": a pixel near " << hex(other);

  QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
  // The focus is set before the key. Enabled, the click and Return give one tap apiece, hence 2
  // below; disabled, both leave the count at 0.
  arrow->setFocus(Qt::TabFocusReason);
  key(arrow, Qt::Key_Return);
  EXPECT_EQ(taps, row.enabled ? 2 : 0) << row.name;
  EXPECT_EQ(arrow->focusPolicy() != Qt::NoFocus, row.enabled) << row.name;

  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(arrow);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Button);
  EXPECT_EQ(a11y->state().disabled, !row.enabled) << row.name;
  EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Oldingi kun"));
}

INSTANTIATE_TEST_SUITE_P(States, DayArrowRows,
                         ::testing::Values(Row{"enabled", true}, Row{"disabled", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same widget goes from no callback to one and back, so this covers the change of state that
// the rows above, built once per state, do not reach.
TEST(DayArrow, switchesBetweenEnabledAndDisabled) {
  int taps = 0;
  QWidget window;
  auto* arrow = new DayArrow(AppIcons::chevronRight, QStringLiteral("Keyingi kun"), {}, &window);
  arrow->resize(48, 48);
  window.show();
  step(0);
  EXPECT_TRUE(paints(arrow, AppColors::line));

  arrow->setOnPressed([&] { ++taps; });
  step(0);
  EXPECT_TRUE(arrow->isEnabled());
  EXPECT_TRUE(paints(arrow, AppColors::faintText));
  QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
  EXPECT_EQ(taps, 1);

  arrow->setOnPressed({});
  step(0);
  EXPECT_FALSE(arrow->isEnabled());
  EXPECT_TRUE(paints(arrow, AppColors::line));
  // The count stays at the 1 from the earlier click: the removed callback must not run again.
  QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
  EXPECT_EQ(taps, 1);
}

}  // namespace
