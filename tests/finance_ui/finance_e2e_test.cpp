// The branch admin's money pages end to end: the real program logic in-process
// (ZarvekApp in a provider scope, the real ApiClient aimed at the local
// zarvek-server), signed in as the demo branch admin, driven through the
// sections and their dialogs; the server's request log is the truth of what
// was sent.
#include <QtCore/QDir>

#include "core/app_clock.h"
#include "core/finance_repository.h"
#include "core/formatting.h"
#include "core/org_providers.h"
#include "core/user_role.h"
#include "finance_program.h"
#include "theme/app_motion.h"
#include "widgets/snack_bar.h"
#include <QtWidgets/QScrollBar>
#include "screens/branch_admin/period_switcher.h"
#include "widgets/app_text.h"
#include "widgets/form_fields.h"
#include "widgets/layout_rows.h"
#include "widgets/money_widgets.h"

using namespace finance_test;

namespace {

// Bound to the pointer itself, so a server started after this line has run is seen here as well.
LocalServer*& gServer = server();
constexpr int kExpensesSection = expenses;

// Returns a copy of the first row with exactly this name, so the row stays usable after the page
// it came from is reloaded. Later callers dereference the result directly, which holds only for a
// student known to be on the page.
std::optional<PaymentRow> rowNamed(const PaymentsPage& page, const QString& name) {
  for (const PaymentRow& r : page.items)
    if (r.fullName == name) return r;
  return std::nullopt;
}

// The first and last columns of w's painted text, in its parent's coordinates.
std::pair<int, int> inkSpan(QWidget* w) {
  // The pixel at the top left is taken as the background, so the text must not reach that corner.
  // A widget at x = 100 with ink in columns 3 to 40 gives 103 and 140. When nothing is painted,
  // first and last stay -1 and both results are x - 1.
  const QImage img = w->grab().toImage();
  const QRgb ground = img.pixel(0, 0);
  int first = -1, last = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) != ground) {
        // The columns are scanned from left to right: the first one with ink sets first once, and
        // each later one moves last. One differing pixel is enough for a column, hence the break.
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {w->x() + first, w->x() + last};
}

}  // namespace

TEST_F(FinanceE2E, MonthBarMovesEveryMoneyPage) {
  FinanceProgram p(QSize(1280, 860));
  ASSERT_NE(p.payments(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  PeriodSwitcher* bar = p.payments()->switcher();
  // The page can load before the bar knows its month, and shift counts from that month, so both
  // waits come before the first shift.
  ASSERT_TRUE(waitUntil([&] { return monthKnown(bar); }));
  // False while no month is chosen and true after a shift; the end of the test sees it go false
  // again.
  EXPECT_FALSE(bar->currentShown());
  // The day is taken in Tashkent and not in the machine's zone, because around midnight at a
  // month's end the two can lie in different months.
  const QDate today = tashkentToday().date();
  const FinancePeriod prev = FinancePeriod::of(today.year(), today.month()).previous();

  gServer->clearLog();
  bar->shift(-1);
  // pageLoaded comes first in the condition because pageOf's result is dereferenced right after
  // it. The same order is kept in the other waits.
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && pageOf(p)->period.key == prev.key; }));
  const QJsonObject q = gServer->lastQuery("GET", "/payments");
  EXPECT_EQ(q.value("year").toString().toInt(), prev.year);
  EXPECT_EQ(q.value("month").toString().toInt(), prev.month);
  EXPECT_TRUE(bar->currentShown());
  ASSERT_TRUE(waitUntil([&] { return bar->labelText() != prev.key; })) << "the overview's title replaces the key";

  // The picker: two months back.
  bar->openPicker();
  turns();
  ASSERT_NE(p.modal(), nullptr);
  auto* picker = p.modal()->findChild<PeriodPicker*>();
  ASSERT_NE(picker, nullptr);
  // The picker opens on the month chosen by the shift and not on today's.
  EXPECT_EQ(picker->year(), int(prev.year));
  EXPECT_TRUE(picker->monthSelected(int(prev.month)));
  const FinancePeriod two = prev.previous();
  picker->setYear(int(two.year));
  // Picking a month is enough: it closes the picker without a further button, which the null modal
  // below confirms.
  picker->pickMonth(int(two.month));
  turns();
  EXPECT_EQ(p.modal(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && pageOf(p)->period.key == two.key; }));

  // "Joriy oy": back to none; the request has no year and month.
  gServer->clearLog();
  bar->toCurrent();
  // The old page may still count as loaded, so the wait also asks for a new request in the cleared
  // log.
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && count("GET", "/payments") > 0; }));
  EXPECT_FALSE(p.container().read(financePeriodProvider).has_value());
  EXPECT_FALSE(gServer->lastQuery("GET", "/payments").contains("year"));
  turns();
  EXPECT_FALSE(bar->currentShown());
}

// The steps build on each other on one server: a payment from Aziza, then for another student a
// refused block, a block, an unblock and a block without a reason. A step moved or removed changes
// which buttons the later rows offer.
TEST_F(FinanceE2E, ReceiveEditBlockUnblock) {
  FinanceProgram p(QSize(1280, 860));
  PaymentsSection* s = p.payments();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  turns(10);
  p.save(QStringLiteral("payments_1280"));
  // A copy, so that the fee and the period compared below stay those the dialog was opened with,
  // whatever the refetch brings.
  const PaymentsPage page = *pageOf(p);

  // Aziza: the prefilled fee goes as it stands, without group spaces.
  const std::optional<PaymentRow> aziza = rowNamed(page, QStringLiteral("Aziza Karimova"));
  ASSERT_TRUE(aziza.has_value());
  ASSERT_FALSE(aziza->isPaid);
  const QString azizaId = aziza->studentId;
  press(buttonIn(rowActions(s, azizaId), QStringLiteral("To'lov kiritish")));
  ASSERT_NE(p.modal(), nullptr);
  auto* amount = p.modal()->findChild<AppTextField*>(QStringLiteral("amount"));
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->text(), sumInputText(page.monthlyFee));
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Qabul qilish")));
  ASSERT_TRUE(waitUntil([&] { return s->successText().has_value() && !s->busyStudent(); }));
  const QJsonObject body = gServer->lastBody("POST", "/payments");
  EXPECT_EQ(body.value("amount").toString(), cleanSum(sumInputText(page.monthlyFee)));
  // The test picks no method, so this is the dialog's preselected one.
  EXPECT_EQ(body.value("method").toString(), QStringLiteral("CASH"));
  EXPECT_EQ(body.value("studentId").toString(), azizaId);
  EXPECT_EQ(body.value("periodYear").toInt(), page.period.year);
  EXPECT_TRUE(s->successText()->startsWith(QStringLiteral("Aziza Karimova — ")));
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/payments") > 0 && count("GET", "/stats/overview") > 0; }))
      << "the finance data is fetched again";

  // A refusal (409): the server's text, no refetch, no haptic.
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  // Has no early stop, so it ends as the last row that is neither blocked nor Aziza's.
  std::optional<PaymentRow> other;
  const PaymentsPage now = *pageOf(p);
  for (const PaymentRow& r : now.items)
    if (!r.isBlocked && r.fullName != QStringLiteral("Aziza Karimova")) other = r;
  ASSERT_TRUE(other.has_value());
  const QString otherId = other->studentId;
  // times 1 spends the refusal on the first attempt; the same press further down then reaches the
  // server's normal answer.
  gServer->fault({{"method", "PATCH"}, {"path", "/students/" + otherId + "/block"}, {"status", 409},
                  {"body", QJsonObject{{"message", "Bu o'quvchini bloklab bo'lmaydi"}}}, {"times", 1}});
  press(buttonIn(rowActions(s, otherId), QStringLiteral("Bloklash")));
  ASSERT_NE(p.modal(), nullptr);
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Bloklash")));
  ASSERT_TRUE(waitUntil([&] { return s->errorText().has_value(); }));
  EXPECT_EQ(*s->errorText(), QStringLiteral("Bu o'quvchini bloklab bo'lmaydi"));
  EXPECT_FALSE(s->successText().has_value());
  EXPECT_TRUE(AppHaptics::recorded().isEmpty());
  // Gives a refetch the time to show up in the log; counting at once would find none even if one
  // were on its way.
  turns(10);
  EXPECT_EQ(count("GET", "/payments"), 0);

  // Block with the prefilled reason, then with it emptied (no body keys).
  press(buttonIn(rowActions(s, otherId), QStringLiteral("Bloklash")));
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Bloklash")));
  // The refusal was seen to leave no success text, so this wait cannot be met by the notice of
  // Aziza's payment.
  ASSERT_TRUE(waitUntil([&] { return s->successText().has_value(); }));
  EXPECT_EQ(gServer->lastBody("PATCH", "/students/" + otherId + "/block").value("reason").toString(),
            QStringLiteral("To'lov kiritilmagan"));
  // One in all: the refused block before it recorded nothing.
  EXPECT_EQ(AppHaptics::recorded().size(), 1);
  EXPECT_EQ(*s->successText(), other->fullName + QStringLiteral(" — bloklandi"));
  EXPECT_TRUE(waitUntil([&] { return count("GET", "/stats/red-list") > 0; }))
      << "the branch red list, which marks the blocked, is fetched again";

  // Unblock after the confirmation.
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && rowNamed(*pageOf(p), other->fullName)->isBlocked; }));
  turns(5);
  press(buttonIn(rowActions(s, otherId), QStringLiteral("Blokni ochish")));
  ASSERT_NE(p.modal(), nullptr);
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Blokni ochish")));
  // The block's success text may still be showing, so the wait goes by the request and by the end
  // of the busy state and not by a notice.
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/students/" + otherId + "/unblock") == 1 && !s->busyStudent(); }));
  EXPECT_TRUE(waitUntil([&] { return count("GET", "/stats/red-list") > 0; })) << "so is it after an unblock";
  // The row has to read as unblocked again before the next step, which looks for its "Bloklash"
  // button.
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && !rowNamed(*pageOf(p), other->fullName)->isBlocked; }));
  turns(5);

  // Block with the reason emptied: an empty body.
  press(buttonIn(rowActions(s, otherId), QStringLiteral("Bloklash")));
  auto* reason = p.modal()->findChild<AppTextField*>(QStringLiteral("reason"));
  ASSERT_NE(reason, nullptr);
  reason->setText(QString());
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Bloklash")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/students/" + otherId + "/block") == 1; }));
  // The reason key is left out altogether; sending it as an empty string would fail this check.
  EXPECT_TRUE(gServer->lastBody("PATCH", "/students/" + otherId + "/block").isEmpty());
}

// An action on a row far down the payments: its notice goes in above the
// table, off screen. The row under the pointer stays where it was, so the
// next press lands on the same student, and the notice is told in the
// snack bar where the user is looking.
TEST_F(FinanceE2E, ARowActionsNoticeLeavesTheRowUnderThePointer) {
  struct Case {
    const char* name;
    QSize size;
    const char* button;   // on the row
    const char* confirm;  // in its dialog
    QJsonObject fault;  // a "%1" in its path is the row's student id
  };
  // The three cases cover the ways an action can end: an answer cut off on the way, a refusal with
  // a text, and a success. Each puts a notice above the table, in a wide or a compact window.
  const std::vector<Case> cases{
      {"a cut answer to a payment at 1360", QSize(1360, 700), "To'lov kiritish", "Qabul qilish",
       QJsonObject{{"method", "POST"}, {"path", "/payments"}, {"kind", "truncate"}, {"times", 1}}},
      {"a refused block at 480", QSize(480, 800), "Bloklash", "Bloklash",
       QJsonObject{{"method", "PATCH"}, {"path", "/students/%1/block"}, {"status", 409},
                   {"body", QJsonObject{{"message", "Bu o'quvchini bloklab bo'lmaydi"}}}, {"times", 1}}},
      {"a payment received at 480", QSize(480, 800), "To'lov kiritish", "Qabul qilish", QJsonObject{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same data, since a payment or a block left over from the case
    // before would change which rows take the action.
    gServer->reset();
    FinanceProgram p(c.size);
    PaymentsSection* s = p.payments();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
    turns(20);
    // The last row that takes the action, far down, in the lower half of the view.
    const PaymentsPage page = *pageOf(p);
    QString id;
    // The loop runs to the end on purpose: id keeps the last row that fits, which lies far enough
    // down for the list to scroll.
    for (const PaymentRow& r : page.items) {
      // A blocked student's payment asks about the block first: not this case.
      const bool takes = !r.isBlocked && (QString::fromUtf8(c.button) == QStringLiteral("Bloklash") || !r.isPaid);
      // Blocking needs only an unblocked student, while a payment also needs one who has not paid
      // yet.
      if (takes) id = r.studentId;
    }
    ASSERT_FALSE(id.isEmpty()) << "no row takes " << c.button;
    QWidget* cell = rowActions(s, id);
    ASSERT_NE(cell, nullptr);
    QScrollBar* bar = s->list()->verticalScrollBar();
    const int y = cell->mapTo(s->list()->viewport(), QPoint(0, 0)).y();
    // Scrolls so that the row's top comes to three fifths of the view. With a view 600 high and
    // the row at y = 900, the bar moves on by 900 - 360 = 540 and the row lands at 360. A scroll
    // bar clamps the value, so close to the end of the list the row may stay lower.
    bar->setValue(bar->value() + y - s->list()->viewport()->height() * 3 / 5);
    turns(20);
    ASSERT_GT(bar->value(), 300) << "the notices' place is off screen";
    const QString name = QStringLiteral("actions:") + id;
    // Looks the row's actions up by name at each call, because a reload may put a new widget in
    // place of the old one. The position is taken in the window, so it stays equal only if the
    // list's scrolling makes up for the height of the notice above.
    auto placeOf = [&] {
      QWidget* a = findVisible<QWidget>(s->list(), name);
      return a ? a->mapTo(p.window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint at = placeOf();
    if (!c.fault.isEmpty()) {
      // The table's entry is const, so the student's id goes into a copy. A path without "%1",
      // such as the payment's, passes through unchanged.
      QJsonObject f = c.fault;
      f["path"] = f.value("path").toString().replace(QStringLiteral("%1"), id);
      gServer->fault(f);
    }
    press(buttonIn(findVisible<QWidget>(s->list(), name), QString::fromUtf8(c.button)));
    ASSERT_NE(p.modal(), nullptr);
    press(buttonIn(p.modal(), QString::fromUtf8(c.confirm)));
    // Which of the two texts comes depends on the case, so either one ends the wait, provided the
    // row is no longer busy.
    ASSERT_TRUE(waitUntil([&] { return (s->errorText() || s->successText()) && !s->busyStudent(); }));
    turns(10);
    // The row stays at its height; its actions may narrow once it is paid.
    EXPECT_EQ(placeOf().y(), at.y()) << "the row moved when its notice came";
    SnackBarHost* snack = SnackBarHost::find(s);
    ASSERT_NE(snack, nullptr) << "the notice off screen was told nowhere";
    EXPECT_TRUE(snack->showing());
    // An error is told as it stands; a success gets the heading "Qabul qilindi ✓  " in front, so
    // the snack bar's text is longer than successText.
    const QString told = s->errorText() ? *s->errorText() : QStringLiteral("Qabul qilindi ✓  ") + *s->successText();
    EXPECT_EQ(snack->text(), told);
    // The reload that follows keeps it there too.
    ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
    turns(20);
    EXPECT_EQ(placeOf().y(), at.y()) << "the row moved with the reload";
    AppTicker::instance().advance(1000);
    // &c - cases.data() is the case's index, which keeps the pictures of the two cases at 480
    // apart: payments_notice_480_1 and payments_notice_480_2.
    p.save(QStringLiteral("payments_notice_%1_%2").arg(c.size.width()).arg(&c - cases.data()));
  }
}

// An expense's edit or delete refused: the form's notice above the table
// grows the form, and the row acted on stays under the pointer.
TEST_F(FinanceE2E, AnExpenseRowsNoticeLeavesTheRowUnderThePointer) {
  struct Case {
    const char* name;
    QSize size;
    bool remove;
  };
  // The windows are tall, so that the first expense shows below the form without scrolling; the
  // check on its position further down relies on that.
  for (const Case& c : {Case{"a refused edit at 1360", QSize(1360, 1000), false},
                        Case{"a refused delete at 700", QSize(700, 1400), true}}) {
    SCOPED_TRACE(c.name);
    gServer->reset();
    FinanceProgram p(c.size);
    p.desk()->select(kExpensesSection);
    turns(10);
    ExpensesSection* e = p.expenses();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(waitUntil([&] {
      const auto page = p.container().read(expensesPageProvider);  // the value lives as long as this
      const ExpensesPage* pg = page.valueOrNull();
      return pg && !pg->items.isEmpty() && p.container().read(staffListProvider).hasValue();
    }));
    turns(20);
    // The row is copied within this one statement, while the value returned by read still exists.
    const ExpenseRow row = p.container().read(expensesPageProvider).valueOrNull()->items.front();
    const QString name = QStringLiteral("actions:") + row.id;
    auto placeOf = [&] {
      QWidget* a = findVisible<QWidget>(e->list(), name);
      return a ? a->mapTo(p.window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint at = placeOf();
    // Without this check a row not found before and after would give (-1, -1) twice, and the
    // comparison at the end would pass.
    ASSERT_NE(at, QPoint(-1, -1)) << "the first expense is in view under the form";
    gServer->fault({{"method", c.remove ? "DELETE" : "PATCH"}, {"path", QStringLiteral("/expenses/") + row.id},
                    {"status", 409}, {"body", QJsonObject{{"message", "Yopilgan oy chiqimi o'zgarmaydi"}}},
                    {"times", 1}});
    // Both calls only open a dialog; the request goes out with the button pressed in it, so the
    // fault has to be set before that press.
    if (c.remove) e->deleteExpense(row);
    else e->editExpense(row);
    turns();
    ASSERT_NE(p.modal(), nullptr);
    press(buttonIn(p.modal(), c.remove ? QStringLiteral("O'chirish") : QStringLiteral("Saqlash")));
    ASSERT_TRUE(waitUntil([&] { return e->errorText() == QStringLiteral("Yopilgan oy chiqimi o'zgarmaydi"); }));
    turns(20);
    // Both coordinates are compared here, unlike for a payment, whose actions may change width
    // once it is paid.
    EXPECT_EQ(placeOf(), at) << "the row moved when the form's notice came";
    AppTicker::instance().advance(1000);
    p.save(QStringLiteral("expenses_notice_%1").arg(c.size.width()));
  }
}

TEST_F(FinanceE2E, EditKeepsAFractionalSum) {
  FinanceProgram p(QSize(1280, 860));
  PaymentsSection* s = p.payments();
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  turns(10);
  std::optional<PaymentRow> part;
  const PaymentsPage shown = *pageOf(p);
  // An amount of "450000.50" fits and "450000.00" does not. The payment id is needed too, because
  // it forms the path of the PATCH.
  for (const PaymentRow& r : shown.items)
    if (r.amount && r.amount->contains('.') && !r.amount->endsWith(".00") && r.paymentId) part = r;
  ASSERT_TRUE(part.has_value()) << "the demo holds a payment with a fraction";
  const PaymentRow row = *part;
  press(buttonIn(rowActions(s, row.studentId), QStringLiteral("Tahrirlash")));
  ASSERT_NE(p.modal(), nullptr);
  EXPECT_EQ(p.modal()->findChild<AppTextField*>(QStringLiteral("amount"))->text(), sumInputText(*row.amount));
  // Picks a method the payment does not have, CARD becoming TRANSFER and anything else CARD, so
  // the check on the sent method cannot pass on an unchanged one.
  const QString method = row.method == QStringLiteral("CARD") ? QStringLiteral("TRANSFER") : QStringLiteral("CARD");
  p.modal()->findChild<ChoiceSlot*>(QStringLiteral("method"))->pick(method);
  turns();
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/payments/" + *row.paymentId) == 1; }));
  const QJsonObject body = gServer->lastBody("PATCH", "/payments/" + *row.paymentId);
  // The field shows the sum in sumInputText's form, yet the request must carry the stored string
  // again, character for character, though only the method was changed.
  EXPECT_EQ(body.value("amount").toString(), *row.amount) << "the sum goes back unchanged";
  EXPECT_EQ(body.value("method").toString(), method);
  ASSERT_TRUE(waitUntil([&] { return s->successText().has_value(); }));
  EXPECT_EQ(*s->successText(), row.fullName + QStringLiteral(" — to'lov yangilandi"));
}

// A sum with a fraction, recorded through the page: every figure of it on the
// page reads the same whole so'm, the fraction dropped (the server's label
// included), never one rounded up beside one cut down.
TEST_F(FinanceE2E, AFractionalSumReadsTheSameInEveryFigure) {
  struct Case {
    const char* name;
    Section page;
    const char* typed;
    const char* shown;  // the whole so'm of the typed sum
  };
  // The typed sums use a space between groups and a comma before the fraction. "1 250,5" has to
  // read "1 250 so'm" wherever it is shown, never "1 251".
  for (const Case& c : {Case{"an expense: the month's total and its label", expenses, "1 250,5", "1 250 so'm"},
                        Case{"a payment: its row and the notice", payments, "450 000,5", "450 000 so'm"}}) {
    SCOPED_TRACE(c.name);
    gServer->reset();
    FinanceProgram p(QSize(1360, 900));
    QStringList figures;  // every text the page shows of the sum
    if (c.page == expenses) {
      p.desk()->select(kExpensesSection);
      turns(10);
      ExpensesSection* e = p.expenses();
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(waitUntil([&] { return p.held(expensesPageProvider).has_value(); }));
      // Kept as the mark of the old page: the success notice can come before the refetched page,
      // and only a different total shows that the new one is in.
      const QString before = p.held(expensesPageProvider)->total;
      e->setCategory(QStringLiteral("RENT"));
      e->amountField()->setText(QString::fromUtf8(c.typed));
      e->submit();
      ASSERT_TRUE(waitUntil([&] { return e->successText().has_value() && !e->busy(); }));
      EXPECT_EQ(*e->successText(), QStringLiteral("Qo'shildi ✓  ") + QString::fromUtf8(c.shown));
      ASSERT_TRUE(waitUntil([&] {
        const auto page = p.held(expensesPageProvider);
        return page && page->total != before;
      })) << "the month's page comes again with the new expense";
      turns(10);
      const QString total = p.held(expensesPageProvider)->total;
      // The expense adds half a so'm, so the total ends in ".50" only if the month's other
      // expenses come to a whole sum. Otherwise the comparison of the two figures would not test
      // this fraction, and the case stops.
      ASSERT_TRUE(total.endsWith(QStringLiteral(".50"))) << total.toStdString() << ": a half so'm in the month's total";
      auto* label = findVisible<AppText>(e, QStringLiteral("totalLabel"));
      auto* sum = findVisible<AppText>(e, QStringLiteral("totalSum"));
      ASSERT_TRUE(label && sum);
      EXPECT_EQ(sum->text(), formatMoney(total) + QStringLiteral(" so'm"));
      // The label and the formatted sum are two separate texts for one total; they are gathered
      // here and compared once both branches have joined.
      figures << label->text() << sum->text();
      p.save(QStringLiteral("expenses_fraction_1360"));
      // Both lines keep to the end in a wide window and to the start in a
      // narrow one, also when the window is narrowed under the page.
      EXPECT_NEAR(inkSpan(label).second, inkSpan(sum).second, 3) << "wide: both end together";
      p.resize(480, 900);
      turns(10);
      EXPECT_NEAR(inkSpan(label).first, inkSpan(sum).first, 3) << "narrow: both start together";
      p.save(QStringLiteral("expenses_fraction_480"));
    } else {
      PaymentsSection* s = p.payments();
      ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
      turns(10);
      std::optional<PaymentRow> unpaid;
      const PaymentsPage shown = *pageOf(p);
      for (const PaymentRow& r : shown.items)
        if (!r.isPaid && !r.isBlocked && !unpaid) unpaid = r;
      ASSERT_TRUE(unpaid.has_value()) << "the demo month has an unpaid student";
      const QString id = unpaid->studentId;
      press(buttonIn(rowActions(s, id), QStringLiteral("To'lov kiritish")));
      ASSERT_NE(p.modal(), nullptr);
      p.modal()->findChild<AppTextField*>(QStringLiteral("amount"))->setText(QString::fromUtf8(c.typed));
      press(buttonIn(p.modal(), QStringLiteral("Qabul qilish")));
      ASSERT_TRUE(waitUntil([&] { return s->successText().has_value() && !s->busyStudent(); }));
      // The notice can be there before the refetched page, so the row must read as paid before its
      // amount cell is looked at.
      ASSERT_TRUE(waitUntil([&] { return pageLoaded(p) && rowNamed(*pageOf(p), unpaid->fullName)->isPaid; }));
      turns(10);
      const QString notice = *s->successText();  // name — month · sum · method
      // The separator " · " is three characters long, and the sum stands between its first and
      // last occurrence. From "name — month · 450 000 so'm · method" this cuts "450 000 so'm".
      const qsizetype from = notice.indexOf(QStringLiteral(" · ")) + 3;
      figures << notice.mid(from, notice.lastIndexOf(QStringLiteral(" · ")) - from);
      // The row may not be in view after the notice and the reload, so a failed search among
      // visible widgets is followed by one through the list.
      AppText* cell = findVisible<AppText>(s->list(), QStringLiteral("amount:") + id);
      if (!cell) cell = findInList<AppText>(s->list(), QStringLiteral("amount:") + id);
      ASSERT_NE(cell, nullptr);
      figures << cell->text();
    }
    for (const QString& f : figures) EXPECT_EQ(f, figures.front()) << figures.join(" | ").toStdString();
    // Only the payment's figures are compared with the typed sum. The expense's figures are the
    // month's total, which includes the other expenses, so those can only be compared with each
    // other.
    if (c.page == payments) {
      EXPECT_EQ(figures.front(), QString::fromUtf8(c.shown));
    }
  }
}

TEST_F(FinanceE2E, ReleaseOfABlockedStudent) {
  // confirm chooses the button pressed in the release question, and failRelease makes the server
  // answer the unblock with an error. The expected state at the end is worked out from these two
  // alone.
  struct Row {
    const char* name;
    bool confirm;
    bool failRelease;
  };
  const Row rows[] = {
      {"confirmed: unblocked", true, false},
      {"cancelled: stays blocked", false, false},
      {"release fails: both notices, data refetched", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gServer->reset();
    FinanceProgram p(QSize(1280, 860));
    PaymentsSection* s = p.payments();
    ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
    turns(10);
    const std::optional<PaymentRow> bekzod = rowNamed(*pageOf(p), QStringLiteral("Bekzod Rahimov"));
    ASSERT_TRUE(bekzod.has_value());
    ASSERT_TRUE(bekzod->isBlocked);
    const QString id = bekzod->studentId;
    // Set before the payment is sent, because the question follows the payment directly. The fault
    // matches only the unblock path, so the payment itself goes through.
    if (r.failRelease) gServer->fault({{"method", "PATCH"}, {"path", "/students/" + id + "/unblock"}, {"status", 500}, {"times", 1}});
    press(buttonIn(rowActions(s, id), QStringLiteral("To'lov kiritish")));
    press(buttonIn(p.modal(), QStringLiteral("Qabul qilish")));
    // The payment's own dialog may still be open at first, so the wait looks for a modal that has
    // the release button and not just for any modal.
    ASSERT_TRUE(waitUntil([&] {
      AppModalOverlay* m = p.modal();
      return m && buttonIn(m, QStringLiteral("Blokni ochish"));
    })) << "the release question";
    EXPECT_EQ(s->busyStudent(), id) << "the row stays busy while asked";
    EXPECT_TRUE(s->successText().has_value());
    // Cleared once the question is open, so that the requests counted below are those that follow
    // the answer to it.
    gServer->clearLog();
    press(buttonIn(p.modal(), r.confirm ? QStringLiteral("Blokni ochish") : QStringLiteral("Bekor qilish")));
    ASSERT_TRUE(waitUntil([&] { return !s->busyStudent(); }));
    EXPECT_EQ(count("PATCH", "/students/" + id + "/unblock"), r.confirm ? 1 : 0);
    EXPECT_TRUE(s->successText().has_value()) << "the payment's notice stays";
    EXPECT_EQ(s->errorText().has_value(), r.failRelease);
    // The data must be fetched again in all three cases, after a cancelled or a failed release
    // too, because the payment itself has been taken.
    ASSERT_TRUE(waitUntil([&] {
      return count("GET", "/payments") > 0 && count("GET", "/stats/overview") > 0 && count("GET", "/payments/unpaid") >= 0 &&
             pageLoaded(p);
    }));
    const std::optional<PaymentRow> after = rowNamed(*pageOf(p), QStringLiteral("Bekzod Rahimov"));
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->isPaid) << "the payment shows; no stale invitation to pay again";
    // Confirmed and successful gives !true || false, so not blocked. Cancelled gives !false, and a
    // failed release gives || true, so in both of these the student is still blocked.
    EXPECT_EQ(after->isBlocked, !r.confirm || r.failRelease);
  }
}

TEST_F(FinanceE2E, ExpensesSalaryRentEditDelete) {
  FinanceProgram p(QSize(1280, 860));
  p.desk()->select(kExpensesSection);
  turns(10);
  ExpensesSection* e = p.expenses();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return p.container().read(expensesPageProvider).hasValue() && p.container().read(staffListProvider).hasValue();
  }));
  turns(10);
  p.save(QStringLiteral("expenses_1280"));

  // SALARY -> RENT -> SALARY leaves no employee.
  const state::AsyncValue<Paged<StaffUser>> listed = p.container().read(staffListProvider);
  // valueOrNull points into listed, which is why the value read is kept in a variable of its own
  // and not dereferenced as a temporary.
  const QList<StaffUser> staff = payableStaff(listed.valueOrNull()->items);
  ASSERT_FALSE(staff.isEmpty());
  e->setEmployee(staff.first().id);
  e->setCategory(QStringLiteral("RENT"));
  e->setCategory(QStringLiteral("SALARY"));
  EXPECT_FALSE(e->employeeId().has_value());

  // A salary without an employee is refused on the client.
  e->amountField()->setText(QStringLiteral("2 000 000"));
  gServer->clearLog();
  e->submit();
  turns();
  EXPECT_EQ(e->errorText(), QStringLiteral("Xodim tanlanmagan"));
  EXPECT_EQ(count("POST", "/expenses"), 0);

  // A bad sum: the form's notice says why, nothing sent.
  e->amountField()->setText(QStringLiteral("-150"));
  // The employee is filled in now, so that the sum is the only thing wrong and the notice must
  // change from the one above. The log has not been cleared since, so the zero below covers both
  // refusals.
  e->setEmployee(staff.first().id);
  e->submit();
  turns();
  EXPECT_EQ(e->errorText(), QStringLiteral("Summa manfiy bo'lmasin"));
  EXPECT_EQ(count("POST", "/expenses"), 0);

  // The salary, sent after Tashkent midnight: the day stays the one the page was made on.
  const QDate made = e->date();
  // One day on is past midnight whatever the time of the run. The lambda captures the moment by
  // value, so the clock stands still there until it is reset below.
  const QDateTime later = AppClock::now().addDays(1);
  AppClock::setNow([later] { return later; });
  turns();
  // The sum is typed again because the field still holds the refused "-150"; the employee set for
  // that attempt is still chosen.
  e->amountField()->setText(QStringLiteral("2 000 000"));
  e->submit();
  ASSERT_TRUE(waitUntil([&] { return e->successText().has_value(); }));
  EXPECT_TRUE(e->successText()->endsWith(QStringLiteral(" · ") + staff.first().fullName)) << e->successText()->toStdString();
  QJsonObject body = gServer->lastBody("POST", "/expenses");
  EXPECT_EQ(body.value("amount").toString(), QStringLiteral("2000000"));
  EXPECT_EQ(body.value("employeeId").toString(), staff.first().id);
  EXPECT_EQ(body.value("category").toString(), QStringLiteral("SALARY"));
  // The sent day is the one read before the clock was moved, not the day on which the form was
  // submitted.
  EXPECT_EQ(body.value("spentAt").toString(), toCalendarString(made));
  // Takes the moved clock away again before the steps that follow.
  AppClock::setNow({});
  EXPECT_EQ(e->amountField()->text(), QString()) << "the sum is cleared";
  EXPECT_FALSE(e->employeeId().has_value());

  // Rent with an empty note: ends after " so'm", no note key.
  e->setCategory(QStringLiteral("RENT"));
  e->amountField()->setText(QStringLiteral("1 250,5"));
  gServer->clearLog();
  e->submit();
  // The success text of the salary may still be there, so the wait uses the request count and the
  // busy state.
  ASSERT_TRUE(waitUntil([&] { return count("POST", "/expenses") == 1 && !e->busy(); }));
  body = gServer->lastBody("POST", "/expenses");
  // The group space is dropped and the comma becomes a point: "1 250,5" goes out as "1250.5", with
  // no zero added.
  EXPECT_EQ(body.value("amount").toString(), QStringLiteral("1250.5"));
  EXPECT_FALSE(body.contains("note"));
  EXPECT_FALSE(body.contains("employeeId"));
  ASSERT_TRUE(e->successText().has_value());
  EXPECT_TRUE(e->successText()->endsWith(QStringLiteral(" so'm"))) << e->successText()->toStdString();
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/expenses") > 0 && p.container().read(expensesPageProvider).hasValue(); }));

  // Edit the rent: employeeId "" goes with it.
  ASSERT_TRUE(waitUntil([&] {
    const state::AsyncValue<ExpensesPage> v = p.container().read(expensesPageProvider);
    const ExpensesPage* pg = v.valueOrNull();
    // The list may still be the one fetched before the rent was added, so the wait asks for a RENT
    // row and not just for a loaded page.
    return pg && std::any_of(pg->items.begin(), pg->items.end(), [](const ExpenseRow& r) { return r.category == "RENT"; });
  }));
  const ExpensesPage page = *p.container().read(expensesPageProvider).valueOrNull();  // copied at once
  ExpenseRow rent;
  for (const ExpenseRow& r : page.items)
    if (r.category == QStringLiteral("RENT")) rent = r;
  e->editExpense(rent);
  turns();
  ASSERT_NE(p.modal(), nullptr);
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/expenses/" + rent.id) == 1; }));
  body = gServer->lastBody("PATCH", "/expenses/" + rent.id);
  // toString also gives an empty string for a key that is absent, so the contains check after it
  // is what proves that the key was sent.
  EXPECT_EQ(body.value("employeeId").toString(), QString());
  EXPECT_TRUE(body.contains("employeeId"));
  ASSERT_TRUE(waitUntil([&] { return e->successText() == QStringLiteral("Chiqim yangilandi ✓"); }));

  // A salary whose employee is not listed: "Xodimni tanlang", and the old id goes back.
  ExpenseRow unlisted = rent;
  // Only the copy in memory is changed; it keeps the rent's id, so the PATCH still goes to an
  // expense that the server has.
  unlisted.category = QStringLiteral("SALARY");
  unlisted.employeeId = QStringLiteral("u-left-long-ago");
  unlisted.note = QStringLiteral("avgust oyligi");
  e->editExpense(unlisted);
  turns();
  ASSERT_NE(p.modal(), nullptr);
  auto* dropdown = p.modal()->findChild<AppDropdown*>();
  ASSERT_NE(dropdown, nullptr);
  // The employee's id is not among the choices, so the dropdown holds no value. Saving untouched
  // must still send the old id back and not refuse for want of an employee.
  EXPECT_FALSE(dropdown->value().isValid());
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("Saqlash")));
  ASSERT_TRUE(waitUntil([&] { return count("PATCH", "/expenses/" + rent.id) == 1; }));
  body = gServer->lastBody("PATCH", "/expenses/" + rent.id);
  EXPECT_EQ(body.value("employeeId").toString(), QStringLiteral("u-left-long-ago"));
  EXPECT_EQ(body.value("note").toString(), QStringLiteral("avgust oyligi")) << "a salary edit keeps its note";
  // The text of the earlier edit can still be present, so the end of the busy state is what this
  // wait really depends on.
  ASSERT_TRUE(waitUntil([&] { return !e->busy() && (e->successText() || e->errorText()); }));
  turns(10);

  // A refused delete (409) shows the server's text and refetches nothing.
  gServer->fault({{"method", "DELETE"}, {"path", "/expenses/" + rent.id}, {"status", 409},
                  {"body", QJsonObject{{"message", "Yopilgan oy chiqimini o'chirib bo'lmaydi"}}}, {"times", 1}});
  e->deleteExpense(rent);
  turns();
  // Cleared with the dialog already open, so a refetch left over from the edits before is less
  // likely to be counted against the refused delete.
  gServer->clearLog();
  press(buttonIn(p.modal(), QStringLiteral("O'chirish")));
  ASSERT_TRUE(waitUntil([&] { return e->errorText() == QStringLiteral("Yopilgan oy chiqimini o'chirib bo'lmaydi"); }))
      << (e->errorText() ? e->errorText()->toStdString() : "no error");
  turns(10);
  EXPECT_EQ(count("GET", "/expenses"), 0);

  // Delete for real.
  gServer->clearLog();
  // The refusal was set for one request and is used up, so the same delete now goes through.
  e->deleteExpense(rent);
  turns();
  press(buttonIn(p.modal(), QStringLiteral("O'chirish")));
  ASSERT_TRUE(waitUntil([&] { return e->successText() == QStringLiteral("Chiqim o'chirildi"); }));
  EXPECT_EQ(count("DELETE", "/expenses/" + rent.id), 1);
  // The refetch after the delete ends before the window goes.
  EXPECT_TRUE(waitUntil([&] { return count("GET", "/expenses") >= 1 && p.container().read(expensesPageProvider).hasValue(); }));
  turns(10);
}

// The table's header at every width: "O'quvchilar" and the count each whole
// on one line, the legend's entries whole, nothing on top of another; beside
// the title while the title keeps its words, else under it.
TEST_F(FinanceE2E, PaymentsHeaderKeepsItsWords) {
  FinanceProgram p(QSize(1360, 860));
  ASSERT_NE(p.payments(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  struct Case {
    const char* name;
    int width;
    std::optional<bool> stacked;  // none: either, as the fonts allow
  };
  const Case cases[] = {{"expanded 1360", 1360, false}, {"medium 760", 760, std::nullopt},
                        {"medium 600", 600, true},      {"compact 480", 480, true},
                        {"back to 1360", 1360, false}};
  // One window is taken through all the widths. The last case returns to 1360, so a header that
  // stays stacked after having been narrow would fail.
  for (const Case& c : cases) {
    p.resize(c.width, 860);
    turns(10);
    auto* header = findInList<HeaderRow>(p.payments()->list(), QStringLiteral("tableHeader"));
    ASSERT_NE(header, nullptr) << c.name;
    auto* title = header->findChild<AppText*>(QStringLiteral("tableTitle"));
    auto* total = header->findChild<AppText*>(QStringLiteral("tableCount"));
    auto* legend = header->findChild<QWidget*>(QStringLiteral("legend"));
    ASSERT_TRUE(title && total && legend) << c.name;
    // Tests whether an expectation is given and not its value: the cases that expect false come in
    // here too, and only the one with nullopt is skipped.
    if (c.stacked) {
      EXPECT_EQ(header->stacked(), *c.stacked) << c.name << " at " << header->width();
    }
    for (AppText* t : {title, total}) {
      EXPECT_EQ(t->lineCount(), 1) << c.name << ": " << t->text().toStdString();
      // A width below the size hint would mean that the text is cut although it still takes one
      // line. One pixel is allowed for rounding.
      EXPECT_GE(t->width(), t->sizeHint().width() - 1) << c.name << ": " << t->text().toStdString();
    }
    const QRect row(QPoint(0, 0), header->size());
    std::vector<QRect> entries;
    for (AppText* t : legend->findChildren<AppText*>()) {
      EXPECT_EQ(t->lineCount(), 1) << c.name << ": " << t->text().toStdString();
      EXPECT_GE(t->width(), t->sizeHint().width() - 1) << c.name << ": " << t->text().toStdString();
      // The legend's texts are not direct children of the header, so their places are mapped to it
      // before they are compared with its rectangle and with the title and the count.
      const QRect r(t->mapTo(header, QPoint(0, 0)), t->size());
      EXPECT_TRUE(row.contains(r)) << c.name << ": " << t->text().toStdString() << " inside the header";
      for (AppText* head : {title, total})
        EXPECT_FALSE(r.intersects(QRect(head->mapTo(header, QPoint(0, 0)), head->size()))) << c.name;
      entries.push_back(r);
    }
    // Without the exact count, a legend that had lost its entries would pass the checks in the
    // loops, which would have nothing to compare.
    EXPECT_EQ(entries.size(), 3u) << c.name;
    // j starts after i, so each pair is compared once and no entry with itself: 0 with 1, 0 with
    // 2, 1 with 2.
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = i + 1; j < entries.size(); ++j) EXPECT_FALSE(entries[i].intersects(entries[j])) << c.name;
    if (c.width == 600) p.save(QStringLiteral("payments_header_600"));
  }
}

// Checks only that both pages load at 480; how they look is left to the saved pictures.
TEST_F(FinanceE2E, NarrowWindowScreenshots) {
  FinanceProgram p(QSize(480, 900));
  ASSERT_TRUE(waitUntil([&] { return pageLoaded(p); }));
  turns(10);
  p.save(QStringLiteral("payments_480"));
  p.desk()->select(kExpensesSection);
  turns(10);
  ASSERT_TRUE(waitUntil([&] { return p.container().read(expensesPageProvider).hasValue(); }));
  p.save(QStringLiteral("expenses_480"));
}

TEST(FinanceTexts, ShareAndBreakdown) {
  struct Row {
    const char* name;
    double share;
    QString text;
  };
  // 2.675 has no exact binary form and is stored slightly below, so it gives 2.67, while 12.125 is
  // stored exactly and its tie goes up to 12.13. Trailing zeros are dropped: 40 has no point, and
  // 12.5 keeps one decimal.
  const Row rows[] = {
      {"one decimal", 12.5, "12.5%"},
      {"whole", 40, "40%"},
      {"cut to two decimals", 33.333, "33.33%"},
      {"stored just below the tie", 2.675, "2.67%"},
      {"an exact tie rounds up", 12.125, "12.13%"},
  };
  for (const Row& r : rows) EXPECT_EQ(shareText(r.share), r.text) << r.name;

  struct Cat {
    const char* name;
    QString code;
    QString label;
  };
  // "GIFT" stands for a code the program does not know: it must get the label "Boshqa" and neither
  // fail nor show the raw code.
  const Cat cats[] = {{"salary", "SALARY", "Oylik"}, {"rent", "RENT", "Ijara"}, {"unknown reads as other", "GIFT", "Boshqa"}};
  for (const Cat& c : cats) EXPECT_EQ(QString::fromUtf8(expenseCategory(c.code).label), c.label) << c.name;

  QList<StaffUser> staff;
  // The student is put between the two others, so the result shows both that students are left out
  // and that the rest keep their order.
  for (UserRole role : {UserRole::teacher, UserRole::student, UserRole::mentor}) {
    StaffUser u;
    u.id = user_role::wire(role);
    u.role = role;
    staff.push_back(u);
  }
  const QList<StaffUser> payable = payableStaff(staff);
  ASSERT_EQ(payable.size(), 2);
  EXPECT_EQ(payable[0].role, UserRole::teacher);
  EXPECT_EQ(payable[1].role, UserRole::mentor);
}
