/*
 * Shows a team lead the students assigned to them and lets each be marked ready or taken back.
 * build() receives the board from its provider and relayout() picks the form: error, skeleton, or
 * a list whose items() hold the header and the cards, in one column or a grid by window class. A
 * press on a card runs toggleMark(), which sends the change and then invalidates the provider, so
 * the new state comes back through build() instead of being edited in place. busy_ names the
 * student whose button is waiting, so cards built in the meantime can show it too.
 */
#include "screens/student/team_lead_section.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>

#include <algorithm>

#include "core/action_guard.h"
#include "core/api_exception.h"
#include "core/offline_service.h"
#include "core/progress_repository.h"
#include "screens/student/student_notifications.h"
#include "screens/student/tab_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/panels.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/snack_bar.h"

namespace {

constexpr QRgb kGreenFill = 0xFFE9F7F1;

QColor rgba(QRgb c) { return QColor::fromRgba(c); }



QWidget* header(const TeamLeadBoard& board) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("teamLeadHeader"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(new AppText(QStringLiteral("Team Lead"), tabText(21, 800, AppColors::ink).display()));
  auto* sub = new AppText(QStringLiteral("Sizga biriktirilgan %1 o'quvchi").arg(board.total),
                          tabText(12.5, 600, AppColors::mutedText));
  sub->setObjectName(QStringLiteral("teamLeadTotal"));
  titles->addWidget(sub);
  row->addLayout(titles, 1);
  // Text colour, fill and the "green" property all follow this one flag, so they cannot disagree.
  const bool green = teamLeadAllReady(board);
  auto* pill = new LabelPill(board.readyLabel, tabText(12.5, 800, green ? AppColors::success : AppColors::brand, true),
                             green ? kGreenFill : AppColors::brandTint, 28, 12);
  pill->setObjectName(QStringLiteral("readyPill"));
  pill->setProperty("green", green);
  row->addWidget(pill, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  row->addWidget(new NotificationBell(NotificationBellTone::light), 0, Qt::AlignVCenter);
  return w;
}

// One assigned student: the person beside (or above) the ready button.
class LeadCard : public QWidget {
 public:
  // Starts in the wide form, matching narrow_ = false; resizeEvent() turns it when the width calls
  // for it.
  LeadCard(const TeamLeadRow& row, bool busy, std::function<void()> onToggle) : id_(row.studentId) {
    setObjectName(QStringLiteral("leadCard:") + row.studentId);
    lay_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    lay_->setContentsMargins(14, 12, 14, 12);
    lay_->setSpacing(10);
    person_ = new PersonCell(row.fullName, teamLeadSubtitle(row));
    AppButton::Options o;
    o.label = row.readyLabel();
    o.kind = row.isReady ? AppButtonKind::soft : AppButtonKind::primary;
    o.compact = true;
    o.busy = busy;
    o.onPressed = std::move(onToggle);
    button_ = new AppButton(o);
    button_->setObjectName(QStringLiteral("readyButton"));
    lay_->addWidget(person_, 1);
    lay_->addWidget(button_, 0, Qt::AlignVCenter);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool narrow() const { return narrow_; }
  const QString& studentId() const { return id_; }
  void setBusy(bool busy) { button_->setBusy(busy); }
  bool hasHeightForWidth() const override { return true; }
  // Repeats the constructor's margins and spacing by hand (14 + 14 across, 12 + 12 down, 10
  // between), so both must change together. At 400 px in the wide form with a 110 px button, the
  // person gets 400 - 28 - 10 - 110 = 252 px.
  int heightForWidth(int w) const override {
    const bool n = narrowAt(w);
    const int inner = w - 28;
    if (n) return 24 + person_->heightForWidth(inner) + 10 + button_->sizeHint().height();
    const int pw = std::max(0, inner - 10 - button_->sizeHint().width());
    return 24 + std::max(person_->heightForWidth(pw), button_->sizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    const bool n = narrowAt(width());
    // Acts only when the form flips. updateGeometry() tells the parent layout that the height for
    // this width has changed.
    if (n != narrow_) {
      narrow_ = n;
      lay_->setDirection(n ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
      lay_->setAlignment(button_, n ? Qt::Alignment() : Qt::AlignVCenter);
      lay_->setStretchFactor(person_, n ? 0 : 1);
      button_->setExpand(n);
      updateGeometry();
    }
    QWidget::resizeEvent(e);
  }
  void paintEvent(QPaintEvent*) override { paintCardFrame(this); }

 private:
  bool narrowAt(int w) const {
    const AppContextData c = AppContext::of(this);
    return teamLeadRowNarrow(c.isCompact(), c.windowWidth(), w);
  }
  QString id_;
  QBoxLayout* lay_;
  PersonCell* person_;
  AppButton* button_;
  bool narrow_ = false;
};

QWidget* boardSkeleton(const QWidget* page) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("teamLeadSkeleton"));
  auto* l = new QVBoxLayout(w);
  const QMarginsF pad = appPadding(page, false);
  l->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
  l->setSpacing(10);
  Skeleton::Options bar;
  bar.height = 44;
  l->addWidget(new Skeleton(bar));
  l->addSpacing(4);
  for (int i = 0; i < 3; ++i) l->addWidget(new SkeletonCard(72));
  l->addStretch(1);
  return w;
}

}  // namespace

// An empty board has 0 of 0 ready, which must not count as all ready, hence the test for at least
// one student.
bool teamLeadAllReady(const TeamLeadBoard& b) { return b.total >= 1 && b.total == b.ready; }

QString teamLeadSubtitle(const TeamLeadRow& r) {
  return r.stepLabel + QStringLiteral(" · ") + r.journalLabel.value_or(r.videoLabel);
}

// In a compact window the window's width decides, otherwise the card's own, since a grid can make
// cards slim in a wide window. A 379 px compact window is narrow and 380 is not; elsewhere the
// border lies between 351 and 352 px of card.
bool teamLeadRowNarrow(bool compactWindow, double windowWidth, double cardWidth) {
  if (compactWindow) return windowWidth < 380;
  return cardWidth < 352;
}

// Each position adds 30 ms up to the eighth: position 1 waits 30 ms, 8 waits 240 and 12 also 240,
// so a long list does not keep its last cards waiting.
std::chrono::milliseconds teamLeadRowDelay(int position) {
  return std::chrono::milliseconds(30 * std::clamp(position, 0, 8));
}

TeamLeadSection::TeamLeadSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("TeamLeadSection"));
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

TeamLeadSection::~TeamLeadSection() = default;

void TeamLeadSection::build() {
  const state::AsyncValue<TeamLeadBoard> v = watch(teamLeadBoardProvider);
  // While a reload runs, the board on show stays; the result arrives as another build().
  if (v.isRefreshing() && board_.hasValue() && content_) return;
  board_ = v;
  relayout(true);
}

void TeamLeadSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  // A resize can come before the first build(), when there is no board state to lay out yet.
  if (buildCount() > 0) relayout(false);
}

void TeamLeadSection::relayout(bool force) {
  const bool compact = AppContext::of(this).isCompact();
  QString form;
  if (board_.hasError()) form = QStringLiteral("error");
  else if (!board_.hasValue()) form = QStringLiteral("skeleton");
  else if (board_.value().items.isEmpty()) form = QStringLiteral("empty");
  else form = compact ? QStringLiteral("cards") : QStringLiteral("grid");
  // Most resizes keep the form and stop here. New data comes with force set, because the same form
  // may have to show other rows.
  if (!force && form == shown_) return;
  shown_ = form;
  // The empty board goes this way too: it is a list with the header and an empty notice, so it can
  // still be refreshed.
  if (board_.hasValue() && !board_.hasError()) {
    // A reload fills the same list: its scroll position stays and the
    // cards that already came in do not enter again.
    if (list_) {
      list_->setChildren(items(board_.value(), compact));
      return;
    }
    auto* list = new LazyListView(items(board_.value(), compact), appPadding(this, false));
    list->setObjectName(QStringLiteral("teamLeadList"));
    list_ = list;
    Refreshable::Options ro;
    ro.providers = {RefreshProvider(teamLeadBoardProvider)};
    ro.child = list;
    swapTabContent(lay_, content_, new Refreshable(ro));
    return;
  }
  // Without a list on show the next board needs a new one, and clearing entered_ lets its grid
  // cards fade in again.
  list_ = nullptr;
  entered_ = false;
  QPointer<TeamLeadSection> self(this);
  QWidget* next = nullptr;
  if (form == QLatin1String("error")) {
    next = StateView::error(board_.errorText(), [self] {
      if (self) self->container().invalidate(teamLeadBoardProvider);
    });
  } else {
    next = boardSkeleton(this);
  }
  swapTabContent(lay_, content_, next);
}

std::vector<LazyItem> TeamLeadSection::items(const TeamLeadBoard& board, bool compact) {
  QPointer<TeamLeadSection> self(this);
  std::vector<LazyItem> items;
  items.push_back(LazyItem::fadeUp(LazyItem::adopt(withGapBelow(header(board), 14)), {}, 10));
  if (board.items.isEmpty()) {
    items.push_back(LazyItem::widget(
        [] { return StateView::empty(AppIcons::shield, QStringLiteral("Sizga o'quvchi biriktirilmagan")); }));
    entered_ = true;
    return items;
  }
  // A card built later (scrolled in, or rebuilt after a reload) takes the busy
  // mark as it then stands.
  auto card = [self](const TeamLeadRow& r) -> QWidget* {
    const bool busy = self && self->busy_ == r.studentId;
    return new LeadCard(r, busy, [self, r] {
      if (self) self->toggle(r);
    });
  };
  if (compact) {
    for (int i = 0; i < int(board.items.size()); ++i) {
      // Copied by value because the builders run later, when the board passed in may be gone.
      const TeamLeadRow r = board.items[i];
      const bool last = i + 1 == int(board.items.size());
      items.push_back(LazyItem::fadeUp(LazyItem::widget([card, r, last] { return withGapBelow(card(r), last ? 0 : 10); }),
                                       teamLeadRowDelay(i + 1), 8));
    }
  } else {
    // Read now and captured by value, since entered_ is set to true before the grid's builders may
    // run.
    const bool enter = !entered_;
    std::vector<std::function<QWidget*()>> cards;
    for (int i = 0; i < int(board.items.size()); ++i) {
      const TeamLeadRow r = board.items[i];
      cards.push_back([card, r, i, enter]() -> QWidget* {
        if (!enter) return card(r);
        return new FadeUp(card(r), teamLeadRowDelay(i + 1), 8);
      });
    }
    items.push_back(LazyItem(std::make_shared<CardGrid>(cards, 300, 10)));
  }
  entered_ = true;
  return items;
}

// Updates the cards that exist now; later ones read busy_ when built. With no id the comparison is
// false for each card, which frees all buttons.
void TeamLeadSection::setBusy(std::optional<QString> id) {
  busy_ = std::move(id);
  if (!list_) return;
  // LeadCard has no Q_OBJECT, so Qt's own type lookup cannot tell it from a plain QWidget. Hence
  // the search over all widgets with dynamic_cast.
  for (QWidget* w : list_->findChildren<QWidget*>())
    if (auto* c = dynamic_cast<LeadCard*>(w)) c->setBusy(busy_ == c->studentId());
}

void TeamLeadSection::toggle(const TeamLeadRow& row) { runDetached(toggleMark(row), "team lead check"); }

void TeamLeadSection::snack(const QString& text, QRgb colour) {
  SnackBarHost* host = SnackBarHost::find(this);
  if (!host && window()) host = SnackBarHost::install(window());
  if (!host) return;
  // Takes down the notice on show first, so the result of the latest press appears without waiting
  // for it.
  host->hideNotice();
  host->showNotice(text, rgba(colour), Qt::white, 4000);
}

// The row is taken by value: the card that was pressed, and the row it holds, may be destroyed by
// a reload during the await.
QCoro::Task<void> TeamLeadSection::toggleMark(TeamLeadRow row) {
  QPointer<TeamLeadSection> self(this);
  // The board is reloaded also when the tab has been left meanwhile.
  const state::KeptContainer kept = keepContainer();
  // Fetched before the first suspension, while the section surely exists; the shared pointer then
  // keeps the repository alive during the call.
  const std::shared_ptr<ProgressRepository> repo = read(progressRepositoryProvider);
  // Only this row's button turns busy, on every exit of the press.
  BusyGuard busy(this, [id = row.studentId](TeamLeadSection* page, bool on) {
    page->setBusy(on ? std::optional<QString>(id) : std::nullopt);
  });
  // The press asks for the opposite of the row's state: a row not ready sends true and gets the
  // green notice, a ready one sends false and gets the grey one.
  const bool mark = !row.isReady;
  try {
    QCoro::Task<bool> call = repo->teamLeadCheck(mark, row.stepId, row.studentId);
    co_await std::move(call);
    kept.invalidate(teamLeadBoardProvider);
    // The reload above needs only the kept container, but snack() uses the widget, which may have
    // been deleted during the await.
    if (!self) co_return;
    snack(mark ? row.fullName + QStringLiteral(" teacher navbatiga qo'shildi")
               : row.fullName + QStringLiteral(" navbatdan olindi"),
          mark ? AppColors::success : AppColors::mutedText);
  } catch (...) {
    const ActionFailure f = actionFailure();
    // A failed call may still have taken effect on the server. Only then is the board fetched
    // again, to show what really holds; other failures leave it as it is.
    if (f.mayBeDone()) kept.invalidate(teamLeadBoardProvider);
    if (!self) co_return;
    snack(f.text, AppColors::danger);
  }
}
