// FieldRow and HeaderRow placing real widgets by window class and text scale.
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "theme/app_context.h"
#include "widgets/layout_rows.h"

namespace {
// The height is fixed and the width left free, so a row's height follows from its arrangement
// alone: 48 side by side, 2 * 48 + 14 = 110 for two stacked.
QWidget* field() {
  auto* w = new QLabel("maydon");
  w->setFixedHeight(48);
  return w;
}
}  // namespace

TEST(FieldRowLayout, SideBySideOrStacked) {
  struct Row { const char* name; int window; double scale; int children; std::vector<int> flex; int width; bool side; };
  const Row rows[] = {
      {"[3,2] 600 wide, scale 1.0", 700, 1.0, 2, {3, 2}, 600, true},
      {"[3,2] 600 wide, scale 1.1 stacks", 700, 1.1, 2, {3, 2}, 600, false},
      {"compact stacks at any width", 599, 1.0, 2, {3, 2}, 2000, false},
      {"one child in two slots", 900, 1.0, 1, {}, 600, true},
  };
  for (const Row& r : rows) {
    QWidget win;
    win.resize(r.window, 600);
    // Scale and window width are in place before heightForWidth runs, so the row is given the
    // height that fits its own case.
    AppScope::of(&win)->setTextScale(r.scale);
    std::vector<QWidget*> kids;
    for (int i = 0; i < r.children; ++i) kids.push_back(field());
    // The minimum of 220 grows with the text scale. At 600 wide the smaller [3,2] share is (600 -
    // 18) * 2 / 5 = 232.8, enough at scale 1.0 but short of 242 at 1.1.
    auto* row = new FieldRow(kids, r.flex, 2, 220, 18, 14, &win);
    row->setGeometry(0, 0, r.width, row->heightForWidth(r.width));
    win.show();
    QApplication::processEvents();
    EXPECT_EQ(row->sideBySide(), r.side) << r.name;
    if (r.side) {
      EXPECT_EQ(row->height(), 48) << r.name;
      if (r.children == 2) {
        EXPECT_NEAR(kids[0]->width(), (r.width - 18) * 3 / 5.0, 1) << r.name;
        EXPECT_NEAR(kids[1]->x(), kids[0]->width() + 18, 1) << r.name;
      } else {
        // A lone child keeps its slot, (600 - 18) / 2 = 291, and does not spread over the empty
        // one.
        EXPECT_NEAR(kids[0]->width(), (r.width - 18) / 2.0, 1) << r.name << ": first half only";
      }
    } else {
      EXPECT_EQ(row->height(), r.children * 48 + (r.children - 1) * 14) << r.name;
      for (QWidget* k : kids) EXPECT_EQ(k->width(), r.width) << r.name;
    }
  }
}

TEST(HeaderRowLayout, StacksOnCompactOrWhenTheTitleWouldBreak) {
  struct Row { const char* name; int window; int trailingWidth; bool stacked; };
  const Row rows[] = {
      {"compact stacks", 599, 80, true},
      {"medium with room beside", 600, 80, false},
      {"a trailing part leaving the title less than its word goes under", 700, 460, true},
  };
  for (const Row& r : rows) {
    QWidget win;
    win.resize(r.window, 400);
    auto* title = new QLabel("Sarlavha");
    auto* trailing = new QLabel("Hammasi");
    trailing->setFixedSize(r.trailingWidth, 30);
    auto* row = new HeaderRow(title, trailing, &win);
    // The row is 500 wide in each case. With a trailing part of 460 the title would get 500 - 10 -
    // 460 = 30, too little for its word.
    row->setGeometry(0, 0, 500, row->heightForWidth(500));
    win.show();
    QApplication::processEvents();
    EXPECT_EQ(row->stacked(), r.stacked) << r.name;
    EXPECT_EQ(row->height(), r.stacked ? title->height() + 10 + 30 : 30) << r.name;
    if (r.stacked) {
      EXPECT_EQ(trailing->y(), title->height() + 10) << r.name;
      EXPECT_EQ(trailing->x(), 0) << r.name;
      EXPECT_EQ(title->width(), 500) << r.name;
    } else {
      // QRect::right() is x + width - 1, so 499 is the last pixel of a 500-wide row.
      EXPECT_EQ(trailing->geometry().right(), 499) << r.name;
      EXPECT_EQ(title->width(), 500 - 10 - r.trailingWidth) << r.name;
    }
  }
}
