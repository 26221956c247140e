// The money pages while the server holds a request (the "delay" fault) and
// while a dialog is open: each section (payments, expenses, the month bar)
// left, and the window closed. Nothing may crash (run under ASan/UBSan); a
// new expense saved after its section went still refetches the money views.
#include "core/org_providers.h"
#include "finance_program.h"
#include "screens/branch_admin/period_switcher.h"
#include "widgets/form_fields.h"

using namespace finance_test;

namespace {

// The rows the cases act on, looked up anew each time: a case may have
// paid, blocked or unblocked someone before.
struct Demo {
  QString unpaid;     // neither paid nor blocked
  QString blocked;    // any blocked student
  QString release;    // blocked and not paid: a payment asks about the block
  QString paid;       // paid, not blocked, with a payment id
  QString paymentId;  // that student's payment
  ExpenseRow expense; // the month's first expense
};

Demo demoOf(FinanceProgram& p) {
  Demo d;
  const std::optional<PaymentsPage> page = pageOf(p);
  if (!page) return d;
  auto first = [](QString& slot, const QString& id) {
    if (slot.isEmpty()) slot = id;
  };
  for (const PaymentRow& r : page->items) {
    if (!r.isPaid && !r.isBlocked) first(d.unpaid, r.studentId);
    if (r.isBlocked) first(d.blocked, r.studentId);
    if (r.isBlocked && !r.isPaid) first(d.release, r.studentId);
    if (d.paid.isEmpty() && r.isPaid && !r.isBlocked && r.paymentId) {
      d.paid = r.studentId;
      d.paymentId = *r.paymentId;
    }
  }
  return d;
}

// Opens the section of a case and waits for its data (nothing when it is shown).
void openSection(FinanceProgram& p, Section s) {
  if (s == desk_test::payments ? p.payments() != nullptr : p.expenses() != nullptr) return;
  p.desk()->select(int(s));
  turns(10);
  if (s == desk_test::payments) {
    EXPECT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  } else {
    EXPECT_TRUE(waitUntil([&] {
      return p.held(expensesPageProvider).has_value() && p.held(staffListProvider).has_value();
    }));
  }
  // The month bar moves only from a month it knows: the overview's.
  PeriodSwitcher* bar = s == desk_test::payments ? p.payments()->switcher() : p.expenses()->switcher();
  EXPECT_TRUE(waitUntil([&] { return monthKnown(bar); }));
  turns(10);
}

void pressIn(FinanceProgram& p, const QString& label) {
  ASSERT_NE(p.modal(), nullptr) << label.toStdString();
  press(buttonIn(p.modal(), label));
}

void pressOnRow(FinanceProgram& p, const QString& studentId, const QString& label) {
  press(buttonIn(rowActions(p.payments(), studentId), label));
}

// Records a blocked student's payment and waits for the question about the block.
void untilReleaseQuestion(FinanceProgram& p, const Demo& d) {
  pressOnRow(p, d.release, QStringLiteral("To'lov kiritish"));
  pressIn(p, QStringLiteral("Qabul qilish"));
  ASSERT_TRUE(waitUntil([&] { return p.modal() && buttonIn(p.modal(), QStringLiteral("Blokni ochish")); }));
}

struct HeldCase {
  const char* name;
  QString method;
  QString path;  // "{paid}", "{payment}", "{blocked}", "{release}", "{expense}" stand for the demo's rows
  Section section;
  std::function<void(FinanceProgram&, const Demo&)> start;
};

std::vector<HeldCase> heldCases() {
  auto invalidate = [](auto provider) {
    return [provider](FinanceProgram& p, const Demo&) { p.container().invalidate(provider); };
  };
  return {
      {"payments list", "GET", "/payments", desk_test::payments, invalidate(paymentsPageProvider)},
      {"month bar: another month", "GET", "/stats/overview", desk_test::payments,
       [](FinanceProgram& p, const Demo&) { p.payments()->switcher()->shift(-1); }},
      {"receive", "POST", "/payments", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) {
         pressOnRow(p, d.unpaid, QStringLiteral("To'lov kiritish"));
         pressIn(p, QStringLiteral("Qabul qilish"));
       }},
      {"release after the payment", "PATCH", "/students/{release}/unblock", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) {
         untilReleaseQuestion(p, d);
         pressIn(p, QStringLiteral("Blokni ochish"));
       }},
      {"edit a payment", "PATCH", "/payments/{payment}", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) {
         pressOnRow(p, d.paid, QStringLiteral("Tahrirlash"));
         pressIn(p, QStringLiteral("Saqlash"));
       }},
      {"block", "PATCH", "/students/{paid}/block", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) {
         pressOnRow(p, d.paid, QStringLiteral("Bloklash"));
         pressIn(p, QStringLiteral("Bloklash"));
       }},
      {"unblock", "PATCH", "/students/{blocked}/unblock", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) {
         pressOnRow(p, d.blocked, QStringLiteral("Blokni ochish"));
         pressIn(p, QStringLiteral("Blokni ochish"));
       }},
      {"expenses list", "GET", "/expenses", expenses, invalidate(expensesPageProvider)},
      {"staff list", "GET", "/users", expenses, invalidate(staffListProvider)},
      {"month bar: the overview", "GET", "/stats/overview", expenses, invalidate(branchOverviewProvider)},
      {"new expense", "POST", "/expenses", expenses,
       [](FinanceProgram& p, const Demo&) {
         p.expenses()->setCategory(QStringLiteral("RENT"));
         p.expenses()->amountField()->setText(QStringLiteral("100 000"));
         p.expenses()->submit();
       }},  // held until the dashboard shown meanwhile has settled, so its refetch is told apart
      {"edit an expense", "PATCH", "/expenses/{expense}", expenses,
       [](FinanceProgram& p, const Demo& d) {
         p.expenses()->editExpense(d.expense);
         turns();
         pressIn(p, QStringLiteral("Saqlash"));
       }},
      {"delete an expense", "DELETE", "/expenses/{expense}", expenses,
       [](FinanceProgram& p, const Demo& d) {
         p.expenses()->deleteExpense(d.expense);
         turns();
         pressIn(p, QStringLiteral("O'chirish"));
       }},
  };
}

// Opens the case's section, holds its request, starts it and waits until the
// server has it; returns the path held.
QString startHeld(FinanceProgram& p, const HeldCase& c) {
  openSection(p, c.section);
  Demo d = demoOf(p);
  if (c.section == expenses) {
    // The page shown, also while a case before reloads it.
    const state::AsyncValue<ExpensesPage> v = p.container().read(expensesPageProvider);
    const ExpensesPage* page = v.valueOrNull();
    EXPECT_TRUE(page && !page->items.isEmpty()) << "the demo month has expenses";
    if (page && !page->items.isEmpty()) d.expense = page->items.first();
  }
  QString path = c.path;
  path.replace(QStringLiteral("{paid}"), d.paid)
      .replace(QStringLiteral("{payment}"), d.paymentId)
      .replace(QStringLiteral("{blocked}"), d.blocked)
      .replace(QStringLiteral("{release}"), d.release)
      .replace(QStringLiteral("{expense}"), d.expense.id);
  // Held until the case lets go (release()), however slow the machine.
  hold(c.method, path, 60000);
  const int before = count(c.method, path);
  c.start(p, d);
  EXPECT_TRUE(waitUntil([&] { return count(c.method, path) > before; })) << path.toStdString();
  return path;
}

// The held answers go out now, to whatever is left of the page.
void release() {
  server()->control("POST", "/faults/release");
  QTest::qWait(100);
  turns(5);
}

struct DialogCase {
  const char* name;
  Section section;
  std::function<void(FinanceProgram&, const Demo&)> open;
};

std::vector<DialogCase> dialogCases() {
  return {
      {"receive", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) { pressOnRow(p, d.unpaid, QStringLiteral("To'lov kiritish")); }},
      {"release question", desk_test::payments, untilReleaseQuestion},
      {"edit a payment", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) { pressOnRow(p, d.paid, QStringLiteral("Tahrirlash")); }},
      {"block", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) { pressOnRow(p, d.paid, QStringLiteral("Bloklash")); }},
      {"unblock question", desk_test::payments,
       [](FinanceProgram& p, const Demo& d) { pressOnRow(p, d.blocked, QStringLiteral("Blokni ochish")); }},
      {"month picker", desk_test::payments,
       [](FinanceProgram& p, const Demo&) { p.payments()->switcher()->openPicker(); }},
      {"edit an expense", expenses,
       [](FinanceProgram& p, const Demo& d) { p.expenses()->editExpense(d.expense); }},
      {"delete an expense", expenses,
       [](FinanceProgram& p, const Demo& d) { p.expenses()->deleteExpense(d.expense); }},
  };
}

// Opens the case's section and its dialog.
void openDialog(FinanceProgram& p, const DialogCase& c) {
  openSection(p, c.section);
  Demo d = demoOf(p);
  if (c.section == expenses) d.expense = p.held(expensesPageProvider)->items.first();
  c.open(p, d);
  turns(10);
  EXPECT_NE(p.modal(), nullptr) << "the dialog is open";
}

}  // namespace

using FinanceWaits = FinanceE2E;

// Two windows, each for half of the cases; the halves run apart.
class FinanceWaitsParts : public FinanceWaits, public ::testing::WithParamInterface<int> {};

TEST_P(FinanceWaitsParts, SectionLeftDuringEachHeldRequest) {
  auto p = std::make_unique<FinanceProgram>(QSize(1280, 860));
  const std::vector<HeldCase> all = heldCases();
  const size_t half = (all.size() + 1) / 2;
  const std::vector<HeldCase> cases = GetParam() == 0 ? std::vector<HeldCase>(all.begin(), all.begin() + long(half))
                                                      : std::vector<HeldCase>(all.begin() + long(half), all.end());
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": section left");
    startHeld(*p, c);
    if (AppModalOverlay* m = p->modal()) m->dismiss();
    p->desk()->select(int(dashboard));
    turns(5);
    // The dashboard shows the very answer held: it goes out now.
    if (c.path == QStringLiteral("/stats/overview")) server()->control("POST", "/faults/release");
    const int overviews = [&] {
      EXPECT_TRUE(waitUntil([&] { return p->held(branchOverviewProvider).has_value(); }));
      return count("GET", "/stats/overview");
    }();
    release();
    ASSERT_NE(p->screen(), nullptr);
    if (c.method == QStringLiteral("POST") && c.path == QStringLiteral("/expenses")) {
      EXPECT_TRUE(waitUntil([&] { return count("GET", "/stats/overview") > overviews; }))
          << "the saved expense refetches the money views of the page shown";
    }
    if (AppModalOverlay* m = p->modal()) m->dismiss();
    turns(5);
  }
}

// Cases that can be in flight together share a window; the reloads come
// last, as a section waits for no reload before the next case starts.
const std::vector<std::vector<size_t>> kClosedWindows{{2, 6, 5, 0}, {3, 4, 1}, {10, 11, 12, 7, 8, 9}};

TEST_F(FinanceWaits, EveryHeldCaseHasAWindowToCloseOn) {
  size_t covered = 0;
  for (const auto& group : kClosedWindows) covered += group.size();
  EXPECT_EQ(covered, heldCases().size()) << "every case closed once";
}

TEST_P(FinanceWaitsParts, WindowClosedDuringEachHeldRequest) {
  const std::vector<HeldCase> cases = heldCases();
  for (size_t w = size_t(GetParam()); w < kClosedWindows.size(); w += 2) {
    server()->reset();
    auto p = std::make_unique<FinanceProgram>(QSize(1280, 860));
    for (size_t i : kClosedWindows[w]) {
      SCOPED_TRACE(std::string(cases[i].name) + ": window closed");
      startHeld(*p, cases[i]);
    }
    p.reset();
    release();
  }
}

TEST_P(FinanceWaitsParts, EachDialogOpenWhenTheSectionIsLeftOrTheWindowCloses) {
  const std::vector<DialogCase> all = dialogCases();
  for (size_t i = size_t(GetParam()); i < all.size(); i += 2) {
    const DialogCase& c = all[i];
    SCOPED_TRACE(c.name);
    server()->reset();
    auto p = std::make_unique<FinanceProgram>(QSize(1280, 860));
    // The section left under the dialog; what stays on screen is closed as a person would.
    openDialog(*p, c);
    p->desk()->select(int(dashboard));
    turns(10);
    if (AppModalOverlay* m = p->modal()) m->dismiss();
    turns(10);
    ASSERT_NE(p->screen(), nullptr);
    // The same dialog again, and the window closed under it.
    openDialog(*p, c);
    p.reset();
    turns(10);
  }
}

INSTANTIATE_TEST_SUITE_P(Halves, FinanceWaitsParts, ::testing::Range(0, 2));
