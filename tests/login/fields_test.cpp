// Form fields: the phone input with typed and pasted text, validators, the
// dropdown width rule and the date picker's rules and layout.
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "core/app_clock.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"

namespace {
// Checks the form fields by driving them as a user would, with typed keys, pasted text, clicks and
// Tab, and then reading their text, messages, geometry and painted pixels. Tests that depend on
// layout or focus show the field in a root widget and run the event loop through settle before
// measuring, because sizes and focus change only as events are handled. Plain rules, such as the
// date limits, the dropdown width and the row fit, are called directly with tables of values.
// Expected sizes are in pixels, and text scale is set through AppScope on the root or host widget.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
}  // namespace

// The shown text groups digits as 2, 3, 2 and 2, and the wire form is +998 followed by the digits
// without spaces. Each row types first and pastes second.
TEST(PhoneField, TypedAndPastedInputs) {
  struct Row {
    const char* name;
    QString start;    // text already in the field
    QString typed;    // keys typed at the end
    QString pasted;   // pasted at the end (after typing)
    QString shown;
    QString wire;
  };
  // The prefix 998 is dropped only when it comes before a full number: 998901234567 has twelve
  // digits and becomes 901234567, while 99 812 34 56 has nine and keeps them all. With other
  // digits in front the first nine are kept, so 79123456789 becomes 791234567.
  const std::vector<Row> rows{
      {"nine digits typed", "", "901234567", "", "90 123 45 67", "+998901234567"},
      {"twelve digits typed keep the first nine", "", "901234567891", "", "90 123 45 67", "+998901234567"},
      {"letters and signs typed are dropped", "", "9a0-1b2", "", "90 12", "+9989012"},
      {"two digits", "", "90", "", "90", "+99890"},
      {"three digits open the second group", "", "901", "", "90 1", "+998901"},
      {"pasted grouped national number", "", "", "90 123 45 67", "90 123 45 67", "+998901234567"},
      {"pasted with dashes", "", "", "90-123-45-67", "90 123 45 67", "+998901234567"},
      {"pasted full number keeps its own digits", "", "", "+998 (90) 123-45-67", "90 123 45 67", "+998901234567"},
      {"pasted full number without plus", "", "", "998901234567", "90 123 45 67", "+998901234567"},
      {"pasted national number starting 99 8", "", "", "99 812 34 56", "99 812 34 56", "+998998123456"},
      {"pasted foreign number: first nine digits", "", "", "+7 912 345-67-89", "79 123 45 67", "+998791234567"},
      {"paste after typed digits", "", "90", "1234567", "90 123 45 67", "+998901234567"},
      {"empty", "", "", "", "", "+998"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    auto* field = new PhoneField;
    lay->addWidget(field);
    root.show();
    QLineEdit* e = field->lineEdit();
    e->setFocus();
    if (!row.typed.isEmpty()) QTest::keyClicks(e, row.typed);
    if (!row.pasted.isEmpty()) {
      QApplication::clipboard()->setText(row.pasted);
      // Moves the caret to the end without selecting, so the paste adds to the typed digits
      // instead of replacing them: 90 and 1234567 give 901234567.
      e->end(false);
      QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(e->text(), row.shown);
    EXPECT_EQ(e->cursorPosition(), row.shown.size()) << "caret at the end";
    EXPECT_EQ(PhoneField::wire(e->text()), row.wire);
  }
}

// The field holds 90 123 45 6 when 7 is typed after the first digit. The digits become 970123456
// and are grouped again as 97 012 34 56, and the caret goes to position 12 instead of staying at
// 2.
TEST(PhoneField, EditInTheMiddleMovesCaretToTheEnd) {
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  auto* field = new PhoneField;
  lay->addWidget(field);
  root.show();
  QLineEdit* e = field->lineEdit();
  e->setFocus();
  QTest::keyClicks(e, "90123456");
  e->setCursorPosition(1);
  QTest::keyClicks(e, "7");
  EXPECT_EQ(e->text(), "97 012 34 56");
  EXPECT_EQ(e->cursorPosition(), e->text().size());
}

TEST(PhoneField, Validator) {
  struct Row {
    const char* name;
    QString text;
    // No value means the text is valid; otherwise it is the exact message, with one text for an
    // empty field and another for a wrong count.
    std::optional<QString> message;
  };
  const std::vector<Row> rows{
      {"empty", "", QString("Telefon raqamini kiriting")},
      {"only spaces", "   ", QString("Telefon raqamini kiriting")},
      {"five digits", "90 123", QString("9 ta raqam kerak (90 123 45 67)")},
      {"eight digits", "90 123 45 6", QString("9 ta raqam kerak (90 123 45 67)")},
      {"nine digits", "90 123 45 67", std::nullopt},
      {"ten digits", "9012345678", QString("9 ta raqam kerak (90 123 45 67)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PhoneField::check(row.text), row.message);
    PhoneField f;
    // Text set from code is not cut to nine digits as typed text is, so the ten-digit row reaches
    // the validator whole and is refused.
    f.lineEdit()->setText(row.text);
    EXPECT_EQ(f.validate(), !row.message.has_value());
    EXPECT_EQ(f.errorText(), row.message);
    // The field is never shown here, so isVisible would be false in every row; isVisibleTo tells
    // whether the line would appear together with the field.
    EXPECT_EQ(f.errorLine()->isVisibleTo(&f), row.message.has_value());
  }
}

// A message changes only when validate runs. After the failure on three letters, setting ten
// letters leaves the old message in place, and the next validate clears it.
TEST(TextField, ValidatorRunsOnlyOnValidationAndMessageStays) {
  AppTextField::Options s;
  s.hint = "Kamida 8 belgi";
  s.obscure = true;
  s.maxLength = 128;
  s.validator = [](const QString& t) -> std::optional<QString> {
    if (t.size() < 8) return QString("Kamida 8 belgi");
    return std::nullopt;
  };
  AppTextField f(s);
  f.lineEdit()->setText("abc");
  EXPECT_FALSE(f.errorText().has_value()) << "no message before validation";
  EXPECT_FALSE(f.validate());
  EXPECT_EQ(f.errorText(), QString("Kamida 8 belgi"));
  f.lineEdit()->setText("abcdefghij");
  EXPECT_EQ(f.errorText(), QString("Kamida 8 belgi")) << "stays until the next validation";
  EXPECT_TRUE(f.validate());
  EXPECT_EQ(f.lineEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.lineEdit()->maxLength(), 128);
  EXPECT_EQ(f.borderColor().rgba(), 0xFFE7E2F2u);
}

namespace {
// The bands of pixel rows of a widget's picture that hold text in the hint's
// colour: one band a line of hint.
std::vector<std::pair<int, int>> hintLines(QWidget* w) {
  // Rows are counted in image pixels, which match widget coordinates only at a device pixel ratio
  // of 1; the tests compare the two directly.
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor faint = QColor::fromRgba(0xFF7E779Bu);
  // Glyph edges are blended with the background, so a pixel counts when each channel is less than
  // 10 away from the hint's colour.
  auto near = [&](QRgb c) {
    return std::abs(qRed(c) - faint.red()) < 10 && std::abs(qGreen(c) - faint.green()) < 10 &&
           std::abs(qBlue(c) - faint.blue()) < 10;
  };
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < img.height(); ++y) {
    bool hit = false;
    for (int x = 0; x < img.width() && !hit; ++x) hit = near(img.pixel(x, y));
    if (!hit) continue;
    // Rows join the last band when at most one empty row lies between them. A band ending at 10
    // takes in row 12, but row 13 starts a new one, so a one-row gap within a line doesn't count
    // as a second line.
    if (!bands.empty() && bands.back().second >= y - 2)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  return bands;
}
}  // namespace

// A hint too long for its field wraps to a second line (the box grows to hold
// it) and is cut after it; a short one stays one line; typing hides it, and
// the field still takes clicks, typing and its validator.
TEST(TextField, HintWrapsToAtMostTwoLines) {
  const QString longHint = "Masalan: avgust oyligi uchun bino ijarasi va kommunal to'lovlar, hammasi bir joyda";
  struct Row {
    const char* name;
    QString hint;
    int width;
    // Number of bands hintLines must find, both at the start and again after the text is cleared.
    size_t lines;
    bool taller;
  };
  const std::vector<Row> rows{
      {"a long hint in a narrow field: two lines", longHint, 240, 2, true},
      {"the same hint in a wide field: one line", "Masalan: avgust oyligi", 600, 1, false},
      {"a short hint in a narrow field: one line", "500 000", 240, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    lay->setContentsMargins(0, 0, 0, 0);
    AppTextField::Options o;
    o.hint = row.hint;
    o.validator = [](const QString& t) -> std::optional<QString> {
      if (t.isEmpty()) return QString("Izoh kiriting");
      return std::nullopt;
    };
    auto* f = new AppTextField(o);
    lay->addWidget(f);
    lay->addStretch(1);
    root.resize(row.width, 300);
    root.show();
    // Keyboard focus needs an active window; without this the hasFocus check below could fail even
    // though the click worked.
    QApplication::setActiveWindow(&root);
    settle();
    const auto lines = hintLines(f);
    EXPECT_EQ(lines.size(), row.lines);
    // The line edit's parent is the box drawn around it: 53 high with one line of hint, and more
    // than 73 when it holds a second.
    const int box = f->lineEdit()->parentWidget()->height();
    if (row.taller)
      EXPECT_GT(box, 53 + 20) << "the box holds the second line";
    else
      EXPECT_EQ(box, 53);
    for (const auto& band : lines) EXPECT_LT(band.second, box - 8) << "inside the box";
    if (row.lines == 2) {
      // The earlier count check doesn't stop the test when it fails, so this one guards the reads
      // of lines[0] and lines[1].
      ASSERT_EQ(lines.size(), 2u);
      // The typed line is where the first line is.
      const QRect edit = f->lineEdit()->geometry();
      EXPECT_LE(edit.top(), lines[0].first);
      EXPECT_GE(edit.bottom(), lines[0].second);
      EXPECT_LT(edit.bottom(), lines[1].second);
    }
    // A click anywhere in the box, the second line's place too, gives the focus.
    QWidget* clicked = f->lineEdit()->parentWidget()->childAt(QPoint(row.width / 2, box - 14));
    QTest::mouseClick(clicked ? clicked : f->lineEdit()->parentWidget(), Qt::LeftButton, {},
                      clicked ? clicked->mapFrom(f->lineEdit()->parentWidget(), QPoint(row.width / 2, box - 14))
                              : QPoint(row.width / 2, box - 14));
    settle();
    EXPECT_TRUE(f->lineEdit()->hasFocus());
    // The field has focus but no text, so the validator must still see it as empty: the hint is
    // never taken for input.
    EXPECT_FALSE(f->validate());
    EXPECT_EQ(f->errorText(), QString("Izoh kiriting"));
    QTest::keyClicks(f->lineEdit(), "Ijara");
    settle();
    EXPECT_EQ(f->text(), "Ijara");
    EXPECT_TRUE(hintLines(f).empty()) << "no hint over typed text";
    EXPECT_EQ(f->lineEdit()->parentWidget()->height(), box) << "the box keeps its height";
    EXPECT_TRUE(f->validate());
    // Clearing the text must bring the hint back with the same number of lines as before.
    f->lineEdit()->clear();
    settle();
    EXPECT_EQ(hintLines(f).size(), row.lines) << "back when empty";
  }
}

// Tab and Shift+Tab go field by field, a field's own trailing control after
// it, as a form is filled from the keyboard.
TEST(TextField, TabGoesFromFieldToField) {
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  auto* first = new AppTextField(AppTextField::Options());
  AppTextField::Options so;
  so.hint = "Parol";
  auto* second = new AppTextField(so);
  auto* eye = new FocusRing(new QWidget);
  eye->setFixedSize(34, 34);
  // The trailing control belongs to the second field, so Tab must stop on it after that field's
  // line edit and before the third field.
  second->setTrailing(eye);
  auto* third = new AppTextField(AppTextField::Options());
  // The casts give the list a single element type, which the loop needs because first, second and
  // third are declared with auto.
  for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(third)})
    lay->addWidget(w);
  root.resize(400, 400);
  root.show();
  QApplication::setActiveWindow(&root);
  settle();
  first->lineEdit()->setFocus(Qt::OtherFocusReason);
  settle();
  // Three steps forward and three back, which checks that Shift+Tab visits the same stops in
  // reverse, the trailing control included.
  const std::vector<std::pair<Qt::Key, QWidget*>> steps{{Qt::Key_Tab, second->lineEdit()},
                                                        {Qt::Key_Tab, eye},
                                                        {Qt::Key_Tab, third->lineEdit()},
                                                        {Qt::Key_Backtab, eye},
                                                        {Qt::Key_Backtab, second->lineEdit()},
                                                        {Qt::Key_Backtab, first->lineEdit()}};
  for (const auto& [key, expected] : steps) {
    // Each key goes to whatever has the focus at that moment, so a step starts where the one
    // before it ended, and one wrong stop also shifts those after it.
    QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), expected) << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
  }
}

TEST(FieldLabel, RequiredMarkSitsSixPixelsAfterTheLabel) {
  QWidget root;
  root.resize(400, 100);
  auto* lay = new QVBoxLayout(&root);
  auto* l = new FieldLabel("SUMMA (SO'M)", true);
  lay->addWidget(l);
  lay->addStretch(1);
  root.show();
  settle();
  ASSERT_NE(l->mark(), nullptr);
  EXPECT_EQ(l->mark()->text(), "*");
  EXPECT_EQ(l->mark()->style().color->rgba(), 0xFFE5484Du);
  // The gap runs from the label's right edge, its x plus its width, to the left edge of the mark.
  EXPECT_EQ(l->mark()->x() - (l->text()->x() + l->text()->width()), 6);
  // Without the second argument a label is not required and creates no mark, so callers must be
  // ready for a null pointer.
  FieldLabel plain("SANA");
  EXPECT_EQ(plain.mark(), nullptr);
}

// The row gives up 12 pixels for gaps and shares the rest by flex, and each part must fit its own
// slot. At 411 the space is 399, so a part with flex 1 of 4 gets 99.75 and a width of 100 no
// longer fits.
TEST(DateRow, FitsTable) {
  struct Row {
    const char* name;
    std::vector<double> widths, flex;
    double maxWidth;
    bool fits;
  };
  const std::vector<Row> rows{
      // space = 412 - 12 = 400; slots 100, 200, 100.
      {"exact fit", {100, 200, 100}, {1, 2, 1}, 412, true},
      {"one pixel short", {100, 200, 100}, {1, 2, 1}, 411, false},
      {"dense flexes", {100, 150, 125}, {4, 6, 5}, 387, true},  // space 375: 100, 150, 125
      {"dense short", {100, 150, 125}, {4, 6, 5}, 386, false},
      {"not-a-number slot counts as enough", {NAN, 200, 100}, {1, 2, 1}, 412, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dateRowFits(row.widths, row.flex, row.maxWidth), row.fits);
  }
}

// The parts that are given replace those of the value. The day is then cut to the length of the
// new month, and a result after today becomes today: 10 November 2026 with month 12 and day 20
// would be 20 December, past the 16th.
TEST(CalendarRules, EmitClampsAndNeverPassesToday) {
  // Passed in as an argument, so the expected dates don't depend on the day the test runs.
  const QDate today(2026, 12, 16);
  struct Row {
    const char* name;
    QDate value;
    // An empty part keeps the year, month or day of the value.
    std::optional<int> y, m, d;
    QDate expected;
  };
  const std::vector<Row> rows{
      {"31 Jan to February (not leap)", QDate(2025, 1, 31), std::nullopt, 2, std::nullopt, QDate(2025, 2, 28)},
      {"31 Jan to February (leap)", QDate(2024, 1, 31), std::nullopt, 2, std::nullopt, QDate(2024, 2, 29)},
      {"a month after this one is today", QDate(2026, 11, 10), std::nullopt, 12, 20, today},
      {"a later day this month is today", QDate(2026, 12, 1), std::nullopt, std::nullopt, 30, today},
      {"29 Feb to a common year", QDate(2024, 2, 29), 2025, std::nullopt, std::nullopt, QDate(2025, 2, 28)},
      {"plain day", QDate(2026, 3, 5), std::nullopt, std::nullopt, 9, QDate(2026, 3, 9)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CalendarRules::emitDate(row.value, row.y, row.m, row.d, today), row.expected);
  }
}

// The needed width is the widest item's text plus a fixed extra, 54 when the flag is true and 60
// when it is false. Only the text part grows with the text scale.
TEST(Dropdown, WidthRule) {
  QWidget host;
  EXPECT_EQ(AppDropdown::bezakEni(&host, true), 54);
  EXPECT_EQ(AppDropdown::bezakEni(&host, false), 60);
  const QStringList months{"yanvar", "sentabr", "may"};
  const double widest = AppText::measure("sentabr", AppDropdown::matnUslubi(), 1.0);
  EXPECT_NEAR(AppDropdown::kerakEni(&host, months, false), widest + 60, 0.01);
  EXPECT_NEAR(AppDropdown::kerakEni(&host, months, true), widest + 54, 0.01);
  AppScope::of(&host)->setTextScale(1.3);
  EXPECT_NEAR(AppDropdown::kerakEni(&host, months, true),
              AppText::measure("sentabr", AppDropdown::matnUslubi(), 1.3) + 54, 0.01);
  // Guards the check above, which would also hold if measure ignored the scale: the result has to
  // be really wider than at scale 1.
  EXPECT_GT(AppDropdown::kerakEni(&host, months, true), widest + 54);
  EXPECT_EQ(AppDropdown::matnUslubi().size, 15);
  EXPECT_EQ(AppDropdown::matnUslubi().color->rgba(), 0xFF1C1633u);
}

// The value 7 matches neither item, so the combo box shows no choice instead of settling on its
// first item. The value is kept, and the callback isn't called just for building the field.
TEST(Dropdown, ValueNotAmongItemsShowsNothingAndStays) {
  // Invalid until the callback stores something in it, so it shows whether the callback ran.
  QVariant chosen;
  AppDropdown d({{1, "bir"}, {2, "ikki"}}, 7, [&](const QVariant& v) { chosen = v; });
  EXPECT_EQ(d.value(), 7);
  EXPECT_EQ(d.combo()->currentIndex(), -1);
  EXPECT_FALSE(chosen.isValid());
}

TEST(CalendarField, YearOutsideTheListAndLayouts) {
  // The real current date, since the field works from it; the other dates in this test are derived
  // from it, so the test holds in any year.
  const QDate today = tashkentToday().date();
  std::vector<QDate> emitted;
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* f = new CalendarDateField(QDate(today.year() - 4, 5, 10), [&](const QDate& d) { emitted.push_back(d); });
  lay->addWidget(f);
  root.resize(600, 200);
  root.show();
  settle();
  // The stored year, four years back, is not among the choices, so the picker falls back to this
  // year. This is display only: the value stays and nothing is emitted until the user picks.
  EXPECT_EQ(f->year()->value(), today.year()) << "shows this year";
  EXPECT_EQ(f->value(), QDate(today.year() - 4, 5, 10)) << "the value itself stays";
  EXPECT_TRUE(emitted.empty());
  EXPECT_FALSE(f->day()->dense());
  EXPECT_EQ(f->layoutMode(), CalendarRules::Layout::row);

  // One pixel under the limit of 420, to pin down where the dense form begins.
  root.resize(419, 200);
  settle();
  EXPECT_TRUE(f->day()->dense()) << "dense below 420";
  root.resize(150, 400);
  settle();
  EXPECT_EQ(f->layoutMode(), CalendarRules::Layout::column) << "very narrow: one under the other";

  // The quick choices replace the whole date, so the old year doesn't survive, and each emits the
  // new date once.
  f->pickYesterday();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted.back(), today.addDays(-1));
  f->pickToday();
  EXPECT_EQ(emitted.back(), today);
}

// At any text scale the parts are as tall as their text needs and stand
// apart, and the field is as tall as what it holds.
TEST(CalendarField, PartsNeverOverlapAtLargeText) {
  struct Row {
    const char* name;
    double scale;
    int width;
  };
  // The widths and scales together cover the field's arrangements: all parts in one row, a pair
  // with the year below, the dense form, and one part under another.
  const std::vector<Row> rows{
      {"scale 1, wide", 1.0, 600},     {"scale 2, wide", 2.0, 900},  {"scale 2, a pair then the year", 2.0, 420},
      {"scale 2, dense", 2.0, 380},    {"scale 2, stacked", 2.0, 150}, {"scale 1.5, dense", 1.5, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    AppScope::of(&root)->setTextScale(row.scale);
    auto* lay = new QVBoxLayout(&root);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* f = new CalendarDateField(QDate(2025, 5, 10), {});
    lay->addWidget(f);
    lay->addStretch(1);
    root.resize(row.width, 900);
    root.show();
    settle();
    // The three parts and the quick pills' row.
    std::vector<QWidget*> shown;
    // Only direct children are taken, as the geometry of deeper widgets is relative to other
    // parents and could not be compared.
    for (QWidget* w : f->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->isVisible()) shown.push_back(w);
    ASSERT_EQ(shown.size(), 4u);
    // QRect's bottom is the last row inside the rectangle, so 1 is added: a part at y 0 with
    // height 53 has bottom 52 and ends at 53.
    int bottom = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_GE(shown[i]->height(), shown[i]->minimumHeight()) << i;
      // Starting at i + 1 compares each pair once, six pairs for four parts.
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry())) << i << " and " << j;
      bottom = std::max(bottom, shown[i]->geometry().bottom() + 1);
    }
    EXPECT_EQ(f->heightForWidth(row.width), bottom) << "as tall as what it holds";
    // The layout may give the field more height than it asks for, but never less than its parts
    // need.
    EXPECT_GE(f->height(), bottom);
  }
}

TEST(ChoicePills, DisabledIgnoresTapsAndKeys) {
  struct Row {
    const char* name;
    bool enabled;
    // Two when enabled: one from the click and one from Space on the same pill, so pressing a pill
    // that was just chosen still calls the callback. A disabled row must stay at 0.
    int expectedChanges;
  };
  for (const Row& row : std::vector<Row>{{"enabled", true, 2}, {"disabled", false, 0}}) {
    SCOPED_TRACE(row.name);
    int changes = 0;
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    auto* pills = new ChoicePills({{"NAQD", "Naqd"}, {"KARTA", "Karta"}}, QString("NAQD"),
                                  [&](const QVariant&) { ++changes; }, row.enabled);
    lay->addWidget(pills);
    root.resize(300, 100);
    root.show();
    settle();
    ASSERT_EQ(pills->pills().size(), 2u);
    EXPECT_TRUE(pills->pills()[0]->property("selected").toBool());
    QWidget* ring = pills->pills()[1]->findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    QTest::mouseClick(ring, Qt::LeftButton, {}, ring->rect().center());
    QTest::keyClick(ring, Qt::Key_Space);
    EXPECT_EQ(changes, row.expectedChanges);
    // A disabled pill must leave the Tab order as well, not merely ignore the keys it gets.
    EXPECT_EQ(ring->focusPolicy() != Qt::NoFocus, row.enabled);
  }
}

// The number of lines shown is the text's own count held between minLines and maxLines: with
// limits 2 and 5, one line shows 2, four show 4 and nine show 5. The scroll bar is allowed only
// once the text goes past the maximum.
TEST(AppTextArea, GrowsWithItsLinesThenScrolls) {
  struct Row {
    const char* name;
    int minLines, maxLines;
    QString text;
    int shown;
    bool scrolls;
  };
  const QString para = QStringLiteral("satr");
  const std::vector<Row> rows{
      {"empty keeps the minimum", 2, 5, "", 2, false},
      {"one line keeps the minimum", 2, 5, para, 2, false},
      {"four paragraphs", 2, 5, QStringList(4, para).join('\n'), 4, false},
      {"beyond the maximum scrolls", 2, 5, QStringList(9, para).join('\n'), 5, true},
      {"long text: three lines at least", 3, 8, para, 3, false},
      {"long text: eight at most", 3, 8, QStringList(12, para).join('\n'), 8, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget root;
    auto* lay = new QVBoxLayout(&root);
    AppTextArea::Options o;
    o.minLines = row.minLines;
    o.maxLines = row.maxLines;
    auto* area = new AppTextArea(o);
    lay->addWidget(area);
    lay->addStretch();
    root.resize(400, 600);
    root.show();
    settle();
    // Measured while the area is empty, so it is the height at minLines and the base for the
    // growth check below.
    const int minimum = area->height();
    area->setText(row.text);
    settle();
    EXPECT_EQ(area->shownLines(), row.shown);
    EXPECT_EQ(area->editor()->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded, row.scrolls);
    EXPECT_EQ(area->text(), row.text);
    // Rows that stay at their minimum have nothing to grow by, so the height is compared only for
    // the others.
    if (row.shown > row.minLines) {
      EXPECT_GT(area->height(), minimum);
    }
  }
  // A long paragraph wraps: the narrower box shows more lines.
  QWidget root;
  auto* lay = new QVBoxLayout(&root);
  auto* area = new AppTextArea(AppTextArea::Options{});
  lay->addWidget(area);
  root.resize(600, 400);
  root.show();
  // One paragraph with no line breaks, so any line past the first comes from wrapping. This shows
  // that shownLines counts lines as laid out and not line breaks.
  area->setText(QStringList(20, QStringLiteral("so'z")).join(' '));
  settle();
  const int wide = area->shownLines();
  // The text stays the same and only the width changes, so the area must count its lines again on
  // a resize, not only on an edit.
  root.resize(200, 400);
  settle();
  EXPECT_GT(area->shownLines(), wide);
}
