/*
 * Shows the red-listed students as cards inside a refreshable lazy list. RedListSection::build()
 * watches redListProvider and turns its result into list items: an error view with a retry, the
 * cards or an empty view followed by the payments link, or two skeletons while there is neither.
 * Each RedCard gets its content from cardBody() and places it by hand, without a layout. Its
 * measuring, placing and painting therefore rest on the same stripe width and paddings, and have
 * to change together.
 */
#include "screens/branch_admin/red_list_section.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/models/stats_models.h"
#include "core/progress_repository.h"
#include "screens/branch_admin/desk_parts.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/money_widgets.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

constexpr char16_t kVerifiedIcon = 0xef76;  // Material "verified"
// Width of the red stripe. The body's offset, the clip of the red backing and the left edge of the
// white face are all reckoned from it.
constexpr int kStripe = 4;

// The percent: at its natural width at the end of the header row; stacked
// under the title on compact windows it spans the card, right-aligned.
class PercentText : public AppText {
 public:
  explicit PercentText(const QString& percent)
      : AppText(trimNumber(percent) + QLatin1Char('%'), desk::heading(20, 800, AppColors::danger, true)) {
    setObjectName(QStringLiteral("percent"));
    setAlignment(Qt::AlignRight | Qt::AlignTop);
  }
  // The context is asked at each call, so the same widget gives its natural width or the oversized
  // one as the window changes.
  QSize sizeHint() const override {
    QSize s = AppText::sizeHint();
    if (AppContext::of(this).isCompact()) s.setWidth(4096);  // wider than any compact card
    return s;
  }
};

// Builds the card's content without a parent; the caller has to give the returned column one, as
// RedCard does.
QWidget* cardBody(const RedListRow& row) {
  auto* title = new QWidget;
  auto* tl = new QHBoxLayout(title);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(10);
  tl->addWidget(new InitialsAvatar(row.fullName, 38), 0, Qt::AlignTop);
  auto* name = new AppText(row.fullName, desk::text(14.5, 800, AppColors::ink));
  name->setMaxLines(2);
  auto* summary = new AppText(row.summaryLabel, desk::text(12, 600, AppColors::mutedText));
  summary->setMaxLines(2);
  tl->addWidget(desk::column({name, summary}, 2), 1);
  auto* percent = new PercentText(row.percent);
  std::vector<QWidget*> chips{new MetaChip(row.stepsLabel())};
  // The steps chip is always there; a status chip joins it only when the status is something other
  // than qizilRoyxat.
  if (row.status != OquvchiHolati::qizilRoyxat) chips.push_back(new StatusChip(desk::chipOf(row.status)));
  auto* body = desk::column({new HeaderRow(title, percent), new WrapRow(chips, 10, 6)}, 10);
  return body;
}

}  // namespace

RedCard::RedCard(const RedListRow& row, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("redCard:") + row.studentId);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  body_ = cardBody(row);
  // The body becomes a child before the card is first shown, so it appears and is destroyed with
  // the card. No layout manages it; resizeEvent() does.
  body_->setParent(this);
}

// Padding is 18 above, 14 below and 18 on each side, after the stripe. A card 360 wide leaves the
// body 360 - 4 - 36 = 320. The floor of 1 keeps the width positive on a very narrow card.
int RedCard::heightForWidth(int w) const { return 18 + body_->heightForWidth(std::max(1, w - kStripe - 36)) + 14; }
QSize RedCard::sizeHint() const { return {360, heightForWidth(360)}; }
void RedCard::resizeEvent(QResizeEvent*) {
  // Must be the same inner width as in heightForWidth(), or the wrapped text would need another
  // height than the card reserved.
  const int inner = std::max(1, width() - kStripe - 36);
  body_->setGeometry(kStripe + 18, 18, inner, body_->heightForWidth(inner));
}

// Paints back to front: the red shape first, then the white face over it, which leaves the red
// visible only at the left edge.
void RedCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(AppColors::danger));
  // The red backing only where it shows: under the white face's right edge
  // its antialiased rim would bleed through as a pink fringe.
  p.save();
  // The clip is 18 wide, enough for the backing's 14 radius corners and for the white face's left
  // corners, which end at 4.5 + 10 = 14.5.
  p.setClipRect(QRectF(0, 0, kStripe + 14, height()));
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  p.restore();
  // The white card: radius 10 on the left, 14 on the right, set in by the stripe.
  const QRectF r = QRectF(rect()).adjusted(kStripe + 0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  const double l = 10, rr = 14;
  // Runs clockwise from the top left. Qt counts arc angles counter-clockwise from three o'clock,
  // so each corner sweeps -90; the top right one goes from 90 to 0.
  path.moveTo(r.left() + l, r.top());
  path.lineTo(r.right() - rr, r.top());
  path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
  path.lineTo(r.right(), r.bottom() - rr);
  path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
  path.lineTo(r.left() + l, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * l, 2 * l, 2 * l), 270, -90);
  path.lineTo(r.left(), r.top() + l);
  path.arcTo(QRectF(r.left(), r.top(), 2 * l, 2 * l), 180, -90);
  path.closeSubpath();
  p.setBrush(Qt::white);
  // A pen 1 wide is centred on the path, so the half-pixel inset of the rectangle keeps the whole
  // border inside the widget.
  p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
  p.drawPath(path);
}

RedListSection::RedListSection(std::function<void()> openPayments, QWidget* parent)
    : state::ConsumerWidget(parent), openPayments_(std::move(openPayments)) {
  setObjectName(QStringLiteral("RedListSection"));
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(redListProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void RedListSection::build() {
  const state::AsyncValue<QList<RedListRow>> red = watch(redListProvider);
  // An unchanged result leaves the list's items as they are instead of building the cards again.
  if (desk::sameResult(listed_, red)) return;
  listed_ = red;
  // The retry closure may be called after the section is gone; the guarded pointer then makes it
  // do nothing.
  QPointer<RedListSection> self(this);
  std::vector<LazyItem> items;
  // The error is tested first, so a result with both an error and earlier rows shows the error.
  if (red.hasError()) {
    const QString message = red.errorText();
    items.push_back(LazyItem::widget([self, message] {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(redListProvider);
      });
    }));
  } else if (const QList<RedListRow>* rows = red.valueOrNull()) {
    std::vector<LazyItem> group;
    if (rows->isEmpty()) {
      group.push_back(LazyItem::widget([] { return StateView::empty(kVerifiedIcon, QStringLiteral("Qizil ro'yxat bo'sh")); }));
    } else {
      std::vector<std::function<QWidget*()>> cards;
      // Each factory keeps its own copy of the row, since the cards are made later, when the local
      // result no longer exists.
      for (const RedListRow& r : *rows) cards.push_back([r] { return static_cast<QWidget*>(new RedCard(r)); });
      group.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(std::move(cards), 360, 14)), FadeUp::stagger(1), 8));
    }
    group.push_back(LazyItem::widget([] { return desk::gap(14); }));
    const std::function<void()> open = openPayments_;
    group.push_back(LazyItem::fadeUp(LazyItem::widget([open] { return new PaymentsLink(open, 0, QMargins(10, 8, 10, 8)); }),
                                     FadeUp::stagger(2), 8));
    items.push_back(LazyItem(std::make_shared<LazyColumn>(std::move(group))));
  } else {
    items.push_back(LazyItem(std::make_shared<CardGrid>(
        std::vector<std::function<QWidget*()>>{[] { return static_cast<QWidget*>(new SkeletonCard(168)); },
                                               [] { return static_cast<QWidget*>(new SkeletonCard(168)); }},
        360, 14)));
  }
  list_->setChildren(std::move(items));
}
