// The month bar and its picker on a fake clock (15 March 2026, Tashkent), with
// the overview served by a stand-in that names the month it was asked for.
#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include "core/api_exception.h"
#include "core/app_clock.h"
#include "core/finance_providers.h"
#include "screens/branch_admin/period_switcher.h"
#include "core/update_service.h"
#include "host_mount.h"
#include "state/provider_scope.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_motion.h"
#include "widgets/app_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/focus_ring.h"

namespace {

void turns(int n = 6) {
  for (int i = 0; i < n; ++i) {
    QApplication::processEvents();
    AppTicker::instance().advance(50);
  }
}

// The month comes first and has no leading zero, 3 2026 against the key 2026-03, so a label shows
// whether it came from the overview or from the key.
FinancePeriod titled(qint64 year, qint64 month) {
  FinancePeriod p = FinancePeriod::of(year, month);
  p.title = QStringLiteral("%1 %2").arg(month).arg(year);
  return p;
}

// The bar at the top of the root view, mounted as the host mounts the program.
struct Bar {
  std::unique_ptr<HostMount> mount;
  // Not owned: QPointer turns null if the scope is deleted.
  QPointer<state::ProviderScope> scope;
  // Written by the rootView function through a pointer to this member, so a Bar has to stay at its
  // address while that function can still run.
  PeriodSwitcher* bar = nullptr;

  // served: whether the overview answers (else it fails, so none is kept).
  explicit Bar(bool served, int width = 900, QWidget* trailing = nullptr) {
    zarvek::StartSetup setup;
    setup.store = std::shared_ptr<OfflineStore>();
    setup.updates = std::shared_ptr<UpdateService>();
    setup.overrides = std::vector<state::Override>{
        branchOverviewProvider.overrideWith([served](state::Ref& ref) -> QCoro::Task<BranchOverview> {
          // Watched, not just read, so the overview is asked for again when the period changes.
          // The function is a coroutine, so the throw below ends up in the returned task and not
          // in the caller.
          const std::optional<FinancePeriod> p = ref.watch(financePeriodProvider);
          if (!served) throw ApiException(0, QStringLiteral("Server bilan aloqa yo'q"));
          BranchOverview o;
          // No selected period stands for the current month, which is March 2026 on the fake
          // clock.
          o.period = p ? titled(p->year, p->month) : titled(2026, 3);
          co_return o;
        })};
    PeriodSwitcher** made = &bar;
    setup.rootView = [made, trailing] {
      auto page = std::make_unique<QWidget>();
      auto* column = new QVBoxLayout(page.get());
      column->setContentsMargins(0, 0, 0, 0);
      *made = new PeriodSwitcher(trailing);
      column->addWidget(*made);
      column->addStretch(1);
      return page;
    };
    // setup is moved from here, so it has to be complete before this line.
    mount = std::make_unique<HostMount>(QSize(width, 400), std::move(setup));
    scope = mount->scope();
    // Lets the first overview arrive, so a test can read the label right after construction.
    turns();
  }
  std::optional<FinancePeriod> selected() { return scope->container().read(financePeriodProvider); }
  void tap(FocusRing* ring) {
    // Works by keyboard: the ring gets the focus, then Return, then enough turns for the new
    // period to reach the label.
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_Return);
    turns();
  }
};

class PeriodSwitcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 09:00 UTC is 14:00 in Tashkent (UTC+5), so both have the same date. From 19:00 UTC on it
    // would already be the 16th there.
    AppClock::setNow([] { return QDateTime(QDate(2026, 3, 15), QTime(9, 0), Qt::UTC); });
  }
  void TearDown() override { AppClock::setNow({}); }
};

}  // namespace

// Without a selection the forward arrow is off and the button for the current month is not shown;
// with February selected both turn round. Coming back to March has to clear the selection, not
// store 2026-03.
TEST_F(PeriodSwitcherTest, BackThenForwardEndsAtNone) {
  Bar b(true);
  EXPECT_EQ(b.bar->labelText(), QStringLiteral("3 2026"));
  EXPECT_FALSE(b.bar->nextEnabled());
  EXPECT_FALSE(b.bar->currentShown());

  b.tap(b.bar->previousMonth());
  ASSERT_TRUE(b.selected().has_value());
  EXPECT_EQ(b.selected()->key, QStringLiteral("2026-02"));
  EXPECT_EQ(b.bar->labelText(), QStringLiteral("2 2026"));
  EXPECT_TRUE(b.bar->nextEnabled());
  EXPECT_TRUE(b.bar->currentShown());

  b.tap(b.bar->nextMonth());
  EXPECT_FALSE(b.selected().has_value()) << "the current month is stored as none";
  EXPECT_FALSE(b.bar->currentShown());
  EXPECT_FALSE(b.bar->nextEnabled());

  // Two steps from March have to give January, so the second one counts from the selected February
  // and not from the clock's month.
  b.tap(b.bar->previousMonth());
  b.tap(b.bar->previousMonth());
  EXPECT_EQ(b.selected()->key, QStringLiteral("2026-01"));
  b.tap(b.bar->currentMonth());
  EXPECT_FALSE(b.selected().has_value()) << "\"Joriy oy\" resets";
}

TEST_F(PeriodSwitcherTest, MonthsWrapAtTheYear) {
  struct Row {
    const char* name;
    FinancePeriod from;
    bool back;
    QString key;
  };
  const Row rows[] = {
      {"January back to December", FinancePeriod::of(2026, 1), true, "2025-12"},
      {"December forward to January", FinancePeriod::of(2025, 12), false, "2026-01"},
  };
  for (const Row& r : rows) {
    Bar b(true);
    // Starts the case at its month without tapping there. The forward case lands on January 2026,
    // which is still before March, so it is stored as a period and not as none.
    b.scope->container().read(financePeriodProvider.notifier()).setPeriod(r.from);
    turns();
    EXPECT_EQ(b.bar->labelText(), QStringLiteral("%1 %2").arg(r.from.month).arg(r.from.year)) << r.name;
    b.tap(r.back ? b.bar->previousMonth() : b.bar->nextMonth());
    ASSERT_TRUE(b.selected().has_value()) << r.name;
    EXPECT_EQ(b.selected()->key, r.key) << r.name;
  }
}

// With neither an overview nor a selection the bar has no month to step from, so it shows a dash
// and an arrow leaves the selection empty. The picker does not need the overview, as it can open
// at the clock's month.
TEST_F(PeriodSwitcherTest, NoOverviewNoSelection) {
  Bar b(false);
  EXPECT_EQ(b.bar->labelText(), QStringLiteral("—"));
  b.tap(b.bar->previousMonth());
  EXPECT_FALSE(b.selected().has_value()) << "the arrows do nothing";

  // The picker opens at today's month; a pick is applied.
  b.bar->openPicker();
  turns();
  AppModalOverlay* top = AppModal::top(b.scope->window());
  ASSERT_NE(top, nullptr);
  auto* picker = top->findChild<PeriodPicker*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->year(), 2026);
  EXPECT_TRUE(picker->monthSelected(3));
  picker->pickMonth(1);
  turns();
  // A pick closes the dialog without a further step.
  EXPECT_EQ(AppModal::top(b.scope->window()), nullptr);
  ASSERT_TRUE(b.selected().has_value());
  EXPECT_EQ(b.selected()->key, QStringLiteral("2026-01"));
  EXPECT_EQ(b.bar->labelText(), QStringLiteral("2026-01")) << "a selected month without an overview shows its key";

  // The kept overview of another month is not the current month's.
  Bar c(true);
  // This bar first got the overview for March. After the change its label has to come from the new
  // answer for October 2025.
  c.scope->container().read(financePeriodProvider.notifier()).setPeriod(FinancePeriod::of(2025, 10));
  turns();
  EXPECT_EQ(c.bar->labelText(), QStringLiteral("10 2025"));
}

TEST_F(PeriodSwitcherTest, PickerYearField) {
  struct Row {
    const char* name;
    QString typed;
    bool enter;
    int year;            // the grid's year afterwards
    QString field;       // the field's text afterwards
    int enabledMonths;   // of twelve
    bool nextYear;
  };
  const Row rows[] = {
      {"1800 is taken unclamped while typing", "1800", false, 1800, "1800", 12, true},
      {"2999 greys every month", "2999", false, 2999, "2999", 0, false},
      {"Enter clamps 2999 and rewrites", "2999", true, 2026, "2026", 3, false},
      {"Enter clamps 1800 to twenty years back", "1800", true, 2006, "2006", 12, true},
      {"999 changes nothing", "999", false, 2024, "999", 12, true},
      {"letters change nothing", "abc", false, 2024, "abc", 12, true},
      {"a past year in range", "2025", false, 2025, "2025", 12, true},
  };
  for (const Row& r : rows) {
    std::optional<std::pair<int, int>> picked;
    // Opens at May 2024 with March 2026 as the current month, so the range is 2026 - 20 = 2006 up
    // to 2026. A typed four-digit year is shown as it is, and the range is applied on Enter.
    PeriodPicker p(2024, 5, 2026, 3, [&](int y, int m) { picked = {y, m}; });
    p.resize(380, 400);
    QLineEdit* edit = p.yearField()->lineEdit();
    // Typing replaces selected text. Without this the digits would be added to the 2024 already in
    // the field.
    edit->selectAll();
    QTest::keyClicks(edit, r.typed);
    if (r.enter) QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(p.year(), r.year) << r.name;
    EXPECT_EQ(p.yearField()->text(), r.field) << r.name;
    int enabled = 0;
    // Months after the current one are off: a past year has twelve enabled, 2026 has January to
    // March, 2999 has none.
    for (int m = 1; m <= 12; ++m) enabled += p.monthEnabled(m) ? 1 : 0;
    EXPECT_EQ(enabled, r.enabledMonths) << r.name;
    EXPECT_EQ(p.nextYearEnabled(), r.nextYear) << r.name;
  }

  // Typing 1800 and tapping "mart" picks March of the current year - 20.
  std::optional<std::pair<int, int>> picked;
  PeriodPicker p(2024, 5, 2026, 3, [&](int y, int m) { picked = {y, m}; });
  p.yearField()->lineEdit()->selectAll();
  QTest::keyClicks(p.yearField()->lineEdit(), QStringLiteral("1800"));
  // No Enter was pressed, so the pick itself has to apply the range: 1800 is typed, but the
  // callback gets 2006.
  p.pickMonth(3);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, std::make_pair(2006, 3));
  EXPECT_TRUE(p.monthSelected(5) == false) << "the initial month is selected only in its year";

  // The lowest year stays; "Keyingi yil" is off at the current year.
  PeriodPicker low(2006, 1, 2026, 3, {});
  // Asks for 2005, one below the lowest year, so the year must not change.
  low.setYear(low.year() - 1);
  EXPECT_EQ(low.year(), 2006);
  PeriodPicker cur(2026, 3, 2026, 3, {});
  EXPECT_FALSE(cur.nextYearEnabled());
  EXPECT_TRUE(cur.monthEnabled(3));
  EXPECT_FALSE(cur.monthEnabled(4));
  EXPECT_TRUE(cur.monthSelected(3));

  // The year in the heading font, 16 / 700, also once shown (polished) and after a context change.
  {
    QWidget host;
    auto* shown = new PeriodPicker(2026, 3, 2026, 3, {}, &host);
    host.resize(380, 400);
    host.show();
    turns();
    QEvent changed(AppContext::eventType());
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the font can be read right after.
    QCoreApplication::sendEvent(shown->yearField(), &changed);
    AppTextStyle heading;
    heading.family = AppFamily::sora;
    heading.size = 16;
    heading.weight = 700;
    heading.tabular = true;
    const QFont want = AppFonts::font(heading, AppContext::of(shown).textScale);
    const QFont f = shown->yearField()->lineEdit()->font();
    EXPECT_EQ(f.family(), want.family());
    EXPECT_EQ(f.weight(), want.weight());
    // QFont holds its size in pixels or in points, and pixelSize() is -1 when points were set, so
    // both sides fall back in the same way.
    EXPECT_DOUBLE_EQ(f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF(),
                     want.pixelSize() > 0 ? want.pixelSize() : want.pointSizeF());
  }
}

TEST_F(PeriodSwitcherTest, MonthGridColumns) {
  struct Row {
    const char* name;
    double scale;
    int width;
    int columns;
  };
  // (w - 30) / 4 against scaledWidth(64): 286 at 1.0, 362.8 at 1.3.
  const Row rows[] = {
      {"1.0 at the edge", 1.0, 286, 4},
      {"1.0 below the edge", 1.0, 285, 3},
      {"1.3 at the edge", 1.3, 363, 4},
      {"1.3 below the edge", 1.3, 362, 3},
  };
  // One pixel decides: (286 - 30) / 4 is exactly 64, while 285 gives 63.75. At 1.3 a column needs
  // 64 * 1.3 = 83.2, which 363 meets with 83.25 and 362 misses with 83.
  for (const Row& r : rows) {
    QWidget host;
    AppScope::of(&host)->setTextScale(r.scale);
    auto* p = new PeriodPicker(2026, 3, 2026, 3, {}, &host);
    host.resize(r.width, 500);
    // The host has no layout, so the picker has to be given its width by hand.
    p->setGeometry(0, 0, r.width, 500);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(p->columns(), r.columns) << r.name;
    // The rule called directly has to agree with what the widget laid out.
    EXPECT_EQ(PeriodRules::monthColumns(r.width, 64 * r.scale), r.columns) << r.name;
  }
}

TEST_F(PeriodSwitcherTest, TrailingViewPlacement) {
  struct Row {
    const char* name;
    int width;
    bool wide;
  };
  const Row rows[] = {{"wide bar: trailing at the right end", 900, true}, {"narrow bar: trailing under it", 480, false}};
  for (const Row& r : rows) {
    auto* trailing = new QWidget;
    // With a fixed size the layout cannot stretch the view, so its edges show where it was placed.
    trailing->setFixedSize(120, 30);
    Bar b(true, r.width, trailing);
    EXPECT_EQ(b.bar->wide(), r.wide) << r.name;
    const QRect t = trailing->geometry();
    const QRect label = b.bar->periodLabel()->geometry();
    if (r.wide) {
      // At the right end means within the last 10 pixels, so right() is at least 890 in a bar 900
      // wide. Starting above the label's bottom puts the view on the same line.
      EXPECT_GE(t.right(), b.bar->width() - 10) << r.name;
      EXPECT_LT(t.top(), label.bottom()) << r.name;
      EXPECT_NEAR(label.width() - 10, 156, 1) << r.name;
    } else {
      EXPECT_GT(t.top(), label.bottom() - 10) << r.name;
      EXPECT_LE(t.left(), 10) << r.name;
    }
    QDir().mkpath(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots"));
    b.scope->grab().save(QStringLiteral(ZARVEK_BINARY_DIR "/screenshots/period_switcher_%1.png").arg(r.width));
  }
}
