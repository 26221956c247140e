/*
 * Builds the network dashboard from three separate results: the overview figures, the branch
 * comparison and the student rating. build() watches all three and gives the list new items that
 * hold copies of the results, so widgets can be made later without asking the providers again.
 * Each result has its own error with a retry, its own placeholder and its own content, so a
 * failure in one leaves the other blocks standing. The comparison and the rating share one list
 * item, in which NetworkLowerBlock sets them side by side or one above the other by the width it
 * gets.
 */
#include "screens/super_admin/overview_section.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/admin_providers.h"
#include "core/formatting.h"
#include "screens/branch_admin/desk_parts.h"
#include "screens/super_admin/network_rules.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/lazy_list.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

constexpr char16_t kAddBusinessIcon = 0xe729;  // Material "add_business"
constexpr QRgb kRowLine = 0xFFF1EDFA;
// Branch rows take these colours in turn; the row code counts modulo 4, so a colour added or
// removed here needs that number changed as well.
constexpr QRgb kSquares[] = {0xFF5B0EC7, 0xFFF28118, 0xFF2E90FA, 0xFF1FA971};
constexpr int kTopRows = 3;

// The coloured square before a branch's name.
class BranchSquare : public QWidget {
 public:
  explicit BranchSquare(QRgb colour) : colour_(colour) {
    setFixedSize(10, 10);
    setObjectName(QStringLiteral("square"));
  }
  QRgb colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour_));
    p.drawRoundedRect(rect(), 3, 3);
  }

 private:
  QRgb colour_;
};

QWidget* kpiGrid(const NetworkOverview& o) {
  const QColor green = QColor::fromRgba(AppColors::success);
  auto* grid = new KpiGrid(
      {new KpiCard(QStringLiteral("JAMI O'QUVCHILAR"), QString::number(o.students),
                   QStringLiteral("▲ ") + QString::number(o.newStudents) + QStringLiteral(" bu oy · mo'ljal 100 000+")),
       new KpiCard(QStringLiteral("TARMOQ O'RTACHA FOIZI"), trimNumber(o.avgPercent) + QLatin1Char('%'),
                   QStringLiteral("Formula: ") + o.formula, green),
       new KpiCard(QStringLiteral("QIZIL RO'YXATDA"), QString::number(o.redList),
                   trimNumber(o.redListShare) + QStringLiteral("% · foizi 100% dan past"),
                   QColor::fromRgba(AppColors::danger)),
       new KpiCard(QStringLiteral("BUGUN EXAM URINISHLARI"), QString::number(o.examToday),
                   trimNumber(o.examPassShare) + QStringLiteral("% o'tdi · ") + trimNumber(o.examFailShare) +
                       QStringLiteral("% yiqildi"),
                   QColor::fromRgba(AppColors::ink), green)},
      14, 2);
  grid->setObjectName(QStringLiteral("networkKpi"));
  return grid;
}

// Gives the card as a list item, not a widget; build() turns it into one for the lower block. The
// cell builders run later and therefore capture their row by value.
std::shared_ptr<TableCard> compareTable(const BranchCompare& board) {
  const QString title = QStringLiteral("Filiallar taqqoslash");
  // With no branches the card keeps its title and shows an empty state in place of a table with
  // headings only.
  if (board.items.isEmpty())
    return std::make_shared<TableCard>(title, LazyItem::widget([] {
      return static_cast<QWidget*>(StateView::empty(kAddBusinessIcon, QStringLiteral("Filial yo'q")));
    }));
  std::vector<AppColumn> columns{
      {QStringLiteral("FILIAL"), 13},
      {QStringLiteral("O'QUVCHI"), 10},
      {QStringLiteral("O'RT. FOIZ"), 10},
      {QStringLiteral("QIZIL %"), 10},
      {QStringLiteral("FOYDA"), 10, Qt::AlignRight},
  };
  std::vector<AppDataRow> rows;
  for (qsizetype i = 0; i < board.items.size(); ++i) {
    const BranchCompareRow r = board.items.at(i);
    // The colour follows the row's position and not the branch: rows 0 to 3 get the four colours
    // and row 4 starts again with the first, so a branch changes colour when the order changes.
    const QRgb square = kSquares[i % 4];
    AppDataRow dr;
    dr.cells.push_back([r, square](const CellContext&) -> QWidget* {
      auto* w = new QWidget;
      auto* l = new QHBoxLayout(w);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(10);
      l->addWidget(new BranchSquare(square), 0, Qt::AlignVCenter);
      l->addWidget(new AdminCell(r.name, std::nullopt, 800, 3), 1, Qt::AlignVCenter);
      return w;
    });
    dr.cells.push_back([r](const CellContext&) -> QWidget* { return new AdminCell(QString::number(r.students)); });
    dr.cells.push_back([r](const CellContext&) -> QWidget* {
      auto* t = new AppText(r.avgPercentLabel,
                            desk::heading(13.5, 800, r.isBelowNorm ? AppColors::danger : AppColors::success, true));
      t->setObjectName(QStringLiteral("avgPercent"));
      return t;
    });
    dr.cells.push_back([r](const CellContext&) -> QWidget* {
      // Here the colour is worked out from the label itself: "15%" stays grey, "15,1%" turns red.
      auto* c = new AdminCell(r.redListLabel, QColor::fromRgba(network_rules::redListColour(r.redListLabel)), 700);
      c->setObjectName(QStringLiteral("redList"));
      return c;
    });
    dr.cells.push_back([r](const CellContext&) -> QWidget* {
      auto* c = new AdminCell(formatMoney(r.profit) + QStringLiteral(" so'm"), std::nullopt, 800);
      c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      return c;
    });
    rows.push_back(std::move(dr));
  }
  // An optional message that comes with the comparison; the card gets it as its note in the alert
  // tone, and without a message the optional stays empty.
  std::optional<QString> note = board.alertMessage;
  return std::make_shared<TableCard>(title, LazyItem(std::make_shared<AppDataTable>(columns, rows, 560)), note,
                                     TableNoteTone::alert);
}

// Gives the bare row when it is the last one and otherwise a box holding the row and its line, so
// the name "topStudent" is on the inner row and not always on the returned widget.
QWidget* topRow(const RatingRow& r, bool first, bool last) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("topStudent"));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 8, 0, 8);
  l->setSpacing(10);
  auto* pos = new AppText(r.positionLabel,
                          desk::heading(14, 800, first ? AppColors::accent : AppColors::faintText, true));
  pos->setObjectName(QStringLiteral("position"));
  pos->setFixedWidth(18);
  l->addWidget(pos, 0, Qt::AlignVCenter);
  auto* col = new QWidget;
  auto* cl = new QVBoxLayout(col);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(2);
  auto* name = new AppText(r.fullName, desk::text(13.5, 800, AppColors::ink));
  name->setMaxLines(3);
  auto* sub = new AppText(r.subLabel + QStringLiteral(" · ") + QString::number(r.daysSinceEnroll) + QStringLiteral(" kun"),
                          desk::text(11.5, 600, AppColors::mutedText));
  sub->setMaxLines(2);
  cl->addWidget(name);
  cl->addWidget(sub);
  // The name column takes the stretch, which keeps the position at the left edge and pushes the
  // percentage to the right one.
  l->addWidget(col, 1, Qt::AlignVCenter);
  auto* pct = new AppText(r.percentLabel,
                          desk::heading(14, 800, r.isRedList ? AppColors::danger : AppColors::success, true));
  pct->setObjectName(QStringLiteral("percent"));
  l->addWidget(pct, 0, Qt::AlignVCenter);
  if (last) return row;
  // A thin line under every row but the last.
  auto* box = new QWidget;
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(0);
  bl->addWidget(row);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  // A plain QWidget paints its palette's Window colour only with this switched on; without it the
  // line would take up its pixel and stay unseen.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(kRowLine));
  line->setPalette(pal);
  bl->addWidget(line);
  return box;
}

// Shows the first rows in the order the board brings them, without sorting, so the order of the
// items decides who counts as top.
QWidget* topStudents(const RatingBoard& board) {
  QWidget* body;
  // The type is spelled out because kTopRows is an int and size() a qsizetype. Two items give 2
  // rows, ten give 3, and none leads to the empty state.
  const qsizetype n = std::min<qsizetype>(kTopRows, board.items.size());
  if (n == 0) {
    body = StateView::empty(AppIcons::trophy, QStringLiteral("O'quvchi yo'q"));
  } else {
    body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 6, 0, 0);
    l->setSpacing(0);
    // With a single student the row is first and last at once: accent colour on the position and
    // no line below.
    for (qsizetype i = 0; i < n; ++i) l->addWidget(topRow(board.items.at(i), i == 0, i == n - 1));
  }
  PanelCard::Options o;
  o.title = QStringLiteral("Top o'quvchilar");
  o.child = body;
  auto* card = new PanelCard(o);
  card->setObjectName(QStringLiteral("topStudents"));
  return card;
}

// One block of the lower line by its provider's state.
template <class T>
QWidget* lowerBlock(const state::AsyncValue<T>& v, std::function<void()> retry,
                    const std::function<QWidget*(const T&)>& data) {
  // The error is tested before the value, so a failed load shows its message and retry even if a
  // value is held too; with neither, the placeholder stands in.
  if (v.hasError()) return StateView::error(v.errorText(), std::move(retry));
  if (const T* value = v.valueOrNull()) return data(*value);
  return new SkeletonCard(240);
}

}  // namespace

// ---------------------------------------------------------------- lower block

NetworkLowerBlock::NetworkLowerBlock(QWidget* compare, QWidget* top, QWidget* parent)
    : PlacedBox(parent), compare_(compare), top_(top) {
  setObjectName(QStringLiteral("networkLower"));
  // Takes over both blocks as children; place() then sets their geometry by hand, with no layout
  // involved.
  compare_->setParent(this);
  top_->setParent(this);
}

// Measures and lays out in one routine: without apply it only returns the height needed at this
// width, with apply it also moves the children. Both passes share the same arithmetic, so the
// height reported fits the positions set; a change to gaps or shares belongs in both uses.
int NetworkLowerBlock::place(int width, bool apply) const {
  // A placeholder card keeps its fixed height.
  auto heightOf = [](QWidget* w, int width) { return std::max(PlacedBox::heightOf(w, width), w->minimumHeight()); };
  if (sideBySideAt(width)) {
    // Three fifths of what the 18-pixel gap leaves go to the comparison. At a width of 1000 that
    // is 982 * 3 / 5 = 589, and the rating gets 1000 - 18 - 589 = 393; taking the rest by
    // subtraction leaves no pixel lost to rounding.
    const int left = (width - 18) * 3 / 5;
    const int right = width - 18 - left;
    const int hl = heightOf(compare_, left), hr = heightOf(top_, right);
    if (apply) {
      compare_->setGeometry(0, 0, left, hl);
      top_->setGeometry(left + 18, 0, right, hr);
    }
    // Each block keeps its own height, so the taller one decides: 300 and 200 give 300.
    return std::max(hl, hr);
  }
  const int hl = heightOf(compare_, width), hr = heightOf(top_, width);
  if (apply) {
    compare_->setGeometry(0, 0, width, hl);
    top_->setGeometry(0, hl + 18, width, hr);
  }
  // Stacked heights add up with the gap: 300 and 200 give 518, with the rating starting at 318.
  return hl + 18 + hr;
}

// ---------------------------------------------------------------- section

NetworkOverviewSection::NetworkOverviewSection(QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(QStringLiteral("NetworkOverviewSection"));
  list_ = new LazyListView;
  Refreshable::Options ro;
  // The same three providers that build() watches; a block added there has to be listed here too,
  // or a refresh would pass it by.
  ro.providers = {RefreshProvider(networkOverviewProvider), RefreshProvider(branchCompareProvider),
                  RefreshProvider(networkRatingProvider)};
  ro.child = list_;
  refresh_ = new Refreshable(ro, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(refresh_);
}

// Runs again when a watched result changes and replaces all items, so nothing in the list has to
// be updated in place.
void NetworkOverviewSection::build() {
  const state::AsyncValue<NetworkOverview> overview = watch(networkOverviewProvider);
  const state::AsyncValue<BranchCompare> compare = watch(branchCompareProvider);
  const state::AsyncValue<RatingBoard> rating = watch(networkRatingProvider);
  QPointer<NetworkOverviewSection> self(this);
  // Makes a retry for one provider. The provider is captured by reference and must outlive the
  // button; the section is held through a guarded pointer, so a late press after it has gone does
  // nothing.
  auto retry = [self](auto& provider) {
    return [self, &provider] {
      if (self) self->container().invalidate(provider);
    };
  };
  std::vector<LazyItem> items;
  // The overview is captured by value, and its state is looked at only when the list makes the
  // widget.
  items.push_back(LazyItem::fadeUp(LazyItem::widget([overview, retry]() -> QWidget* {
                                     if (overview.hasError())
                                       return StateView::error(overview.errorText(), retry(networkOverviewProvider));
                                     if (const NetworkOverview* o = overview.valueOrNull()) return kpiGrid(*o);
                                     return new SkeletonCard(110);
                                   }),
                                   {}, 10));
  items.push_back(LazyItem::widget([] { return desk::gap(18); }));
  items.push_back(LazyItem::widget([self, compare, rating, retry]() -> QWidget* {
    // Spelled out as std::function because lowerBlock() deduces T from this argument as well, and
    // a bare lambda would not match the template.
    const std::function<QWidget*(const BranchCompare&)> table = [self](const BranchCompare& b) -> QWidget* {
      QWidget* w = compareTable(b)->build(AppContext::of(self.data()));
      w->setObjectName(QStringLiteral("compareTable"));
      return w;
    };
    const std::function<QWidget*(const RatingBoard&)> top = [](const RatingBoard& b) { return topStudents(b); };
    // Each block fades in with its own delay step, and the fade wraps whatever lowerBlock() gives,
    // be it an error, a placeholder or data.
    return new NetworkLowerBlock(
        new FadeUp(lowerBlock(compare, retry(branchCompareProvider), table), FadeUp::stagger(1), 10),
        new FadeUp(lowerBlock(rating, retry(networkRatingProvider), top), FadeUp::stagger(2), 10));
  }));
  list_->setChildren(std::move(items));
}
