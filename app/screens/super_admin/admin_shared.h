// The super-admin desk's table kit, shared by its sections (content list,
// step editor, question bank, network dashboards):
// - TableCard: a titled table container. Framed (title bar, content and
//   footer note inside one white frame) unless the window is compact or its
//   AppDataTable has turned into cards at the width the frame would leave;
//   then plain (header row, content, standalone note, 10 px apart). Inside a
//   LazyListView it is cut into pieces (title, table header and rows, note)
//   so that only what is on screen is built; the frame is drawn slice by
//   slice. pieces() describes the cut as values, so it can be checked
//   without building anything.
// - TableFooterNote (TableNoteTone), Pager, AdminCell, ContentStateChip,
//   SpecialChip and the AdminPill they paint with.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/app_text.h"
#include "widgets/lazy_list.h"
#include "widgets/panels.h"

class AppAnimation;

// A widget that places its children itself, by width: place(width, apply)
// lays them out (only measures when apply is false) and gives the height.
class PlacedBox : public QWidget {
  Q_OBJECT
 public:
  explicit PlacedBox(QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  virtual int place(int width, bool apply) const = 0;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  // A child's height at a width.
  static int heightOf(QWidget* w, int width);
};

// Tones of a table's footer note. Only neutral and alert are used by pages;
// highlight (purple) completes the set.
enum class TableNoteTone { neutral, alert, highlight };
ChipPalette tableNotePalette(TableNoteTone tone);

// The note under a table: 12.5 px, w600 for neutral, else w700. Standalone
// (under a plain table) it is rounded on all corners, else only at the
// bottom, so that it closes a frame.
class TableFooterNote : public QWidget {
  Q_OBJECT
 public:
  TableFooterNote(const QString& text, TableNoteTone tone, bool standalone, QWidget* parent = nullptr);
  QString text() const;
  TableNoteTone tone() const { return tone_; }
  bool standalone() const { return standalone_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  AppText* text_;
  TableNoteTone tone_;
  bool standalone_;
};

// One piece of a TableCard at a width, as a value.
struct TableCardPiece {
  enum class Kind {
    title,  // framed: the title bar; plain: the header row
    gap,    // plain: 10 px between head, content and note
    child,  // the content's piece `inner`
    whole,  // the content built whole
    note,   // the footer note (standalone when plain)
  };
  Kind kind = Kind::whole;
  int inner = -1;      // for child: the content's own piece index
  bool framed = false;
  bool first = false;  // framed: the slice closes the frame at its top
  bool last = false;   // framed: ... at its bottom
  bool operator==(const TableCardPiece&) const = default;
};

class TableCard : public LazyBlock {
 public:
  // child: normally a LazyItem of an AppDataTable; any item will do (a
  // StateView factory for an empty or failed load).
  TableCard(std::optional<QString> title, LazyItem child, std::optional<QString> note = std::nullopt,
            TableNoteTone noteTone = TableNoteTone::neutral);

  const std::optional<QString>& title() const { return title_; }
  const std::optional<QString>& note() const { return note_; }
  TableNoteTone noteTone() const { return noteTone_; }

  // Plain in a compact window; otherwise plain exactly when the content is
  // an AppDataTable in card mode at width minus the frame's 2 px.
  bool plain(const AppContextData& ctx, double width) const;
  // The cut at a list content width. A framed card whose content cannot be
  // split is one whole piece (pieceCount then answers none).
  std::vector<TableCardPiece> pieces(const AppContextData& ctx, double width) const;

  std::optional<int> pieceCount(const AppContextData& ctx, double width) const override;
  QWidget* buildPiece(const AppContextData& ctx, int index, double width) const override;
  QWidget* build(const AppContextData& ctx) const override;
  QString recycleKind(const AppContextData& ctx, int index, double width) const override;
  bool rebindPiece(QWidget* piece, const AppContextData& ctx, int index, double width) const override;

  // One piece as a widget (buildPiece's work, also used by the whole view).
  QWidget* buildOne(const AppContextData& ctx, const TableCardPiece& piece, double width) const;

 private:
  const LazyBlock* splittable() const;  // the resolved content block, if any
  std::optional<int> innerCount(const AppContextData& ctx, double width) const;

  std::optional<QString> title_;
  LazyItem child_;
  std::optional<QString> note_;
  TableNoteTone noteTone_;
  mutable std::shared_ptr<const LazyBlock> resolved_;
};

// "Jami 120 qadam · sahifa 2/3" with the previous and next arrows, each
// enabled only when there is a page that way.
class Pager : public QWidget {
  Q_OBJECT
 public:
  Pager(qint64 page, qint64 pageCount, qint64 total, std::function<void(qint64)> onPage, const QString& noun,
        QWidget* parent = nullptr);
  static QString summary(qint64 page, qint64 pageCount, qint64 total, const QString& noun);
  QString summaryText() const;
  QWidget* previous() const { return prev_; }
  QWidget* next() const { return next_; }
  bool previousEnabled() const;
  bool nextEnabled() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  AppText* summary_;
  QWidget* prev_;
  QWidget* next_;
};

// A table cell's text: 13.5 px, tabular figures, the given weight and colour
// (ink by default), cut with an ellipsis after maxLines.
class AdminCell : public AppText {
  Q_OBJECT
 public:
  AdminCell(const QString& text, std::optional<QColor> color = std::nullopt, int weight = 600, int maxLines = 3,
            QWidget* parent = nullptr);
};

// A pill (radius 999) with its label, left-centred in its cell.
class AdminPill : public QWidget {
  Q_OBJECT
 public:
  AdminPill(const QString& label, ChipPalette palette, double size, QWidget* parent = nullptr);
  QString label() const { return label_; }
  ChipPalette palette() const { return palette_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppTextStyle pillStyle() const;
  QString label_;
  ChipPalette palette_;
  double size_;
};

// Colours of a content state, by its code compared exactly.
ChipPalette contentStatePalette(const QString& code);
// Colours of a step's special label; none for "—", shown as plain text.
std::optional<ChipPalette> specialPalette(const QString& label);

class ContentStateChip : public AdminPill {
  Q_OBJECT
 public:
  ContentStateChip(const QString& code, const QString& label, QWidget* parent = nullptr);
};

// A step's special label: a pill, or the plain "—" at 13.5 px in the
// secondary colour; left-centred in its cell.
class SpecialChip : public QWidget {
  Q_OBJECT
 public:
  explicit SpecialChip(const QString& label, QWidget* parent = nullptr);
  bool pill() const { return pill_ != nullptr; }
  AdminPill* pillWidget() const { return pill_; }

 private:
  AdminPill* pill_ = nullptr;
};

// A left-aligned holder for a pill, so that it keeps its own width.
QWidget* leftCentred(QWidget* w);

// Manrope at the given size, weight and colour (line height 1.3 unless given).
AppTextStyle adminText(double size, int weight, QRgb color, double lineHeight = 1.3);
