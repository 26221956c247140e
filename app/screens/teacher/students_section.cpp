/*
 * Turns the watched page of students into a header with the total and the red list count, above a
 * table or a card grid. build() stores the provider's value and forces relayout(), while an
 * unforced call returns early unless the form has changed. From there relayout() either leaves
 * equal rows alone, refills the list already on screen, or hands a whole new body to
 * swapContent(). Table and cards share the column set and the row builder below, so a change to a
 * cell shows in both.
 */
#include "screens/teacher/students_section.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/models/holat.h"
#include "core/org_providers.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/refreshable.h"
#include "widgets/retire.h"

namespace {

constexpr char16_t kGroupIcon = 0xe7ef;  // Material "group"

// Tabular digits have equal widths, so numbers line up from row to row. The header total copies
// this style and changes only the size.
AppTextStyle monoStyle(QRgb colour) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = 13.5;
  s.weight = 700;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(colour);
  s.tabular = true;
  return s;
}

QWidget* mono(const QString& text, QRgb colour = AppColors::ink) { return new AppText(text, monoStyle(colour)); }

// The trailing stretch takes the spare width, so the child stays at the left edge of its cell
// instead of being spread over it.
QWidget* leftAligned(QWidget* child) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(child);
  l->addStretch(1);
  return w;
}

// The red "Qizil ro'yxatda: n" pill.
class RedPill : public QWidget {
 public:
  explicit RedPill(int count) : text_(QStringLiteral("Qizil ro'yxatda: ") + QString::number(count)) {
    setObjectName(QStringLiteral("redPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QString text() const { return text_; }
  // Measured with the same pillFont() that paintEvent() draws with, so the text fits. The extra 24
  // leaves 12 pixels on either side of the centred text.
  QSize sizeHint() const override { return {QFontMetrics(pillFont()).horizontalAdvance(text_) + 24, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFCE9EA));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(pillFont());
    p.setPen(QColor::fromRgba(AppColors::danger));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QFont pillFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    return f;
  }
  QString text_;
};

// Cells are matched to columns by position: studentRow() must push its five cells in this order.
std::vector<AppColumn> studentColumns() {
  return {
      {QStringLiteral("O'QUVCHI"), 3, Qt::AlignLeft, false, false},
      {QStringLiteral("JORIY QADAM"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("FOIZ"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("KELGANIGA"), 2, Qt::AlignLeft, false, false},
      {QStringLiteral("HOLAT"), 2, Qt::AlignRight, false, false},
  };
}

// Each cell builder captures its values by copy, so it can run after the StudentRow is gone. A
// student without stats gets the defaults of StudentStatsRow and a percent in the danger colour,
// yet redListCount() leaves that student out.
AppDataRow studentRow(const StudentRow& s) {
  const StudentStatsRow st = s.stats.value_or(StudentStatsRow{});
  const bool red = !s.stats || st.isRedList;
  AppDataRow r;
  r.cells.push_back([name = s.fullName](const CellContext&) { return new PersonCell(name); });
  r.cells.push_back([step = st.currentStep](const CellContext&) {
    return leftAligned(mono(QStringLiteral("Qadam ") + QString::number(step)));
  });
  r.cells.push_back([pct = studentPercentText(st.percent), red](const CellContext&) {
    return leftAligned(mono(pct, red ? AppColors::danger : AppColors::success));
  });
  r.cells.push_back([days = st.daysSinceEnroll](const CellContext&) {
    return leftAligned(mono(QString::number(days) + QStringLiteral(" kun"), AppColors::mutedText));
  });
  // Without stats the chip is set directly to ochiq, so the default status word is not consulted.
  r.cells.push_back([kind = s.stats ? studentStatusChip(st.status) : StatusChipKind::ochiq](const CellContext&) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch(1);
    l->addWidget(new StatusChip(kind));
    return w;
  });
  return r;
}

QWidget* listSkeleton() {
  auto* list = new LazyListView;
  Skeleton::Options bar;
  bar.width = 240;
  bar.height = 16;
  auto* head = new QWidget;
  auto* hl = new QVBoxLayout(head);
  // The same bottom margin as the real header, which keeps the gap above the rows when data
  // replaces the skeleton.
  hl->setContentsMargins(0, 0, 0, 14);
  hl->addWidget(new Skeleton(bar));
  PanelCard::Options po;
  po.child = new SkeletonParagraph(7);
  list->setChildren({LazyItem::adopt(head), LazyItem::adopt(new PanelCard(po))});
  return list;
}

}  // namespace

QString studentPercentText(const QString& percent) {
  QString t = percent;
  // The check for "." protects whole numbers: without it "100" would lose its zeros and become
  // "1%". With it "10.00" loses ".00" and gives "10%", while "10.05" has no trailing zero and
  // stays.
  if (t.contains(QLatin1Char('.'))) t.remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  return t + QLatin1Char('%');
}

StatusChipKind studentStatusChip(const QString& status) {
  switch (oquvchiHolatiFrom(status)) {
    case OquvchiHolati::examTalab: return StatusChipKind::examTalab;
    case OquvchiHolati::examQulfi: return StatusChipKind::examQulfi;
    case OquvchiHolati::qizilRoyxat: return StatusChipKind::qizilRoyxat;
    case OquvchiHolati::bloklangan: return StatusChipKind::bloklangan;
    case OquvchiHolati::ochiq: break;
  }
  return StatusChipKind::ochiq;
}

int redListCount(const QList<StudentRow>& rows) {
  int n = 0;
  for (const StudentRow& r : rows)
    if (r.stats && r.stats->isRedList) ++n;
  return n;
}

TeacherStudentsSection::TeacherStudentsSection(QWidget* parent)
    : SwapSection(QStringLiteral("TeacherStudentsSection"), parent) {}

void TeacherStudentsSection::build() {
  page_ = watch(teacherStudentsProvider);
  // Forced, because new data can arrive while the form stays the same, and an unforced call would
  // then return early.
  relayout(true);
}

void TeacherStudentsSection::relayout(bool force) {
  // A compact window gives form 0 at any width. Otherwise a section 839 wide gives 1 and one 840
  // wide gives 0.
  const bool compact = AppContext::of(this).isCompact();
  // 0: table (cards below its minimum), 1: card grid.
  const int form = !compact && width() < 840 ? 1 : 0;
  if (!force && form == shownForm_) return;
  // The retry callback below may be called after the section is destroyed; the guarded pointer is
  // null by then.
  QPointer<TeacherStudentsSection> self(this);
  QWidget* next = nullptr;
  // A value wins over an error: the error view appears only when there is no page to show.
  if (const Paged<StudentRow>* page = page_.valueOrNull()) {
    // The same rows in the same form (a refresh under way keeps them).
    const bool sameForm = list_ && form == shownForm_;
    // A refresh mostly brings equal rows: rebuilding every visible row for
    // them would make the frame they arrive in the worst.
    if (sameForm && page->total == shownTotal_ && (page->items.isSharedWith(shownRows_) || page->items == shownRows_))
      return;
    shownForm_ = form;
    // Copying a QList shares its buffer, so a later pass over the same page meets the
    // isSharedWith() test without comparing rows.
    shownRows_ = page->items;
    shownTotal_ = page->total;
    AppTextStyle ts = monoStyle(AppColors::ink);
    ts.size = 14;
    auto* total = new AppText(QString::number(page->total) + QStringLiteral(" o'quvchi"), ts);
    total->setObjectName(QStringLiteral("studentsTotal"));
    // Counts the rows in items, while the total beside it is the page's own number. At zero the
    // pill is left out.
    const int red = redListCount(page->items);
    auto* row = new HeaderRow(total, red > 0 ? new RedPill(red) : nullptr);
    std::vector<LazyItem> items;
    if (sameForm && header_) {
      // New rows in the list shown: its header stays (its entrance is over).
      QLayout* hl = header_->layout();
      // The old row has to leave the layout first, or the new one would be added beneath it.
      AppRetire::clear(hl);
      hl->addWidget(row);
    } else {
      header_ = new QWidget;
      auto* hl = new QVBoxLayout(header_);
      hl->setContentsMargins(0, 0, 0, 14);
      hl->addWidget(row);
    }
    items.push_back(LazyItem::fadeUp(LazyItem::adopt(header_)));
    if (page->items.isEmpty()) {
      items.push_back(LazyItem::widget(
          [] { return StateView::empty(kGroupIcon, QStringLiteral("Hali o'quvchi biriktirilmagan")); }));
    } else if (form == 1) {
      std::vector<std::function<QWidget*()>> cards;
      for (const StudentRow& s : page->items)
        cards.push_back([s] { return new DataRowCard(studentColumns(), studentRow(s)); });
      items.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<CardGrid>(cards, 300, 14)),
                                       std::chrono::milliseconds(30)));
    } else {
      std::vector<AppDataRow> rows;
      for (const StudentRow& s : page->items) rows.push_back(studentRow(s));
      items.push_back(LazyItem::fadeUp(LazyItem(std::make_shared<AppDataTable>(studentColumns(), rows, 720)),
                                       std::chrono::milliseconds(30)));
    }
    // The list is already in the body, so swapContent() is skipped; next is still null on this
    // path.
    if (sameForm) {
      list_->setChildren(std::move(items));
      return;
    }
    list_ = new LazyListView;
    list_->setChildren(std::move(items));
    Refreshable::Options ro;
    ro.providers = {RefreshProvider(teacherStudentsProvider)};
    ro.child = list_;
    next = new Refreshable(ro);
  } else {
    shownForm_ = form;
    // Forgetting the list makes the next page build a full body. If list_ and the shown rows were
    // kept, an equal page would return early and leave the skeleton or error view standing.
    list_ = nullptr;
    header_ = nullptr;
    shownRows_.clear();
    shownTotal_ = -1;
    if (page_.hasError()) {
      next = StateView::error(page_.errorText(), [self] {
        if (self) self->container().invalidate(teacherStudentsProvider);
      });
    } else {
      next = listSkeleton();
    }
  }
  swapContent(next);
}
