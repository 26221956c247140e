// ScrollIntoView moving a focused field to a fifth of the viewport.
#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "kit_support.h"
#include "theme/app_context.h"
#include "widgets/scroll_into_view.h"

// Puts 40 fixed-height fields in a scroll area, attaches ScrollIntoView to each and gives one
// field keyboard focus. After 300 ms of ticker time it compares the field's top, measured in
// viewport coordinates, with a fifth of the free height. Clearing the focus afterwards must leave
// the scroll bar where it was.
TEST(ScrollIntoViewTest, FocusScrollsToAFifth) {
  struct Row { const char* name; int fieldIndex; bool reduce; };
  const Row rows[] = {{"far field, animated", 30, false}, {"visible field still aligns", 3, false},
                      {"reduced motion jumps", 30, true}};
  for (const Row& r : rows) {
    QScrollArea area;
    area.resize(300, 400);
    AppScope::of(&area)->setReduceMotion(r.reduce);
    auto* content = new QWidget;
    auto* lay = new QVBoxLayout(content);
    lay->setSpacing(10);
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < 40; ++i) {
      auto* f = new QLineEdit;
      f->setFixedHeight(30);
      lay->addWidget(f);
      ScrollIntoView::attach(f);
      fields.push_back(f);
    }
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    QApplication::setActiveWindow(&area);
    QApplication::processEvents();
    area.verticalScrollBar()->setValue(0);
    QLineEdit* f = fields[r.fieldIndex];
    f->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    step(300);
    const int top = f->mapTo(area.viewport(), QPoint(0, 0)).y();
    // The fifth is taken of the height left over beside the field, not of the whole viewport: 400
    // px with a 30 px field would give 0.2 * 370 = 74.
    const int want = int(std::lround(0.2 * (area.viewport()->height() - f->height())));
    // Field 3 starts at 3 * (30 + 10) = 120 px plus the layout's top margin. Were that less than
    // the target, reaching it would need a negative scroll value, so the bar has to stay at 0.
    if (r.fieldIndex == 3 && f->mapTo(content, QPoint()).y() < want) {
      EXPECT_EQ(area.verticalScrollBar()->value(), 0) << r.name << ": cannot scroll above the top";
    } else {
      EXPECT_NEAR(top, want, 1) << r.name;
    }
    // Losing focus does nothing.
    const int before = area.verticalScrollBar()->value();
    f->clearFocus();
    QApplication::processEvents();
    step(300);
    EXPECT_EQ(area.verticalScrollBar()->value(), before) << r.name;
  }
}
