/*
 * Shows exam result cards in a grid whose columns and card layout follow the width. build() stores
 * the watched value and forces relayout(), which picks the grid, cuts the cards into rows and
 * swaps in a list, an empty state, an error or a skeleton. An unforced relayout() works from the
 * stored value and stops early while the grid's shape is unchanged. Rows are described as
 * functions holding copies of their cards, so they do not read the section's members.
 */
#include "screens/teacher/exam_results_section.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/exam_repository.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/layout_rows.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

constexpr char16_t kFactCheckIcon = 0xf0c5;  // Material "fact_check"
constexpr QRgb kCardBorder = 0xFFE7E2F2;
// Serves both as the spacing in the rows and in the cell width that examResultsGrid computes, so
// the choice of dense cards matches the gaps laid out.
constexpr int kGap = 14;

AppTextStyle textStyle(double size, int weight, QRgb colour) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(colour);
  return s;
}

// Items side by side, wrapping: 16 px between items, 6 px between lines.
class Flow : public QWidget {
 public:
  // The items become children of this widget, which then owns them; no layout manages them, so
  // place() sets their geometry.
  explicit Flow(std::vector<QWidget*> items) : items_(std::move(items)) {
    for (QWidget* w : items_) w->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  // The 200 is only a nominal width for the hint; the height for a real width comes from
  // heightForWidth.
  QSize sizeHint() const override { return {200, place(200, false)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // One pass both measures and places, so the reported height agrees with the geometry set. With
  // items 90, 80 and 60 wide, all 16 high, in a width of 200, the second starts at 106 and ends at
  // 186; the third would start at 202, so it wraps to y = 22 and the result is 38.
  int place(int width, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* w : items_) {
      const int iw = std::min(width, w->sizeHint().width());
      // A plain widget without a height-for-width rule returns -1 here, and its size hint is used
      // instead.
      const int ih = w->heightForWidth(iw) > 0 ? w->heightForWidth(iw) : w->sizeHint().height();
      if (x > 0 && x + iw > width) {
        x = 0;
        y += line + 6;
        line = 0;
      }
      if (apply) w->setGeometry(x, y, iw, ih);
      x += iw + 16;
      line = std::max(line, ih);
    }
    // The last line's height is added here because y only advances on a wrap; no gap follows it.
    return items_.empty() ? 0 : y + line;
  }
  std::vector<QWidget*> items_;
};

// The pale red box with the wrong-steps note.
class NoteBox : public QWidget {
 public:
  explicit NoteBox(const QString& text) {
    setObjectName(QStringLiteral("wrongSteps"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 8, 12, 8);
    l->addWidget(new AppText(text, textStyle(12, 700, AppColors::danger)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFCE9EA));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// The 34-px initials disc.
class InitialsDisc : public QWidget {
 public:
  explicit InitialsDisc(const QString& initials) : initials_(initials) { setFixedSize(34, 34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::brandTint));
    p.drawEllipse(rect());
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(AppColors::brand));
    p.drawText(rect(), Qt::AlignCenter, initials_);
  }

 private:
  QString initials_;
};

// The disc is held at the top, so it stays level with the name when the texts wrap, and the text
// column takes the remaining width.
QWidget* personPart(const ExamResultCard& card) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  l->addWidget(new InitialsDisc(card.initials), 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  auto* name = new AppText(card.fullName, textStyle(14, 700, AppColors::ink));
  name->setMaxLines(2);
  auto* title = new AppText(card.title, textStyle(11.5, 600, AppColors::mutedText));
  title->setMaxLines(2);
  col->addWidget(name);
  col->addWidget(title);
  l->addLayout(col, 1);
  return w;
}

// The stretch takes the spare width, keeping the chip at the left instead of spread across the
// card.
QWidget* chipBox(const QString& status) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  auto* chip = new StatusChip(chipFromName(status));
  chip->setObjectName(QStringLiteral("statusChip"));
  l->addWidget(chip);
  l->addStretch(1);
  return w;
}

}  // namespace

// At width 700 in a wide window, (700 - 56) / 314 allows 2 columns; if both are used, each cell is
// (644 - 14) / 2 = 315, under 360, so the cards are dense. At 900 the target is 380, still 2
// columns, but the cells are 415 and not dense. A width too small for one target, even zero, is
// clamped to 1, and a single column is never dense.
ExamResultsGrid examResultsGrid(bool compactWindow, double width, int cards) {
  const double g = compactWindow ? 14 : 28;
  const double target = compactWindow || width >= 840 ? 380 : 314;
  const int max = std::clamp(int(std::floor((width - 2 * g) / target)), 1, 3);
  ExamResultsGrid out;
  out.columns = gridColumns(max, cards);
  out.dense = out.columns >= 2 && (width - 2 * g - (out.columns - 1) * kGap) / out.columns < 360;
  return out;
}

// Any other tone gets the border colour, so the bar blends with the card's outline.
QRgb examToneColour(const QString& tone) {
  if (tone == QLatin1String("pass")) return AppColors::success;
  if (tone == QLatin1String("fail")) return AppColors::danger;
  return kCardBorder;
}

ExamResultCardView::ExamResultCardView(const ExamResultCard& card, bool dense, QWidget* parent)
    : QWidget(parent), dense_(dense), bar_(examToneColour(card.tone)) {
  setObjectName(QStringLiteral("examResultCard"));
  auto* l = new QVBoxLayout(this);
  // The extra 4 on the left is the width of the bar drawn by paintEvent, which keeps the content
  // clear of it.
  l->setContentsMargins(18 + 4, 16, 18, 16);
  l->setSpacing(0);
  // Dense cards put the chip below the person, leaving the names the full width; the chip's object
  // name is the same in both forms.
  if (dense) {
    l->addWidget(personPart(card));
    l->addSpacing(10);
    l->addWidget(chipBox(card.status));
  } else {
    auto* chip = new StatusChip(chipFromName(card.status));
    chip->setObjectName(QStringLiteral("statusChip"));
    l->addWidget(new HeaderRow(personPart(card), chip));
  }
  l->addSpacing(12);
  std::vector<QWidget*> metrics;
  for (const QString& m : card.metrics) metrics.push_back(new AppText(m, textStyle(12.5, 600, AppColors::ink)));
  l->addWidget(new Flow(std::move(metrics)));
  if (card.wrongStepsNote) {
    l->addSpacing(10);
    l->addWidget(new NoteBox(*card.wrongStepsNote));
  }
}

void ExamResultCardView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(r, 14, 14);
  p.setPen(QPen(QColor::fromRgba(kCardBorder), 1));
  p.setBrush(Qt::white);
  p.drawPath(outline);
  // The bar is a plain rectangle, so this clip is what makes it follow the rounded corners.
  p.setClipPath(outline);
  p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), QColor::fromRgba(bar_));
}

QList<QList<ExamResultCard>> TeacherExamResultsSection::chunks(const QList<ExamResultCard>& cards, int columns) {
  QList<QList<ExamResultCard>> out;
  // A column count below 1 would keep the loop from advancing. Seven cards in 3 columns give rows
  // of 3, 3 and 1.
  const int n = std::max(1, columns);
  for (int i = 0; i < cards.size(); i += n) out.push_back(cards.mid(i, n));
  return out;
}

TeacherExamResultsSection::TeacherExamResultsSection(QWidget* parent)
    : SwapSection(QStringLiteral("TeacherExamResultsSection"), parent) {}

void TeacherExamResultsSection::build() {
  cards_ = watch(examResultsProvider);
  // Forced, because the key compared in relayout() covers only the grid's shape and would miss
  // changed cards.
  relayout(true);
}

void TeacherExamResultsSection::relayout(bool force) {
  const bool compact = AppContext::of(this).isCompact();
  const QList<ExamResultCard>* cards = cards_.valueOrNull();
  grid_ = examResultsGrid(compact, width(), cards ? int(cards->size()) : 0);
  // Widening from 900 to 950 in a wide window leaves columns and density as they were, so an
  // unforced call keeps the present content.
  const QString key = QStringLiteral("%1/%2").arg(grid_.columns).arg(grid_.dense);
  if (!force && key == shownKey_) return;
  shownKey_ = key;
  // The retry function may be called after the section is gone; the guarded pointer then reads
  // null and nothing happens.
  QPointer<TeacherExamResultsSection> self(this);
  QWidget* next = nullptr;
  auto retry = [self] {
    if (self) self->container().invalidate(examResultsProvider);
  };
  Refreshable::Options ro;
  ro.providers = {RefreshProvider(examResultsProvider)};
  // A value is tried before the error, so an error view appears only when there are no cards to
  // show, not even an empty list.
  if (cards && cards->isEmpty()) {
    ro.child = new RefreshableFill(StateView::empty(kFactCheckIcon, QStringLiteral("Imtihon natijasi yo'q")));
    next = new Refreshable(ro);
  } else if (cards) {
    // Copied so that the row functions keep the grid they were made for when grid_ changes later.
    const ExamResultsGrid grid = grid_;
    std::vector<LazyItem> rows;
    int i = 0;
    for (const QList<ExamResultCard>& chunk : chunks(*cards, grid.columns)) {
      // The time given to fadeUp grows by 30 ms a row and stops at 240 ms from the ninth row on,
      // so long lists do not wait ever longer.
      const int stagger = std::min(i++, 8);
      rows.push_back(LazyItem::fadeUp(LazyItem::widget([chunk, grid] {
                                        auto* row = new QWidget;
                                        auto* l = new QHBoxLayout(row);
                                        // The bottom margin makes the vertical gap between rows,
                                        // equal to the gap between cells.
                                        l->setContentsMargins(0, 0, 0, kGap);
                                        l->setSpacing(kGap);
                                        // A row with a single card spans the full width. A row of
                                        // two in a 3-column grid gets an empty widget as its third
                                        // cell, so its cards line up with those above.
                                        const bool one = chunk.size() == 1;
                                        const int cells = one ? 1 : grid.columns;
                                        for (int c = 0; c < cells; ++c) {
                                          if (c < chunk.size())
                                            l->addWidget(new ExamResultCardView(chunk[c], grid.dense), 1,
                                                         Qt::AlignTop);
                                          else
                                            l->addWidget(new QWidget, 1);
                                        }
                                        return row;
                                      }),
                                      std::chrono::milliseconds(30 * stagger)));
    }
    auto* list = new LazyListView;
    list->setChildren({LazyItem(std::make_shared<LazyColumn>(rows))});
    ro.child = list;
    next = new Refreshable(ro);
  } else if (cards_.hasError()) {
    next = StateView::error(cards_.errorText(), retry);
  } else {
    // Neither value nor error yet: the skeleton stands alone, without the Refreshable wrapper.
    auto* list = new LazyListView;
    list->setChildren({LazyItem::widget([] { return new SkeletonParagraph(6); })});
    next = list;
  }
  swapContent(next);
}
