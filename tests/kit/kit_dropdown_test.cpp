// The dropdown's opened menu, used as a person uses it: opened by a click or
// a key, an item chosen in the menu with the mouse or the keyboard. The date
// field's parts go through the same menu, and each choice must leave the
// field alive, its focus where it was and its value the date the rules give.
// Also where the menu opens and how it looks.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

#include "core/app_clock.h"
#include "core/formatting.h"
#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/form_fields.h"

namespace {

void settle() {
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

QWidget* menuOf(AppDropdown* d) { return d->combo()->view()->window(); }

bool menuOpen(AppDropdown* d) { return menuOf(d)->isVisible(); }

// Opens the menu as a person does: a click on the field, or Space on the
// focused field.
void openMenu(AppDropdown* d, bool byKeyboard) {
  QComboBox* c = d->combo();
  if (byKeyboard) {
    c->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(c, Qt::Key_Space);
  } else {
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
  }
  settle();
}

// Chooses the item whose value is `value` in the opened menu: a click on its
// row, or the arrow keys from the current row and Return.
void chooseInMenu(AppDropdown* d, const QVariant& value, bool byKeyboard) {
  QAbstractItemView* view = d->combo()->view();
  int row = -1;
  for (size_t i = 0; i < d->items().size(); ++i)
    if (d->items()[i].value == value) row = int(i);
  ASSERT_GE(row, 0) << "no item " << value.toString().toStdString();
  if (byKeyboard) {
    const int from = view->currentIndex().row();
    for (int i = from; i < row; ++i) QTest::keyClick(view, Qt::Key_Down);
    for (int i = from; i > row; --i) QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
  } else {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    settle();
    const QPoint at = view->visualRect(index).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  }
  settle();
}

struct DateForm {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  CalendarDateField* field;
  std::vector<QDate> emitted;
  DateForm(const QDate& start, int width) {
    auto* lay = new QVBoxLayout(root.get());
    field = new CalendarDateField(start, [this](const QDate& d) { emitted.push_back(d); });
    lay->addWidget(field);
    lay->addStretch(1);
    root->resize(width, 400);
    root->move(40, 40);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
  }
};

}  // namespace

TEST(KitDateChoice, EachPartChosenInItsOpenedMenuGivesTheRuledDate) {
  const QDate today = tashkentToday().date();
  const int y = today.year();
  enum Part { day, month, year };
  struct Row {
    const char* name;
    QDate start;
    Part part;
    int chosen;
    QDate expected;
  };
  const Row rows[] = {
      {"a plain month change", QDate(y - 1, 3, 15), month, 5, QDate(y - 1, 5, 15)},
      {"the 31st into February is clamped", QDate(y - 1, 1, 31), month, 2,
       QDate(y - 1, 2, QDate(y - 1, 2, 1).daysInMonth())},
      {"a plain day", QDate(y - 1, 4, 5), day, 20, QDate(y - 1, 4, 20)},
      {"a plain year", QDate(y - 2, 7, 7), year, y - 1, QDate(y - 1, 7, 7)},
      {"a year that would pass today gives today", QDate(y - 1, 12, 31), year, y, today},
      {"the value already shown", QDate(y - 1, 6, 10), day, 10, QDate(y - 1, 6, 10)},
      {"the 29th of February into a common year", QDate(2024, 2, 29), year, 2025, QDate(2025, 2, 28)},
  };
  for (const bool byKeyboard : {false, true}) {
    for (const Row& r : rows) {
      if (r.part == year && r.chosen < y - 3) continue;  // not offered this year
      if (r.start.year() < y - 3) continue;
      SCOPED_TRACE(std::string(r.name) + (byKeyboard ? ", by keyboard" : ", by mouse"));
      DateForm form(r.start, 600);
      AppDropdown* parts[] = {form.field->day(), form.field->month(), form.field->year()};
      QPointer<AppDropdown> used(parts[r.part]);
      QPointer<QComboBox> combo(used->combo());
      openMenu(used, byKeyboard);
      ASSERT_TRUE(menuOpen(used)) << "the menu opened";
      chooseInMenu(used, r.chosen, byKeyboard);
      ASSERT_FALSE(used.isNull()) << "the part chosen in is still there";
      EXPECT_FALSE(menuOpen(used)) << "the menu closed";
      ASSERT_EQ(form.emitted.size(), 1u);
      EXPECT_EQ(form.emitted.back(), r.expected);
      EXPECT_EQ(form.field->value(), r.expected);
      EXPECT_EQ(form.field->day()->value(), r.expected.day());
      EXPECT_EQ(form.field->month()->value(), r.expected.month());
      EXPECT_EQ(form.field->year()->value(), r.expected.year());
      EXPECT_EQ(int(form.field->day()->items().size()), r.expected.daysInMonth()) << "the days of its month";
      EXPECT_EQ(form.field->day()->combo()->currentText(), QString::number(r.expected.day()));
      EXPECT_EQ(QApplication::focusWidget(), combo.data()) << "the focus stays on the part used";
    }
  }
}

// An arrow on a closed part opens its menu on the current month and chooses
// nothing; the arrow and Return in the menu choose, and the next arrow
// reaches the same part again.
TEST(KitDateChoice, ArrowsOnAClosedPartOpenItsMenuAndStepThroughMonths) {
  const int y = tashkentToday().date().year() - 1;
  DateForm form(QDate(y, 1, 31), 600);
  AppDropdown* part = form.field->month();
  QComboBox* month = part->combo();
  month->setFocus(Qt::TabFocusReason);
  settle();
  for (int round = 0; round < 2; ++round) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settle();
    ASSERT_TRUE(menuOpen(part)) << "round " << round;
    EXPECT_EQ(form.emitted.size(), size_t(round)) << "nothing chosen by the arrow alone";
    QTest::keyClick(month->view(), Qt::Key_Down);
    QTest::keyClick(month->view(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(menuOpen(part));
  }
  ASSERT_EQ(form.emitted.size(), 2u);
  EXPECT_EQ(form.emitted[0], QDate(y, 2, QDate(y, 2, 1).daysInMonth()));
  EXPECT_EQ(form.emitted[1], QDate(y, 3, QDate(y, 2, 1).daysInMonth())) << "the clamped day goes on";
  EXPECT_EQ(QApplication::focusWidget(), month);
}

TEST(KitDropdownMenu, OpensUnderOrAboveItsFieldInsideTheScreen) {
  const QRect screen(0, 0, 800, 600);
  struct Row {
    const char* name;
    QRect field;
    int wanted;
    QRect expected;
  };
  const Row rows[] = {
      {"near the top: under the field", QRect(100, 50, 200, 48), 300, QRect(100, 102, 200, 300)},
      {"near the bottom: above the field", QRect(100, 500, 200, 48), 300, QRect(100, 196, 200, 300)},
      {"no room either side: the roomier side, scrolling", QRect(100, 200, 200, 48), 2000,
       QRect(100, 252, 200, 348)},
      {"more room above: above, scrolling", QRect(100, 380, 200, 48), 2000, QRect(100, 0, 200, 376)},
      {"at the right edge: moved in", QRect(700, 50, 200, 48), 100, QRect(600, 102, 200, 100)},
      {"past the left edge: moved in", QRect(-30, 50, 200, 48), 100, QRect(0, 102, 200, 100)},
      {"wider than the screen: the screen's width", QRect(-10, 50, 900, 48), 100, QRect(0, 102, 800, 100)},
  };
  for (const Row& r : rows) {
    const QRect got = AppDropdown::menuGeometry(r.field, QSize(r.field.width(), r.wanted), screen);
    EXPECT_EQ(got, r.expected) << r.name;
    EXPECT_TRUE(screen.contains(got)) << r.name;
  }
}

// The real menu, as opened on a window near the top and near the bottom of
// the screen: under or above its field, inside the screen, the current item
// in view, white with corners of radius 12 and the brand tint under the
// current item.
TEST(KitDropdownMenu, TheOpenedMenuIsPlacedAndDrawnByTheKit) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Row {
    const char* name;
    int windowY;
    bool above;
  };
  const Row rows[] = {{"window at the top", screen.top(), false},
                      {"window at the bottom", screen.bottom() - 120, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<AppDropdown::Item> items;
    for (int i = 1; i <= 31; ++i) items.push_back({i, QString::number(i)});
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    auto* d = new AppDropdown(items, 17, {});
    lay->addWidget(d);
    root.resize(300, 100);
    root.move(screen.left() + 20, r.windowY);
    root.show();
    QApplication::setActiveWindow(&root);
    settle();
    openMenu(d, false);
    QWidget* menu = menuOf(d);
    ASSERT_TRUE(menu->isVisible());
    const QRect field(d->mapToGlobal(QPoint(0, 0)), d->size());
    const QRect got = menu->geometry();
    EXPECT_TRUE(screen.contains(got)) << "inside the screen";
    if (r.above)
      EXPECT_LE(got.bottom(), field.top()) << "above the field";
    else
      EXPECT_GE(got.top(), field.bottom()) << "under the field";
    QAbstractItemView* view = d->combo()->view();
    const QRect shown = view->visualRect(view->currentIndex());
    EXPECT_TRUE(shown.top() >= 0 && shown.bottom() < view->viewport()->height()) << "17 in view";
    EXPECT_LT(view->verticalScrollBar()->minimum(), view->verticalScrollBar()->maximum()) << "31 days scroll";
    // Rounded: the corner pixels are off the menu, the edge's middle is on it.
    const QRegion shape = menu->mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(menu->width() - 1, menu->height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(menu->width() / 2, 0)));
    EXPECT_TRUE(shape.contains(QPoint(12, 12)));
    const QImage shot = menu->grab().toImage();
    const QRect current = view->visualRect(view->currentIndex()).translated(view->viewport()->mapTo(menu, QPoint()));
    const QModelIndex next = view->model()->index(view->currentIndex().row() - 1, 0);
    const QRect other = view->visualRect(next).translated(view->viewport()->mapTo(menu, QPoint()));
    EXPECT_EQ(hex(shot.pixel(current.right() - 12, current.center().y())), hex(AppColors::brandTint));
    EXPECT_EQ(hex(shot.pixel(other.right() - 12, other.center().y())), hex(AppColors::surface));
    EXPECT_EQ(hex(shot.pixel(menu->width() / 2, 2)), hex(AppColors::surface)) << "white inside the edge";
    EXPECT_EQ(view->viewport()->height(), 12 * current.height()) << "twelve whole rows";
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(d->value(), 17) << "Escape chose nothing";
    // Opened again in a wider window: shorter rows, still whole.
    root.resize(700, 100);
    settle();
    openMenu(d, false);
    ASSERT_TRUE(menu->isVisible());
    const int rowH = view->visualRect(view->currentIndex()).height();
    EXPECT_LT(rowH, current.height()) << "a compact window's rows are taller";
    EXPECT_EQ(view->viewport()->height(), 12 * rowH) << "twelve whole rows";
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
  }
}

// A list too tall for its room opens scrolled to its current row and never
// past its end: with the last month current, "dekabr" sits on the list's
// bottom edge with no empty band under it (the text scale makes it scroll).
TEST(KitDropdownMenu, AScrolledListOpensWithoutABandUnderItsLastRow) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Row {
    const char* name;
    int month;
    double scale;
  };
  const Row rows[] = {{"dekabr at 1.5", 12, 1.5}, {"may at 1.5", 5, 1.5}, {"dekabr at 2.0", 12, 2.0},
                      {"yanvar at 1.5", 1, 1.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<AppDropdown::Item> items;
    for (int i = 1; i <= 12; ++i) items.push_back({i, monthName(i)});
    QWidget root;
    AppScope::of(&root)->setWindowSize(QSizeF(400, 200));
    AppScope::of(&root)->setTextScale(r.scale);
    auto* lay = new QVBoxLayout(&root);
    auto* d = new AppDropdown(items, r.month, {});
    lay->addWidget(d);
    root.resize(400, 120);
    root.move(screen.left() + 20, screen.top() + screen.height() / 2 - 60);
    root.show();
    QApplication::setActiveWindow(&root);
    settle();
    openMenu(d, false);
    QWidget* menu = menuOf(d);
    ASSERT_TRUE(menu->isVisible());
    settle();
    QAbstractItemView* view = d->combo()->view();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_LT(bar->minimum(), bar->maximum()) << "the list scrolls";
    const int viewH = view->viewport()->height();
    const QRect current = view->visualRect(view->currentIndex());
    EXPECT_TRUE(current.top() >= 0 && current.bottom() < viewH) << "the current row in view";
    const QRect last = view->visualRect(view->model()->index(11, 0));
    const QRect first = view->visualRect(view->model()->index(0, 0));
    EXPECT_GE(last.bottom(), viewH - 1) << "no band under dekabr: its bottom at " << last.bottom() << " of " << viewH;
    EXPECT_LE(first.top(), 0) << "no band over yanvar";
    EXPECT_LE(bar->value(), bar->maximum());
    EXPECT_EQ(bar->singleStep(), current.height()) << "an arrow or wheel step still moves one row";
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
  }
}
