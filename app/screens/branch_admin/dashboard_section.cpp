/*
 * Builds the month view from two watched providers: the overview supplies the key figures and the
 * finance card, the unpaid list supplies the reminders card. build() turns both into list items
 * under the month switcher, and the item builders hold copies of the data, so they don't depend on
 * build()'s locals. An overview that failed or is still loading takes the place of figures and
 * cards alike, while an unpaid failure is drawn inside its own card. Each error view's retry
 * invalidates just the provider that failed. Rows and links all lead to the one openPayments
 * callback given to the section.
 */
#include "screens/branch_admin/dashboard_section.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "core/formatting.h"
#include "core/finance_providers.h"
#include "core/models/stats_models.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/branch_admin/period_switcher.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

// Used by overdueColour for payments one to four days late.
constexpr QRgb kOrange = 0xFFD96D0A;
constexpr QRgb kRowLine = 0xFFF1EDFA;
// Caps the rows, not the count: with 12 unpaid students in the list the card shows five rows,
// while the chip in its title is given the list's total.
constexpr int kReminderRows = 5;

// One unpaid student: avatar, name over the reminder, the overdue text; a
// tap anywhere opens payments.
class ReminderRow : public QWidget {
 public:
  // The text column has the only stretch, so it takes the width left between the avatar and the
  // overdue text. Name and reminder are held to one line each, so a long one can't make its row
  // taller than the others.
  ReminderRow(const PaymentRow& row, std::function<void()> onTap) {
    setObjectName(QStringLiteral("reminder:") + row.studentId);
    auto* lay = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one, which keeps the content clear of the
    // line paintEvent draws there.
    lay->setContentsMargins(0, 11, 0, 12);
    lay->setSpacing(10);
    lay->addWidget(new InitialsAvatar(row.fullName, 32), 0, Qt::AlignVCenter);
    auto* name = new AppText(row.fullName, desk::text(13.5, 800, AppColors::ink));
    name->setMaxLines(1);
    auto* label = new AppText(row.reminderLabel, desk::text(11.5, 600, AppColors::mutedText));
    label->setMaxLines(1);
    lay->addWidget(desk::column({name, label}, 2), 1, Qt::AlignVCenter);
    overdue_ = new AppText(overdueLabel(row), desk::text(12, 800, overdueColour(row.overdueDays), true));
    overdue_->setObjectName(QStringLiteral("overdue"));
    lay->addWidget(overdue_, 0, Qt::AlignVCenter);
    onTap_ = std::move(onTap);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kRowLine));
  }
  // QWidget ignores a press by default and it would pass to the parent; accepting it makes this
  // row receive the matching release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The position is in the row's own coordinates, so dragging off the row before letting go
    // cancels the tap.
    if (rect().contains(e->position().toPoint()) && onTap_) {
      auto f = onTap_;  // the jump replaces the section holding this row
      f();
    }
  }

 private:
  AppText* overdue_;
  std::function<void()> onTap_;
};

// The callback is copied into the row and into the ring: a click is handled by the row itself,
// activation through the ring calls the same function.
QWidget* tappableRow(const PaymentRow& row, std::function<void()> onTap) {
  auto* r = new ReminderRow(row, onTap);
  auto* ring = new FocusRing(r);
  ring->setBorderRadius(10);
  ring->setOnActivate(onTap);
  ring->setSemanticLabel(row.fullName);
  return ring;
}

// The average arrives as text. Its colour is judged on that raw text and only the shown figure
// goes through trimNumber, so trimming can't move a value across the 100 limit.
QWidget* kpiRow(const BranchKpi& k) {
  std::vector<QWidget*> cards{
      new KpiCard(QStringLiteral("FAOL O'QUVCHILAR"), QString::number(k.activeStudents),
                  QStringLiteral("▲ ") + QString::number(k.newStudents) + QStringLiteral(" bu oy"),
                  QColor::fromRgba(AppColors::ink), QColor::fromRgba(AppColors::success)),
      new KpiCard(QStringLiteral("O'RTACHA FOIZ"), trimNumber(k.avgPercent) + QLatin1Char('%'),
                  QStringLiteral("Filial bo'yicha"), QColor::fromRgba(averagePercentColour(k.avgPercent))),
      new KpiCard(QStringLiteral("QIZIL RO'YXATDA"), QString::number(k.redListCount),
                  QStringLiteral("Foizi 100% dan past · ") + trimNumber(k.redListShare) + QLatin1Char('%'),
                  QColor::fromRgba(AppColors::danger)),
      new KpiCard(QStringLiteral("BLOKLANGANLAR"), QString::number(k.blockedCount),
                  QStringLiteral("To'lov kiritilmagan"), QColor::fromRgba(AppColors::ink)),
  };
  auto* grid = new KpiGrid(cards, 14, 2);
  grid->setObjectName(QStringLiteral("kpiRow"));
  return grid;
}

// Stands for a list that has loaded and is empty; a list still loading gets the skeleton lines
// instead, so "all paid" isn't announced too early.
QWidget* allPaid() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("allPaid"));
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 18, 0, 18);
  lay->setSpacing(10);
  auto* icon = new QLabel(QString(QChar(AppIcons::checkCircle)));
  icon->setFont(AppIcons::font(20));
  QPalette pal = icon->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::success));
  icon->setPalette(pal);
  icon->setFixedSize(20, 20);
  lay->addWidget(icon, 0, Qt::AlignVCenter);
  lay->addWidget(new AppText(QStringLiteral("Hamma to'lov kiritilgan"), desk::text(13.5, 700, AppColors::success)), 1,
                 Qt::AlignVCenter);
  return w;
}

// Chip and body are chosen separately. The chip needs only a held value, while the body looks at
// the error first, so a result carrying both would show the count above the error view.
QWidget* remindersCard(const state::AsyncValue<UnpaidList>& unpaid, std::function<void()> openPayments,
                       std::function<void()> retry) {
  QWidget* body;
  QWidget* trailing = nullptr;
  if (const UnpaidList* u = unpaid.valueOrNull()) {
    trailing = new OverdueChip(u->total);
    trailing->setObjectName(QStringLiteral("overdueChip"));
  }
  if (unpaid.hasError()) {
    body = StateView::error(unpaid.errorText(), std::move(retry));
  } else if (const UnpaidList* u = unpaid.valueOrNull()) {
    if (u->items.isEmpty()) {
      body = allPaid();
    } else {
      // The column is made with no spacing because each row brings its own margins; this first gap
      // alone sets the rows off from the title.
      std::vector<QWidget*> rows{desk::gap(10)};
      // Both bounds are needed: three items end the loop at three, twelve end it at kReminderRows.
      for (qsizetype i = 0; i < u->items.size() && i < kReminderRows; ++i)
        rows.push_back(tappableRow(u->items.at(i), openPayments));
      rows.push_back(new PaymentsLink(openPayments, 48, QMargins(0, 0, 0, 0)));
      body = desk::column(rows, 0);
    }
  } else {
    body = new SkeletonParagraph(3);
  }
  PanelCard::Options o;
  o.title = QStringLiteral("To'lov eslatmalari");
  o.trailing = trailing;
  o.child = body;
  o.padding = QMargins(22, 18, 22, 10);
  auto* card = new PanelCard(o);
  card->setObjectName(QStringLiteral("reminders"));
  return card;
}

// Profit is shown as delivered and isn't computed here from the other two. The minus before the
// expense is added by hand, so f.expense is expected as a positive amount.
QWidget* financeCard(const BranchFinance& f) {
  auto* income = new MoneyRow(QStringLiteral("Kirim (to'lovlar)"), formatMoney(f.income), QColor::fromRgba(AppColors::success));
  auto* expense = new MoneyRow(QStringLiteral("Chiqim (oylik, ijara...)"), QStringLiteral("−") + formatMoney(f.expense),
                               QColor::fromRgba(AppColors::danger));
  auto* profit = new MoneyRow(QStringLiteral("Foyda"), formatMoney(f.profit), QColor::fromRgba(profitColour(f.profit)), true);
  income->setObjectName(QStringLiteral("income"));
  expense->setObjectName(QStringLiteral("expense"));
  profit->setObjectName(QStringLiteral("profit"));
  PanelCard::Options o;
  o.title = f.title;
  o.child = desk::column({desk::gap(14), income, expense, profit}, 0);
  o.padding = QMargins(22, 22, 22, 22);
  auto* card = new PanelCard(o);
  card->setObjectName(QStringLiteral("finance"));
  return card;
}

// Shimmer boxes of the figures and two card placeholders.
class DashboardSkeleton : public QWidget {
 public:
  DashboardSkeleton() {
    std::vector<QWidget*> boxes;
    for (int i = 0; i < 4; ++i) {
      Skeleton::Options o;
      o.height = 84;
      o.radius = 14;
      boxes.push_back(new Skeleton(o));
    }
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(18);
    // Takes the same grid arguments as kpiRow, so the four boxes sit where the figures will
    // appear.
    lay->addWidget(new KpiGrid(boxes, 14, 2));
    lay->addWidget(new DashboardSkeletonCards);
  }

 private:
  // Side by side in equal widths, stacked on compact windows.
  class DashboardSkeletonCards : public QWidget {
   public:
    // There is no layout here: the two cards are plain children, and resizeEvent alone gives them
    // a place.
    DashboardSkeletonCards() {
      a_ = new SkeletonCard(220);
      b_ = new SkeletonCard(220);
      a_->setParent(this);
      b_->setParent(this);
      QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
      sp.setHeightForWidth(true);
      setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    // Compact height is 220 + 18 + 220 = 458. It must agree with resizeEvent, or the lower card
    // would be cut off or leave a hole.
    int heightForWidth(int) const override { return AppContext::of(this).isCompact() ? 220 * 2 + 18 : 220; }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

   protected:
    void resizeEvent(QResizeEvent*) override {
      if (AppContext::of(this).isCompact()) {
        a_->setGeometry(0, 0, width(), 220);
        // 238 is the first card's height of 220 plus the gap of 18.
        b_->setGeometry(0, 238, width(), 220);
      } else {
        // The division drops a half pixel and the right card takes the rest: at width 401 the left
        // is 191 and the right 401 - 191 - 18 = 192.
        const int w = (width() - 18) / 2;
        a_->setGeometry(0, 0, w, 220);
        b_->setGeometry(w + 18, 0, width() - w - 18, 220);
      }
    }
    bool event(QEvent* e) override {
      // The compact state can change while this widget keeps its size, and then no resize event
      // would come. So the layout is told to ask for the height again, and the cards are placed
      // anew at the current size.
      if (e->type() == AppContext::eventType()) {
        updateGeometry();
        QResizeEvent re(size(), size());
        resizeEvent(&re);
      }
      return QWidget::event(e);
    }

   private:
    QWidget* a_;
    QWidget* b_;
  };
};

}  // namespace

std::optional<double> readNumber(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QRgb averagePercentColour(const QString& avgPercent) {
  const std::optional<double> v = readNumber(avgPercent);
  // The limit itself counts as reached: "100" is success, "99.9" is danger.
  return v && *v >= 100 ? AppColors::success : AppColors::danger;
}

QRgb profitColour(const QString& profit) {
  const std::optional<double> v = readNumber(profit);
  // Zero isn't a loss: "0" stays ink, "-1" turns danger.
  return v && *v < 0 ? AppColors::danger : AppColors::ink;
}

// Three days late reads "3 kun"; at zero or below there is no delay to count, so the row's due
// text is shown instead.
QString overdueLabel(const PaymentRow& row) {
  if (row.overdueDays <= 0) return row.dueLabel;
  return QString::number(row.overdueDays) + QStringLiteral(" kun");
}

// The order of the tests sets the bands: 0 and below faint, 1 to 4 orange, 5 and more danger.
QRgb overdueColour(qint64 overdueDays) {
  if (overdueDays <= 0) return AppColors::faintText;
  if (overdueDays < 5) return kOrange;
  return AppColors::danger;
}

// ---------------------------------------------------------------- cards

DashboardCards::DashboardCards(QWidget* reminders, QWidget* finance, QWidget* parent)
    : QWidget(parent), reminders_(reminders), finance_(finance) {
  setObjectName(QStringLiteral("dashboardCards"));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a surrounding layout wouldn't ask heightForWidth, and the height that
  // depends on stacking would be missed.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // The parent now owns both cards. No layout manages them, so place() must give them their
  // geometry.
  reminders_->setParent(this);
  finance_->setParent(this);
}

// One routine measures and places, so the reported height can't drift from the real arrangement.
// With apply false it moves nothing, which lets heightForWidth try any width. At 801 the left card
// gets 391 and the right 801 - 18 - 391 = 392.
int DashboardCards::place(int width, bool apply) const {
  // A card whose height depends on its width is asked for that width; any other answers with its
  // size hint.
  auto h = [](QWidget* w, int width) { return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height(); };
  if (sideBySideAt(width)) {
    const int left = (width - 18) / 2;
    const int right = width - 18 - left;
    const int hl = h(reminders_, left), hr = h(finance_, right);
    if (apply) {
      reminders_->setGeometry(0, 0, left, hl);
      finance_->setGeometry(left + 18, 0, right, hr);
    }
    // The taller card decides. The shorter one keeps its own height and isn't stretched to match.
    return std::max(hl, hr);
  }
  const int hl = h(reminders_, width), hr = h(finance_, width);
  if (apply) {
    reminders_->setGeometry(0, 0, width, hl);
    finance_->setGeometry(0, hl + 18, width, hr);
  }
  // Stacked cards of 200 and 150 need 200 + 18 + 150 = 368.
  return hl + 18 + hr;
}

int DashboardCards::heightForWidth(int w) const { return place(w, false); }
QSize DashboardCards::sizeHint() const { return {kSideBySideWidth, heightForWidth(kSideBySideWidth)}; }
void DashboardCards::resizeEvent(QResizeEvent*) { place(width(), true); }

// ---------------------------------------------------------------- page

DashboardSection::DashboardSection(std::function<void()> openPayments, QWidget* parent)
    : state::ConsumerWidget(parent), openPayments_(std::move(openPayments)) {
  setObjectName(QStringLiteral("DashboardSection"));
  switcher_ = new PeriodSwitcher;
  // Made once here and handed to the list again at each build, so the switcher survives rebuilds.
  switcherBox_ = desk::spaced(switcher_, 18);
  list_ = new LazyListView;
  Refreshable::Options ro;
  // A refresh covers both providers, the same two that build() watches.
  ro.providers = {RefreshProvider(branchOverviewProvider), RefreshProvider(unpaidProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void DashboardSection::build() {
  const state::AsyncValue<BranchOverview> overview = watch(branchOverviewProvider);
  const state::AsyncValue<UnpaidList> unpaid = watch(unpaidProvider);
  // The retry closures may run after the page is gone; they check this pointer before touching the
  // container.
  QPointer<DashboardSection> self(this);
  // The switcher comes first in every state, so another month can be chosen even while the
  // overview loads or has failed.
  std::vector<LazyItem> items{LazyItem::adopt(switcherBox_)};
  if (overview.hasError()) {
    const QString message = overview.errorText();
    items.push_back(LazyItem::widget([self, message] {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(branchOverviewProvider);
      });
    }));
  } else if (const BranchOverview* o = overview.valueOrNull()) {
    // A copy is needed because o points into a local of build(), and the item builders below may
    // run after it returns.
    const BranchOverview data = *o;
    items.push_back(LazyItem::fadeUp(LazyItem::widget([data] { return desk::spaced(kpiRow(data.kpi), 18); }), {}, 10));
    const std::function<void()> open = openPayments_;
    // The unpaid state is captured as it stands, whether loading, failed or loaded, and
    // remindersCard sorts it out. So the finance card doesn't wait for the unpaid list.
    items.push_back(LazyItem::fadeUp(LazyItem::widget([self, data, unpaid, open] {
                                       auto retry = [self] {
                                         if (self) self->container().invalidate(unpaidProvider);
                                       };
                                       return new DashboardCards(remindersCard(unpaid, open, retry),
                                                                 financeCard(data.finance));
                                     }),
                                     FadeUp::stagger(1), 8));
  } else {
    items.push_back(LazyItem::widget([] { return new DashboardSkeleton; }));
  }
  list_->setChildren(std::move(items));
}
