/*
 * Shows teacher quality from one watched provider. build() turns the provider's state into list
 * items: an error with a retry, a skeleton, or a table with an optional alert below it. The table
 * holds cell factories with their own copies of the row, so a cell does not depend on the board
 * that build() read. FailBar paints its bar by hand and leaves the label to a child widget on the
 * right. The bar and the chip take their colours from the same verdict lookup, so they agree
 * within a row.
 */
#include "screens/super_admin/quality_section.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/admin_providers.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/super_admin/admin_shared.h"
#include "screens/super_admin/network_rules.h"
#include "theme/app_colors.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"

namespace {

constexpr char16_t kVerifiedIcon = 0xef76;  // Material "verified"
constexpr QRgb kTrack = 0xFFF1EDFA;
// The layout margin, the size hints and the painting share these sizes, so the label starts at x =
// 56 + 8 = 64 wherever the bar is drawn.
constexpr int kBarWidth = 56;
constexpr int kBarHeight = 7;
constexpr int kBarGap = 8;

AppTextStyle failStyle(QColor colour) {
  AppTextStyle s = desk::heading(13.5, 800, colour.rgba(), true);
  return s;
}

// The server's alert under the table.
class AlertBox : public QWidget {
 public:
  explicit AlertBox(const QString& message) {
    setObjectName(QStringLiteral("qualityAlert"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(16, 14, 16, 14);
    text_ = new AppText(message, desk::text(13, 700, 0xFFB3383C));
    l->addWidget(text_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFFF3C6C8), 1));
    p.setBrush(QColor::fromRgba(0xFFFCE9EA));
    // Pulled in by half a pixel so that the 1 px border lies fully inside the widget; drawn on
    // rect() itself, half of the line would be clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  AppText* text_;
};

QWidget* verdictChip(const TeacherQualityRow& r) {
  const network_rules::VerdictColours c = network_rules::verdictColours(r.verdict);
  auto* pill = new AdminPill(r.verdictLabel, {QColor::fromRgba(c.fill), QColor::fromRgba(c.text)}, 11);
  pill->setObjectName(QStringLiteral("verdict"));
  auto* holder = new QWidget;
  auto* l = new QHBoxLayout(holder);
  l->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare width, so the pill keeps its own size and sits at the right edge,
  // in line with the right-aligned XULOSA column.
  l->addStretch();
  l->addWidget(pill, 0, Qt::AlignVCenter);
  return holder;
}

std::shared_ptr<TableCard> qualityTable(const TeacherQualityBoard& board) {
  std::vector<AppColumn> columns{
      {QStringLiteral("TEACHER"), 16},
      {QStringLiteral("FILIAL"), 10},
      {QStringLiteral("TASDIQLAGAN"), 10},
      {QStringLiteral("YIQILISH %"), 12},
      {QStringLiteral("XULOSA"), 14, Qt::AlignRight},
  };
  // The cells below are pushed in the order of the columns above; a new column needs its cell at
  // the same position. The lambdas capture r by value because the loop variable only refers into
  // board.
  std::vector<AppDataRow> rows;
  for (const TeacherQualityRow& r : board.items) {
    AppDataRow dr;
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new PersonCell(r.fullName); });
    dr.cells.push_back(
        [r](const CellContext&) -> QWidget* { return new AdminCell(r.branch, QColor::fromRgba(AppColors::mutedText)); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new AdminCell(r.approvedLabel, std::nullopt, 800); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new FailBar(r); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return verdictChip(r); });
    rows.push_back(std::move(dr));
  }
  return std::make_shared<TableCard>(std::nullopt, LazyItem(std::make_shared<AppDataTable>(columns, rows, 720)));
}

}  // namespace

// ---------------------------------------------------------------- fail bar

FailBar::FailBar(const TeacherQualityRow& row, QWidget* parent)
    : QWidget(parent),
      fill_(network_rules::failBarFill(row.barPercent)),
      colour_(QColor::fromRgba(network_rules::verdictColours(row.verdict).bar)) {
  setObjectName(QStringLiteral("failBar"));
  auto* l = new QHBoxLayout(this);
  // The bar is painted, not laid out, so this margin is what keeps the label off it.
  l->setContentsMargins(kBarWidth + kBarGap, 0, 0, 0);
  auto* label = new AppText(row.failLabel, failStyle(colour_));
  label->setMaxLines(1);
  label->setObjectName(QStringLiteral("failLabel"));
  l->addWidget(label, 1, Qt::AlignVCenter);
}

// At least 56 + 8 + 30 = 94 wide and 20 high, however short the label is.
QSize FailBar::sizeHint() const { return QWidget::sizeHint().expandedTo({kBarWidth + kBarGap + 30, 20}); }
QSize FailBar::minimumSizeHint() const { return {kBarWidth + kBarGap, 18}; }

void FailBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Centred vertically: a height of 20 gives a top of (20 - 7) / 2.0 = 6.5. Dividing by 2.0 keeps
  // the half pixel.
  const QRectF track(0, (height() - kBarHeight) / 2.0, kBarWidth, kBarHeight);
  p.setBrush(QColor::fromRgba(kTrack));
  p.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
  // A zero share leaves the empty track as it is.
  if (fill_ <= 0) return;
  p.setBrush(colour_);
  // A fill_ of 0.25 covers 14 of the 56 px. No upper limit is applied here, so fill_ has to arrive
  // as a share of at most 1.
  p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(kBarWidth * fill_, kBarHeight)), kBarHeight / 2.0, kBarHeight / 2.0);
}

// ---------------------------------------------------------------- section

TeacherQualitySection::TeacherQualitySection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("TeacherQualitySection"));
  list_ = new LazyListView;
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(teacherQualityProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

void TeacherQualitySection::build() {
  const state::AsyncValue<TeacherQualityBoard> board = watch(teacherQualityProvider);
  // The retry callback can outlive this section; the pointer then reads null and the press does
  // nothing.
  QPointer<TeacherQualitySection> self(this);
  std::vector<LazyItem> items;
  // The error is tested first, so it is shown even if a value is held as well. With neither an
  // error nor a value, the skeleton stands in.
  if (board.hasError()) {
    const QString message = board.errorText();
    items.push_back(LazyItem::widget([self, message]() -> QWidget* {
      return StateView::error(message, [self] {
        if (self) self->container().invalidate(teacherQualityProvider);
      });
    }));
  } else if (const TeacherQualityBoard* b = board.valueOrNull()) {
    const TeacherQualityBoard data = *b;
    if (data.items.isEmpty())
      items.push_back(LazyItem::fadeUp(LazyItem::widget([] {
                                         return static_cast<QWidget*>(
                                             StateView::empty(kVerifiedIcon, QStringLiteral("Teacher yo'q")));
                                       }),
                                       FadeUp::stagger(1), 10));
    else
      items.push_back(LazyItem::fadeUp(LazyItem(qualityTable(data)), FadeUp::stagger(1), 10));
    // Independent of the table: a board without teachers can still carry an alert, which then
    // follows the empty state.
    if (data.alertMessage) {
      items.push_back(LazyItem::widget([] { return desk::gap(14); }));
      const QString message = *data.alertMessage;
      items.push_back(LazyItem::fadeUp(LazyItem::widget([message]() -> QWidget* { return new AlertBox(message); }),
                                       FadeUp::stagger(2), 10));
    }
  } else {
    items.push_back(LazyItem::widget([] { return static_cast<QWidget*>(new SkeletonCard(300)); }));
  }
  list_->setChildren(std::move(items));
}
