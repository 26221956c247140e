// Mouse and size rules of the kit found missing in use: the notice's close
// button on a click, the button's icon rule at its edge, the choice pills
// following the window class, and a selection moved without a rebuild.
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "kit_support.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"

namespace {

// Each way of closing gets a fresh window and notice, and must run the callback exactly once; a
// press handled by both the icon and its button would count two.
TEST(KitHardening, NoticeClosesOnAClickAsFromTheKeyboard) {
  struct Row {
    const char* name;
    bool click;  // else Enter on the focused close button
  };
  for (const Row row : {Row{"mouse click", true}, Row{"Enter", false}}) {
    QWidget window;
    window.resize(480, 200);
    int closed = 0;
    auto* notice = new NoticeBox(QStringLiteral("Saqlandi"), NoticeTone::success, [&] { ++closed; }, &window);
    notice->setGeometry(10, 10, 400, 60);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(notice->closeButton(), nullptr) << row.name;
    QWidget* target = notice->closeButton();
    if (row.click) {
      // Where a user clicks: the middle of the icon.
      QWidget* under = target->childAt(target->rect().center());
      // QTest sends events straight to the widget it is given, without looking for what lies under
      // the pointer. childAt() therefore finds the child a real click would hit, or null when
      // there is none, and then the button itself is clicked.
      QTest::mouseClick(under ? under : target, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      target->setFocus(Qt::TabFocusReason);
      QTest::keyClick(target, Qt::Key_Return);
    }
    step(200);
    EXPECT_EQ(closed, 1) << row.name;
  }
}

TEST(KitHardening, IconShowsInA150ColumnForLabelsUpTo72) {
  // Labels of growing width around the edge of 150 − 2 × 22 − 24 − 10 = 72.
  QWidget window;
  window.resize(400, 120);
  window.show();
  struct Seen {
    double width;
    bool icon;
  };
  std::vector<Seen> seen;
  // Pixel widths depend on the font, so the test samples twelve lengths and compares each measured
  // width with the rule, rather than tying a result to a letter count.
  for (int n = 3; n <= 14; ++n) {
    AppButton::Options o;
    o.label = QString(n, QLatin1Char('W')).left(n);
    o.onPressed = [] {};
    o.icon = AppIcons::close;
    auto* b = new AppButton(o, &window);
    // The width is fixed at 150 before iconShown() is read, since the rule under test holds for
    // that column width.
    b->setGeometry(0, 0, 150, b->sizeHint().height());
    seen.push_back({b->labelWidth(), b->iconShown()});
    delete b;
  }
  bool sawShown = false, sawHidden = false;
  for (const Seen& s : seen) {
    EXPECT_EQ(s.icon, s.width <= 72.0) << "label " << s.width << " px";
    // These two flags prove that the samples came close to the edge: one in (60, 72] and one in
    // (72, 90). Widths of 65 and 76 satisfy both. With a font that jumps from 55 to 95 the rule
    // could hold for every label and still be untested at its edge, so the test fails.
    sawShown |= s.width <= 72 && s.width > 60;
    sawHidden |= s.width > 72 && s.width < 90;
  }
  EXPECT_TRUE(sawShown && sawHidden) << "labels on both sides of 72 px were measured";
}

TEST(KitHardening, PillsFollowTheWindowClassAndMoveTheirSelection) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  std::vector<QVariant> picked;
  auto* pills = new ChoicePills({{1, QStringLiteral("Naqd")}, {2, QStringLiteral("Karta")}}, 1,
                                [&](const QVariant& v) { picked.push_back(v); }, true);
  col->addWidget(pills);
  col->addStretch(1);
  struct Row {
    const char* name;
    int width;
    int height;  // of the pill's face
  };
  // The order matters: the window goes from wide to compact and back, then to compact again, so
  // the same pills must change their height in both directions.
  const Row rows[] = {{"expanded", 900, 38}, {"compact", 400, 44}, {"medium", 700, 38}, {"compact again", 500, 44}};
  window.resize(rows[0].width, 300);
  window.show();
  for (const Row& row : rows) {
    window.resize(row.width, 300);
    // A resize can post layout requests whose handling posts more, so one round of events may not
    // be enough.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // A layout's minimum size can keep a window wider than asked, and the row would then test
    // another window class.
    ASSERT_EQ(window.width(), row.width);
    for (QWidget* p : pills->pills()) {
      // The face is the pill less the ring's 5 px on each side.
      EXPECT_EQ(p->sizeHint().height() - 10, row.height) << row.name;
    }
  }
  EXPECT_TRUE(pills->pills()[0]->property("selected").toBool());
  // The argument is an option's value, not its index: 2 is the second pill.
  pills->setValue(2);
  EXPECT_FALSE(pills->pills()[0]->property("selected").toBool());
  EXPECT_TRUE(pills->pills()[1]->property("selected").toBool());
  EXPECT_EQ(pills->pills().size(), 2u) << "the same pills, not rebuilt";
  EXPECT_TRUE(picked.empty()) << "moving the selection from code reports nothing";

  // The colours cross-fade in 150 ms: half-way at 75, the brand colour after 150.
  step(300);
  // Inside the face: past the ring's 5 px and clear of the rounded end and the label.
  QWidget* face = pills->pills()[0];
  // For a compact pill 54 px high (44 for the face and 5 on each side) this is the point (17, 19).
  const QPoint probe(5 + 12, face->height() / 2 - 8);
  // The first pill was deselected above and has had time to settle, so this starts its fade from
  // the plain colour. The start pixel is read before any time is stepped.
  pills->setValue(1);
  const QRgb start = pixel(face, probe);
  step(75);
  const QRgb half = pixel(face, probe);
  // 75 + 90 = 165 ms, just past the end of the fade. The middle sample must differ from both ends,
  // so a colour that jumps at once or only at the end fails.
  step(90);
  const QRgb done = pixel(face, probe);
  EXPECT_GT(distance(half, start), 20) << hex(half) << " moved from " << hex(start);
  EXPECT_GT(distance(half, done), 20) << hex(half) << " is not yet " << hex(done);
  EXPECT_LT(distance(done, AppColors::brand), 12) << hex(done);
}

TEST(KitHardening, SegmentsTakeArrowsEnterAndSpaceAndMoveIn200ms) {
  QWidget window;
  window.resize(900, 120);
  std::vector<QVariant> picked;
  // Declared before it is created because the callback captures it by reference and writes the
  // picked value back through it. The callback must not run before the assignment is done.
  SegmentedTabs* tabs = nullptr;
  tabs = new SegmentedTabs({{QString(), QStringLiteral("Hammasi")}, {QStringLiteral("T"), QStringLiteral("Tayyor")},
                            {QStringLiteral("K"), QStringLiteral("Kutilmoqda")}},
                           QString(), [&](const QVariant& v) { picked.push_back(v); tabs->setValue(v); }, &window);
  tabs->setGeometry(10, 10, 600, 50);
  window.show();
  QApplication::processEvents();
  const auto segs = tabs->segmentWidgets();
  segs[0]->setFocus(Qt::TabFocusReason);
  struct Row {
    const char* name;
    int key;
    int focused;         // the segment with focus afterwards
    QVariant picked;     // what onChanged got, invalid for nothing
  };
  // The rows form one sequence: each starts with the focus where the last left it, here 0, 1, 1,
  // 2, 2, 1, 0, 0. Moving or removing a row changes what the later ones should expect.
  const Row rows[] = {
      {"right arrow moves on", Qt::Key_Right, 1, {}},
      {"Enter picks", Qt::Key_Return, 1, QStringLiteral("T")},
      {"right again", Qt::Key_Right, 2, {}},
      {"Space picks", Qt::Key_Space, 2, QStringLiteral("K")},
      {"left goes back", Qt::Key_Left, 1, {}},
      {"left at the start stays", Qt::Key_Left, 0, {}},
      {"left at the first stays there", Qt::Key_Left, 0, {}},
  };
  for (const Row& row : rows) {
    picked.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(row.key));
    // The segments were fetched once before the loop, so comparing pointers also shows that a pick
    // did not replace them with new widgets.
    EXPECT_EQ(QApplication::focusWidget(), segs[size_t(row.focused)]) << row.name;
    if (row.picked.isValid()) {
      ASSERT_EQ(picked.size(), 1u) << row.name;
      EXPECT_EQ(picked[0], row.picked) << row.name;
    } else {
      EXPECT_TRUE(picked.empty()) << row.name;
    }
  }
  // The newly chosen segment fills in over 200 ms.
  step(300);
  // The last pick left the third segment chosen, so this makes the first one fill in again. The
  // wait before it lets the earlier fades finish.
  tabs->setValue(QString());
  const QPoint probe(6, 24);
  const QRgb start = pixel(segs[0], probe);
  step(100);
  const QRgb half = pixel(segs[0], probe);
  // 100 + 120 = 220 ms, past the 200 ms of the fill.
  step(120);
  const QRgb done = pixel(segs[0], probe);
  EXPECT_GT(distance(half, start), 20) << hex(half) << " moved from " << hex(start);
  EXPECT_GT(distance(half, done), 20) << hex(half) << " is not yet " << hex(done);
  EXPECT_LT(distance(done, 0xFF5B0EC7), 12) << hex(done);
}

TEST(KitHardening, AssistiveTechnologySeesRoleAndState) {
  QWidget window;
  window.resize(600, 300);
  auto* col = new QVBoxLayout(&window);
  auto* enabled = new AppButton({.label = QStringLiteral("Saqlash"), .onPressed = [] {}}, &window);
  AppButton::Options off;
  off.label = QStringLiteral("Yuborish");  // no action: disabled
  auto* disabled = new AppButton(off, &window);
  // The pills start on their first option and the tabs on their second, so a control that always
  // reported its first part as selected would fail.
  auto* pills = new ChoicePills({{1, QStringLiteral("Naqd")}, {2, QStringLiteral("Karta")}}, 1, [](const QVariant&) {});
  auto* tabs = new SegmentedTabs({{1, QStringLiteral("Hammasi")}, {2, QStringLiteral("Tayyor")}}, 2, {});
  auto* chip = new StatusChip(StatusChipKind::otdi);
  AppTextField::Options name;
  name.hint = QStringLiteral("Ism");
  auto* field = new AppTextField(name);
  // Adding a widget to the layout makes the window its parent, and so its owner. The list names
  // QWidget* because the pointers have different types.
  for (QWidget* w : std::initializer_list<QWidget*>{enabled, disabled, pills, tabs, chip, field}) col->addWidget(w);
  window.show();
  QApplication::processEvents();
  // The pill's focusable part is its ring, the child that takes the keys.
  auto pillControl = [](QWidget* pill) { return pill->findChild<FocusRing*>(); };
  struct Row {
    const char* name;
    QWidget* widget;
    QAccessible::Role role;
    bool disabled, selected, checked;
  };
  // A chosen pill is a button that reports both selected and checked, while a chosen tab reports
  // selected only.
  const Row rows[] = {
      {"enabled button", enabled, QAccessible::Button, false, false, false},
      {"disabled button", disabled, QAccessible::Button, true, false, false},
      {"chosen pill", pillControl(pills->pills()[0]), QAccessible::Button, false, true, true},
      {"other pill", pillControl(pills->pills()[1]), QAccessible::Button, false, false, false},
      {"tab", tabs->segmentWidgets()[0], QAccessible::PageTab, false, false, false},
      {"selected tab", tabs->segmentWidgets()[1], QAccessible::PageTab, false, true, false},
      {"status chip", chip, QAccessible::StaticText, false, false, false},
      {"text field", field->lineEdit(), QAccessible::EditableText, false, false, false},
  };
  for (const Row& row : rows) {
    // findChild() gives null when a pill holds no ring, so this is checked before the widget is
    // queried.
    ASSERT_NE(row.widget, nullptr) << row.name;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row.widget);
    ASSERT_NE(a, nullptr) << row.name;
    EXPECT_EQ(a->role(), row.role) << row.name;
    const QAccessible::State s = a->state();
    EXPECT_EQ(bool(s.disabled), row.disabled) << row.name;
    EXPECT_EQ(bool(s.selected), row.selected) << row.name;
    EXPECT_EQ(bool(s.checked), row.checked) << row.name;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name), QStringLiteral("Holat: O'TDI"));
  // Moving the selection shows in the state at once.
  pills->setValue(2);
  // No events are run after setValue(), so the state has to be right by the time that call
  // returns.
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(pillControl(pills->pills()[1]))->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(pillControl(pills->pills()[0]))->state().checked);
}

TEST(KitHardening, QuickDatePillsAreRoundedInA44TouchArea) {
  QWidget window;
  auto* col = new QVBoxLayout(&window);
  auto* field = new CalendarDateField(QDate(2026, 3, 1), [](const QDate&) {});
  col->addWidget(field);
  col->addStretch(1);
  struct Row {
    const char* name;
    int width;
    bool fullHeight;  // the pill fills the 44-px area (compact), else 28 px in its middle
  };
  const Row rows[] = {{"compact", 400, true}, {"expanded", 900, false}, {"compact again", 500, true}};
  // The window starts wide, so that the first row, compact, is already a change of class.
  window.resize(900, 400);
  window.show();
  for (const Row& row : rows) {
    window.resize(row.width, 400);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // Looked up again at each width, so no pointer is kept across a change of window class.
    const auto faces = field->findChildren<QWidget*>(QStringLiteral("quickDate"));
    ASSERT_EQ(faces.size(), 2) << row.name;
    for (QWidget* f : faces) {
      EXPECT_EQ(f->height(), 44) << row.name << ": the touch area";
      const QImage img = f->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      // Row 4 tells the two shapes apart. A pill filling 44 px covers it; a 28-px pill in the
      // middle starts at (44 − 28) / 2 = 8, so row 4 lies above it. The corner check below uses
      // the same sum: it reads x 0 at row 0 when compact and at row 8 otherwise.
      const QRgb nearTop = img.pixel(img.width() / 2, 4);
      // At half height the rounded end reaches furthest out, so 4 px from the left edge is inside
      // the pill in both shapes.
      const QRgb middle = img.pixel(4, img.height() / 2);
      EXPECT_LT(distance(middle, 0xFFEFE6FD), 5) << row.name << ": " << hex(middle);
      if (row.fullHeight)
        EXPECT_LT(distance(nearTop, 0xFFEFE6FD), 5) << row.name << ": " << hex(nearTop);
      else
        EXPECT_GT(distance(nearTop, 0xFFEFE6FD), 8) << row.name << ": " << hex(nearTop);
      // Rounded: the very corner is not the pill's colour (the window's grey is 14 away).
      EXPECT_GT(distance(img.pixel(0, (img.height() - (row.fullHeight ? 44 : 28)) / 2), 0xFFEFE6FD), 8) << row.name;
    }
  }
}

}  // namespace
