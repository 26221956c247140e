// The desk's rules row by row: the pure ones as tables, and what the pages
// make of unusual server answers, injected with the server's "answer" fault
// and shown in the real program.
#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/models/stats_models.h"
#include "core/org_providers.h"
#include "core/progress_repository.h"
#include "core/app_clock.h"
#include "desk_program.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/dashboard_section.h"
#include "screens/branch_admin/enroll_section.h"
#include "screens/branch_admin/red_list_section.h"
#include "screens/branch_admin/staff_section.h"
#include "theme/app_colors.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/money_widgets.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

using namespace desk_test;

namespace {

// Tells whether a fetch has ended, with a value or with an error. A failed answer therefore counts
// as settled, unlike in Program::held, which gives a result only for a value. A test that needs
// data must also check hasValue. While a reload is loading this is false, even if an earlier value
// is still held.
template <class T>
bool settled(Program& p, const state::FutureProvider<T>& provider) {
  const state::AsyncValue<T> v = p.container().read(provider);
  return !v.isLoading() && (v.hasValue() || v.hasError());
}

// Collects the label texts under root, skipping those hidden within it. Visibility is judged
// relative to root, so a root that is itself hidden by a parent still yields its texts. Repeated
// texts are kept, which lets StudentTableRows count labels by the size of the list. A null root
// gives an empty list.
QStringList textsIn(QWidget* root) {
  QStringList out;
  if (!root) return out;
  for (AppText* t : root->findChildren<AppText*>())
    if (t->isVisibleTo(root)) out << t->text();
  return out;
}

// Ids and names are numbered from zero, so the sixth row is "Qarzdor 5". The due label is the same
// in each row, which leaves overdueDays as the one field that can change a row's overdue text.
QJsonObject paymentRow(int i, int overdue) {
  return {{"studentId", QStringLiteral("s-%1").arg(i)},
          {"fullName", QStringLiteral("Qarzdor %1").arg(i)},
          {"reminderLabel", "Sentabr to'lovi"},
          {"dueLabel", "5-sentabr"},
          {"overdueDays", overdue}};
}

// Builds a complete overview answer in which just the average and the three amounts vary. They are
// strings, so a test can send "100.00", an empty text or a non-number. The fixed counts 40, 4 and
// 2 are the ones KeyFiguresAndFinance expects on the cards.
QJsonObject overview(const QString& avg, const QString& income, const QString& expense, const QString& profit) {
  return {{"period", QJsonObject{{"year", 2026}, {"month", 12}, {"key", "2026-12"}, {"title", "Dekabr 2026"}}},
          {"kpi", QJsonObject{{"activeStudents", 40}, {"newStudents", 3}, {"avgPercent", avg}, {"redListCount", 4},
                              {"redListShare", "10.00"}, {"blockedCount", 2}}},
          {"finance", QJsonObject{{"title", "Dekabr moliyasi"}, {"income", income}, {"expense", expense}, {"profit", profit}}}};
}

}  // namespace

TEST(DeskRules, FormChecks) {
  struct Row {
    const char* name;
    QString text;
    bool ok;
  };
  // Outer spaces do not count towards the length: "  ab  " has six characters but two after
  // trimming, so it is refused, while "abc" passes.
  const Row names[] = {{"two letters", "ab", false}, {"spaces only", "   ", false}, {"three letters", "abc", true},
                       {"two letters in spaces", "  ab  ", false}};
  // The checks return the error text, or no value when the input is accepted, hence the negation.
  for (const Row& r : names) EXPECT_EQ(!fullNameError(r.text).has_value(), r.ok) << r.name;
  EXPECT_EQ(fullNameError("ab"), QStringLiteral("F.I.Sh to'liq yozilsin"));
  // The same trimming holds for passwords. "  1234567   " is twelve characters long but has seven
  // that count, one short of the eight required.
  const Row passwords[] = {{"seven plus spaces", "  1234567   ", false}, {"eight", "12345678", true},
                           {"eight in spaces", " 12345678 ", true}};
  for (const Row& r : passwords) EXPECT_EQ(!passwordError(r.text).has_value(), r.ok) << r.name;
  EXPECT_EQ(passwordError("1234567"), QStringLiteral("Parol kamida 8 belgi"));
}

TEST(DeskRules, FiguresAndColours) {
  struct Badge {
    qint64 count;
    std::optional<QString> text;
  };
  // A count of zero gives no badge at all, not a badge reading "0".
  for (const Badge& b : {Badge{0, std::nullopt}, Badge{1, "1"}, Badge{12, "12"}}) EXPECT_EQ(deskBadge(b.count), b.text) << b.count;

  struct Overdue {
    qint64 days;
    QString text;
    QRgb colour;
  };
  // At zero days the label falls back to the row's due date. From there on it is the number of
  // days, and the colour changes between 4 and 5: four days still has the milder colour, five has
  // the danger one.
  for (const Overdue& o : {Overdue{0, "5-sentabr", AppColors::faintText}, Overdue{4, "4 kun", 0xFFD96D0A},
                           Overdue{5, "5 kun", AppColors::danger}}) {
    PaymentRow r;
    r.dueLabel = QStringLiteral("5-sentabr");
    r.overdueDays = o.days;
    EXPECT_EQ(overdueLabel(r), o.text) << o.days;
    EXPECT_EQ(overdueColour(o.days), o.colour) << o.days;
  }

  struct Percent {
    const char* name;
    QString avg;
    QString shown;
    QRgb colour;
  };
  // The average is judged as a number and not as text, so "100" and "100.00" both get the success
  // colour and both show "100%". 99.99 is neither rounded up nor treated as full. An empty average
  // leaves the bare percent sign and counts as below 100.
  for (const Percent& p : {Percent{"whole", "100", "100%", AppColors::success},
                           Percent{"with zeros", "100.00", "100%", AppColors::success},
                           Percent{"just below", "99.99", "99.99%", AppColors::danger},
                           Percent{"empty", "", "%", AppColors::danger}}) {
    EXPECT_EQ(trimNumber(p.avg) + QLatin1Char('%'), p.shown) << p.name;
    EXPECT_EQ(averagePercentColour(p.avg), p.colour) << p.name;
  }
  // Just a negative profit is marked as danger. Zero and a text that is no number share the plain
  // ink colour, so an unreadable amount is not shown as a loss.
  EXPECT_EQ(profitColour("-1"), AppColors::danger);
  EXPECT_EQ(profitColour("0"), AppColors::ink);
  EXPECT_EQ(profitColour("abc"), AppColors::ink);

  // The limit is inclusive: a width of 800 still puts the cards side by side, 799 does not.
  for (int w : {800, 799}) EXPECT_EQ(DashboardCards::sideBySideAt(w), w >= 800) << w;
}

TEST(DeskRules, StaffRows) {
  struct Row {
    const char* name;
    UserRole role;
    QRgb colour;
    QString title;
    bool manage;
  };
  // The last column is the rule for who may be managed from this desk: teachers, mentors and exam
  // stations may, while branch admins, super admins and students may not. Super admins and
  // students also share the faint colour, so colour alone does not tell those roles apart.
  const Row rows[] = {
      {"teacher", UserRole::teacher, AppColors::brand, "Teacher", true},
      {"mentor", UserRole::mentor, AppColors::success, "Mentor", true},
      {"exam station", UserRole::examStation, AppColors::blue, "EXAM stansiya", true},
      {"branch admin", UserRole::branchAdmin, 0xFFD96D0A, "Filial admini", false},
      {"super admin", UserRole::superAdmin, AppColors::faintText, "Super admin", false},
      {"student", UserRole::student, AppColors::faintText, "O'quvchi", false},
  };
  for (const Row& r : rows) {
    StaffUser u;
    u.role = r.role;
    EXPECT_EQ(staffRoleColour(r.role), r.colour) << r.name;
    // The title is looked up by the role's wire name, so the enum is converted first. This ties
    // the table to the names the server sends as well.
    EXPECT_EQ(roleTitle(user_role::wire(r.role)), r.title) << r.name;
    EXPECT_EQ(canManageStaff(u), r.manage) << r.name;
  }
  StaffUser u;
  // A fresh StaffUser has no assigned count, which is not the same as a count of zero: the first
  // shows a dash, the second "0 o'quvchi". The closing question treats the two alike and warns
  // about students left without a teacher once there are some, as with 12 below.
  EXPECT_EQ(assignedText(u), QStringLiteral("—"));
  EXPECT_EQ(closeQuestion(u), QStringLiteral("Kirish yopiladi"));
  u.assignedStudentCount = 0;
  EXPECT_EQ(assignedText(u), QStringLiteral("0 o'quvchi"));
  EXPECT_EQ(closeQuestion(u), QStringLiteral("Kirish yopiladi"));
  u.assignedStudentCount = 12;
  EXPECT_EQ(closeQuestion(u), QStringLiteral("12 o'quvchi teacher'siz"));

  StudentRow s;
  s.fullName = QStringLiteral("Ali Valiyev");
  s.phone = QStringLiteral("+998901234567");
  s.login = QStringLiteral("ali01");
  // The subtitle takes the first of phone, login or nothing. The steps below remove one source at
  // a time: the formatted phone is shown, then the login once the phone is empty, then no subtitle
  // once the login is unset.
  EXPECT_EQ(studentSubtitle(s), QStringLiteral("+998 90 123 45 67"));
  s.phone.clear();
  EXPECT_EQ(studentSubtitle(s), QStringLiteral("ali01"));
  s.login.reset();
  EXPECT_FALSE(studentSubtitle(s).has_value());
  EXPECT_EQ(enrolledText(s), QStringLiteral("Ali Valiyev qabul qilindi"));
}

using DeskAnswers = DeskTest;

// Each count gets a reset server and a new Program. The answers are injected before the Program is
// built, because its constructor already signs in and opens the desk.
TEST_F(DeskAnswers, BadgesFollowTheHeldCounts) {
  const int counts[] = {0, 1, 12};
  for (int n : counts) {
    SCOPED_TRACE(n);
    server()->reset();
    QJsonArray unpaidItems, redItems;
    for (int i = 0; i < n; ++i) redItems.append(QJsonObject{{"studentId", QStringLiteral("s-%1").arg(i)}, {"fullName", "Q"}});
    // The unpaid answer carries a total but no rows, so a payments badge of 12 can come from the
    // total alone. The red-list answer has no total, so its badge has to come from the number of
    // rows.
    inject("GET", "/payments/unpaid", {{"total", n}, {"items", unpaidItems}});
    inject("GET", "/stats/red-list", {{"items", redItems}});
    Program p(QSize(1280, 860));
    ASSERT_TRUE(waitUntil([&] { return settled(p, unpaidProvider) && settled(p, redListProvider); }));
    turns(5);
    EXPECT_EQ(p.badge(payments), deskBadge(n));
    EXPECT_EQ(p.badge(redList), deskBadge(n));
    if (n == 12) {
      // A failed reload keeps the held counts; the failure never reaches the navigation.
      server()->control("DELETE", "/faults");
      // The earlier injected answers are cleared first so that the reload meets these failures
      // instead of them.
      server()->fault({{"method", "GET"}, {"path", "/payments/unpaid"}, {"status", 500}});
      server()->fault({{"method", "GET"}, {"path", "/stats/red-list"}, {"status", 500}});
      // A new fault changes nothing on the desk by itself; invalidating the providers is what
      // makes them fetch again.
      p.container().invalidate(unpaidProvider);
      p.container().invalidate(redListProvider);
      ASSERT_TRUE(waitUntil([&] { return p.container().read(unpaidProvider).hasError(); }));
      turns(5);
      EXPECT_EQ(p.badge(payments), QStringLiteral("12"));
      EXPECT_EQ(p.badge(redList), QStringLiteral("12"));
    }
  }
}

TEST_F(DeskAnswers, RemindersCard) {
  struct Row {
    const char* name;
    int items;
    int total;
    int rowsShown;
    bool link;
  };
  const Row rows[] = {{"seven unpaid: five rows and the link", 7, 7, 5, true},
                      {"none: all paid, no link", 0, 0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server()->reset();
    QJsonArray items;
    // Deliberately unsorted, so that a card that reordered its rows by overdue days would fail the
    // text check below. It holds seven entries, the most that a table row asks for.
    const int overdue[] = {0, 4, 5, 1, 9, 2, 3};
    for (int i = 0; i < r.items; ++i) items.append(paymentRow(i, overdue[i]));
    inject("GET", "/payments/unpaid", {{"total", r.total}, {"items", items}});
    Program p(QSize(1280, 860));
    ASSERT_TRUE(waitUntil([&] { return settled(p, unpaidProvider) && settled(p, branchOverviewProvider); }));
    turns(10);
    DashboardSection* d = p.section<DashboardSection>();
    ASSERT_NE(d, nullptr);
    QWidget* card = findInList(d->list(), QStringLiteral("reminders"));
    ASSERT_NE(card, nullptr);
    int shown = 0;
    // Each reminder row has its own object name, so the rows are counted by their common prefix.
    for (QWidget* w : card->findChildren<QWidget*>())
      if (w->objectName().startsWith(QStringLiteral("reminder:"))) ++shown;
    EXPECT_EQ(shown, r.rowsShown);
    EXPECT_EQ(card->findChild<PaymentsLink*>() != nullptr, r.link);
    auto* chip = card->findChild<OverdueChip*>();
    // The chip is expected even when nothing is unpaid, and then counts zero.
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->count(), r.total);
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("allPaid")) != nullptr, r.items == 0);
    if (r.items == 7) {
      // The first five in the server's order, with their overdue texts.
      QStringList overdueTexts;
      for (AppText* t : card->findChildren<AppText*>(QStringLiteral("overdue"))) overdueTexts << t->text();
      // From the days 0, 4, 5, 1, 9 the first row shows its due label and the others their number
      // of days. The last two entries, 2 and 3, fall past the limit of five.
      EXPECT_EQ(overdueTexts, QStringList({"5-sentabr", "4 kun", "5 kun", "1 kun", "9 kun"}));
      EXPECT_TRUE(textsIn(card).contains("Qarzdor 0"));
      EXPECT_FALSE(textsIn(card).contains("Qarzdor 5"));
      p.save(QStringLiteral("dashboard_seven_unpaid"));
    } else {
      p.save(QStringLiteral("dashboard_all_paid"));
    }
  }
}

TEST_F(DeskAnswers, UnpaidFailureStaysInItsCard) {
  // The fault is limited to one request, so the retry further down gets the server's ordinary
  // answer.
  server()->fault({{"method", "GET"}, {"path", "/payments/unpaid"}, {"status", 500}, {"times", 1}});
  Program p(QSize(1280, 860));
  ASSERT_TRUE(waitUntil([&] { return settled(p, unpaidProvider) && settled(p, branchOverviewProvider); }));
  turns(10);
  DashboardSection* d = p.section<DashboardSection>();
  QWidget* card = findInList(d->list(), QStringLiteral("reminders"));
  ASSERT_NE(card, nullptr);
  EXPECT_NE(card->findChild<StateView*>(), nullptr);
  EXPECT_EQ(card->findChild<OverdueChip*>(), nullptr);
  EXPECT_NE(findInList(d->list(), QStringLiteral("kpiRow")), nullptr) << "the figures stay";
  EXPECT_NE(findInList(d->list(), QStringLiteral("finance")), nullptr);
  // The first fetch failed, so there is no earlier count to keep and the badge is absent. A failed
  // reload after a good answer keeps its badge, as BadgesFollowTheHeldCounts shows.
  EXPECT_FALSE(p.badge(payments).has_value());
  p.save(QStringLiteral("dashboard_unpaid_failed"));
  // "Qayta urinish" fetches the unpaid list only.
  server()->clearLog();
  auto* view = card->findChild<StateView*>();
  ASSERT_NE(view->button(), nullptr);
  // The log was cleared just before, so the counts below cover only what this press causes.
  press(view->button());
  ASSERT_TRUE(waitUntil([&] { return count("GET", "/payments/unpaid") == 1; }));
  // The extra turns give an unwanted overview request time to reach the log before its absence is
  // checked.
  turns(10);
  EXPECT_EQ(count("GET", "/stats/overview"), 0);
}

TEST_F(DeskAnswers, KeyFiguresAndFinance) {
  struct Row {
    const char* name;
    QString avg;
    QString profit;
    QString expense;
    QString avgShown;
    QString profitShown;
    QString expenseShown;
  };
  // The expense always carries its own minus sign here, even at zero, while the profit shows the
  // sign it was sent with. Fractions are not shown: "1500000.50" becomes 1 500 000. A profit that
  // is no number leaves just the currency, and the rest of the card still appears.
  const Row rows[] = {
      {"100 and a loss", "100", "-1", "0", "100%", "-1 so'm", "−0 so'm"},
      {"100.00 and nothing", "100.00", "0", "1500000.50", "100%", "0 so'm", "−1 500 000 so'm"},
      {"99.99", "99.99", "250000", "0", "99.99%", "250 000 so'm", "−0 so'm"},
      {"no average", "", "x", "0", "%", " so'm", "−0 so'm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server()->reset();
    // The income stays at 2000000 and does not add up with the other amounts. In the first row the
    // expense is 0 and the profit "-1", and the card must show -1, so the profit is the server's
    // figure and is not worked out on the page.
    inject("GET", "/stats/overview", overview(r.avg, "2000000", r.expense, r.profit));
    Program p(QSize(1280, 860));
    ASSERT_TRUE(waitUntil([&] { return settled(p, branchOverviewProvider); }));
    turns(10);
    DashboardSection* d = p.section<DashboardSection>();
    QWidget* kpi = findInList(d->list(), QStringLiteral("kpiRow"));
    ASSERT_NE(kpi, nullptr);
    QStringList values;
    for (KpiCard* c : kpi->findChildren<KpiCard*>()) values << c->value();
    // The cards are compared in order: active students, average, red list, blocked. The three new
    // students from the answer are not the value of a card.
    EXPECT_EQ(values, QStringList({"40", r.avgShown, "4", "2"}));
    QWidget* finance = findInList(d->list(), QStringLiteral("finance"));
    ASSERT_NE(finance, nullptr);
    // Finds a money row by its object name and returns its amount label, or null when the finance
    // card has no such row.
    auto amount = [&](const char* name) {
      auto* row = finance->findChild<MoneyRow*>(QString::fromLatin1(name));
      return row ? row->amountText() : nullptr;
    };
    ASSERT_NE(amount("profit"), nullptr);
    EXPECT_EQ(amount("expense")->text(), r.expenseShown);
    EXPECT_EQ(amount("profit")->text(), r.profitShown);
    // The expected colour comes from profitColour, whose own values are pinned in
    // FiguresAndColours; this line checks that the card applies it.
    EXPECT_EQ(amount("profit")->style().color->rgba(), profitColour(r.profit));
    EXPECT_EQ(amount("expense")->style().color->rgba(), AppColors::danger);
    EXPECT_TRUE(textsIn(finance).contains("Dekabr moliyasi"));
  }
}

TEST_F(DeskAnswers, DashboardCardsStackBelow800) {
  Program p(QSize(1280, 860));
  ASSERT_TRUE(waitUntil([&] { return settled(p, branchOverviewProvider) && settled(p, unpaidProvider); }));
  turns(10);
  auto* cards = findInList<DashboardCards>(p.section<DashboardSection>()->list(), QStringLiteral("dashboardCards"));
  ASSERT_NE(cards, nullptr);
  QWidget* reminders = cards->findChild<QWidget*>(QStringLiteral("reminders"));
  QWidget* finance = cards->findChild<QWidget*>(QStringLiteral("finance"));
  for (int w : {800, 799}) {
    // The cards widget is resized directly, not the window, so the width under test is exact. Its
    // height is asked for again at each width because stacked cards need a different height from
    // cards in one row.
    cards->resize(w, cards->heightForWidth(w));
    turns(2);
    // Cards in one row share their top edge, so equal y positions mean side by side. The next
    // check compares the widget's own report with that geometry.
    EXPECT_EQ(reminders->y() == finance->y(), w >= 800) << w;
    EXPECT_EQ(cards->sideBySide(), w >= 800);
  }
}

TEST_F(DeskAnswers, RedListCards) {
  QJsonArray items{
      QJsonObject{{"studentId", "s-a"}, {"fullName", "Qizil Bir"}, {"percent", "87.50"}, {"summaryLabel", "3 kun orqada"},
                  {"formulaLabel", "12 qadam × 3 kun"}, {"status", "QIZIL_ROYXAT"}},
      QJsonObject{{"studentId", "s-b"}, {"fullName", "Blok Ikki"}, {"percent", "40"}, {"summaryLabel", "to'lov yo'q"},
                  {"formulaLabel", "8 qadam"}, {"status", "BLOKLANGAN"}},
  };
  inject("GET", "/stats/red-list", {{"items", items}});
  Program p(QSize(1280, 860));
  RedListSection* r = p.open<RedListSection>(redList);
  ASSERT_TRUE(waitUntil([&] { return settled(p, redListProvider); }));
  turns(10);
  auto* first = findInList<RedCard>(r->list(), QStringLiteral("redCard:s-a"));
  ASSERT_NE(first, nullptr);
  // The percent goes through the same trimming as on the dashboard: "87.50" loses its last zero
  // and shows as 87.5%.
  EXPECT_TRUE(textsIn(first).contains("87.5%"));
  EXPECT_EQ(first->findChildren<StatusChip*>().size(), 0) << "QIZIL_ROYXAT shows only the steps";
  auto* second = findInList<RedCard>(r->list(), QStringLiteral("redCard:s-b"));
  ASSERT_NE(second, nullptr);
  // This must stop the test on failure, since the next line uses the chip without a null check.
  ASSERT_EQ(second->findChildren<StatusChip*>().size(), 1);
  EXPECT_EQ(second->findChild<StatusChip*>()->kind(), StatusChipKind::bloklangan);
  EXPECT_NE(findInList(r->list(), QStringLiteral("paymentsLink")), nullptr);
  p.save(QStringLiteral("red_list_injected_1280"));

  // A row without its student id fails the whole list.
  server()->reset();
  // The two good rows are sent again with the bad one, so the loss of their cards is due to the
  // added row.
  items.append(QJsonObject{{"fullName", "Idsiz"}, {"percent", "10"}});
  inject("GET", "/stats/red-list", {{"items", items}});
  p.container().invalidate(redListProvider);
  ASSERT_TRUE(waitUntil([&] { return p.container().read(redListProvider).hasError(); }));
  turns(10);
  // The earlier cards must go once the reload fails, although a badge in the navigation would keep
  // its count. findInList scrolls through the whole list before it returns null, so the card is
  // not merely out of view.
  EXPECT_EQ(findInList<RedCard>(r->list(), QStringLiteral("redCard:s-a")), nullptr);
  bool error = false;
  for (int i = 0; i < r->list()->entryCount(); ++i)
    if (auto* v = dynamic_cast<StateView*>(r->list()->pieceAt(i)); v && v->options().title == "Ma'lumot olinmadi") error = true;
  if (!error) error = r->list()->findChild<StateView*>() != nullptr;
  EXPECT_TRUE(error);

  // Empty: "Qizil ro'yxat bo'sh" and still the link; no badge.
  server()->reset();
  inject("GET", "/stats/red-list", {{"items", QJsonArray()}});
  p.container().invalidate(redListProvider);
  // settled would also accept a failure, and the step before left one, so the wait asks for a
  // value too.
  ASSERT_TRUE(waitUntil([&] { return settled(p, redListProvider) && p.container().read(redListProvider).hasValue(); }));
  turns(10);
  auto* empty = r->list()->findChild<StateView*>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->options().title, QStringLiteral("Qizil ro'yxat bo'sh"));
  EXPECT_NE(findInList(r->list(), QStringLiteral("paymentsLink")), nullptr);
  EXPECT_FALSE(p.badge(redList).has_value());
}

TEST_F(DeskAnswers, StaffTableRows) {
  // The three rows cover a missing count, a branch admin and a role the program does not know.
  // "GUEST" is expected to be shown as a student, with the faint colour and no actions, and its
  // count of 0 is shown as a number while the missing ones give a dash.
  QJsonArray users{
      QJsonObject{{"id", "u-t"}, {"fullName", "Ustoz Sanoqsiz"}, {"role", "TEACHER"}, {"phone", "+998901112233"}, {"isActive", true}},
      QJsonObject{{"id", "u-b"}, {"fullName", "Filial Boshqaruvchi"}, {"role", "BRANCH_ADMIN"}, {"phone", "+998901112244"}},
      QJsonObject{{"id", "u-x"}, {"fullName", "Noma'lum Rol"}, {"role", "GUEST"}, {"phone", "+998901112255"},
                  {"assignedStudentCount", 0}},
  };
  // The total is far above the three rows sent, so "140 ta" can only be the server's total and not
  // a count of the rows.
  inject("GET", "/users", {{"items", users}, {"total", 140}, {"page", 1}, {"pageSize", 100}});
  Program p(QSize(1280, 860));
  StaffSection* s = p.open<StaffSection>(staff);
  ASSERT_TRUE(waitUntil([&] { return settled(p, staffListProvider); }));
  turns(10);
  auto* total = findInList<AppText>(s->list(), QStringLiteral("staffTotal"));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(), QStringLiteral("140 ta"));
  struct Row {
    const char* id;
    QRgb colour;
    QString role;
    QString assigned;
    bool actions;
  };
  const Row rows[] = {{"u-t", AppColors::brand, "Teacher", "—", true},
                      {"u-b", 0xFFD96D0A, "Filial admini", "—", false},
                      {"u-x", AppColors::faintText, "O'quvchi", "0 o'quvchi", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const QString id = QString::fromLatin1(r.id);
    auto* person = findInList<PersonCell>(s->list(), "person:" + id);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->color().rgba(), r.colour);
    EXPECT_EQ(findInList<AppText>(s->list(), "role:" + id)->text(), r.role);
    EXPECT_EQ(findInList<AppText>(s->list(), "assigned:" + id)->text(), r.assigned);
    // Rows that may not be managed have no actions cell. For the branch admin a note saying who
    // manages them is expected as well.
    EXPECT_EQ(findInList(s->list(), "actions:" + id) != nullptr, r.actions);
    if (id == "u-b") {
      EXPECT_EQ(findInList<AppText>(s->list(), "managed:" + id)->text(), QStringLiteral("Super admin boshqaradi"));
    }
  }
  p.save(QStringLiteral("staff_injected_1280"));
}

TEST_F(DeskAnswers, StudentTableRows) {
  // An undefined argument leaves its key out of the row entirely, which is how a missing phone,
  // login or stats object is sent; it is not sent as null.
  auto row = [](const char* id, QJsonValue phone, QJsonValue login, QJsonValue stats, bool lead) {
    QJsonObject o{{"id", id}, {"userId", QStringLiteral("u-") + id}, {"branchId", "b-chilonzor"},
                  {"fullName", QStringLiteral("Talaba ") + id}, {"enrolledOn", "2024-09-05"}, {"isTeamLead", lead}};
    if (!phone.isUndefined()) o.insert("phone", phone);
    if (!login.isUndefined()) o.insert("login", login);
    if (!stats.isUndefined()) o.insert("stats", stats);
    return o;
  };
  QJsonArray items{
      row("a", "+998901234567", "a-login", QJsonObject{{"status", "TEACHER_TASDIQLADI"}}, true),
      row("b", QJsonValue::Undefined, "b-login", QJsonValue::Undefined, false),
      row("c", QJsonValue::Undefined, QJsonValue::Undefined, QJsonObject{{"status", "BLOKLANGAN"}}, false),
  };
  inject("GET", "/students", {{"items", items}, {"total", 77}, {"page", 1}, {"pageSize", 50}});
  Program p(QSize(1280, 860));
  EnrollSection* e = p.open<EnrollSection>(enroll);
  ASSERT_TRUE(waitUntil([&] { return settled(p, studentListProvider); }));
  turns(10);
  EXPECT_EQ(findInList<AppText>(e->list(), QStringLiteral("studentTotal"))->text(), QStringLiteral("77 ta"));
  struct Expect {
    const char* id;
    std::optional<QString> subtitle;
    StatusChipKind chip;
    bool lead;
  };
  // Row a has a phone and a login and shows the phone, b falls back to its login, and c has
  // neither. The chip is open for a's status and also for b, which has no stats; c's status gives
  // the blocked one.
  const Expect rows[] = {{"a", QStringLiteral("+998 90 123 45 67"), StatusChipKind::ochiq, true},
                         {"b", QStringLiteral("b-login"), StatusChipKind::ochiq, false},
                         {"c", std::nullopt, StatusChipKind::bloklangan, false}};
  for (const Expect& r : rows) {
    SCOPED_TRACE(r.id);
    const QString id = QString::fromLatin1(r.id);
    auto* person = findInList<PersonCell>(e->list(), "person:" + id);
    ASSERT_NE(person, nullptr);
    const QStringList texts = textsIn(person);
    // A person cell shows the name and, if there is one, the subtitle. Counting the texts proves
    // that row c has no empty second label.
    EXPECT_EQ(texts.size(), r.subtitle ? 2 : 1) << texts.join('|').toStdString();
    if (r.subtitle) {
      EXPECT_TRUE(texts.contains(*r.subtitle));
    }
    EXPECT_EQ(person->color().rgba(), r.lead ? 0xFFD96D0A : AppColors::brand);
    QWidget* status = findInList(e->list(), "status:" + id);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->findChild<StatusChip*>()->kind(), r.chip);
    EXPECT_EQ(status->findChild<QWidget*>(QStringLiteral("teamLeadMark")) != nullptr, r.lead);
  }
  // The enrolment date is sent as 2024-09-05 and shown with the day unpadded and the month in
  // words.
  EXPECT_TRUE(textsIn(e->list()).contains(QStringLiteral("5-sentabr 2024")));
}

// A pull that brings the rows already shown keeps their widgets (the frame it
// arrives in rebuilds and repaints nothing); one that brings other rows shows them.
TEST_F(DeskAnswers, APullKeepsTheRowsItBringsAgainAndShowsChangedOnes) {
  // What differs between the pages put through the same pull: the section to open, the prefix of
  // its row names, how to reach its list and refresher, and which providers must have settled
  // before a row is picked.
  struct Case {
    const char* what;
    Section section;
    QString rowPrefix;
    std::function<std::pair<LazyListView*, Refreshable*>(Program&)> parts;
    std::function<bool(Program&)> settledIn;
  };
  const std::vector<Case> cases{
      {"enrolment list", enroll, QStringLiteral("person:"),
       [](Program& p) {
         auto* s = p.section<EnrollSection>();
         return std::make_pair(s->list(), s->refreshable());
       },
       [](Program& p) { return settled(p, studentListProvider) && settled(p, assignableProvider); }},
      {"red list", redList, QStringLiteral("redCard:"),
       [](Program& p) {
         auto* s = p.section<RedListSection>();
         return std::make_pair(s->list(), s->refreshable());
       },
       [](Program& p) { return settled(p, redListProvider); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program p(QSize(1280, 860));
    p.desk()->select(c.section);
    // Asking for a plain QWidget accepts whatever body the desk shows, since the section's type
    // differs per case. It is checked first, so the providers are looked at once the page exists.
    ASSERT_TRUE(waitUntil([&] { return p.section<QWidget>() && c.settledIn(p); }));
    turns(10);
    auto [list, pull] = c.parts(p);
    // The list is captured under a new name because C++17 does not let a lambda capture a
    // structured binding directly.
    auto firstRow = [&, list = list]() -> QWidget* {
      for (QWidget* w : list->findChildren<QWidget*>())
        if (w->objectName().startsWith(c.rowPrefix) && w->isVisible()) return w;
      return nullptr;
    };
    list->layoutNow();
    // A QPointer turns null when its widget is deleted. With a raw pointer, a rebuilt row that
    // happened to get the old address would pass as the same one.
    const QPointer<QWidget> row = firstRow();
    ASSERT_NE(row, nullptr);
    // The name is copied before the pull, because the row might no longer exist when the failure
    // message is written.
    const QString name = row->objectName();
    awaitTask(pull->refresh());
    turns(10);
    list->layoutNow();
    EXPECT_EQ(firstRow(), row.data()) << "the row " << name.toStdString() << " was built again";
  }

  // Other rows do come in.
  Program p(QSize(1280, 860));
  RedListSection* r = p.open<RedListSection>(redList);
  ASSERT_TRUE(waitUntil([&] { return settled(p, redListProvider); }));
  turns(10);
  // Injected after the first load has settled, so the page starts with the server's own rows and
  // the new one can arrive only through the pull.
  inject("GET", "/stats/red-list",
         {{"items", QJsonArray{QJsonObject{{"studentId", "s-new"}, {"fullName", "Yangi Qizil"}, {"percent", "55"},
                                           {"summaryLabel", "2 kun orqada"}, {"formulaLabel", "5 qadam × 2 kun"},
                                           {"status", "QIZIL_ROYXAT"}}}}});
  awaitTask(r->refreshable()->refresh());
  turns(10);
  auto* card = findInList<RedCard>(r->list(), QStringLiteral("redCard:s-new"));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(textsIn(card).contains("55%"));
}
