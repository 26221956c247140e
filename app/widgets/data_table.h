// Tables that turn into cards, and the card grid. AppDataTable is a framed
// table (header plus hoverable rows) while the width fits its minimum and the
// same rows as DataRowCards below it; CardGrid lays cards out in a column
// count that never leaves one card alone in the last row. Both are
// LazyBlocks: inside a LazyListView only the rows on screen are built, the
// table rows drawn as FrameSlices of one continuous frame.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "theme/window_class.h"
#include "widgets/focus_ring.h"
#include "widgets/hand_placed.h"
#include "widgets/lazy_list.h"

class AppAnimation;
class AppText;
class QEnterEvent;

// The no-lone-card rule: the column count for `count` items and at most
// `maxColumns` columns (raised to 1) whose last row never holds one item
// alone, when any count from the maximum down to 2 allows it; else the maximum.
int gridColumns(int maxColumns, int count);

// A 34-px initials disc tinted with the colour, then the name (at most three
// lines) and the optional subtitle (at most two).
class PersonCell : public QWidget {
  Q_OBJECT
 public:
  explicit PersonCell(const QString& name, std::optional<QString> subtitle = std::nullopt,
                      std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

  // "?" for no word; the first user-perceived character of the first word,
  // or of the first two words, upper-cased.
  static QString initials(const QString& text);

  QString name() const { return name_; }
  QColor color() const { return color_; }
  AppText* nameText() const { return nameText_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int columnHeight(int w) const;
  QString name_;
  QString initials_;
  QColor color_;
  AppText* nameText_;
  AppText* subtitleText_ = nullptr;
};

// Cards in rows of a column count from the width: n = floor((width + spacing)
// / (minItemWidth + spacing)) under the no-lone-card rule; a lone last card
// takes the full width.
class CardGrid : public LazyBlock {
 public:
  CardGrid(std::vector<std::function<QWidget*()>> children, double minItemWidth = 300, double spacing = 14);

  struct Columns {
    int count = 1;
    double itemWidth = 0;
  };
  Columns columnsFor(double width) const;
  int size() const { return int(children_.size()); }

  std::optional<int> pieceCount(const AppContextData& ctx, double width) const override;
  QWidget* buildPiece(const AppContextData& ctx, int index, double width) const override;
  QWidget* build(const AppContextData& ctx) const override;
  // A row keeps its cards while the column count stays.
  bool pieceFits(const AppContextData& ctx, int index, double builtWidth, double width) const override;

 private:
  std::vector<std::function<QWidget*()>> children_;
  double minItemWidth_;
  double spacing_;
};

// One column of a data table.
struct AppColumn {
  QString label = {};                        // header text; the label in card form
  int flex = 1;                              // integer share of the table width
  Qt::Alignment alignment = Qt::AlignLeft;   // in cards only right stays right
  bool action = false;                       // in cards: gathered at the bottom
  bool stacked = false;                      // in cards: the label above the value
};

// What a cell is built for: a card or a table row, the window class and the
// text scale, so a cell can lay itself out for where it stands.
struct CellContext {
  bool inCard = false;
  AppWindowClass windowClass = AppWindowClass::expanded;
  double textScale = 1.0;
};
using AppCell = std::function<QWidget*(const CellContext&)>;

// One row: a cell per column by position (missing or empty cells stay empty).
// A row with onTap opens its detail from the keyboard as well: it takes the
// focus by Tab, Enter and Space do what the tap does, and a reader hears it
// as a button named by what its main (not action) cells say.
struct AppDataRow {
  std::vector<AppCell> cells = {};
  std::function<void()> onTap = {};  // the whole row or card is tappable
  bool dimmed = false;          // drawn at opacity 0.5
  // The cells never repaint by themselves (no animation, nothing set on them
  // after they are built): a dimmed row then keeps its half-opacity image
  // between paints instead of drawing its cells again on each hover frame.
  bool stillCells = false;
  // The object name of the row or card, so that a page can find it again
  // (a closed detail gives the focus back to the row that opened it).
  QString name = {};
};

// What a reader hears from a row that opens: its main cells' text, joined.
QString dataRowLabel(const std::vector<AppColumn>& columns, const std::vector<QWidget*>& cells);

// The shared table frame: white, 1-px border 0xFFE7E2F2, radius 16, inset 1.
namespace TableFrame {
inline constexpr double radius = 16;
inline constexpr int inset = 1;
QColor fill();
QColor border();
}  // namespace TableFrame

// One slice of a framed table. Consecutive slices draw one frame whose top
// border and corners show only on the first slice and bottom ones only on the
// last. The slice also paints its row's background (and the row's bottom
// divider) under the frame's anti-aliased outline, so its child paints none.
class FrameSlice : public HandPlaced {
  Q_OBJECT
 public:
  FrameSlice(bool first, bool last, QWidget* child = nullptr, QWidget* parent = nullptr);

  void setFirst(bool first);
  void setLast(bool last);
  bool first() const { return first_; }
  bool last() const { return last_; }
  void setChild(QWidget* child);  // the old child is retired (see widgets/retire.h)
  QWidget* child() const { return child_; }
  void setRowBackground(QColor color);
  QColor rowBackground() const { return rowBackground_; }
  void setDivider(bool divider);  // a 1-px line at the child's foot
  bool divider() const { return divider_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void placeChildren() override;

 private:
  int topInset() const { return first_ ? TableFrame::inset : 0; }
  int bottomInset() const { return last_ ? TableFrame::inset : 0; }
  int childHeight(int innerWidth) const;

  bool first_, last_;
  bool divider_ = false;
  QColor rowBackground_;
  QWidget* child_ = nullptr;
};

// A table row: a frame slice holding one cell per column, sized by flex, with
// the stripe and hover colours (150 ms); tapping anywhere calls onTap, and so
// do Enter and Space while it holds the focus (its ring shows then).
class DataTableRowView : public FrameSlice {
  Q_OBJECT
 public:
  DataTableRowView(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, bool striped, bool last,
                   CellContext ctx = {}, QWidget* parent = nullptr);

  // Shows another row in this widget (pooled rows are rebound as they scroll).
  void bind(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, bool striped, bool last,
            CellContext ctx);
  bool hovered() const { return hovered_; }
  bool striped() const { return striped_; }
  const AppDataRow& row() const { return row_; }
  // The background at rest for the current flags.
  QColor restingBackground() const;
  QWidget* cellWidget(int column) const;
  const FocusRingPainter& focusRing() const { return ring_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void setHovered(bool hovered, bool animate);
  void applyBackground();

  std::shared_ptr<const std::vector<AppColumn>> columns_;
  AppDataRow row_;
  bool striped_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  QColor from_, to_;
  AppAnimation* look_;
  FocusRingPainter ring_;
};

// One row as a card: the first cell as its head, the other cells as label and
// value pairs between dividers, the action cells at the bottom. With onTap it
// opens by Enter and Space as a table row does, its ring along its edge.
class DataRowCard : public QWidget {
  Q_OBJECT
 public:
  DataRowCard(std::vector<AppColumn> columns, AppDataRow row, CellContext ctx = {}, QWidget* parent = nullptr);
  DataRowCard(std::shared_ptr<const std::vector<AppColumn>> columns, AppDataRow row, CellContext ctx = {},
              QWidget* parent = nullptr);

  int dividerCount() const { return dividers_; }
  // Top to bottom: "head", "divider", "pair", "action".
  QStringList parts() const { return parts_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  const FocusRingPainter& focusRing() const { return ring_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void build(const std::vector<AppColumn>& columns, const CellContext& ctx);
  AppDataRow row_;
  int dividers_ = 0;
  QStringList parts_;
  bool pressed_ = false;
  FocusRingPainter ring_;
};

// The data table: a framed table while width − 2 ≥ the text-scaled minimum
// width (never on a compact window), else the rows as cards.
class AppDataTable : public LazyBlock {
 public:
  AppDataTable(std::vector<AppColumn> columns, std::vector<AppDataRow> rows, double minTableWidth = 760);

  // 0 in table mode, else the number of card columns.
  int cardColumns(const AppContextData& ctx, double width) const;
  const std::vector<AppColumn>& columns() const { return *columns_; }
  const std::vector<AppDataRow>& rows() const { return *rows_; }
  double minTableWidth() const { return minTableWidth_; }
  static CellContext cellContext(const AppContextData& ctx, bool inCard);

  std::optional<int> pieceCount(const AppContextData& ctx, double width) const override;
  QWidget* buildPiece(const AppContextData& ctx, int index, double width) const override;
  QWidget* build(const AppContextData& ctx) const override;
  QString recycleKind(const AppContextData& ctx, int index, double width) const override;
  bool rebindPiece(QWidget* piece, const AppContextData& ctx, int index, double width) const override;

 private:
  QWidget* header() const;
  std::vector<QWidget*> cardsOfRow(const AppContextData& ctx, int index, int k) const;

  std::shared_ptr<const std::vector<AppColumn>> columns_;
  std::shared_ptr<const std::vector<AppDataRow>> rows_;
  double minTableWidth_;
};

namespace DataTableLayout {
// Places items in rows of `columns`, `gap` apart, each row `runGap` below the
// last; the very last item spans the width when loneLastFull and it stands
// alone. Returns the height used; with apply false nothing moves.
int placeRows(const std::vector<QWidget*>& items, int columns, int width, int gap, int runGap, bool loneLastFull,
              int top, bool apply);
}  // namespace DataTableLayout
