// The branch-admin desk's writes, each answered with a success status whose
// body lacks a needed key and with a dropped connection (see write_failures.h).
#include "../finance_ui/finance_program.h"
#include "screens/branch_admin/assign_dialog.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/staff_section.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"
#include "write_failures.h"

using namespace finance_test;
using namespace write_failures;

namespace {

using Case = WriteCase<FinanceProgram>;

// Opens the section only when it is not already there, so the lambdas below can call this on every
// poll without navigating again. The type S and the value s are passed separately and nothing
// checks that they belong together; a wrong pair compiles.
template <class S>
S* shown(FinanceProgram& p, Section s) {
  if (S* now = p.section<S>()) return now;
  return p.open<S>(s);
}

EnrollSection* enrolment(FinanceProgram& p) { return shown<EnrollSection>(p, enroll); }
StaffSection* staffPage(FinanceProgram& p) { return shown<StaffSection>(p, staff); }
// Waits for the page on each call, so callers may read rows right after it. The check is an EXPECT
// because gtest's ASSERT macros return without a value and cannot stand in a function that returns
// a pointer.
PaymentsSection* paymentsPage(FinanceProgram& p) {
  PaymentsSection* s = shown<PaymentsSection>(p, desk_test::payments);
  EXPECT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  return s;
}
// Waits for both the expense page and the staff list. The edit and delete cases read the first
// expense straight after this call, so the wait has to come first.
ExpensesSection* expensesPage(FinanceProgram& p) {
  ExpensesSection* s = shown<ExpensesSection>(p, expenses);
  EXPECT_TRUE(waitUntil([&] { return p.held(expensesPageProvider) && p.held(staffListProvider); }));
  return s;
}

// The first payment row that fits, looked up anew: a case before may have
// paid, blocked or released someone.
std::optional<PaymentRow> paymentRow(FinanceProgram& p, const std::function<bool(const PaymentRow&)>& fits) {
  // Called for its wait alone; pageOf is asked only after the page has been given time to load.
  paymentsPage(p);
  if (const std::optional<PaymentsPage> page = pageOf(p))
    for (const PaymentRow& r : page->items)
      if (fits(r)) return r;
  return std::nullopt;
}
// With no fitting row this records a failure and hands back an empty id instead of stopping, so a
// path built from it has a gap: the block case would get "/students//block".
QString rowId(FinanceProgram& p, const std::function<bool(const PaymentRow&)>& fits) {
  const auto r = paymentRow(p, fits);
  EXPECT_TRUE(r.has_value()) << "the demo month has such a row";
  return r ? r->studentId : QString();
}
// The four filters overlap on purpose of lookup only: a blocked, unpaid row fits both blocked and
// blockedUnpaid, while a blocked, paid row fits blocked alone. An unblocked row fits unpaid or
// paidOpen, never both.
bool unpaid(const PaymentRow& r) { return !r.isPaid && !r.isBlocked; }
// Asks for a paymentId as well, because the payment edit case dereferences it to build its path.
bool paidOpen(const PaymentRow& r) { return r.isPaid && !r.isBlocked && r.paymentId; }
bool blocked(const PaymentRow& r) { return r.isBlocked; }
bool blockedUnpaid(const PaymentRow& r) { return r.isBlocked && !r.isPaid; }

// Waits for a dialog that holds this very button, not just for a dialog. That lets calls be
// chained through dialogs that follow one another, as in the release case. On a timeout the ASSERT
// leaves this helper only; the calling lambda goes on with its next line.
void pressIn(FinanceProgram& p, const QString& label) {
  ASSERT_TRUE(waitUntil([&] { return p.modal() && buttonIn(p.modal(), label); })) << label.toStdString();
  press(buttonIn(p.modal(), label));
}
void pressOnRow(FinanceProgram& p, const QString& studentId, const QString& label) {
  // The list shows a page that has just arrived a few turns later, more on a busy machine.
  QWidget* actions = nullptr;
  // The result of the wait is not looked at, since the pointer it leaves in actions tells the same
  // and is asserted next.
  waitUntil([&] { return (actions = rowActions(p.payments(), studentId)) != nullptr; });
  ASSERT_NE(actions, nullptr) << studentId.toStdString();
  press(buttonIn(actions, label));
}

// Ids of the demo rows the staff and enrolment cases act on.
struct Ids {
  QString staffId;    // Ustoz Ikkinchi
  QString studentId;  // a student with a teacher and a mentor
  ExpenseRow expense;
};
// Shared by the case lambdas, which receive nothing but the program. The test body fills staffId
// and studentId before the cases run; expense is set by the path lambdas of the expense edit and
// delete cases and read by their actions, so there the path has to be asked for first.
Ids& ids() {
  static Ids i;
  return i;
}

// Finds the account by id in the list held now, so isActive is as fresh as that list. Gives
// nullopt both when no list is held and when the id is not in it.
std::optional<StaffUser> staffUser(FinanceProgram& p) {
  staffPage(p);
  EXPECT_TRUE(waitUntil([&] { return p.held(staffListProvider).has_value(); }));
  const auto list = p.held(staffListProvider);
  if (list)
    for (const StaffUser& u : list->items)
      if (u.id == ids().staffId) return u;
  return std::nullopt;
}
void pressOnStaff(FinanceProgram& p, const QString& label) {
  StaffSection* s = staffPage(p);
  // Gives the list some turns to build its rows before the lookup, which is done once and not
  // polled.
  turns(10);
  QWidget* actions = findInList(s->list(), QStringLiteral("actions:") + ids().staffId);
  ASSERT_NE(actions, nullptr);
  press(buttonIn(actions, label));
}
// Shared by the three cases that act on an existing account. Only an action on that account counts
// as running, and a dialog still open means not idle even when nothing runs.
bool staffIdle(FinanceProgram& p) {
  return !p.screen()->staffActions()->running(ids().staffId).has_value() && p.modal() == nullptr;
}

// Null when no dialog is open and also when the open one is of another kind. It is asked anew each
// time because the dialog can close between two polls, which would leave a stored pointer
// dangling.
AssignDialog* assignDialog(FinanceProgram& p) { return p.modal() ? p.modal()->findChild<AssignDialog*>() : nullptr; }

// The money writes other than a new payment read nothing from their answer:
// a list in place of an object goes through as a success.
std::vector<Case> deskCases() {
  // The lambdas below capture this by value because they run after this function has returned. One
  // string serves both for typing and for checking that the field kept it.
  const QString enrolName = QStringLiteral("Sinov O'quvchi Yangi");
  const QString staffName = QStringLiteral("Sinov Ustoz Yangi");
  // The order matters: "restore it" asserts that "close an account" has left the account inactive,
  // and "block" leaves a blocked row that "unblock" can pick up.
  return {
      {"enrolment", "POST", [](FinanceProgram&) { return QStringLiteral("/students"); }, "id",
       [enrolName](FinanceProgram& p) {
         // Fills every field on each run, so it works alike on a form that kept its text after a
         // failure and on one emptied by a success.
         EnrollSection* e = enrolment(p);
         e->nameField()->setText(enrolName);
         e->phoneField()->setText(QStringLiteral("977009911"));
         e->passwordField()->setText(QStringLiteral("parol1234"));
         e->submit();
       },
       [](FinanceProgram& p) {
         EnrollSection* e = enrolment(p);
         return !e->busy() && e->submitButton()->isEnabled() && e->nameField()->isEnabled();
       },
       [](FinanceProgram& p) {
         // An error wins over the created notice, so a notice left from an earlier write cannot
         // hide it. An empty string means that neither is set.
         return enrolment(p)->errorText().value_or(enrolment(p)->createdText().value_or(QString()));
       },
       kIncompleteText,
       [enrolName](FinanceProgram& p) { return enrolment(p)->nameField()->text() == enrolName; },
       {"/students", "/students/assignable"}, {}, kDroppedText,
       [](FinanceProgram& p) { return enrolment(p)->nameField()->text().isEmpty(); }},
      {"assignment", "PATCH", [](FinanceProgram&) { return "/students/" + ids().studentId + "/assign"; }, "id",
       [](FinanceProgram& p) {
         EnrollSection* e = enrolment(p);
         // Both lists are awaited before the row's button is looked up, and the turns after it let
         // the rows appear.
         EXPECT_TRUE(waitUntil([&] { return p.held(studentListProvider) && p.held(assignableProvider); }));
         turns(10);
         AppButton* b = findInList<AppButton>(e->list(), QStringLiteral("assign:") + ids().studentId);
         ASSERT_NE(b, nullptr);
         press(b);
         ASSERT_TRUE(waitUntil([&] { return assignDialog(p) != nullptr; }));
         // The student chosen in the test body has a mentor, so clearing the field is a real
         // change. A dialog that is still open with no mentorId then proves that the choice was
         // kept.
         assignDialog(p)->mentorField()->choose(std::nullopt);
         pressIn(p, QStringLiteral("Saqlash"));
       },
       // A success head is a save: the dialog closes as after one.
       [](FinanceProgram& p) {
         AssignDialog* d = assignDialog(p);
         return !d || (!d->saving() && buttonIn(p.modal(), QStringLiteral("Bekor qilish"))->isEnabled());
       },
       [](FinanceProgram& p) {
         // A closed dialog reads as "saved"; an open one gives its error, or an empty string while
         // it has none.
         return assignDialog(p) ? assignDialog(p)->errorText().value_or(QString()) : QStringLiteral("saved");
       },
       QStringLiteral("saved"),
       [](FinanceProgram& p) { return assignDialog(p) && !assignDialog(p)->mentorId().has_value(); },
       {"/students"},
       [](FinanceProgram& p) {
         // Only a failed write leaves the dialog open. It is cancelled here and the closing
         // awaited, so that the next case does not start beneath it.
         if (p.modal()) pressIn(p, QStringLiteral("Bekor qilish"));
         EXPECT_TRUE(waitUntil([&] { return p.modal() == nullptr; }));
       }},
      {"staff create", "POST", [](FinanceProgram&) { return QStringLiteral("/users"); }, "id",
       [staffName](FinanceProgram& p) {
         StaffSection* s = staffPage(p);
         s->setRole(QStringLiteral("TEACHER"));
         s->nameField()->setText(staffName);
         s->phoneField()->setText(QStringLiteral("935559911"));
         s->passwordField()->setText(QStringLiteral("ustoz-parol"));
         s->submit();
       },
       [](FinanceProgram& p) {
         StaffSection* s = staffPage(p);
         return !s->busy() && s->submitButton()->isEnabled() && s->nameField()->isEnabled();
       },
       [](FinanceProgram& p) {
         return staffPage(p)->errorText().value_or(staffPage(p)->createdText().value_or(QString()));
       },
       kIncompleteText,
       [staffName](FinanceProgram& p) { return staffPage(p)->nameField()->text() == staffName; }, {"/users"}, {},
       kDroppedText, [](FinanceProgram& p) { return staffPage(p)->nameField()->text().isEmpty(); }},
      {"close an account", "PATCH", [](FinanceProgram&) { return "/users/" + ids().staffId; }, "id",
       [](FinanceProgram& p) {
         // The same label is pressed twice: first among the actions of the row, then in the dialog
         // which that press opens. Each search is confined to its own widget, so they do not mix.
         pressOnStaff(p, QStringLiteral("Yopish"));
         pressIn(p, QStringLiteral("Yopish"));
       },
       staffIdle, [](FinanceProgram& p) { return snackText(p.window.get()); }, {}, {}, {"/users"}},
      {"restore it", "PATCH", [](FinanceProgram&) { return "/users/" + ids().staffId; }, "id",
       [](FinanceProgram& p) {
         const auto u = staffUser(p);
         // Checks the starting state first, since the action pressed next is meant for a closed
         // account. No dialog is confirmed here, unlike in the cases for closing and for a new
         // password.
         ASSERT_TRUE(u && !u->isActive) << "closed by the case before";
         pressOnStaff(p, QStringLiteral("Tiklash"));
       },
       staffIdle, [](FinanceProgram& p) { return snackText(p.window.get()); }, {}, {}, {"/users"}},
      {"new password", "POST", [](FinanceProgram&) { return "/users/" + ids().staffId + "/reset-password"; }, "",
       [](FinanceProgram& p) {
         pressOnStaff(p, QStringLiteral("Parol"));
         pressIn(p, QStringLiteral("Yangi parol berish"));
       },
       staffIdle, [](FinanceProgram& p) { return snackText(p.window.get()); }},
      {"payment receive", "POST", [](FinanceProgram&) { return QStringLiteral("/payments"); }, "",
       [](FinanceProgram& p) {
         // The row is looked up at every run: a student who has been paid for no longer fits
         // unpaid, so a later run moves on to another.
         pressOnRow(p, rowId(p, unpaid), QStringLiteral("To'lov kiritish"));
         pressIn(p, QStringLiteral("Qabul qilish"));
       },
       [](FinanceProgram& p) { return !paymentsPage(p)->busyStudent() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         PaymentsSection* s = paymentsPage(p);
         // The wording of the success notice does not matter here; its mere presence becomes the
         // fixed word the case expects, and an error comes before it. The payment, release, block
         // and expense create cases work the same way with their own words.
         return s->errorText().value_or(s->successText() ? QStringLiteral("received") : QString());
       },
       // An answer without its payment is a payment made: a success notice says so.
       QStringLiteral("received"), {}, {"/payments"}},
      {"payment edit", "PATCH",
       [](FinanceProgram& p) {
         const auto r = paymentRow(p, paidOpen);
         // The dereference relies on paidOpen, which lets through only rows with a paymentId.
         // Without such a row the path is empty.
         return r ? "/payments/" + *r->paymentId : QString();
       },
       "",
       [](FinanceProgram& p) {
         // The path lambda and this one search separately. Both take the first fitting row, so
         // they mean the same payment as long as the page does not change in between.
         pressOnRow(p, rowId(p, paidOpen), QStringLiteral("Tahrirlash"));
         pressIn(p, QStringLiteral("Saqlash"));
       },
       [](FinanceProgram& p) { return !paymentsPage(p)->busyStudent() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         PaymentsSection* s = paymentsPage(p);
         return s->errorText().value_or(s->successText() ? QStringLiteral("edited") : QString());
       },
       QStringLiteral("edited"), {}, {"/payments"}},
      {"release after a payment", "PATCH", [](FinanceProgram& p) { return "/students/" + rowId(p, blockedUnpaid) + "/unblock"; },
       "",
       [](FinanceProgram& p) {
         // Two writes in one run: "Qabul qilish" takes the payment, then a further dialog offers
         // the release. The case's path is that of the release, so the payment before it has to go
         // through for the last button to appear.
         pressOnRow(p, rowId(p, blockedUnpaid), QStringLiteral("To'lov kiritish"));
         pressIn(p, QStringLiteral("Qabul qilish"));
         pressIn(p, QStringLiteral("Blokni ochish"));
       },
       [](FinanceProgram& p) { return !paymentsPage(p)->busyStudent() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         PaymentsSection* s = paymentsPage(p);
         return s->errorText().value_or(s->successText() ? QStringLiteral("released") : QString());
       },
       QStringLiteral("released"), {}, {"/payments"}},
      {"block", "PATCH", [](FinanceProgram& p) { return "/students/" + rowId(p, paidOpen) + "/block"; }, "",
       [](FinanceProgram& p) {
         pressOnRow(p, rowId(p, paidOpen), QStringLiteral("Bloklash"));
         pressIn(p, QStringLiteral("Bloklash"));
       },
       [](FinanceProgram& p) { return !paymentsPage(p)->busyStudent() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         PaymentsSection* s = paymentsPage(p);
         return s->errorText().value_or(s->successText() ? QStringLiteral("blocked") : QString());
       },
       QStringLiteral("blocked"), {}, {"/payments"}},
      {"unblock", "PATCH", [](FinanceProgram& p) { return "/students/" + rowId(p, blocked) + "/unblock"; }, "",
       [](FinanceProgram& p) {
         // Takes the first blocked row, paid or not, so the one left by the case before will do.
         pressOnRow(p, rowId(p, blocked), QStringLiteral("Blokni ochish"));
         pressIn(p, QStringLiteral("Blokni ochish"));
       },
       [](FinanceProgram& p) { return !paymentsPage(p)->busyStudent() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         PaymentsSection* s = paymentsPage(p);
         return s->errorText().value_or(s->successText() ? QStringLiteral("unblocked") : QString());
       },
       QStringLiteral("unblocked"), {}, {"/payments"}},
      {"expense create", "POST", [](FinanceProgram&) { return QStringLiteral("/expenses"); }, "",
       [](FinanceProgram& p) {
         ExpensesSection* e = expensesPage(p);
         e->setCategory(QStringLiteral("RENT"));
         // Typed with the space, because the check further down compares the field's text and not
         // a number.
         e->amountField()->setText(QStringLiteral("123 000"));
         e->noteField()->setText(QStringLiteral("Sinov ijara"));
         e->submit();
       },
       [](FinanceProgram& p) {
         ExpensesSection* e = expensesPage(p);
         return !e->busy() && e->addButton()->isEnabled() && e->amountField()->isEnabled();
       },
       [](FinanceProgram& p) {
         ExpensesSection* e = expensesPage(p);
         return e->errorText().value_or(e->successText() ? QStringLiteral("added") : QString());
       },
       QStringLiteral("added"),
       [](FinanceProgram& p) { return expensesPage(p)->amountField()->text() == QStringLiteral("123 000"); },
       {"/expenses"}},
      {"expense edit", "PATCH",
       [](FinanceProgram& p) {
         expensesPage(p);
         // Keeps a copy of the row, so that the path and the action below speak of the same
         // expense even if the list is reloaded between them. first() needs a list that is not
         // empty.
         ids().expense = p.held(expensesPageProvider)->items.first();
         return "/expenses/" + ids().expense.id;
       },
       "",
       [](FinanceProgram& p) {
         expensesPage(p)->editExpense(ids().expense);
         turns();
         pressIn(p, QStringLiteral("Saqlash"));
       },
       [](FinanceProgram& p) { return !expensesPage(p)->busy() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         ExpensesSection* e = expensesPage(p);
         // Here the notice's own text is returned, not a marker word, so the expected string has
         // to match it to the letter.
         return e->errorText().value_or(e->successText().value_or(QString()));
       },
       QStringLiteral("Chiqim yangilandi ✓"), {}, {"/expenses"}},
      {"expense delete", "DELETE",
       [](FinanceProgram& p) {
         expensesPage(p);
         // Taken from the page again rather than reused from the edit case, as the stored copy may
         // be out of date and a deleted expense must not be asked for twice.
         ids().expense = p.held(expensesPageProvider)->items.first();
         return "/expenses/" + ids().expense.id;
       },
       "",
       [](FinanceProgram& p) {
         // This only brings up the question; the delete goes out once the button in the dialog is
         // pressed.
         expensesPage(p)->deleteExpense(ids().expense);
         turns();
         pressIn(p, QStringLiteral("O'chirish"));
       },
       [](FinanceProgram& p) { return !expensesPage(p)->busy() && p.modal() == nullptr; },
       [](FinanceProgram& p) {
         ExpensesSection* e = expensesPage(p);
         return e->errorText().value_or(e->successText().value_or(QString()));
       },
       QStringLiteral("Chiqim o'chirildi"), {}, {"/expenses"}},
  };
}

}  // namespace

TEST_F(FinanceE2E, EveryDeskWriteEndsUsableAndSaysWhy) {
  FinanceProgram p(QSize(1280, 860));
  // The rows acted on.
  StaffSection* s = staffPage(p);
  ASSERT_NE(s, nullptr);
  // Waits first, because the next line dereferences the result of the same lookup.
  ASSERT_TRUE(waitUntil([&] { return p.staffNamed(QStringLiteral("Ustoz Ikkinchi")).has_value(); }));
  ids().staffId = p.staffNamed(QStringLiteral("Ustoz Ikkinchi"))->id;
  enrolment(p);
  ASSERT_TRUE(waitUntil([&] { return p.held(studentListProvider).has_value(); }));
  // A local copy keeps the items alive and unchanged through the loop.
  const Paged<StudentRow> students = *p.held(studentListProvider);
  // The isEmpty test makes the first match stick: if the third and fifth students both have a
  // teacher and a mentor, the third is kept. The mentor is needed because the assignment case
  // takes it away.
  for (const StudentRow& r : students.items)
    if (r.teacher && r.mentor && ids().studentId.isEmpty()) ids().studentId = r.id;
  ASSERT_FALSE(ids().studentId.isEmpty());
  // The lambdas read ids() when they run, so both ids must be set by now.
  runCases(*server(), p, deskCases());
}
