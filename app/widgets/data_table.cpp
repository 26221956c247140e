/*
 * Lays out lists of records either as a framed table of rows or as a grid of cards, and decides
 * between the two from the width and the text scale. Both forms can be built whole or one piece at
 * a time; a piece carries its own share of the frame or the gap above it, so stacked pieces read
 * as one list. Measuring and placing run through the same functions with an apply switch, which
 * keeps a reported height equal to the height used. Table rows are rebound to new data when
 * recycled, so binding resets hover, press and dimming.
 */
#include "widgets/data_table.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_motion.h"
#include "theme/app_responsive.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/keyed_content.h"
#include "widgets/kit_accessible.h"
#include "widgets/layout_rows.h"
#include "widgets/retire.h"

// Picks the largest column count up to maxColumns that does not leave one item alone in the last
// row. With a maximum of 4 and 9 items, 9 % 4 is 1, so 4 is passed over, and 9 % 3 is 0, so the
// answer is 3. A maximum below 1 counts as 1, and the result is at least 1, so callers can divide
// by it.
int gridColumns(int maxColumns, int count) {
  const int n = std::max(1, maxColumns);
  if (count <= 1) return 1;
  if (n >= count) return count;
  for (int i = n; i >= 2; --i) {
    if (count % i != 1) return i;
  }
  // Reached when every count from n down to 2 leaves a remainder of one, as with 7 items and a
  // maximum of 3 (7 % 3 and 7 % 2 are both 1), or when n is 1.
  return n;  // the last row holds one item, drawn across the full width
}

namespace {

// The height a widget takes at a given width: its height-for-width when it has one, otherwise its
// size hint, held within its minimum and maximum. A null widget counts as 0, so an empty cell
// takes no height.
int hfw(const QWidget* w, int width) {
  if (!w) return 0;
  int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
  if (h < 0) h = w->sizeHint().height();
  // std::clamp needs its lower bound not above the upper one, so the upper bound is raised to the
  // minimum height first.
  return std::max(0, std::clamp(h, w->minimumHeight(), std::max(w->minimumHeight(), w->maximumHeight())));
}

// The line height of the base style is cleared, so these styles do not carry it over along with
// the family.
AppTextStyle bodyFont(double size, int weight, QRgb color) {
  return AppTheme::light().text.bodyMedium.ui().withSize(size).withWeight(weight).withLineHeight(std::nullopt).withColor(
      QColor::fromRgba(color));
}

// Cuts at a grapheme boundary, not after one QChar, so a surrogate pair or a letter with combining
// marks stays in one piece. When no boundary is found (an empty word gives -1) the word is
// returned as it is.
QString firstGrapheme(const QString& word) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = f.toNextBoundary();
  return word.left(end > 0 ? end : word.size());
}

}  // namespace

namespace DataTableLayout {
// Walks the items in rows of `columns` and returns the y below the last row, with `top` counted
// in; no items give back `top`. With apply false nothing is moved, so height queries and the real
// placement share this one calculation and cannot drift apart.
int placeRows(const std::vector<QWidget*>& items, int columns, int width, int gap, int runGap, bool loneLastFull,
              int top, bool apply) {
  const int k = std::max(1, columns);
  const int n = int(items.size());
  int y = top;
  for (int start = 0; start < n; start += k) {
    if (start > 0) y += runGap;
    const int end = std::min(n, start + k);
    // Needs at least two columns: in a single column each item already has the full width. Items
    // before the last row are never lone, because a row that ends at n is the last one.
    const bool lone = loneLastFull && k >= 2 && end == n && end - start == 1;
    const double itemW = lone ? width : (width - (k - 1) * gap) / double(k);
    std::vector<QRect> boxes;
    int rowH = 0;
    for (int i = start; i < end; ++i) {
      const int j = i - start;
      // Both edges are rounded from the exact position instead of adding up rounded widths, so the
      // error does not grow across the row. At width 600 with 3 columns and gap 14 the exact width
      // is 190.67: the boxes run 0 to 191, 205 to 395 and 409 to 600, ending exactly on the right
      // edge.
      const int x0 = int(std::lround(j * (itemW + gap)));
      const int x1 = int(std::lround(j * (itemW + gap) + itemW));
      const int h = hfw(items[size_t(i)], x1 - x0);
      rowH = std::max(rowH, h);
      boxes.emplace_back(x0, y, x1 - x0, h);
    }
    if (apply) {
      for (int i = start; i < end; ++i) {
        // A null item keeps its column empty and adds no height.
        if (QWidget* w = items[size_t(i)]) w->setGeometry(boxes[size_t(i - start)]);
      }
    }
    y += rowH;
  }
  return y;
}
}  // namespace DataTableLayout

// ---------------------------------------------------------------- PersonCell

QString PersonCell::initials(const QString& text) {
  // Compiled once. The Unicode option lets \s match blanks outside ASCII too, such as a no-break
  // space between two names.
  static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
  // A name that is empty or all blanks still gets a character for its disc.
  if (parts.isEmpty()) return QStringLiteral("?");
  QString out = firstGrapheme(parts[0]);
  // Just the first two words count: "Ali Valiyev Karim" gives "AV", and a single word gives one
  // letter.
  if (parts.size() >= 2) out += firstGrapheme(parts[1]);
  return out.toUpper();
}

// The name and subtitle are child texts, while the disc and initials are painted by the cell
// itself. The 44 used throughout is the 34 px disc plus a gap of 10 before the texts.
PersonCell::PersonCell(const QString& name, std::optional<QString> subtitle, std::optional<QColor> color,
                       QWidget* parent)
    : QWidget(parent),
      name_(name),
      initials_(initials(name)),
      color_(color.value_or(QColor::fromRgba(AppColors::brand))) {
  nameText_ = new AppText(name, bodyFont(14, 800, AppColors::ink), this);
  nameText_->setMaxLines(3);
  if (subtitle) {
    subtitleText_ = new AppText(*subtitle, bodyFont(11.5, 600, AppColors::mutedText), this);
    subtitleText_->setMaxLines(2);
  }
  // Texts wrap as the cell narrows, so layouts must ask for a height at the width they give.
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Height of the name and subtitle stacked with no gap. Both heightForWidth and resizeEvent use it,
// so the height asked for is the one the texts are centred in.
int PersonCell::columnHeight(int w) const {
  return hfw(nameText_, w) + (subtitleText_ ? hfw(subtitleText_, w) : 0);
}

// Wide enough for the wider of the two texts at its own hint; the height is then taken at that
// same width.
QSize PersonCell::sizeHint() const {
  const int textW = std::max(nameText_->sizeHint().width(), subtitleText_ ? subtitleText_->sizeHint().width() : 0);
  const int w = 44 + textW;
  return QSize(w, heightForWidth(w));
}

QSize PersonCell::minimumSizeHint() const { return QSize(44, 34); }

// At least as tall as the disc. The text width is kept at 1 or more, since a width below 44 would
// otherwise ask the texts for a negative one.
int PersonCell::heightForWidth(int w) const { return std::max(34, columnHeight(std::max(1, w - 44))); }

void PersonCell::resizeEvent(QResizeEvent*) {
  const int cw = std::max(1, width() - 44);
  const int ch = columnHeight(cw);
  // Centres the two texts as one block. If the cell is shorter than the block, y goes negative and
  // the overflow is shared between top and bottom: a height of 34 with a block of 50 starts at -8.
  int y = (height() - ch) / 2;
  const int nh = hfw(nameText_, cw);
  nameText_->setGeometry(44, y, cw, nh);
  if (subtitleText_) subtitleText_->setGeometry(44, y + nh, cw, hfw(subtitleText_, cw));
}

void PersonCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor disc = color_;
  disc.setAlphaF(0.12);
  p.setBrush(disc);
  // The disc is centred separately from the texts, and the division by 2.0 keeps the half pixel of
  // an odd spare height. Its size stays 34 while the initials follow the text scale.
  const QRectF r(0, (height() - 34) / 2.0, 34, 34);
  p.drawEllipse(r);
  p.setFont(AppFonts::font(bodyFont(12, 800, AppColors::ink), AppContext::of(this).textScale));
  p.setPen(color_);
  AppTextPaint::drawIn(p, r, Qt::AlignCenter, initials_);
}

// ---------------------------------------------------------------- CardGrid

namespace {

// One row (or, built whole, every row) of a grid's cards.
class GridRows : public HandPlaced {
 public:
  // columnsAt gives the column count for a width, so one class serves both a fixed count and a
  // count that follows the width. `top` is blank space above the first row, and a negative runGap
  // means the rows are spaced like the columns.
  GridRows(std::vector<QWidget*> items, std::function<int(int)> columnsAt, int gap, int top, bool loneLastFull,
           int runGap = -1)
      : items_(std::move(items)),
        columnsAt_(std::move(columnsAt)),
        gap_(gap),
        runGap_(runGap < 0 ? gap : runGap),
        top_(top),
        loneLastFull_(loneLastFull) {
    // Takes ownership through the parent. The items must not be null here or in setItems, although
    // placeRows itself accepts gaps.
    for (QWidget* w : items_) w->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  // Swaps the items while keeping the column rule and the gaps, so a caller reusing this widget
  // must first check that columns() still matches, as rebindPiece does.
  void setItems(std::vector<QWidget*> items, int top, bool loneLastFull) {
    // A rebuild may come from a click inside an old item.
    for (QWidget* w : items_) AppRetire::later(w);
    items_ = std::move(items);
    top_ = top;
    loneLastFull_ = loneLastFull;
    for (QWidget* w : items_) {
      w->setParent(this);
      // setParent leaves a widget hidden, and a parent that is already on screen does not show
      // children added later.
      w->show();
    }
    updateGeometry();
    // Placed at once, because with an unchanged size no resize would come to place the new items.
    placeChildren();
  }
  int columns() const { return columnsAt_(width()); }
  const std::vector<QWidget*>& items() const { return items_; }
  bool hasHeightForWidth() const override { return true; }
  // With no items the height is 0, without even the blank space above the first row.
  int heightForWidth(int w) const override {
    if (items_.empty()) return 0;
    return DataTableLayout::placeRows(items_, columnsAt_(w), w, gap_, runGap_, loneLastFull_, top_, false);
  }
  QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

 protected:
  void placeChildren() override {
    DataTableLayout::placeRows(items_, columnsAt_(width()), width(), gap_, runGap_, loneLastFull_, top_, true);
  }

 private:
  std::vector<QWidget*> items_;
  std::function<int(int)> columnsAt_;
  int gap_, runGap_, top_;
  bool loneLastFull_;
};

}  // namespace

CardGrid::CardGrid(std::vector<std::function<QWidget*()>> children, double minItemWidth, double spacing)
    : children_(std::move(children)), minItemWidth_(minItemWidth), spacing_(spacing) {}

// n items need n widths and n - 1 gaps, so adding one gap to the width lets a plain division count
// them. At width 700, minimum 220 and spacing 14 it is 714 / 234, so up to 3 columns, each then
// (700 - 28) / 3 = 224 wide.
CardGrid::Columns CardGrid::columnsFor(double width) const {
  const int max = int(std::floor((width + spacing_) / (minItemWidth_ + spacing_)));
  const int n = gridColumns(max, size());
  return {n, (width - (n - 1) * spacing_) / n};
}

// One piece is one row of cards, rounded up: 8 cards in 3 columns make 3 pieces. An empty grid
// gives no count instead of 0.
std::optional<int> CardGrid::pieceCount(const AppContextData&, double width) const {
  if (children_.empty()) return std::nullopt;
  const int n = columnsFor(width).count;
  return (size() + n - 1) / n;
}

// Runs the builders of one row's cards only, so the cards of other rows are not created. The gap
// between rows belongs to the lower piece as its top space, and the first piece has none.
QWidget* CardGrid::buildPiece(const AppContextData&, int index, double width) const {
  const int n = columnsFor(width).count;
  std::vector<QWidget*> items;
  const int end = std::min(size(), (index + 1) * n);
  for (int i = index * n; i < end; ++i) items.push_back(children_[size_t(i)]());
  // size() % n == 1 marks a lone last card; with n of 1 the remainder is 0, so a single column is
  // never treated as that case.
  const bool lastRow = end == size();
  const int gap = int(std::lround(spacing_));
  // The piece keeps the count it was built for; a new width rebuilds pieces.
  return new GridRows(std::move(items), [n](int) { return n; }, gap, index > 0 ? gap : 0,
                      lastRow && size() % n == 1);
}

// A built row stretches to other widths by itself, but its cards are fixed to a column count. So
// it stays usable exactly as long as both widths give the same count.
bool CardGrid::pieceFits(const AppContextData&, int, double builtWidth, double width) const {
  return columnsFor(builtWidth).count == columnsFor(width).count;
}

QWidget* CardGrid::build(const AppContextData&) const {
  if (children_.empty()) {
    auto* none = new QWidget;
    none->setFixedSize(0, 0);
    return none;
  }
  std::vector<QWidget*> items;
  for (const auto& make : children_) items.push_back(make());
  const int count = size();
  const double minW = minItemWidth_, sp = spacing_;
  // Captures plain values instead of this, so the widget does not depend on the CardGrid that
  // built it.
  auto columnsAt = [count, minW, sp](int w) {
    return gridColumns(int(std::floor((w + sp) / (minW + sp))), count);
  };
  // The lone-last-card rule can simply be on here: placeRows applies it to the last row alone, and
  // only when that row holds one card.
  return new GridRows(std::move(items), columnsAt, int(std::lround(spacing_)), 0, true);
}

// ---------------------------------------------------------------- frame slices

QColor TableFrame::fill() { return QColor::fromRgba(AppColors::surface); }
QColor TableFrame::border() { return QColor::fromRgba(AppColors::line); }

namespace {

QPainterPath roundedPath(const QRectF& r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

QPainterPath rectPath(const QRectF& r) {
  QPainterPath p;
  p.addRect(r);
  return p;
}

// A whole row or card is one tap target: pressed and released inside.
void tapPress(QMouseEvent* e, bool tappable, bool& pressed) {
  // An ignored press goes on to the parent, so a row that does not open leaves its clicks to what
  // is around it.
  if (!tappable || e->button() != Qt::LeftButton) return e->ignore();
  pressed = true;
  e->accept();
}

// Opens on release, and only if this widget took the press, so a button let go over it after a
// press elsewhere does nothing. Dragging out before the release cancels the tap.
void tapRelease(QWidget* w, QMouseEvent* e, const std::function<void()>& onTap, bool& pressed) {
  if (!pressed) return e->ignore();
  // Cleared before the tap runs, since nothing of the widget should be touched after it.
  pressed = false;
  if (w->rect().contains(e->position().toPoint()) && onTap) {
    auto tap = onTap;  // the tap may rebuild the list around this widget
    tap();
  }
}

// Enter and Space on a focused row or card do what its tap does; a held key
// opens it once. A key its cell's control let through is not the row's.
bool openKey(QWidget* w, QKeyEvent* e, const std::function<void()>& onTap) {
  const bool activation = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  // Enter on the number pad arrives with the keypad modifier, which must not count as a held Ctrl
  // or Shift.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  // Keys a child leaves unhandled travel up to the row; hasFocus() tells those from keys meant for
  // the row itself.
  if (!onTap || !activation || mods != Qt::NoModifier || !w->hasFocus()) return false;
  e->accept();
  // A repeat is accepted yet does nothing, so it neither opens again nor travels on to the parent.
  if (!e->isAutoRepeat()) {
    auto tap = onTap;  // the tap may rebuild the list around this widget
    tap();
  }
  return true;
}

// A row or card that opens is a stop of Tab and, to a reader, a button named
// by its main cells; one that does not is neither.
void makeOpenable(QWidget* w, const AppDataRow& row, const QString& label) {
  w->setObjectName(row.name);
  // TabFocus leaves out focus by mouse, so a click opens the row without moving the focus to it.
  w->setFocusPolicy(row.onTap ? Qt::TabFocus : Qt::NoFocus);
  if (row.onTap) {
    KitAccessible::mark(w, QAccessible::Button);
    w->setAccessibleName(label);
  } else if (KitAccessible::marked(w)) {
    KitAccessible::mark(w, QAccessible::Client);  // a pooled row that opened before
    w->setAccessibleName(QString());
  }
}

// Blends each channel, alpha included, in a straight line: t of 0 gives a and 1 gives b. t has to
// stay within 0 to 1, or a channel could leave the range fromRgbF accepts.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto m = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(float(m(a.redF(), b.redF())), float(m(a.greenF(), b.greenF())),
                          float(m(a.blueF(), b.blueF())), float(m(a.alphaF(), b.alphaF())));
}

AppTextStyle labelStyle() {
  AppTextStyle s = bodyFont(11, 800, AppColors::faintText);
  s.letterSpacing = 0.6;
  return s;
}

// Cells side by side, each in its exact flex share of the inner width and
// aligned in it; padding 18 across and `vpad` down.
class CellsRow : public HandPlaced {
 public:
  CellsRow(std::shared_ptr<const std::vector<AppColumn>> columns, int vpad) : columns_(std::move(columns)), vpad_(vpad) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  // Cells match columns by index, and a null entry leaves its column empty. The old cells are
  // handed over for later removal before the list is replaced.
  void setCells(std::shared_ptr<const std::vector<AppColumn>> columns, std::vector<QWidget*> cells) {
    // A row's own action may be what brought new cells.
    for (QWidget* c : cells_) AppRetire::later(c);
    columns_ = std::move(columns);
    cells_ = std::move(cells);
    for (QWidget* c : cells_) {
      if (!c) continue;
      c->setParent(this);
      c->show();
    }
    updateGeometry();
    placeChildren();
  }
  // Tolerates an index past the end, because the row can be laid out before its first setCells,
  // when it has columns but no cells yet.
  QWidget* cell(int i) const { return i >= 0 && i < int(cells_.size()) ? cells_[size_t(i)] : nullptr; }
  bool hasHeightForWidth() const override { return true; }
  // The const_cast is sound because layoutAt moves widgets only when apply is true.
  int heightForWidth(int w) const override { return const_cast<CellsRow*>(this)->layoutAt(w, false); }
  QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

 protected:
  void placeChildren() override { layoutAt(width(), true); }

 private:
  // Works in three steps: widths from the flex shares, then room made for action cells that reach
  // past theirs, then heights. Heights come last because wrapping text depends on the final width.
  // Returns the row's full height, padding included.
  int layoutAt(int w, bool apply) {
    const int n = int(columns_->size());
    int sum = 0;
    // A negative flex counts as 0. If the sum is 0, the columns share the width equally, which
    // also avoids dividing by zero.
    for (const AppColumn& c : *columns_) sum += std::max(0, c.flex);
    const double inner = std::max(0, w - 36);
    // First the across: each cell in its flex share, at most its own width.
    std::vector<QRect> boxes(cells_.size());
    std::vector<int> floors(cells_.size(), 0);
    std::vector<int> whole;
    int cum = 0;
    for (int i = 0; i < n; ++i) {
      const AppColumn& col = (*columns_)[size_t(i)];
      // Edges come from the running flex total, so one column's right edge is the next one's left
      // edge and rounding leaves no gaps. For w of 436 and flex 2 and 1, inner is 400 and the
      // edges fall at 18, 285 and 418.
      const int x0 = 18 + int(std::lround(sum > 0 ? inner * cum / sum : inner * i / std::max(1, n)));
      cum += std::max(0, col.flex);
      const int x1 = 18 + int(std::lround(sum > 0 ? inner * cum / sum : inner * (i + 1) / std::max(1, n)));
      QWidget* c = cell(i);
      // The column's share has already been counted, so an empty cell does not pull the following
      // ones to the left.
      if (!c) continue;
      const int slot = x1 - x0;
      const int natural = c->sizeHint().width();
      // An action cell that cannot wrap (its buttons) keeps its own width,
      // also when a button grows busy: it reaches past its share instead of
      // cutting a label.
      const bool keep = col.action && !c->hasHeightForWidth() && natural > slot;
      // A cell with no width hint of its own fills its share; others stay at their natural width,
      // at most the share, which is what makes the alignment visible.
      const int cw = keep ? natural : natural > 0 ? std::min(natural, slot) : slot;
      int x = x0;
      if (col.alignment & Qt::AlignRight) x = x1 - cw;
      else if (col.alignment & Qt::AlignHCenter) x = x0 + (slot - cw) / 2;
      if (keep) {
        // Keeps the wide cell inside the 18 px padding. If it is wider than the whole inner row,
        // the upper bound falls back to 18 and it starts at the left padding.
        x = std::clamp(x, 18, std::max(18, w - 18 - cw));
        whole.push_back(i);
      }
      boxes[size_t(i)] = QRect(x, 0, cw, 0);
    }
    if (!whole.empty()) {
      for (size_t i = 0; i < cells_.size(); ++i) {
        const int cw = boxes[i].width();
        // The narrowest width a neighbour may be pushed to: a cell that cannot wrap keeps its full
        // width, a wrapping one may shrink to its word floor but is never made wider than it was.
        if (QWidget* c = cells_[i]) floors[i] = c->hasHeightForWidth() ? std::min(cw, wordFloor(c)) : cw;
      }
      for (int i : whole) giveWay(boxes, floors, i);
    }
    // Then the heights at those widths.
    int contentH = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
      if (!cells_[i]) continue;
      boxes[i].setHeight(hfw(cells_[i], boxes[i].width()));
      contentH = std::max(contentH, boxes[i].height());
    }
    if (apply) {
      for (size_t i = 0; i < cells_.size(); ++i) {
        if (!cells_[i]) continue;
        QRect b = boxes[i];
        // Cells are centred against the tallest one: with contentH of 40 and vpad of 14, a cell 20
        // high starts at 24.
        b.moveTop(vpad_ + (contentH - b.height()) / 2);
        cells_[i]->setGeometry(b);
      }
    }
    return contentH + 2 * vpad_;
  }

  // The cells beside a cell that reaches past its share give way where they
  // would meet it, 10 apart: a text narrows (down to its widest word), a
  // cell that cannot narrow moves over, and so on outwards.
  void giveWay(std::vector<QRect>& boxes, const std::vector<int>& floors, int wide) const {
    // Works outwards from the wide cell, left side first. With the wide cell at 300 the limit is
    // 290; a neighbour from 200 to 320 has room for 90. If its floor is 60 it narrows to 90 and
    // the walk ends. If its floor is 110 it moves to 180 with width 110, and the next cell must
    // end by 170.
    constexpr int gap = 10;
    int limit = boxes[size_t(wide)].left() - gap;
    for (int j = wide - 1; j >= 0; --j) {
      if (!cell(j)) continue;
      QRect& b = boxes[size_t(j)];
      // The first cell that ends before the limit stops the walk, as the cells further out were
      // not pushed.
      if (b.left() + b.width() <= limit) break;
      const int room = limit - b.left();
      if (room >= floors[size_t(j)]) {
        b.setWidth(room);
        break;
      }
      // Heights are left at 0 on purpose; layoutAt fills them in after this step.
      b = QRect(limit - floors[size_t(j)], 0, floors[size_t(j)], 0);
      limit = b.left() - gap;
    }
    limit = boxes[size_t(wide)].left() + boxes[size_t(wide)].width() + gap;
    for (int j = wide + 1; j < int(boxes.size()); ++j) {
      if (!cell(j)) continue;
      QRect& b = boxes[size_t(j)];
      if (b.left() >= limit) break;
      // On this side a narrowed cell keeps its right edge and gives up room on its left: with a
      // limit of 410, a cell from 380 to 480 becomes 70 wide, starting at 410.
      const int room = b.left() + b.width() - limit;
      if (room >= floors[size_t(j)]) {
        b = QRect(limit, 0, room, 0);
        break;
      }
      b = QRect(limit, 0, floors[size_t(j)], 0);
      limit = b.left() + b.width() + gap;
    }
  }

  std::shared_ptr<const std::vector<AppColumn>> columns_;
  std::vector<QWidget*> cells_;
  int vpad_;
};

// Half opacity over cells that never repaint by themselves: their image is
// rendered once and kept until a cell is rebuilt, resized, moved, restyled
// or otherwise changed; a hover frame of the row only blends it again.
class KeptDim : public QGraphicsEffect {
 public:
  explicit KeptDim(QWidget* target) : QGraphicsEffect(target) { watch(target); }
  void watch(QWidget* root) {
    // Watching the same widget again is harmless, since Qt moves an installed filter instead of
    // adding it twice. That lets dim() call this after each rebinding to pick up new cells.
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  void drop() { kept_ = QPixmap(); }

 protected:
  void sourceChanged(ChangeFlags) override { drop(); }
  bool eventFilter(QObject*, QEvent* e) override {
    // Taking the image renders the cells, and events raised by that must not discard the image
    // being made.
    if (rendering_) return false;
    switch (e->type()) {
      // Input and painting leave still cells as they are.
      case QEvent::Paint:
      case QEvent::Enter:
      case QEvent::Leave:
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::HoverMove:
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ToolTip:
      case QEvent::StatusTip:
        return false;
      case QEvent::ChildAdded:
        // A widget that joins later is watched together with its descendants, and its arrival also
        // drops the kept image below.
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) watch(w);
        break;
      default:
        break;
    }
    // Unlisted events drop the image: a needless render costs little, while a missed change would
    // leave an old picture on screen. The filter itself consumes nothing.
    drop();
    return false;
  }
  void draw(QPainter* painter) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1;
    // A different device pixel ratio, as after a move to another screen, needs a new image to stay
    // sharp.
    if (kept_.isNull() || keptDpr_ != dpr) {
      rendering_ = true;
      kept_ = sourcePixmap(Qt::LogicalCoordinates, &at_, QGraphicsEffect::NoPad);
      rendering_ = false;
      keptDpr_ = dpr;
    }
    painter->save();
    // Multiplied with the opacity already set, so a fade around the row still applies.
    painter->setOpacity(painter->opacity() * 0.5);
    painter->drawPixmap(at_, kept_);
    painter->restore();
  }

 private:
  QPixmap kept_;
  QPoint at_;
  qreal keptDpr_ = 0;
  bool rendering_ = false;
};

// A dimmed widget at half opacity: kept when its cells are still.
void dim(QWidget* w, bool dimmed, bool still) {
  // May be called repeatedly on a recycled widget, so it handles a change from one kind of dimming
  // to another: setGraphicsEffect deletes the effect it replaces.
  if (!dimmed) {
    if (w->graphicsEffect()) w->setGraphicsEffect(nullptr);
    return;
  }
  if (still) {
    // KeptDim declares no Q_OBJECT, so qobject_cast could not tell it apart; dynamic_cast can.
    auto* kept = dynamic_cast<KeptDim*>(w->graphicsEffect());
    if (!kept) {
      kept = new KeptDim(w);
      w->setGraphicsEffect(kept);
    }
    // A reused effect must learn the newly bound cells and forget the image of the old ones.
    kept->watch(w);
    kept->drop();
    return;
  }
  auto* fx = qobject_cast<AppFx*>(w->graphicsEffect());
  if (!fx) {
    fx = new AppFx(w);
    w->setGraphicsEffect(fx);
  }
  fx->setOpacity(0.5);
}

// The result has one entry per column whatever the row holds: missing or unset builders leave
// null, and cells beyond the last column are not built.
std::vector<QWidget*> buildCells(const std::vector<AppColumn>& columns, const AppDataRow& row, const CellContext& ctx) {
  std::vector<QWidget*> cells(columns.size(), nullptr);
  for (size_t i = 0; i < columns.size() && i < row.cells.size(); ++i) {
    if (row.cells[i]) cells[i] = row.cells[i](ctx);
  }
  return cells;
}

}  // namespace

// Joins what a reader would speak for the cells, in column order. Action cells are left out
// because their buttons are not part of the row's name, and blank texts are skipped so no stray
// commas appear.
QString dataRowLabel(const std::vector<AppColumn>& columns, const std::vector<QWidget*>& cells) {
  QStringList parts;
  for (size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
    if (!cells[i] || columns[i].action) continue;
    const QString t = KitAccessible::spokenText(cells[i]).trimmed();
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(QStringLiteral(", "));
}

FrameSlice::FrameSlice(bool first, bool last, QWidget* child, QWidget* parent)
    : HandPlaced(parent), first_(first), last_(last), rowBackground_(Qt::transparent) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  if (child) setChild(child);
}

// An edge can change the height, the child's position and the painting, so all three are
// refreshed; the early return spares that work when a recycled row keeps its place.
void FrameSlice::setFirst(bool first) {
  if (first == first_) return;
  first_ = first;
  updateGeometry();
  placeChildren();
  update();
}

void FrameSlice::setLast(bool last) {
  if (last == last_) return;
  last_ = last;
  updateGeometry();
  placeChildren();
  update();
}

void FrameSlice::setChild(QWidget* child) {
  // Without this check, setting the same child again would retire the very widget that is meant to
  // stay.
  if (child == child_) return;
  AppRetire::later(child_);
  child_ = child;
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
  updateGeometry();
  placeChildren();
}

// Called for each frame of a hover fade; colour does not affect the geometry, so a repaint is
// enough.
void FrameSlice::setRowBackground(QColor color) {
  if (color == rowBackground_) return;
  rowBackground_ = color;
  update();
}

void FrameSlice::setDivider(bool divider) {
  if (divider == divider_) return;
  divider_ = divider;
  // The divider takes a pixel of height, so the layout has to be asked again.
  updateGeometry();
  placeChildren();
  update();
}

int FrameSlice::childHeight(int innerWidth) const { return child_ ? hfw(child_, innerWidth) : 0; }

// Must add up the same parts that placeChildren and paintEvent use: insets, the child at the width
// inside the frame, and one pixel for a divider.
int FrameSlice::heightForWidth(int w) const {
  return topInset() + childHeight(std::max(0, w - 2 * TableFrame::inset)) + (divider_ ? 1 : 0) + bottomInset();
}

QSize FrameSlice::sizeHint() const { return QSize(600, heightForWidth(600)); }

void FrameSlice::placeChildren() {
  if (!child_) return;
  const int iw = std::max(0, width() - 2 * TableFrame::inset);
  child_->setGeometry(TableFrame::inset, topInset(), iw, childHeight(iw));
}


void FrameSlice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double w = width(), h = height();
  const int iw = std::max(0, width() - 2 * TableFrame::inset);
  // The band behind the child, with the divider's pixel as its last line.
  const QRectF content(TableFrame::inset, topInset(), iw, childHeight(iw) + (divider_ ? 1 : 0));
  const QColor border = TableFrame::border();
  if (!first_ && !last_) {
    // No corner reaches a middle slice: its share is plain rectangles.
    p.fillRect(QRectF(0, 0, w, h), TableFrame::fill());
    if (rowBackground_.alpha() > 0) p.fillRect(content, rowBackground_);
    if (divider_) p.fillRect(QRectF(content.left(), content.bottom() - 1, content.width(), 1), border);
    p.fillRect(QRectF(0, 0, 1, h), border);
    p.fillRect(QRectF(w - 1, 0, 1, h), border);
    return;
  }
  // The frame reaches 32 px past an open edge, so only a closed edge shows
  // its border and corners; paths are filled anti-aliased (a clip would not be).
  const double top = first_ ? 0 : -32, bottom = last_ ? h : h + 32;
  // For a first slice 50 high the frame runs from 0 to 82, so its lower border and corners fall
  // outside the widget and the sides run straight into the next slice.
  const QRectF frame(0, top, w, bottom - top);
  const QPainterPath outer = roundedPath(frame, TableFrame::radius);
  // One pixel in with a radius one smaller keeps the border equally thick around the corners.
  const QPainterPath inner = roundedPath(frame.adjusted(1, 1, -1, -1), TableFrame::radius - 1);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(outer, TableFrame::fill());
  // Cut to the inner shape so that a row's colour does not spill over the rounded corners.
  if (rowBackground_.alpha() > 0) p.fillPath(inner.intersected(rectPath(content)), rowBackground_);
  if (divider_) {
    p.fillPath(inner.intersected(rectPath(QRectF(content.left(), content.bottom() - 1, content.width(), 1))), border);
  }
  p.fillPath(outer.subtracted(inner), border);
}

// ---------------------------------------------------------------- table rows

DataTableRowView::DataTableRowView(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, bool striped,
                                   bool last, CellContext ctx, QWidget* parent)
    : FrameSlice(false, last, nullptr, parent), look_(new AppAnimation(this, 1)), ring_(this) {
  // The hover fade runs the value from 0 to 1 between from_ and to_; starting at 1 means at rest.
  look_->onFrame = [this] { applyBackground(); };
  auto* cells = new CellsRow(columns, 14);
  // A button's glow shows over the row's background, not under the row.
  AppFx::keepShadowsWithin(cells);
  // The child has to be in place before bind, which casts it to CellsRow unchecked, as cellWidget
  // does. It must stay that child for the row's whole life.
  setChild(cells);
  bind(std::move(columns), std::move(row), striped, last, ctx);
}

// Gives the row its data, both for a new row and for a recycled one, so whatever the previous
// record left behind must be set again here.
void DataTableRowView::bind(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, bool striped,
                            bool last, CellContext ctx) {
  ctx.inCard = false;
  columns_ = std::move(columns);
  row_ = std::move(row);
  striped_ = striped;
  // A press begun on the previous record must not open the new one on release.
  pressed_ = false;
  // The last row closes the frame with its own border, so it has no divider.
  setLast(last);
  setDivider(!last);
  auto* cells = static_cast<CellsRow*>(child());
  std::vector<QWidget*> built = buildCells(*columns_, row_, ctx);
  // The name is read from the cells before the next call moves them into the row.
  makeOpenable(this, row_, row_.onTap ? dataRowLabel(*columns_, built) : QString());
  // Comes before dim, which has to find the new cells in place in order to watch them.
  cells->setCells(columns_, std::move(built));
  // Half opacity for the content only; the row background stays.
  dim(cells, row_.dimmed, row_.stillCells);
  if (row_.onTap) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  // A recycled row starts at rest; a pointer still above it enters again.
  hovered_ = false;
  // Needs hovered_ cleared first. With both ends equal the blend gives the resting colour at
  // whatever value the animation stands.
  from_ = to_ = restingBackground();
  look_->jumpTo(1);
}

// The colour the row should settle on in its present state, hover included; the stripe shows only
// without hover.
QColor DataTableRowView::restingBackground() const {
  if (hovered_) return QColor::fromRgba(AppColors::brandWash);
  return QColor::fromRgba(striped_ ? 0xFFFDFBFF : AppColors::surface);
}

QWidget* DataTableRowView::cellWidget(int column) const { return static_cast<CellsRow*>(child())->cell(column); }

void DataTableRowView::applyBackground() { setRowBackground(mix(from_, to_, look_->value())); }

void DataTableRowView::setHovered(bool hovered, bool animate) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  // Starts from the colour now shown, not from the old end, so a pointer leaving halfway through a
  // fade turns it back without a jump. It is read before the value returns to 0, since a frame
  // would repaint from the old pair.
  from_ = rowBackground();
  to_ = restingBackground();
  look_->jumpTo(0);
  if (animate && !AppContext::of(this).reduceMotion) look_->animateTo(1, AppMotion::stateMs);
  else look_->jumpTo(1);
}

void DataTableRowView::enterEvent(QEnterEvent* e) {
  FrameSlice::enterEvent(e);
  setHovered(true, true);
}

void DataTableRowView::leaveEvent(QEvent* e) {
  FrameSlice::leaveEvent(e);
  setHovered(false, true);
}

void DataTableRowView::hideEvent(QHideEvent* e) {
  FrameSlice::hideEvent(e);
  // A hidden row drops its hover at once, so it does not come back still lit or fading.
  setHovered(false, false);
}

void DataTableRowView::mousePressEvent(QMouseEvent* e) { tapPress(e, bool(row_.onTap), pressed_); }
void DataTableRowView::mouseReleaseEvent(QMouseEvent* e) { tapRelease(this, e, row_.onTap, pressed_); }

void DataTableRowView::keyPressEvent(QKeyEvent* e) {
  // Keys the row does not use go to the base class, which lets them travel on, for scrolling for
  // instance.
  if (!openKey(this, e, row_.onTap)) FrameSlice::keyPressEvent(e);
}

void DataTableRowView::focusInEvent(QFocusEvent* e) {
  FrameSlice::focusInEvent(e);
  ring_.setFocused(true);
}

void DataTableRowView::focusOutEvent(QFocusEvent* e) {
  FrameSlice::focusOutEvent(e);
  ring_.setFocused(false);
}

void DataTableRowView::paintEvent(QPaintEvent* e) {
  FrameSlice::paintEvent(e);
  if (ring_.opacity() <= 0) return;
  // Inside the row's own band, clear of the frame's border and rounded foot.
  QPainter p(this);
  // The ring stays off the divider of a middle row and off the frame's inset under the last one.
  const int foot = (last() ? TableFrame::inset : 0) + (divider() ? 1 : 0);
  ring_.paint(p, QRectF(TableFrame::inset, 0, width() - 2 * TableFrame::inset, height() - foot).adjusted(1, 1, -1, -1),
              12, false);
}

// ---------------------------------------------------------------- cards

namespace {

class CardDivider : public QWidget {
 public:
  // The 21 px are 10 blank, the 1 px line and 10 blank, so the card's layout can use a spacing of
  // 0.
  CardDivider() { setFixedHeight(21); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 10, width(), 1), QColor::fromRgba(0xFFF1EDFA));
  }
};

// One caption and its value, stacked or side by side. The layouts take both widgets as children of
// the returned one.
QWidget* pairOf(const AppColumn& col, QWidget* value) {
  auto* pair = new QWidget;
  auto* label = new AppText(col.label, labelStyle());
  // A card knows just left and right: a centred column is shown on the left.
  const Qt::Alignment h = (col.alignment & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
  if (col.stacked) {
    auto* lay = new QVBoxLayout(pair);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    lay->addWidget(label);
    // The alignment keeps the value at its own width on the right; without it the value would fill
    // the line.
    if (h == Qt::AlignRight) lay->addWidget(value, 0, Qt::AlignRight);
    else lay->addWidget(value);
  } else {
    auto* lay = new QHBoxLayout(pair);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // The same width for each caption lines the values up under one another across the card.
    label->setFixedWidth(108);
    lay->addWidget(label, 0, Qt::AlignVCenter);
    lay->addWidget(value, 1, h | Qt::AlignVCenter);
  }
  return pair;
}

}  // namespace

namespace {

// A cell that grows sideways: its own policy expands, or it may grow and its
// layout holds something that expands.
bool wantsWidth(QWidget* cell) {
  const QSizePolicy sp = cell->sizePolicy();
  if (sp.expandingDirections() & Qt::Horizontal) return true;
  // Without the grow flag, as with a Fixed policy, the cell is not stretched even if its layout
  // holds something that expands.
  return cell->layout() && (sp.horizontalPolicy() & QSizePolicy::GrowFlag) &&
         (cell->layout()->expandingDirections() & Qt::Horizontal);
}

}  // namespace

DataRowCard::DataRowCard(std::vector<AppColumn> columns, AppDataRow row, CellContext ctx, QWidget* parent)
    : DataRowCard(std::make_shared<const std::vector<AppColumn>>(std::move(columns)), std::move(row), ctx, parent) {}

DataRowCard::DataRowCard(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, CellContext ctx,
                         QWidget* parent)
    : QWidget(parent), row_(std::move(row)), ring_(this) {
  // Set before build so the cell builders see that they are working for a card.
  ctx.inCard = true;
  build(*columns, ctx);
  if (row_.onTap) setCursor(Qt::PointingHandCursor);
  // Here the whole card is dimmed, border and fill included, while a table row dims its cells
  // alone. It runs after build so that the effect finds the cells.
  dim(this, row_.dimmed, row_.stillCells);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Stacks the first column as a heading, then a captioned pair per remaining column, then the
// actions. Columns of name, phone, action and sum give head, divider, pair, divider, pair,
// divider, action.
void DataRowCard::build(const std::vector<AppColumn>& columns, const CellContext& ctx) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 14, 14, 14);
  lay->setSpacing(0);
  std::vector<QWidget*> built(columns.size(), nullptr);
  auto cellAt = [&](size_t i) -> QWidget* {
    QWidget* c = i < row_.cells.size() && row_.cells[i] ? row_.cells[i](ctx) : nullptr;
    // Keeps the cell under its column index, null included, for the label taken at the end.
    built[i] = c;
    return c;
  };
  auto divider = [&] {
    lay->addWidget(new CardDivider);
    parts_ << QStringLiteral("divider");
    ++dividers_;
  };
  if (!columns.empty()) {
    if (QWidget* head = cellAt(0)) {
      lay->addWidget(head);
      parts_ << QStringLiteral("head");
    }
  }
  std::vector<QWidget*> actions;
  for (size_t i = 1; i < columns.size(); ++i) {
    QWidget* cell = cellAt(i);
    // Skipped before the divider is added, so an empty cell leaves no double line.
    if (!cell) continue;
    if (columns[i].action) {
      // Held back so that the actions end up at the foot of the card wherever their columns stand.
      actions.push_back(cell);
      continue;
    }
    divider();
    lay->addWidget(pairOf(columns[i], cell));
    parts_ << QStringLiteral("pair");
  }
  if (!actions.empty()) {
    // One line for the whole group of actions.
    divider();
    for (size_t i = 0; i < actions.size(); ++i) {
      // Aligned left at its own width, unless the cell asks for the width
      // (a full-width button, or a box of them).
      if (wantsWidth(actions[i]))
        lay->addWidget(actions[i]);
      else
        lay->addWidget(actions[i], 0, Qt::AlignLeft);
      parts_ << QStringLiteral("action");
    }
  }
  // Has to come last, because the label is spoken from the cells built above.
  makeOpenable(this, row_, row_.onTap ? dataRowLabel(columns, built) : QString());
}

// The 28 is the top and bottom margin of 14 each, for a card without a layout.
int DataRowCard::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : 28; }

void DataRowCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(TableFrame::border(), 1));
  p.setBrush(TableFrame::fill());
  // Half a pixel in, the 1 px pen falls on whole pixels. Its outer edge then has a radius of 15.5
  // + 0.5 = 16.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
  ring_.paint(p, rect(), 14, false);
}

void DataRowCard::mousePressEvent(QMouseEvent* e) { tapPress(e, bool(row_.onTap), pressed_); }
void DataRowCard::mouseReleaseEvent(QMouseEvent* e) { tapRelease(this, e, row_.onTap, pressed_); }

void DataRowCard::keyPressEvent(QKeyEvent* e) {
  if (!openKey(this, e, row_.onTap)) QWidget::keyPressEvent(e);
}

void DataRowCard::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  ring_.setFocused(true);
}

void DataRowCard::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  ring_.setFocused(false);
}

// ---------------------------------------------------------------- the table

namespace {

// Uses the same row layout and columns as the data rows, so captions stand over their cells; only
// the vertical padding differs.
QWidget* headerCells(const std::shared_ptr<const std::vector<AppColumn>>& columns) {
  auto* row = new CellsRow(columns, 12);
  std::vector<QWidget*> labels;
  for (const AppColumn& c : *columns) {
    auto* t = new AppText(c.label, labelStyle());
    // The horizontal alignment is repeated inside the text, so a caption that wraps has its lines
    // aligned like the column.
    t->setAlignment((c.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    labels.push_back(t);
  }
  row->setCells(columns, std::move(labels));
  return row;
}

// The table built whole: every row as a slice (table mode) or every card; it
// picks its mode again whenever its width or context changes. Measuring a
// width of the other mode (a layout's size hint) builds that mode aside, so
// what is shown keeps the mode of the width it has.
class WholeTable : public QWidget {
 public:
  // The content is keyed by the card count, where 0 stands for the table, so a resize within one
  // mode can keep its widgets.
  explicit WholeTable(AppDataTable table)
      : table_(std::move(table)), content_(this, [this](const int& k, int w) { return make(k, w); }) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  int mode() const { return builtK_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    auto* self = const_cast<WholeTable*>(this);
    // A layout may ask for a height before the first resize, when nothing has been built yet.
    if (!content_.shown()) self->ensure(w);
    return self->content_.measure(table_.cardColumns(AppContext::of(this), w), w)->heightForWidth(w);
  }
  QSize sizeHint() const override { return QSize(800, heightForWidth(800)); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    ensure(width());
    if (content_.shown()) content_.shown()->setGeometry(rect());
  }
  bool event(QEvent* e) override {
    if (e->type() == AppContext::eventType()) {
      // The cells were built for the old text scale and window class, so the content is thrown
      // away and built again. -2 matches no mode, as cardColumns gives 0 or more.
      builtK_ = -2;
      content_.invalidate();
      updateGeometry();
      ensure(width());
    } else if (e->type() == QEvent::LayoutRequest) {
      // There is no layout here to pass on a child's changed size, so the request is handed up by
      // hand.
      updateGeometry();
    }
    return QWidget::event(e);
  }

 private:
  // k must be the mode that w gives, because buildPiece works the mode out again from w.
  GridRows* make(int k, int w) const {
    const AppContextData ctx = AppContext::of(this);
    std::vector<QWidget*> items;
    const int n = int(table_.rows().size());
    if (k == 0) {
      // Piece 0 is the header, so n rows make n + 1 pieces, stacked in one column without gaps to
      // form an unbroken frame.
      for (int i = 0; i <= n; ++i) items.push_back(table_.buildPiece(ctx, i, w));
      return new GridRows(std::move(items), [](int) { return 1; }, 0, 0, false, 0);
    }
    const CellContext cc = AppDataTable::cellContext(ctx, true);
    auto cols = std::make_shared<const std::vector<AppColumn>>(table_.columns());
    for (const AppDataRow& r : table_.rows()) items.push_back(new DataRowCard(cols, r, cc));
    // Cards in a single column sit 10 apart, otherwise 14, the same spacing the separate pieces
    // use.
    return new GridRows(std::move(items), [k](int) { return k; }, 14, 0, true, k == 1 ? 10 : 14);
  }
  void ensure(int w) {
    builtK_ = table_.cardColumns(AppContext::of(this), w);
    content_.show(builtK_, w);
  }

  AppDataTable table_;
  int builtK_ = -2;
  KeyedContent<int, GridRows> content_;
};

}  // namespace

// Columns and rows are held as shared constant lists, so copying a table, as build does, does not
// copy its records.
AppDataTable::AppDataTable(std::vector<AppColumn> columns, std::vector<AppDataRow> rows, double minTableWidth)
    : columns_(std::make_shared<const std::vector<AppColumn>>(std::move(columns))),
      rows_(std::make_shared<const std::vector<AppDataRow>>(std::move(rows))),
      minTableWidth_(minTableWidth) {}

CellContext AppDataTable::cellContext(const AppContextData& ctx, bool inCard) {
  return {inCard, ctx.windowClass(), ctx.textScale};
}

// Returns 0 for the table or the number of cards in a row. Too narrow for the table at 1000, with
// 10 rows and a scaled card width of 300, 1014 / 314 allows 3 columns; 10 % 3 is 1, so gridColumns
// goes down to 2.
int AppDataTable::cardColumns(const AppContextData& ctx, double width) const {
  if (ctx.isCompact()) return 1;
  // An unbounded width has room for the table, and it must not reach the conversion to int below.
  if (std::isnan(width) || std::isinf(width)) return 0;
  if (width - 2 * TableFrame::inset >= scaledWidth(ctx, minTableWidth_)) return 0;
  const int n = int(std::floor((width + 14) / (scaledWidth(ctx, 300) + 14)));
  return gridColumns(n, int(rows_->size()));
}

std::optional<int> AppDataTable::pieceCount(const AppContextData& ctx, double width) const {
  const int k = cardColumns(ctx, width);
  const int n = int(rows_->size());
  // The header counts as a piece, so a table without rows still shows it, while card mode then has
  // 0 pieces.
  if (k == 0) return n + 1;
  return (n + k - 1) / k;
}

std::vector<QWidget*> AppDataTable::cardsOfRow(const AppContextData& ctx, int index, int k) const {
  const CellContext cc = cellContext(ctx, true);
  std::vector<QWidget*> cards;
  const int n = int(rows_->size());
  // The last row may hold fewer than k cards.
  for (int i = index * k; i < std::min(n, index * k + k); ++i) cards.push_back(new DataRowCard(columns_, (*rows_)[size_t(i)], cc));
  return cards;
}

QWidget* AppDataTable::buildPiece(const AppContextData& ctx, int index, double width) const {
  const int k = cardColumns(ctx, width);
  const int n = int(rows_->size());
  if (k == 0) {
    if (index == 0) {
      // Without rows the header is also the foot and closes the frame itself.
      auto* head = new FrameSlice(true, n == 0, headerCells(columns_));
      head->setRowBackground(QColor::fromRgba(0xFFFAF8FE));
      return head;
    }
    // Piece numbers are one ahead of row numbers because of the header. That is why index == n
    // marks the last row, and the second row (r of 1) is the first striped one.
    const int r = index - 1;
    return new DataTableRowView(columns_, (*rows_)[size_t(r)], r % 2 == 1, index == n, cellContext(ctx, false));
  }
  const bool lastRow = (index + 1) * k >= n;
  // Mirrors CardGrid::buildPiece: the space above belongs to the piece, and a lone card in the
  // last row takes the full width.
  return new GridRows(cardsOfRow(ctx, index, k), [k](int) { return k; }, 14, index > 0 ? (k == 1 ? 10 : 14) : 0,
                      lastRow && n % k == 1);
}

QString AppDataTable::recycleKind(const AppContextData& ctx, int index, double width) const {
  const int k = cardColumns(ctx, width);
  if (k == 0) return index == 0 ? QString() : QStringLiteral("table-row");
  // The column count is part of the kind because a built card row cannot change it.
  return QStringLiteral("card-row/%1").arg(k);
}

// Puts new data into a piece built earlier and has to give the same result as buildPiece for that
// index. False means the piece does not suit and was left untouched.
bool AppDataTable::rebindPiece(QWidget* piece, const AppContextData& ctx, int index, double width) const {
  const int k = cardColumns(ctx, width);
  const int n = int(rows_->size());
  if (k == 0) {
    auto* row = dynamic_cast<DataTableRowView*>(piece);
    // Index 0 is refused because the header is no DataTableRowView and has no record behind it.
    if (!row || index < 1 || index > n) return false;
    const int r = index - 1;
    row->bind(columns_, (*rows_)[size_t(r)], r % 2 == 1, index == n, cellContext(ctx, false));
    return true;
  }
  auto* grid = dynamic_cast<GridRows*>(piece);
  if (!grid || grid->columns() != k) return false;
  const bool lastRow = (index + 1) * k >= n;
  grid->setItems(cardsOfRow(ctx, index, k), index > 0 ? (k == 1 ? 10 : 14) : 0, lastRow && n % k == 1);
  return true;
}

// The widget gets its own copy of the table, so it can rebuild on a resize after this object has
// gone.
QWidget* AppDataTable::build(const AppContextData&) const { return new WholeTable(*this); }
