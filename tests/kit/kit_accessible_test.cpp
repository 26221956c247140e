// What the kit's controls tell assistive technology, read through QAccessible
// as Qt hands it to the accessibility bus: role, name, description, value,
// states and relations. (That a notice is announced as it shows, and the
// interfaces made while a reader listens, are seen on the bus itself, by the
// real window's screen-reader check.)
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kit_support.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/kit_accessible.h"
#include "widgets/learner.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/panels.h"

namespace {

// Qt keeps the interface in its own cache and owns it, so callers never delete the result.
QAccessibleInterface* a11y(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// The interfaces that say something to a reader under root (invisible ones say nothing).
std::vector<QAccessibleInterface*> spoken(QAccessibleInterface* root) {
  // Depth first, each item before its children, so the order follows the tree. An invisible item
  // drops its whole subtree, and root itself is in the result: counts taken over it include the
  // item asked about.
  std::vector<QAccessibleInterface*> out;
  if (!root || root->state().invisible) return out;
  out.push_back(root);
  for (int i = 0; i < root->childCount(); ++i)
    for (QAccessibleInterface* c : spoken(root->child(i))) out.push_back(c);
  return out;
}

// Each relation comes as a pair of the other item and the relation's kind; only the item is kept.
// With no such relation the list is empty, so comparing with a one-item list checks both the
// target and that there is no second one.
QList<QAccessibleInterface*> related(QAccessibleInterface* a, QAccessible::Relation r) {
  QList<QAccessibleInterface*> out;
  for (const auto& p : a->relations(r)) out.append(p.first);
  return out;
}

// A top-level widget with a column layout. The widget is declared before the layout because
// members are initialised in that order and the layout needs it. Widgets added to the column
// become its children and are deleted with the page.
struct Page {
  std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
  QVBoxLayout* col = new QVBoxLayout(w.get());
  Page() { w->resize(700, 900); }
  // Showing and then processing events lets the layout place the children; until they are visible,
  // spoken() leaves them out.
  void show() {
    w->show();
    QApplication::processEvents();
  }
};

// Follows one field's description through three states: the hint at first, the validator's message
// after a refusal, and the hint again after a good value. The phone field goes through the same
// naming checks, though its hint comes from the control itself.
TEST(KitAccessible, TextFieldIsNamedByItsLabelWithTheHintAsDescription) {
  Page page;
  AppTextField::Options o;
  o.hint = QStringLiteral("8 000 000");
  // A returned text is the refusal message; nullopt accepts the value. Only empty input is refused
  // here.
  o.validator = [](const QString& t) -> std::optional<QString> {
    if (t.isEmpty()) return QStringLiteral("Summani kiriting");
    return std::nullopt;
  };
  auto* sum = new AppTextField(o);
  auto* labelled = new LabeledField(QStringLiteral("SUMMA (SO'M)"), sum, true);
  auto* phone = new PhoneField();
  auto* phoneLabelled = new LabeledField(QStringLiteral("TELEFON RAQAM"), phone);
  page.col->addWidget(labelled);
  page.col->addWidget(phoneLabelled);
  page.show();

  struct Row {
    const char* what;
    QLineEdit* edit;
    AppText* label;
    QString name, description;
  };
  const Row rows[] = {
      {"sum", sum->lineEdit(), labelled->label()->text(), QStringLiteral("SUMMA (SO'M)"), QStringLiteral("8 000 000")},
      {"phone", phone->lineEdit(), phoneLabelled->label()->text(), QStringLiteral("TELEFON RAQAM"),
       QStringLiteral("90 000 00 00")},
  };
  for (const Row& r : rows) {
    QAccessibleInterface* f = a11y(r.edit);
    EXPECT_EQ(f->role(), QAccessible::EditableText) << r.what;
    EXPECT_EQ(f->text(QAccessible::Name), r.name) << r.what;
    EXPECT_EQ(f->text(QAccessible::Description), r.description) << r.what;
    EXPECT_TRUE(f->state().focusable) << r.what;
    // The visible label is the label for the field, and the only item saying it.
    QAccessibleInterface* l = a11y(r.label);
    EXPECT_EQ(l->role(), QAccessible::StaticText) << r.what;
    // The relation is read from the label, and its target must be the very interface object of the
    // line edit, not of the field widget around it.
    EXPECT_EQ(related(l, QAccessible::Labelled), QList<QAccessibleInterface*>{f}) << r.what;
    // Counts over the whole page, not just this field, so a hint or prefix exposed by a
    // neighbouring control would be found too.
    int sayingIt = 0;
    for (QAccessibleInterface* i : spoken(a11y(page.w.get())))
      if (i->text(QAccessible::Name) == r.description || i->text(QAccessible::Name) == QStringLiteral("+998"))
        ++sayingIt;
    EXPECT_EQ(sayingIt, 0) << r.what << ": the drawn hint and the prefix are no items of their own";
  }
  // A refused value: its message is the field's description until it is mended.
  EXPECT_FALSE(sum->validate());
  // The field is still empty here, so validate() has just returned the message from the validator
  // above.
  EXPECT_EQ(a11y(sum->lineEdit())->text(QAccessible::Description), QStringLiteral("Summani kiriting"));
  sum->setText(QStringLiteral("5000"));
  EXPECT_TRUE(sum->validate());
  // Nothing resets the description by hand: validating "5000" successfully is what brings the hint
  // back.
  EXPECT_EQ(a11y(sum->lineEdit())->text(QAccessible::Description), QStringLiteral("8 000 000"));
  // The lock glyph beside a password says nothing.
  AppTextField::Options po;
  po.obscure = true;
  auto* password = new AppTextField(po);
  password->setLeadingIcon(AppIcons::lock, Qt::black);
  page.col->addWidget(password);
  // A widget added to a page already on show becomes visible only from the event loop. Without
  // this pass spoken() would return nothing and the loop below would check nothing.
  QApplication::processEvents();
  // Icon fonts keep their glyphs in the private-use range U+E000 to U+F8FF, where a reader has no
  // word to say, so one such character in any name fails.
  for (QAccessibleInterface* i : spoken(a11y(password)))
    for (QChar c : i->text(QAccessible::Name))
      EXPECT_FALSE(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) << "a private-use glyph is read out";
}

// The name comes from the label and the value from the chosen entry, and the two must not mix:
// after a new choice only the value may change.
TEST(KitAccessible, DropdownIsNamedByItsLabelAndHoldsItsValue) {
  Page page;
  // The first entry's value is a null QVariant and so is the starting value, so the prompt text
  // counts as the current choice and is read as the value.
  auto* staff = new AppDropdown({{QVariant(), QStringLiteral("Xodimni tanlang")}, {1, QStringLiteral("Ustoz Demo")}},
                                QVariant(), [](const QVariant&) {});
  auto* labelled = new LabeledField(QStringLiteral("KIMGA (XODIM)"), staff);
  page.col->addWidget(labelled);
  page.show();
  QAccessibleInterface* a = a11y(staff->combo());
  EXPECT_EQ(a->role(), QAccessible::ComboBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("KIMGA (XODIM)"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Xodimni tanlang"));
  EXPECT_TRUE(a->state().focusable);
  EXPECT_TRUE(a->state().expandable);
  EXPECT_EQ(related(a11y(labelled->label()->text()), QAccessible::Labelled), QList<QAccessibleInterface*>{a});
  // The interface fetched before the change is read again afterwards, so the new value has to come
  // through an object a reader may already hold.
  staff->setValue(1);
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("Ustoz Demo"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("KIMGA (XODIM)"));
  // Its action opens the list.
  EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// The three dropdowns of one date share a label, so each name adds its part: "SANA, kun" for the
// day. Without a label the part stands alone, with no leading comma.
TEST(KitAccessible, DateFieldPartsSayTheLabelAndWhichPart) {
  Page page;
  auto* date = new CalendarDateField(QDate(2026, 12, 18), [](const QDate&) {});
  page.col->addWidget(new LabeledField(QStringLiteral("SANA"), date));
  // A one-digit day shows that the value is "1", with no zero in front.
  auto* bare = new CalendarDateField(QDate(2026, 3, 1), [](const QDate&) {});
  page.col->addWidget(bare);
  page.show();
  struct Row {
    AppDropdown* part;
    QString name, value;
  };
  const Row rows[] = {
      {date->day(), QStringLiteral("SANA, kun"), QStringLiteral("18")},
      {date->month(), QStringLiteral("SANA, oy"), QStringLiteral("dekabr")},
      {date->year(), QStringLiteral("SANA, yil"), QStringLiteral("2026")},
      {bare->day(), QStringLiteral("kun"), QStringLiteral("1")},
      {bare->month(), QStringLiteral("oy"), QStringLiteral("mart")},
  };
  for (const Row& r : rows) {
    QAccessibleInterface* a = a11y(r.part->combo());
    EXPECT_EQ(a->role(), QAccessible::ComboBox) << r.name.toStdString();
    EXPECT_EQ(a->text(QAccessible::Name), r.name);
    EXPECT_EQ(a->text(QAccessible::Value), r.value) << r.name.toStdString();
  }
}

// A pill has to be found exactly once under its label, and that single item must carry the button
// role, the states and the press action together.
TEST(KitAccessible, PillIsOneChoiceButtonWithItsState) {
  Page page;
  auto* pills = new ChoicePills({{1, QStringLiteral("Naqd")}, {2, QStringLiteral("Karta")}}, 1, [](const QVariant&) {});
  page.col->addWidget(pills);
  page.show();
  for (int i = 0; i < 2; ++i) {
    const QString label = i == 0 ? QStringLiteral("Naqd") : QStringLiteral("Karta");
    // One item says the label: the button, not an outer item again.
    std::vector<QAccessibleInterface*> saying;
    for (QAccessibleInterface* a : spoken(a11y(pills)))
      if (a->text(QAccessible::Name) == label) saying.push_back(a);
    // Stops the test here on a wrong count, because the next line takes the first element.
    ASSERT_EQ(saying.size(), 1u) << label.toStdString();
    QAccessibleInterface* b = saying[0];
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_TRUE(b->state().focusable);
    EXPECT_TRUE(b->state().checkable);
    // The state flags are one-bit integer fields; the cast makes them comparable with the bool on
    // the right. The first pill holds value 1, the one selected at construction, so it is true for
    // i == 0 only.
    EXPECT_EQ(bool(b->state().checked), i == 0);
    EXPECT_EQ(bool(b->state().selected), i == 0);
    EXPECT_TRUE(b->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
}

// Compares a ring with a handler, one without, and one marked as a selected button by hand. The
// presence of a handler is what decides between enabled and disabled, and whether a press action
// is offered.
TEST(KitAccessible, IconButtonsAreButtonsThatSayWhetherTheyAct) {
  Page page;
  // Builds a ring around a glyph and gives the same callback to the pointer path (PressScale) and
  // to activation. An empty callback converts to false, which also takes the ring out of the focus
  // order.
  auto iconRing = [&](const QString& tip, std::function<void()> tap) {
    auto* glyph = new QLabel(QString(QChar(AppIcons::chevronRight)));
    glyph->setFont(AppIcons::font(20));
    auto* ring = new FocusRing(new PressScale(glyph, tap, 0.96));
    ring->setSemanticLabel(tip);
    ring->setToolTip(tip);
    ring->setOnActivate(tap);
    ring->setCanRequestFocus(bool(tap));
    page.col->addWidget(ring);
    return ring;
  };
  int pressed = 0;
  auto* prev = iconRing(QStringLiteral("Oldingi oy"), [&] { ++pressed; });
  // The empty braces give an empty function: this is the button that cannot act.
  auto* next = iconRing(QStringLiteral("Keyingi oy"), {});
  // A ring its owner marks as a selected button after labelling it (the rating's scope pills).
  auto* scope = new FocusRing(new QWidget);
  scope->setSemanticLabel(QStringLiteral("Filialim"));
  scope->setOnActivate([] {});
  // Called after the label and the handler are set, so the checks below also show that marking
  // loses neither the name nor the enabled state.
  AppA11y::markButton(scope, QStringLiteral("Filialim"));
  AppA11y::setSelected(scope, true);
  page.col->addWidget(scope);
  page.show();
  struct Row {
    QWidget* w;
    QString name;
    bool disabled, focusable;
  };
  for (const Row& r : {Row{prev, QStringLiteral("Oldingi oy"), false, true},
                       Row{next, QStringLiteral("Keyingi oy"), true, false},
                       Row{scope, QStringLiteral("Filialim"), false, true}}) {
    QAccessibleInterface* a = a11y(r.w);
    EXPECT_EQ(a->role(), QAccessible::Button) << r.name.toStdString();
    EXPECT_EQ(a->text(QAccessible::Name), r.name);
    EXPECT_EQ(bool(a->state().disabled), r.disabled) << r.name.toStdString();
    EXPECT_EQ(bool(a->state().focusable), r.focusable) << r.name.toStdString();
    // The glyph inside is no item to read.
    for (QAccessibleInterface* c : spoken(a))
      if (c != a) {
        // Child items may exist, but they must have no name; otherwise the glyph's character would
        // be read after the button.
        EXPECT_TRUE(c->text(QAccessible::Name).isEmpty()) << r.name.toStdString();
      }
  }
  // One setSelected call has to show in both flags.
  EXPECT_TRUE(a11y(scope)->state().selected);
  EXPECT_TRUE(a11y(scope)->state().checked);
  // Pressed through its action, as a reader presses it.
  a11y(prev)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Exactly one: the callback was handed to both PressScale and the ring, and a press through the
  // action must not run it twice.
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(a11y(next)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Becoming pressable shows in its state at once.
  static_cast<FocusRing*>(next)->setOnActivate([] {});
  // No events are processed after the handler is set, so the state has to be worked out when asked
  // for or updated on the spot.
  EXPECT_FALSE(a11y(next)->state().disabled);
}

// Opens a dialog over a page and walks the window's tree before, during and after. While it is
// open the window has the dialog as its one child; when it closes, the page's items must come
// back.
TEST(KitAccessible, DialogIsAModalDialogAndThePageBehindIsLeftOut) {
  Page page;
  // The program's window is marked so as it starts (before a reader first asks for it).
  KitAccessible::mark(page.w.get(), QAccessible::Window);
  auto* behind = new AppButton(QStringLiteral("To'lov kiritish"), [] {});
  // The dialog is opened from this inner widget, yet the overlay is looked for under the whole
  // page and must be a direct child of the window in the accessible tree.
  auto* host = new QWidget;
  page.col->addWidget(behind);
  page.col->addWidget(host);
  page.show();
  // Searches visible items only, so false means a reader cannot reach the name, even if the widget
  // still exists.
  auto has = [](QAccessibleInterface* root, const QString& n) {
    for (QAccessibleInterface* i : spoken(root))
      if (i->text(QAccessible::Name) == n) return true;
    return false;
  };
  bool done = false;
  // The coroutine reaches host and done through this lambda's reference captures, also after it
  // resumes. The lambda and those locals therefore have to outlive the wait; the Escape key below
  // ends it before they go out of scope.
  auto run = [&]() -> QCoro::Task<void> {
    co_await showAppDialog<bool>(host, [](AppModalCloser<bool> close) -> QWidget* {
      // The closer is captured by value because the button is pressed, if at all, long after the
      // builder function has returned.
      auto* ok = new AppButton({.label = "Saqlash", .onPressed = [close] { close.close(true); }, .compact = true});
      return new AppDialogShell(QStringLiteral("To'lovni tahrirlash"), QString(), new QLabel("Summa"), {ok}, 420);
    });
    // Reached only when the awaited dialog has finished, so it tells a dialog that really ended
    // from one that is merely hidden.
    done = true;
  };
  auto task = run();
  step(400);
  auto* overlay = page.w->findChild<AppModalOverlay*>();
  ASSERT_NE(overlay, nullptr);
  QAccessibleInterface* win = a11y(page.w.get());
  EXPECT_EQ(win->role(), QAccessible::Window);
  QAccessibleInterface* d = a11y(overlay);
  EXPECT_EQ(d->role(), QAccessible::Dialog);
  EXPECT_EQ(d->text(QAccessible::Name), QStringLiteral("To'lovni tahrirlash"));
  EXPECT_TRUE(d->state().modal);
  // The page still holds the button and the host widget; they are left out of the tree, not
  // removed. The assertion also guards child(0) below.
  ASSERT_EQ(win->childCount(), 1) << "only the dialog while it is open";
  EXPECT_EQ(win->child(0), d);
  // Readers move through the tree in both directions, so child, index and parent have to agree on
  // the dialog's place. A filtered child list with an unfiltered index would send them astray.
  EXPECT_EQ(win->indexOfChild(d), 0);
  EXPECT_EQ(d->parent(), win);
  EXPECT_FALSE(has(win, QStringLiteral("To'lov kiritish")));
  EXPECT_TRUE(has(win, QStringLiteral("Saqlash")));
  // The title is said once: by the dialog.
  int titles = 0;
  // Each comparison adds 0 or 1. The list starts with the dialog itself, so a total of 1 leaves no
  // room for the drawn heading.
  for (QAccessibleInterface* i : spoken(d)) titles += i->text(QAccessible::Name) == QStringLiteral("To'lovni tahrirlash");
  EXPECT_EQ(titles, 1) << "the dialog; its drawn heading is no item again";
  // The key goes to the focused widget, as a real key press would, and to the overlay when nothing
  // has the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : overlay, Qt::Key_Escape);
  step(600);
  EXPECT_TRUE(done);
  // Asked of the same window interface as before, so its child list must follow the dialog's
  // closing.
  EXPECT_TRUE(has(win, QStringLiteral("To'lov kiritish"))) << "the page again once it closed";
}

// The notice itself has to carry the text as its name, and its parts must not repeat it. The close
// button is the one part expected to speak for itself.
TEST(KitAccessible, NoticeIsAnAlertAnnouncedWhenItShowsAndChanges) {
  Page page;
  page.show();
  auto* notice = new NoticeBox(QStringLiteral("Saqlandi"), NoticeTone::success, [] {});
  page.col->addWidget(notice);
  // The page is already on show, and a child added to it stays hidden until the event loop runs,
  // so the notice is shown explicitly.
  notice->show();
  QApplication::processEvents();
  QAccessibleInterface* a = a11y(notice);
  EXPECT_EQ(a->role(), QAccessible::Notification);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Saqlandi"));
  EXPECT_FALSE(a->state().invisible);
  notice->setText(QStringLiteral("Saqlanmadi"));
  // Read straight after setText with no event pass between, so the name cannot depend on a later
  // update.
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Saqlanmadi"));
  // Said once: not again by its text, nor by its icon; the close button is a button.
  int saying = 0;
  bool closeButton = false;
  for (QAccessibleInterface* i : spoken(a)) {
    saying += i->text(QAccessible::Name) == QStringLiteral("Saqlanmadi");
    // The flag stays true once a match is found. Role and name must match on the same item: a
    // button with another name, or a plain text saying it, does not count.
    closeButton = closeButton || (i->role() == QAccessible::Button && i->text(QAccessible::Name) == "Yopish");
    for (QChar c : i->text(QAccessible::Name)) EXPECT_FALSE(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF);
  }
  EXPECT_EQ(saying, 1);
  EXPECT_TRUE(closeButton);
}

// Builds two rows with the same cells where only the first can be opened, once as a table and once
// as cards. The opening row must become a named button in both forms, while the button inside each
// row stays separate.
TEST(KitAccessible, ARowThatOpensIsAButtonNamedByItsMainCells) {
  struct Case {
    const char* name;
    int width;  // 480: a compact window, the rows as cards
  };
  for (const Case& c : {Case{"table rows", 1000}, Case{"cards", 480}}) {
    SCOPED_TRACE(c.name);
    Page page;
    page.w->resize(c.width, 900);
    // The width is given to the scope as well as to the widget, and before the table is built from
    // the page's context, so the 480 case is already compact at that point.
    AppScope::of(page.w.get())->setWindowSize(QSizeF(c.width, 900));
    const std::vector<AppColumn> columns{
        {"O'QUVCHI", 3}, {"QADAM", 2}, {"TEAM LEAD", 2}, {"SAVOL-JAVOB", 3, Qt::AlignRight, true}};
    int opened = 0;
    std::vector<AppDataRow> rows;
    // The second row differs only in having no onTap, so a second named button below would mean
    // that a row that opens nothing poses as one.
    for (bool opens : {true, false}) {
      AppDataRow r;
      r.cells = {[](const CellContext&) -> QWidget* { return new PersonCell(QStringLiteral("Aziz Karimov")); },
                 [](const CellContext&) -> QWidget* { return new AppText(QStringLiteral("12-qadam"), {}); },
                 [](const CellContext&) -> QWidget* {
                   // A painted pill with its own name, inside a box.
                   auto* box = new QWidget;
                   auto* pill = new QWidget(box);
                   // The name sits on a child of the cell's widget, so the row has to look below
                   // the top of the cell to find it.
                   pill->setAccessibleName(QStringLiteral("Team lead: tayyor"));
                   return box;
                 },
                 [](const CellContext&) -> QWidget* { return new AppButton(QStringLiteral("O'tdi"), [] {}); }};
      if (opens) r.onTap = [&opened] { ++opened; };
      rows.push_back(std::move(r));
    }
    AppDataTable table(columns, rows, 600);
    page.col->addWidget(table.build(AppContext::of(page.w.get())));
    page.show();
    std::vector<QAccessibleInterface*> buttons, named;
    for (QAccessibleInterface* i : spoken(a11y(page.w.get()))) {
      // Sorts the buttons by name: those called "O'tdi" are the cells' own, and whatever else has
      // the button role must be a row.
      if (i->role() != QAccessible::Button) continue;
      (i->text(QAccessible::Name) == QStringLiteral("O'tdi") ? buttons : named).push_back(i);
    }
    EXPECT_EQ(buttons.size(), 2u) << "each row's own button stays a button of its own";
    ASSERT_EQ(named.size(), 1u) << "the row that opens, and only it";
    QAccessibleInterface* row = named[0];
    // The first three cells joined by commas, in column order. The pill gives its accessible name,
    // having no text of its own, and "O'tdi" from the action column is missing.
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Aziz Karimov, 12-qadam, Team lead: tayyor"))
        << "its main cells' text, not its action";
    EXPECT_TRUE(row->state().focusable);
    EXPECT_FALSE(row->state().disabled);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // One press opens the row once; the button in its last cell has an empty handler and cannot
    // add to the count.
    EXPECT_EQ(opened, 1) << "pressed as a reader presses it";
  }
}

// Goes through the selections and checks the exit tile again after each, so a section change
// cannot leave it selectable or selected. Section tiles and the exit tile share the button role;
// the selectable flag tells them apart.
TEST(KitAccessible, TheExitTileIsAnActionAndTheSectionTilesSaySelected) {
  SideNav::Options o;
  o.roleLabel = QStringLiteral("TEACHER");
  o.items = {{QStringLiteral("Tasdiqlash navbati"), AppIcons::logout, std::nullopt, SideNavBadgeTone::accent},
             {QStringLiteral("O'quvchilarim"), AppIcons::logout, std::nullopt, SideNavBadgeTone::accent}};
  o.selectedIndex = 0;
  o.onSelect = [](int) {};
  o.onLogout = [] {};
  o.userName = QStringLiteral("Ustoz Demo");
  SideNav nav(o);
  nav.resize(SideNav::kWidth, 700);
  nav.show();
  step(400);
  struct Row {
    const char* when;
    int selectedIndex;  // outside the list: no section selected
  };
  // The list has two entries, so 7 matches neither tile and both must report unselected.
  for (const Row& r : {Row{"the first section on show", 0}, Row{"the second", 1}, Row{"none", 7}}) {
    SCOPED_TRACE(r.when);
    // The tiles are queried right after the change, with no events processed between.
    nav.setSelectedIndex(r.selectedIndex);
    for (int i = 0; i < 2; ++i) {
      QAccessibleInterface* t = a11y(nav.tiles()[size_t(i)]);
      EXPECT_EQ(t->role(), QAccessible::Button);
      EXPECT_TRUE(t->state().selectable) << "a section is a destination";
      EXPECT_EQ(bool(t->state().selected), i == r.selectedIndex) << i;
    }
    QAccessibleInterface* exit = a11y(nav.exitTile());
    EXPECT_EQ(exit->role(), QAccessible::Button);
    EXPECT_EQ(exit->text(QAccessible::Name), QStringLiteral("Chiqish"));
    EXPECT_FALSE(exit->state().selectable) << "an action, not a destination";
    EXPECT_FALSE(exit->state().selected);
    EXPECT_FALSE(exit->state().checkable);
    EXPECT_TRUE(exit->state().focusable);
    EXPECT_TRUE(exit->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
  // Even a direct request is ignored: the tile's own getter and its accessible state both stay
  // false.
  nav.exitTile()->setSelected(true);
  EXPECT_FALSE(nav.exitTile()->selected()) << "never selected";
  EXPECT_FALSE(a11y(nav.exitTile())->state().selected);
}

// A drawn display has to offer three separate text items, each said once, lying inside it and
// ordered from top to bottom.
TEST(KitAccessible, ThePercentDisplayReadsItsHeadingCounterAndFormula) {
  Page page;
  // The percentage is passed in, not worked out from the other two: 12 ÷ 30 × 100 would be 40, yet
  // the counter must read 65% and the formula must repeat 12 and 30 as given.
  auto* display = new FoizDisplay(65, 12, 30);
  page.col->addWidget(display);
  page.show();
  step(500);
  struct Row {
    QString name;
    QAccessible::Role role;
  };
  const Row rows[] = {{QStringLiteral("MENING FOIZIM"), QAccessible::Heading},
                      {QStringLiteral("65%"), QAccessible::StaticText},
                      {QStringLiteral("12 qadam ÷ 30 kun × 100"), QAccessible::StaticText}};
  const std::vector<QAccessibleInterface*> said = spoken(a11y(display));
  // Starts as a null rectangle, which marks the first row as having nothing above it to compare
  // with.
  QRect above;
  for (const Row& r : rows) {
    std::vector<QAccessibleInterface*> saying;
    for (QAccessibleInterface* i : said)
      if (i->text(QAccessible::Name) == r.name) saying.push_back(i);
    ASSERT_EQ(saying.size(), 1u) << r.name.toStdString() << ": said once, by an item of its own";
    EXPECT_EQ(saying[0]->role(), r.role) << r.name.toStdString();
    EXPECT_FALSE(saying[0]->state().focusable) << r.name.toStdString();
    // At its place on the screen, in reading order under the one before.
    const QRect at = saying[0]->rect();
    // Accessible rectangles are in screen coordinates, so the display's own rectangle is moved to
    // global ones before the comparison.
    EXPECT_TRUE(QRect(display->mapToGlobal(QPoint()), display->size()).contains(at)) << r.name.toStdString();
    EXPECT_GT(at.height(), 0) << r.name.toStdString();
    if (!above.isNull()) {
      // QRect::bottom() is the last row inside, top + height - 1. An item with top 10 and height
      // 20 ends at 29, so the next one may start at 29 or below.
      EXPECT_GE(at.top(), above.bottom()) << r.name.toStdString();
    }
    above = at;
  }
  // A new value reaches the reader with the counter and the formula.
  display->setValues(70, 14, 20);
  step(500);
  // Reads the names from the items themselves. Here the numbers do agree, 14 ÷ 20 × 100 being 70,
  // but both texts still come from the values passed in.
  EXPECT_EQ(display->counterItem()->accessibleName(), QStringLiteral("70%"));
  EXPECT_EQ(display->formulaItem()->accessibleName(), QStringLiteral("14 qadam ÷ 20 kun × 100"));
}

// The pane takes its name from the nearest enclosing page, and from the window title when there is
// none. Nesting outer, inner and pane in the same way for each case leaves the page marks as the
// only difference.
TEST(KitAccessible, AFocusableScrollPaneCarriesItsPagesName) {
  struct Case {
    const char* what;
    QString outer, inner;  // page names; empty: not a page
    QString heard;
  };
  const Case cases[] = {
      {"a section in a named page: the section's", QStringLiteral("Tizimga kirish"), QStringLiteral("Chiqimlar"),
       QStringLiteral("Chiqimlar")},
      {"a page of its own", QStringLiteral("Imtihon topshiradiganlar"), QString(),
       QStringLiteral("Imtihon topshiradiganlar")},
      {"outside any page: the window's", QString(), QString(), QStringLiteral("Zarvek akademiyasi")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    page.w->setWindowTitle(QStringLiteral("Zarvek akademiyasi"));
    auto* outer = new QWidget;
    auto* inner = new QWidget(outer);
    (new QVBoxLayout(outer))->addWidget(inner);
    auto* area = new QScrollArea;
    // The scroll area takes ownership of the button and is itself focusable by default, which is
    // why it needs a name at all.
    area->setWidget(new AppButton(QStringLiteral("Saqlash"), [] {}));
    auto* nameless = new QScrollArea;  // holds no focus: no stop to name
    // Sits in the same page as the other pane but cannot take the focus, so its name must stay
    // empty even where a page name is available.
    nameless->setFocusPolicy(Qt::NoFocus);
    auto* lay = new QVBoxLayout(inner);
    lay->addWidget(area);
    lay->addWidget(nameless);
    page.col->addWidget(outer);
    // An empty name means no call at all, which leaves the widget unmarked; that differs from a
    // page with an empty name.
    if (!c.outer.isEmpty()) KitAccessible::page(outer, c.outer);
    if (!c.inner.isEmpty()) KitAccessible::page(inner, c.inner);
    page.show();
    QAccessibleInterface* pane = a11y(area);
    EXPECT_EQ(pane->role(), QAccessible::Pane);
    EXPECT_TRUE(pane->state().focusable);
    EXPECT_EQ(pane->text(QAccessible::Name), c.heard);
    EXPECT_TRUE(a11y(nameless)->text(QAccessible::Name).isEmpty());
    // A page renamed (a section shown in its place) is heard so at once.
    KitAccessible::page(c.inner.isEmpty() ? outer : inner, QStringLiteral("Xodimlar"));
    // In the third case this call marks the outer widget for the first time, so the pane has to
    // move from the window's title to the page's name, through the interface already held.
    EXPECT_EQ(pane->text(QAccessible::Name), QStringLiteral("Xodimlar"));
  }
}

}  // namespace
