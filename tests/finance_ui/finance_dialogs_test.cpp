// What the money dialogs and the expense form say about a sum or an employee
// before anything is sent: the edit dialog's employee follows its category,
// an empty sum goes into the danger notice (expenses) or says nothing at all
// (a received payment). The server's request log is the truth.
#include <QtWidgets/QComboBox>

#include "core/org_providers.h"
#include "finance_program.h"
#include "widgets/form_fields.h"
#include "widgets/money_widgets.h"
#include "widgets/panels.h"

using namespace finance_test;

namespace {

// A reference to the pointer and not a copy: it is bound before the tests run, and a pointer
// assigned later is still seen through it.
LocalServer*& gServer = server();

// Counts by method over the whole log whatever the path, so each check clears the log just before
// the action it looks at.
int requests(const QString& method) {
  int n = 0;
  for (const QJsonValue& v : gServer->log())
    if (v["method"].toString() == method) ++n;
  return n;
}

// The danger notices shown inside a widget, by their text.
QStringList shownNotices(QWidget* root) {
  // The search goes through all levels below root. isVisibleTo asks whether the notice would show
  // if root did, so a hidden notice kept in the form is left out.
  QStringList out;
  for (NoticeBox* n : root->findChildren<NoticeBox*>())
    if (n->isVisibleTo(root) && n->tone() == NoticeTone::danger) out << n->text();
  return out;
}

// Opens the expenses section and returns only when both the month's page and the staff list have
// values, since staff() and anyRow() dereference them unchecked. The wait uses EXPECT because
// ASSERT cannot be used in a constructor.
struct ExpensesProgram : FinanceProgram {
  ExpensesProgram() : FinanceProgram(QSize(1280, 860)) {
    desk()->select(int(desk_test::expenses));
    turns(10);
    EXPECT_TRUE(waitUntil([&] {
      return container().read(expensesPageProvider).hasValue() && container().read(staffListProvider).hasValue();
    }));
    turns(5);
  }
  QList<StaffUser> staff() { return payableStaff(container().read(staffListProvider).valueOrNull()->items); }
  ExpenseRow anyRow() {
    const ExpensesPage page = *container().read(expensesPageProvider).valueOrNull();
    EXPECT_FALSE(page.items.isEmpty());
    // An empty page has already failed the test above; the default row avoids calling first() on
    // an empty list, and the caller goes on with it.
    return page.items.isEmpty() ? ExpenseRow{} : page.items.first();
  }
};

}  // namespace

TEST_F(FinanceE2E, EditDialogEmployeeFollowsTheCategory) {
  ExpensesProgram p;
  ExpensesSection* e = p.expenses();
  ASSERT_NE(e, nullptr);
  const QList<StaffUser> staff = p.staff();
  ASSERT_FALSE(staff.isEmpty());
  // The row is turned into a salary in memory only. The dialog opens on the row it is handed, so
  // the demo data need not hold a salary of this employee.
  ExpenseRow salary = p.anyRow();
  salary.category = QStringLiteral("SALARY");
  salary.employeeId = staff.first().id;
  e->editExpense(salary);
  turns();
  ASSERT_NE(p.modal(), nullptr);
  auto* dropdown = p.modal()->findChild<AppDropdown*>(QStringLiteral("employee"));
  auto* pills = p.modal()->findChild<ChoiceSlot*>(QStringLiteral("category"));
  ASSERT_NE(dropdown, nullptr);
  ASSERT_NE(pills, nullptr);
  EXPECT_EQ(dropdown->value().toString(), staff.first().id);

  // SALARY -> RENT -> SALARY: nobody is shown, and nobody is chosen.
  pills->pick(QStringLiteral("RENT"));
  pills->pick(QStringLiteral("SALARY"));
  turns();
  EXPECT_FALSE(dropdown->value().isValid());
  EXPECT_EQ(dropdown->combo()->currentText(), QStringLiteral("Xodimni tanlang"));
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  turns(3);
  // The whole list is compared, so a second danger notice beside this one would fail too.
  EXPECT_EQ(shownNotices(p.modal()), QStringList{QStringLiteral("Xodim tanlanmagan")});
  EXPECT_EQ(requests(QStringLiteral("PATCH")), 0);
  ASSERT_NE(p.modal(), nullptr) << "the dialog stays open";

  // An empty sum: the dialog's notice says so, not the field.
  auto* amount = p.modal()->findChild<AppTextField*>(QStringLiteral("amount"));
  ASSERT_NE(amount, nullptr);
  // Text without a digit counts as no sum. Still no employee is chosen, yet the only notice
  // expected is the one about the sum, so the sum is judged before the employee.
  amount->setText(QStringLiteral("so'm"));
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  turns(3);
  EXPECT_EQ(shownNotices(p.modal()), QStringList{QStringLiteral("Summa kiritilmagan")});
  EXPECT_FALSE(amount->errorText().has_value());
  EXPECT_EQ(requests(QStringLiteral("PATCH")), 0);
  AppModal::dismissTop(p.window.get());
  turns(5);
}

TEST_F(FinanceE2E, FormSumRefusalsGoInTheNotice) {
  ExpensesProgram p;
  ExpensesSection* e = p.expenses();
  ASSERT_NE(e, nullptr);
  e->setCategory(QStringLiteral("RENT"));
  e->amountField()->setText(QStringLiteral("500 000"));
  gServer->clearLog();
  e->submit();
  // One expense is sent for real first, so that there is a success notice for the refusals below
  // to leave in place.
  ASSERT_TRUE(waitUntil([&] { return e->successText().has_value() && !e->busy(); }));
  const QString success = *e->successText();
  struct Case {
    const char* typed;
    QString why;
  };
  // "" and "abc" hold no digits and count as no sum; "-150" is read as a number and gets its own
  // message.
  for (const Case& c : {Case{"", QStringLiteral("Summa kiritilmagan")}, Case{"abc", QStringLiteral("Summa kiritilmagan")},
                        Case{"-150", QStringLiteral("Summa manfiy bo'lmasin")}}) {
    SCOPED_TRACE(c.typed);
    e->amountField()->setText(QString::fromLatin1(c.typed));
    gServer->clearLog();
    e->submit();
    turns(3);
    EXPECT_EQ(e->errorText(), c.why);
    // The notice is a widget that follows the section's error text, so it is waited for, while
    // errorText above is read directly.
    EXPECT_TRUE(waitUntil([&] { return shownNotices(e) == QStringList{c.why}; })) << shownNotices(e).join('|').toStdString();
    EXPECT_FALSE(e->amountField()->errorText().has_value()) << "nothing under the field";
    EXPECT_EQ(e->successText(), success) << "a refusal leaves the success notice";
    EXPECT_EQ(requests(QStringLiteral("POST")), 0);
  }
}

TEST_F(FinanceE2E, EmptyPaymentSumDoesNothing) {
  FinanceProgram p(QSize(1280, 860));
  PaymentsSection* s = p.payments();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  turns(10);
  const PaymentsPage page = *pageOf(p);
  std::optional<PaymentRow> unpaid;
  for (const PaymentRow& r : page.items)
    if (!r.isPaid && !unpaid) unpaid = r;
  ASSERT_TRUE(unpaid.has_value());
  press(buttonIn(rowActions(s, unpaid->studentId), QStringLiteral("To'lov kiritish")));
  ASSERT_NE(p.modal(), nullptr);
  auto* amount = p.modal()->findChild<AppTextField*>(QStringLiteral("amount"));
  ASSERT_NE(amount, nullptr);
  // Taken before the first press: a message line appearing anywhere in the dialog would make it
  // taller, so the equal height in the loop also catches text that the other checks don't look
  // for.
  const int height = p.modal()->height();
  for (const char* typed : {"", "  ", "so'm"}) {
    SCOPED_TRACE(typed);
    amount->setText(QString::fromUtf8(typed));
    gServer->clearLog();
    press(buttonIn(p.modal(), QStringLiteral("Qabul qilish")));
    turns(5);
    ASSERT_NE(p.modal(), nullptr) << "the dialog stays open";
    EXPECT_EQ(requests(QStringLiteral("POST")), 0) << "nothing is sent";
    EXPECT_FALSE(amount->errorText().has_value()) << "and nothing is said";
    EXPECT_TRUE(shownNotices(p.modal()).isEmpty());
    EXPECT_FALSE(s->errorText().has_value());
    EXPECT_EQ(p.modal()->height(), height);
  }
  // A sum that cannot be sent still says why under the field.
  amount->setText(QStringLiteral("-5"));
  // The counterpart of the loop: "-5" is a number, so the field explains the refusal while still
  // no POST goes out.
  press(buttonIn(p.modal(), QStringLiteral("Qabul qilish")));
  turns(3);
  EXPECT_EQ(amount->errorText(), QStringLiteral("Summa manfiy bo'lmasin"));
  EXPECT_EQ(requests(QStringLiteral("POST")), 0);
  AppModal::dismissTop(p.window.get());
  turns(5);
}
