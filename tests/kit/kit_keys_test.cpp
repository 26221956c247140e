// The kit by keys alone, as a typist uses a form: real key events on a shown
// window. A choice pill chosen by Space keeps the focus and its ring, and the
// next Tab reaches the next field; a focused control that is retired hands the
// focus to its successor (or the nearest control of its part); a closed modal
// gives it back to the control that opened it; a dropdown opens on Enter,
// Space and Alt+Down and keeps its value on Escape; Tab follows where the
// controls stand; a table row that opens a detail is a stop of its own.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <memory>

#include "kit_support.h"
#include "theme/app_context.h"
#include "widgets/action_row.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_keeper.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/retire.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void press(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* to = QApplication::focusWidget();
  if (!to) to = QApplication::activeWindow();
  ASSERT_NE(to, nullptr) << "somewhere to type";
  QTest::keyClick(to, Qt::Key(k), mods);
  settle();
}

QString focusName() {
  QWidget* f = QApplication::focusWidget();
  if (!f) return QStringLiteral("<nothing>");
  if (!f->accessibleName().isEmpty()) return f->accessibleName();
  for (QWidget* p = f; p; p = p->parentWidget())
    if (auto* in = qobject_cast<AppInput*>(p)) return in->objectName();
  return QString::fromLatin1(f->metaObject()->className());
}

// Whether the focused control shows its focus ring.
bool ringShows() {
  QWidget* f = QApplication::focusWidget();
  if (auto* r = qobject_cast<FocusRing*>(f)) return r->ring().focused();
  if (auto* b = qobject_cast<AppButton*>(f)) return b->focusRing().focused();
  if (auto* r = qobject_cast<DataTableRowView*>(f)) return r->focusRing().focused();
  if (auto* c = qobject_cast<DataRowCard*>(f)) return c->focusRing().focused();
  return false;
}

AppInput* field(const QString& name) {
  auto* in = new AppInput;
  in->setObjectName(name);
  return in;
}

// A form on a shown window: its column, filled by the case.
struct Form {
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
  QVBoxLayout* col;
  explicit Form(int width = 700, int height = 700) {
    w->resize(width, height);
    AppScope::of(w.get())->setWindowSize(QSizeF(width, height));
    col = new QVBoxLayout(w.get());
  }
  void show() {
    w->show();
    QApplication::setActiveWindow(w.get());
    settle();
  }
  // Tab from the first control until `name` has the focus.
  void tabTo(const QString& name) {
    QWidget* first = AppFocus::readingOrder(w.get()).front();
    first->setFocus(Qt::OtherFocusReason);
    settle();
    for (int i = 0; i < 20 && focusName() != name; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), name);
  }
};

}  // namespace

TEST(KitKeys, APillChosenBySpaceKeepsTheFocusAndTabGoesOn) {
  // The payment dialog's and the staff form's road (the slot moves its
  // selection), and the expense form's (the page builds its pills again).
  enum Road { slot, pageRebuilds };
  for (Road road : {slot, pageRebuilds}) {
    SCOPED_TRACE(road == slot ? "the slot's pills" : "pills built again by the page");
    Form f;
    f.col->addWidget(field("SUMMA"));
    QVariant chosen = "cash";
    std::vector<ChoicePills::Option> options{{"cash", "Naqd"}, {"card", "Karta"}, {"transfer", "O'tkazma"}};
    auto* holder = new QWidget;
    auto* holderLay = new QVBoxLayout(holder);
    std::function<void()> build;
    if (road == slot) {
      holderLay->addWidget(new ChoiceSlot(options, chosen, [&](const QVariant& v) { chosen = v; }));
    } else {
      build = [&] {
        AppRetire::clear(holderLay);
        holderLay->addWidget(new ChoicePills(options, chosen, [&](const QVariant& v) {
          chosen = v;
          QMetaObject::invokeMethod(holder, [&] { build(); }, Qt::QueuedConnection);
        }));
      };
      build();
    }
    f.col->addWidget(holder);
    f.col->addWidget(field("IZOH"));
    f.col->addWidget(new AppButton("Saqlash", [] {}));
    f.show();
    f.tabTo("Karta");
    EXPECT_TRUE(ringShows());
    press(Qt::Key_Space);
    EXPECT_EQ(chosen.toString(), "card");
    EXPECT_EQ(focusName(), "Karta") << "the chosen pill keeps the focus";
    EXPECT_TRUE(ringShows()) << "and its ring";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "O'tkazma");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "IZOH") << "the next Tab reaches the next field";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "Saqlash");
  }
}

TEST(KitKeys, ARetiredFocusedControlHandsTheFocusOn) {
  struct Case {
    const char* name;
    QStringList rebuilt;  // the part's buttons after the rebuild
    QString expected;
  };
  const Case cases[] = {
      {"its successor: the same role and name in the new build", {"Bekor qilish", "Saqlash", "Yopish"}, "Saqlash"},
      {"else the nearest control of the same part", {"Qayta urinish"}, "Qayta urinish"},
      {"else the page's first control", {}, "Boshqaruv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.col->addWidget(new AppButton("Boshqaruv", [] {}));
    auto* part = new QWidget;
    auto* partLay = new QVBoxLayout(part);
    f.col->addWidget(part);
    f.col->addStretch(1);
    auto fill = [&](const QStringList& labels) {
      for (const QString& l : labels) partLay->addWidget(new AppButton(l, [] {}));
    };
    fill({"Bekor qilish", "Saqlash"});
    f.show();
    f.tabTo("Saqlash");
    // The press rebuilds the part from inside the pressed button's own handler.
    auto* saqlash = qobject_cast<AppButton*>(QApplication::focusWidget());
    ASSERT_NE(saqlash, nullptr);
    saqlash->setOnPressed([&] {
      AppRetire::clear(partLay);
      fill(c.rebuilt);
    });
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), c.expected);
    EXPECT_NE(QApplication::focusWidget(), saqlash);
    EXPECT_TRUE(ringShows()) << "the ring goes with the focus";
  }
}

namespace {
QCoro::Task<void> askFrom(QWidget* context, std::shared_ptr<int> closed) {
  auto builder = [](AppModalCloser<bool> close) -> QWidget* {
    auto* cancel = new AppButton({.label = "Bekor qilish", .onPressed = [close] { close.close(false); },
                                  .kind = AppButtonKind::ghost, .compact = true});
    auto* ok = new AppButton({.label = "Saqlash", .onPressed = [close] { close.close(true); }, .compact = true});
    return new AppDialogShell("To'lov", QString(), field("SUMMA"), {cancel, ok}, 460);
  };
  co_await showAppDialog<bool>(context, builder);
  ++*closed;
}
}  // namespace

TEST(KitKeys, AClosedModalGivesTheFocusBackToItsOpener) {
  struct Case {
    const char* name;
    int width;
    bool rebuiltMeanwhile;  // the page built its row again while the modal was open
    int closeKey;
  };
  const Case cases[] = {{"dialog closed by Escape", 1000, false, Qt::Key_Escape},
                        {"sheet closed by its button", 480, false, Qt::Key_Return},
                        {"opener rebuilt meanwhile", 1000, true, Qt::Key_Escape}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f(c.width);
    auto closed = std::make_shared<int>(0);
    auto* row = new QWidget;
    auto* rowLay = new QHBoxLayout(row);
    f.col->addWidget(new AppButton("Boshqaruv", [] {}));
    f.col->addWidget(row);
    f.col->addStretch(1);
    QWidget* page = f.w.get();
    std::function<void()> fill = [&] {
      rowLay->addWidget(new AppButton("Aziza", [] {}));
      rowLay->addWidget(new AppButton("To'lov kiritish", [&, page] { askFrom(page, closed); }));
      rowLay->addWidget(new AppButton("Bloklash", [] {}));
    };
    fill();
    f.show();
    f.tabTo("To'lov kiritish");
    press(Qt::Key_Space);
    ASSERT_TRUE(AppModal::isOpen(f.w.get()));
    if (c.rebuiltMeanwhile) {
      AppRetire::clear(rowLay);
      fill();
      settle();
    }
    if (c.closeKey == Qt::Key_Return) {
      // Tab to "Saqlash" inside the sheet, then press it.
      for (int i = 0; i < 5 && focusName() != "Saqlash"; ++i) press(Qt::Key_Tab);
    }
    press(c.closeKey);
    ASSERT_FALSE(AppModal::isOpen(f.w.get()));
    settle();
    EXPECT_EQ(*closed, 1);
    EXPECT_EQ(focusName(), "To'lov kiritish") << "back on the control that opened it";
    EXPECT_TRUE(ringShows());
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "Bloklash") << "and Tab goes on from there";
  }
}

TEST(KitKeys, ADropdownWorksByKeysAsTheDesktopsDo) {
  Form f;
  f.col->addWidget(field("SUMMA"));
  std::vector<QVariant> chosen;
  auto* dd = new AppDropdown({{.value = 1, .label = "Ali"}, {.value = 2, .label = "Vali"}, {.value = 3, .label = "Sobir"}},
                             1, [&](const QVariant& v) { chosen.push_back(v); });
  f.col->addWidget(dd);
  f.col->addWidget(field("IZOH"));
  f.col->addStretch(1);
  f.show();
  QComboBox* combo = dd->combo();
  auto open = [&] { return combo->view()->window()->isVisible(); };
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
  };
  const Case openers[] = {{"Enter", Qt::Key_Return, {}},
                          {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                          {"Space", Qt::Key_Space, {}},
                          {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
                          {"a closed list's Down shows the list first", Qt::Key_Down, {}},
                          {"End", Qt::Key_End, {}},
                          {"a letter", Qt::Key_S, {}}};
  for (const Case& c : openers) {
    SCOPED_TRACE(c.name);
    combo->setFocus(Qt::TabFocusReason);
    settle();
    press(c.key, c.mods);
    EXPECT_TRUE(open()) << "the list opens";
    EXPECT_EQ(dd->value(), 1) << "nothing chosen yet";
    EXPECT_TRUE(chosen.empty());
    // The arrows move in the open list; Escape closes it and keeps the value.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(open());
    EXPECT_EQ(dd->value(), 1) << "Escape keeps the value";
    EXPECT_EQ(combo->currentText(), "Ali");
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(QApplication::focusWidget(), combo);
  }
  // Enter chooses the row moved to, and the focus stays on the dropdown.
  press(Qt::Key_Return);
  ASSERT_TRUE(open());
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(open());
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.back(), 3);
  EXPECT_EQ(combo->currentText(), "Sobir");
  EXPECT_EQ(QApplication::focusWidget(), combo);
  press(Qt::Key_Tab);
  EXPECT_EQ(focusName(), "IZOH");
}

TEST(KitKeys, TabFollowsWhereTheControlsStand) {
  // A compact sheet's actions: the main one stands on top, so it comes first;
  // a date field: day, month, year, then "Bugun" and "Kecha" under them.
  struct Case {
    const char* name;
    int width;
    QStringList order;
  };
  const Case cases[] = {
      {"compact: main action on top first", 480, {"SUMMA", "Saqlash", "Bekor qilish"}},
      {"wide: left to right", 1000, {"SUMMA", "Bekor qilish", "Saqlash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f(c.width);
    f.col->addWidget(field("SUMMA"));
    auto* cancel = new AppButton({.label = "Bekor qilish", .onPressed = [] {}, .kind = AppButtonKind::ghost});
    auto* ok = new AppButton({.label = "Saqlash", .onPressed = [] {}});
    f.col->addWidget(new ActionRow({cancel, ok}, 10));
    f.col->addStretch(1);
    f.show();
    f.tabTo("SUMMA");
    QStringList seen{focusName()};
    for (int i = 1; i < c.order.size(); ++i) {
      press(Qt::Key_Tab);
      seen << focusName();
    }
    EXPECT_EQ(seen, c.order);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "SUMMA") << "round the window";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), c.order.back()) << "Shift+Tab goes back the same way";
  }
  Form f(1000);
  auto* date = new CalendarDateField(QDate(2026, 3, 10), [](const QDate&) {});
  f.col->addWidget(date);
  f.col->addWidget(field("IZOH"));
  f.col->addStretch(1);
  f.show();
  date->day()->combo()->setFocus(Qt::OtherFocusReason);
  settle();
  std::vector<QWidget*> seen{QApplication::focusWidget()};
  for (int i = 0; i < 5; ++i) {
    press(Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(seen[1], date->month()->combo());
  EXPECT_EQ(seen[2], date->year()->combo());
  EXPECT_EQ(focusName(), "IZOH");
  EXPECT_TRUE(date->isAncestorOf(seen[3]) && date->isAncestorOf(seen[4])) << "Bugun and Kecha after the year";
  EXPECT_LT(seen[2]->mapTo(f.w.get(), QPoint()).y(), seen[3]->mapTo(f.w.get(), QPoint()).y());
}

TEST(KitKeys, ARowThatOpensItsDetailIsReachedOpenedAndGivenTheFocusBack) {
  // The teacher's queue and the admins' tables: a row (a card on a compact
  // window) whose tap opens a detail, in a lazy list as the pages hold it.
  // The detail is a modal, or the page's own card that takes the list's place.
  enum Detail { modal, pageCard };
  struct Case {
    const char* name;
    int width;
    int key;
    Detail detail;
  };
  const Case cases[] = {{"table row, Enter, a dialog", 1000, Qt::Key_Return, modal},
                        {"table row, Space, the page's card", 1000, Qt::Key_Space, pageCard},
                        {"card at 480, Space, a sheet", 480, Qt::Key_Space, modal},
                        {"card at 480, keypad Enter, the page's card", 480, Qt::Key_Enter, pageCard}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form f(c.width);
    auto closed = std::make_shared<int>(0);
    int opened = 0, passed = 0;
    QWidget* page = f.w.get();
    auto* list = new LazyListView;
    auto* card = new QWidget;
    auto* cardLay = new QVBoxLayout(card);
    AppFocus::Mark opener;
    cardLay->addWidget(new AppButton("Yopish", [&] {
      card->hide();
      list->show();
      AppFocus::restore(opener);
    }));
    card->hide();
    const std::vector<AppColumn> columns{{"O'QUVCHI", 3}, {"QADAM", 2}, {"SAVOL-JAVOB", 3, Qt::AlignRight, true}};
    std::vector<AppDataRow> rows;
    for (const char* name : {"Aziz Karimov", "Madina Yusupova", "Bobur Aliyev"}) {
      AppDataRow r;
      r.cells = {[name](const CellContext&) -> QWidget* { return new AppText(name, {}); },
                 [](const CellContext&) -> QWidget* { return new AppText("12-qadam", {}); },
                 [&passed](const CellContext&) -> QWidget* { return new AppButton("O'tdi", [&passed] { ++passed; }); }};
      r.onTap = [&, page, d = c.detail] {
        ++opened;
        if (d == modal) {
          askFrom(page, closed);
          return;
        }
        opener = AppFocus::current();
        list->hide();
        card->show();
        card->findChild<AppButton*>()->setFocus(Qt::OtherFocusReason);
      };
      rows.push_back(std::move(r));
    }
    list->setChildren({LazyItem(std::make_shared<AppDataTable>(columns, rows, 600))});
    f.col->addWidget(new AppButton("Boshqaruv", [] {}));
    f.col->addWidget(list, 1);
    f.col->addWidget(card);
    f.show();
    f.tabTo("Madina Yusupova, 12-qadam");
    QWidget* row = QApplication::focusWidget();
    EXPECT_TRUE(qobject_cast<DataTableRowView*>(row) || qobject_cast<DataRowCard*>(row)) << "the row itself";
    EXPECT_TRUE(ringShows());
    press(c.key);
    EXPECT_EQ(opened, 1) << "the key did what the tap does";
    if (c.detail == modal) {
      ASSERT_TRUE(AppModal::isOpen(page));
      press(Qt::Key_Escape);
      ASSERT_FALSE(AppModal::isOpen(page));
    } else {
      ASSERT_TRUE(card->isVisible());
      press(Qt::Key_Space);
      ASSERT_FALSE(card->isVisible());
    }
    settle();
    EXPECT_EQ(QApplication::focusWidget(), row) << "back on the row that opened it, not on " << focusName().toStdString();
    EXPECT_TRUE(ringShows());
    // Its own button comes next; a key on it is the button's, not the row's.
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "O'tdi");
    EXPECT_TRUE(row->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Return);
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(opened, 1) << "the row did not open from its button's key";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "Bobur Aliyev, 12-qadam") << "then the next row";
    // A held key's repeats open nothing; a press does.
    key(QApplication::focusWidget(), Qt::Key_Return, true);
    key(QApplication::focusWidget(), Qt::Key_Space, true);
    settle();
    EXPECT_EQ(opened, 1);
    press(Qt::Key_Return);
    EXPECT_EQ(opened, 2);
    if (AppModal::isOpen(page)) press(Qt::Key_Escape);
    settle();
  }
}
