/*
 * Styles text, paints framed surfaces and turns a table card into widgets for the super-admin
 * pages. A card's settings stay as values: pieces() computes a list of pieces from the context and
 * width, and the counting, building, recycling and rebinding methods each recompute that list, so
 * an index holds only for the context and width it was computed with. buildOne() turns one piece
 * into a widget, both for a lazy list and for TableCardView, which shows the card as a single
 * widget outside such a list. Heights follow widths throughout, so each measuring method must use
 * the same insets as the matching resize code.
 */
#include "screens/super_admin/admin_shared.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QLoggingCategory>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "core/api_exception.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/keyed_content.h"
#include "widgets/layout_rows.h"

AppTextStyle adminText(double size, int weight, QRgb color, double lineHeight) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = lineHeight;
  s.color = QColor::fromRgba(color);
  return s;
}

namespace {

AppTextStyle titleStyle() {
  AppTextStyle s = adminText(16, 700, AppColors::ink, 1.25);
  s.family = AppFamily::sora;
  return s;
}

// Falls back to the size hint's height for widgets whose height does not depend on width. A plain
// heightForWidth() call would give -1 for these.
int hfw(QWidget* w, int width) { return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height(); }

// Builds the outline clockwise from the top left, with one radius for the two top corners and one
// for the two bottom ones. Each corner is a quadratic curve pulled towards the rectangle's corner
// point; a radius of 0 collapses it to a square corner.
QPainterPath roundedCorners(const QRectF& r, double top, double bottom) {
  QPainterPath p;
  p.moveTo(r.left() + top, r.top());
  p.lineTo(r.right() - top, r.top());
  p.quadTo(r.right(), r.top(), r.right(), r.top() + top);
  p.lineTo(r.right(), r.bottom() - bottom);
  p.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
  p.lineTo(r.left() + bottom, r.bottom());
  p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
  p.lineTo(r.left(), r.top() + top);
  p.quadTo(r.left(), r.top(), r.left() + top, r.top());
  p.closeSubpath();
  return p;
}

// The framed card's title: the title over a 1-px bottom border.
class TitleBar : public QWidget {
 public:
  explicit TitleBar(const QString& title) {
    setObjectName(QStringLiteral("TableTitleBar"));
    text_ = new AppText(title, titleStyle(), this);
  }
  bool hasHeightForWidth() const override { return true; }
  // 36 is the 18 px inset on both sides; 29 is 14 px above the text, 14 below and 1 for the
  // border. At width 600 the text wraps at 564. resizeEvent() places the text with the same
  // numbers, so change both together or the title is clipped.
  int heightForWidth(int w) const override { return text_->heightForWidth(std::max(0, w - 36)) + 29; }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { text_->setGeometry(18, 14, std::max(0, width() - 36), height() - 29); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppColors::line));
  }

 private:
  AppText* text_;
};

class Gap : public QWidget {
 public:
  // The fixed height doubles as the minimum height, which sizeHint() reads back, so the height is
  // stored once. With a height of 0 this serves as an empty placeholder.
  explicit Gap(int h) { setFixedHeight(h); }
  QSize sizeHint() const override { return {0, minimumHeight()}; }
};

// A column of widgets stretched to the width, as tall as they are.
class Stack : public PlacedBox {
 public:
  // Takes the widgets as children, so Qt deletes them with the column. Entries must not be null,
  // as each one is dereferenced here and in place().
  explicit Stack(std::vector<QWidget*> items, QMargins margins = {}) : items_(std::move(items)), margins_(margins) {
    for (QWidget* w : items_) w->setParent(this);
  }

 protected:
  // Measuring and placing share one loop, so the reported height matches the layout. With 1-px
  // margins and children 50 and 30 px tall, the children start at y 1 and 51 and the result is 82.
  int place(int width, bool apply) const override {
    const int inner = std::max(0, width - margins_.left() - margins_.right());
    int y = margins_.top();
    for (QWidget* w : items_) {
      const int h = heightOf(w, inner);
      if (apply) w->setGeometry(margins_.left(), y, inner, h);
      y += h;
    }
    return y + margins_.bottom();
  }

  std::vector<QWidget*> items_;
  QMargins margins_;
};

// A framed card built whole: the shared table frame around its column.
class FramedBox : public Stack {
 public:
  // The 1-px margins keep the children off the border that paintEvent() draws around them.
  explicit FramedBox(std::vector<QWidget*> items) : Stack(std::move(items), QMargins(1, 1, 1, 1)) {
    setObjectName(QStringLiteral("TableFrame"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath outer;
    outer.addRoundedRect(r, TableFrame::radius, TableFrame::radius);
    QPainterPath inner;
    inner.addRoundedRect(r.adjusted(1, 1, -1, -1), TableFrame::radius - 1, TableFrame::radius - 1);
    // The border is the outer shape filled whole, with the inner one filled over it, which leaves
    // a 1-px ring. The inner radius is 1 px smaller so that both curves share a centre and the
    // ring keeps its thickness round the corners.
    p.fillPath(outer, TableFrame::border());
    p.fillPath(inner, TableFrame::fill());
  }
};

// A card built whole outside a lazy list: its pieces at its own width, made
// again when the width changes the cut. Measuring another width (a layout's
// size hint) builds that cut aside, so what is shown keeps the cut of the
// width it has.
class TableCardView : public QWidget {
 public:
  // Shares ownership of the card, so the card lives at least as long as this view and can be asked
  // for new pieces on any later resize.
  TableCardView(std::shared_ptr<const TableCard> card, AppContextData ctx)
      : card_(std::move(card)),
        ctx_(ctx),
        content_(this, [this](const std::vector<TableCardPiece>& cut, int w) { return make(cut, w); }) {
    setObjectName(QStringLiteral("TableCard"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Builds content before any resize arrives, at the same 600 px that sizeHint() uses.
    rebuild(600);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // measure() may build widgets for the other width, so it needs a non-const object, while Qt's
    // heightForWidth() is const. The cast bridges the two.
    auto* self = const_cast<TableCardView*>(this);
    return hfw(self->content_.measure(card_->pieces(ctx_, w), w), w);
  }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    rebuild(width());
    content_.shown()->setGeometry(0, 0, width(), height());
  }
  bool event(QEvent* e) override {
    if (e->type() == AppContext::eventType()) {
      ctx_ = AppContext::of(this);
      // The key is only the list of pieces, and a new context can give an equal list. Without
      // dropping the content first, widgets built with the old context could stay on show.
      content_.invalidate();
      rebuild(width());
    }
    return QWidget::event(e);
  }

 private:
  // A lone framed whole piece already draws its complete frame, so it is returned as it is. Any
  // other cut is stacked top to bottom, where neighbouring framed slices meet without a gap and
  // read as one frame.
  QWidget* make(const std::vector<TableCardPiece>& cut, int width) const {
    if (cut.size() == 1 && cut[0].kind == TableCardPiece::Kind::whole && cut[0].framed)
      return card_->buildOne(ctx_, cut[0], width);
    std::vector<QWidget*> items;
    for (const TableCardPiece& piece : cut) items.push_back(card_->buildOne(ctx_, piece, width));
    return new Stack(std::move(items));
  }
  // The layout above is told to ask for the height again only when show() reports a change, which
  // spares a layout pass for resizes that keep the cut.
  void rebuild(int width) {
    if (content_.show(card_->pieces(ctx_, width), width)) updateGeometry();
  }

  std::shared_ptr<const TableCard> card_;
  AppContextData ctx_;
  KeyedContent<std::vector<TableCardPiece>> content_;
};

// The 48 x 48 arrow of the pager.
class PagerArrow : public QWidget {
 public:
  // An empty callback is what makes the arrow disabled: it decides the cursor, the icon colour and
  // whether presses are handled. The cursor line must test the member, because the parameter has
  // been moved from by then.
  PagerArrow(char16_t icon, std::function<void()> onTap) : icon_(icon), onTap_(std::move(onTap)), ink_(new AppAnimation(this)) {
    setFixedSize(48, 48);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    ink_->onFrame = [this] { update(); };
  }
  bool enabledArrow() const { return bool(onTap_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-px outline on pixel centres, so its straight edges stay
    // sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
    p.setBrush(QColor::fromRgba(AppColors::white));
    p.drawRoundedRect(r, 10, 10);
    if (ink_->value() > 0) {
      QColor ink = QColor::fromRgba(AppColors::brand);
      // The press tint reaches at most 10% opacity; halfway through the animation, at value 0.5,
      // it is 5%.
      ink.setAlphaF(0.10 * ink_->value());
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawRoundedRect(r, 10, 10);
    }
    p.setFont(AppIcons::font(24));
    p.setPen(QColor::fromRgba(onTap_ ? AppColors::ink : AppColors::faintText));
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(icon_)));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The base handler ignores the event, so presses on a disabled arrow, or with another button,
    // go on to the parent widget.
    if (!onTap_ || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    ink_->animateTo(1, 200, QEasingCurve::OutCubic);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!onTap_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    ink_->animateTo(0, 200, QEasingCurve::OutCubic);
    // A press taken by this widget also brings it the release, even when the pointer has left, so
    // the check lets the user cancel by dragging away. The callback comes last, so no member is
    // touched after whatever it does to the pager.
    if (rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  char16_t icon_;
  std::function<void()> onTap_;
  AppAnimation* ink_;
};

// Gives the arrow and its focus ring a copy of the same callback, so a click and activation
// through the ring do the same thing. The callback is copied, not moved, because the ring still
// tests and uses it after the arrow is made. The result has no parent yet; Pager adopts it.
QWidget* pagerArrow(char16_t icon, const QString& tooltip, std::function<void()> onTap) {
  auto* face = new PagerArrow(icon, onTap);
  face->setToolTip(tooltip);
  auto* ring = new FocusRing(face);
  ring->setBorderRadius(10);
  ring->setCanRequestFocus(bool(onTap));
  if (onTap) ring->setOnActivate(onTap);
  ring->setSemanticLabel(tooltip);
  ring->setToolTip(tooltip);
  ring->setObjectName(tooltip);
  return ring;
}

}  // namespace

// ---------------------------------------------------------------- box

PlacedBox::PlacedBox(QWidget* parent) : QWidget(parent) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

void PlacedBox::resizeEvent(QResizeEvent*) { place(width(), true); }

// There is no QLayout here, so this does its work when a child's size needs change.
// updateGeometry() passes the news upwards, and the children are placed again at once because the
// widget's own size may stay the same, in which case no resize event would follow.
bool PlacedBox::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

int PlacedBox::heightOf(QWidget* w, int width) { return hfw(w, width); }

// ---------------------------------------------------------------- note

ChipPalette tableNotePalette(TableNoteTone tone) {
  switch (tone) {
    case TableNoteTone::neutral:
      return {QColor::fromRgba(0xFFFAF8FE), QColor::fromRgba(0xFF6E6788)};
    case TableNoteTone::alert:
      return {QColor::fromRgba(0xFFFCE9EA), QColor::fromRgba(0xFFE5484D)};
    default:
      return {QColor::fromRgba(0xFFEFE6FD), QColor::fromRgba(0xFF5B0EC7)};
  }
}

TableFooterNote::TableFooterNote(const QString& text, TableNoteTone tone, bool standalone, QWidget* parent)
    : QWidget(parent), tone_(tone), standalone_(standalone) {
  setObjectName(QStringLiteral("TableFooterNote"));
  text_ = new AppText(text, adminText(12.5, tone == TableNoteTone::neutral ? 600 : 700,
                                  tableNotePalette(tone).foreground.rgba()),
                      this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

QString TableFooterNote::text() const { return text_->text(); }
// 18 px at each side and 12 px above and below, matching resizeEvent(). There is no border line to
// add, unlike in the title bar.
int TableFooterNote::heightForWidth(int w) const { return text_->heightForWidth(std::max(0, w - 36)) + 24; }
QSize TableFooterNote::sizeHint() const { return {600, heightForWidth(600)}; }
void TableFooterNote::resizeEvent(QResizeEvent*) { text_->setGeometry(18, 12, std::max(0, width() - 36), height() - 24); }

void TableFooterNote::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inside a frame the note sits within the 1-px border, so its bottom corners use the frame's
  // inner radius and its top is square to join the content above. A standalone note uses the full
  // radius on all four corners.
  const double r = TableFrame::radius - (standalone_ ? 0 : 1);
  p.fillPath(roundedCorners(QRectF(rect()), standalone_ ? r : 0, r), tableNotePalette(tone_).background);
}

// ---------------------------------------------------------------- card

TableCard::TableCard(std::optional<QString> title, LazyItem child, std::optional<QString> note,
                     TableNoteTone noteTone)
    : title_(std::move(title)), child_(std::move(child)), note_(std::move(note)), noteTone_(noteTone) {}

// Null means the content is not a block and has to be built whole. The resolved block is kept in
// the card, so later calls reach the same object and piece numbers keep their meaning between
// them. The pointer is owned by the card; callers must not keep it longer.
const LazyBlock* TableCard::splittable() const {
  if (child_.kind() != LazyItem::Kind::block || !child_.block()) return nullptr;
  if (!resolved_) resolved_ = child_.block()->resolve();
  return resolved_.get();
}

// Answers none both when the content is no block and when the block itself cannot be split at this
// width. The width is the content's own, so framed callers take off the insets first.
std::optional<int> TableCard::innerCount(const AppContextData& ctx, double width) const {
  const LazyBlock* b = splittable();
  return b ? b->pieceCount(ctx, width) : std::nullopt;
}

// The cast gives null for content that is no table, so in a wider window an error or empty view
// keeps its frame.
bool TableCard::plain(const AppContextData& ctx, double width) const {
  if (ctx.isCompact()) return true;
  const auto* table = dynamic_cast<const AppDataTable*>(splittable());
  return table && table->cardColumns(ctx, width - 2 * TableFrame::inset) >= 1;
}

// For a title, three inner pieces and a note, a plain cut has seven entries: title, gap, three
// children, gap, note. The framed cut has five, without gaps, since its slices must touch. Gaps
// come only with a title or a note, so a bare plain card has no stray space.
std::vector<TableCardPiece> TableCard::pieces(const AppContextData& ctx, double width) const {
  using K = TableCardPiece::Kind;
  std::vector<TableCardPiece> out;
  if (plain(ctx, width)) {
    if (title_) out.push_back({K::title}), out.push_back({K::gap});
    if (const std::optional<int> n = innerCount(ctx, width))
      for (int i = 0; i < *n; ++i) out.push_back({K::child, i});
    else
      out.push_back({K::whole});
    if (note_) out.push_back({K::gap}), out.push_back({K::note});
    return out;
  }
  const std::optional<int> n = innerCount(ctx, width - 2 * TableFrame::inset);
  if (!n) return {{K::whole, -1, true, true, true}};
  if (title_) out.push_back({K::title, -1, true});
  for (int i = 0; i < *n; ++i) out.push_back({K::child, i, true});
  if (note_) out.push_back({K::note, -1, true});
  // The ends are marked after the list is complete, because title and note are optional. With
  // neither, the first and last child close the frame; a single entry gets both marks and closes
  // it at top and bottom.
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].first = i == 0;
    out[i].last = i + 1 == out.size();
  }
  return out;
}

// Only the framed whole piece counts as unsplittable. A plain card with unsplittable content still
// has a count: 1 when bare, 5 with a title and a note.
std::optional<int> TableCard::pieceCount(const AppContextData& ctx, double width) const {
  const std::vector<TableCardPiece> cut = pieces(ctx, width);
  if (cut.size() == 1 && cut[0].kind == TableCardPiece::Kind::whole && cut[0].framed) return std::nullopt;
  return int(cut.size());
}

// The piece must come from pieces() for the same context and width. A child piece exists only when
// the content could be split, which is why splittable() is used below without a null check.
QWidget* TableCard::buildOne(const AppContextData& ctx, const TableCardPiece& piece, double width) const {
  using K = TableCardPiece::Kind;
  const double innerWidth = piece.framed ? width - 2 * TableFrame::inset : width;
  switch (piece.kind) {
    case K::gap:
      return new Gap(10);
    case K::title:
      if (!piece.framed) return new HeaderRow(new AppText(title_.value_or(QString()), titleStyle()));
      return new FrameSlice(piece.first, piece.last, new TitleBar(title_.value_or(QString())));
    case K::note:
      if (!piece.framed) return new TableFooterNote(note_.value_or(QString()), noteTone_, true);
      return new FrameSlice(piece.first, piece.last, new TableFooterNote(note_.value_or(QString()), noteTone_, false));
    case K::child: {
      QWidget* w = splittable()->buildPiece(ctx, piece.inner, innerWidth);
      if (!piece.framed) return w;
      // Table rows are slices already: they take the card's ends.
      if (auto* slice = qobject_cast<FrameSlice*>(w)) {
        slice->setFirst(piece.first);
        slice->setLast(piece.last);
        return slice;
      }
      return new FrameSlice(piece.first, piece.last, w);
    }
    case K::whole:
      break;
  }
  // The content may yield no widget. A plain piece then becomes a zero-height gap, so the caller
  // still gets a widget, and a framed card leaves the content out, since the column cannot hold
  // null.
  QWidget* whole = buildLazyItem(child_, ctx);
  if (!piece.framed) return whole ? whole : new Gap(0);
  std::vector<QWidget*> items;
  if (title_) items.push_back(new TitleBar(*title_));
  if (whole) items.push_back(whole);
  if (note_) items.push_back(new TableFooterNote(*note_, noteTone_, false));
  return new FramedBox(std::move(items));
}

QWidget* TableCard::buildPiece(const AppContextData& ctx, int index, double width) const {
  const std::vector<TableCardPiece> cut = pieces(ctx, width);
  // An index outside the cut gives an empty widget instead of null, so callers can place the
  // result without a check.
  if (index < 0 || index >= int(cut.size())) return new Gap(0);
  return buildOne(ctx, cut[size_t(index)], width);
}

QWidget* TableCard::build(const AppContextData& ctx) const {
  // shared_from_this() requires the card to be owned by a shared_ptr already; for a card on the
  // stack it throws.
  return new TableCardView(std::static_pointer_cast<const TableCard>(shared_from_this()), ctx);
}

// Only child pieces get a kind; titles, gaps, notes and whole content answer an empty string, and
// rebindPiece() refuses the same ones. The prefix keeps framed and plain rows apart, because a
// framed row must be a FrameSlice whose ends can be set, while a plain one is the content's own
// widget.
QString TableCard::recycleKind(const AppContextData& ctx, int index, double width) const {
  const std::vector<TableCardPiece> cut = pieces(ctx, width);
  if (index < 0 || index >= int(cut.size()) || cut[size_t(index)].kind != TableCardPiece::Kind::child) return {};
  const TableCardPiece& piece = cut[size_t(index)];
  const QString inner =
      splittable()->recycleKind(ctx, piece.inner, piece.framed ? width - 2 * TableFrame::inset : width);
  if (inner.isEmpty()) return {};
  return (piece.framed ? QStringLiteral("framed/") : QStringLiteral("plain/")) + inner;
}

bool TableCard::rebindPiece(QWidget* widget, const AppContextData& ctx, int index, double width) const {
  const std::vector<TableCardPiece> cut = pieces(ctx, width);
  if (index < 0 || index >= int(cut.size()) || cut[size_t(index)].kind != TableCardPiece::Kind::child) return false;
  const TableCardPiece& piece = cut[size_t(index)];
  if (!splittable()->rebindPiece(widget, ctx, piece.inner, piece.framed ? width - 2 * TableFrame::inset : width))
    return false;
  if (piece.framed) {
    auto* slice = qobject_cast<FrameSlice*>(widget);
    if (!slice) return false;
    // A reused slice still carries the ends of its former place. Without setting both again, a row
    // that once closed the frame would draw a rounded end in the middle of the table.
    slice->setFirst(piece.first);
    slice->setLast(piece.last);
  }
  return true;
}

// ---------------------------------------------------------------- pager

Pager::Pager(qint64 page, qint64 pageCount, qint64 total, std::function<void(qint64)> onPage, const QString& noun,
             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("Pager"));
  summary_ = new AppText(summary(page, pageCount, total, noun), adminText(12.5, 600, AppColors::mutedText), this);
  summary_->setMaxLines(2);
  // Pages count from 1, and a callback left empty disables its arrow. On page 1 of 3 only forward
  // is set, to ask for page 2; on page 3 only back is. With no onPage both stay empty. The page is
  // captured by value, so a pager is tied to the page it was made for.
  std::function<void()> back, forward;
  if (page > 1 && onPage) back = [onPage, page] { onPage(page - 1); };
  if (page < pageCount && onPage) forward = [onPage, page] { onPage(page + 1); };
  prev_ = pagerArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi sahifa"), back);
  next_ = pagerArrow(AppIcons::chevronRight, QStringLiteral("Keyingi sahifa"), forward);
  prev_->setParent(this);
  next_->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

QString Pager::summary(qint64 page, qint64 pageCount, qint64 total, const QString& noun) {
  return QStringLiteral("Jami %1 %2 · sahifa %3/%4").arg(total).arg(noun).arg(page).arg(pageCount);
}

QString Pager::summaryText() const { return summary_->text(); }

// Relies on prev_ being the FocusRing from pagerArrow() with a PagerArrow inside. The casts are
// unchecked, so changing what pagerArrow() returns means changing this and nextEnabled() too.
bool Pager::previousEnabled() const {
  return static_cast<PagerArrow*>(static_cast<FocusRing*>(prev_)->child())->enabledArrow();
}
bool Pager::nextEnabled() const {
  return static_cast<PagerArrow*>(static_cast<FocusRing*>(next_)->child())->enabledArrow();
}

int Pager::heightForWidth(int w) const {
  // 20 is two gaps of 10 px, one on each side of the previous arrow. If both arrows measure 48 px,
  // a 600-px pager leaves 484 for the summary. resizeEvent() must take off the same amount, or the
  // text wraps differently from what was measured.
  const int arrows = prev_->sizeHint().width() + next_->sizeHint().width() + 20;
  return std::max(prev_->sizeHint().height(), summary_->heightForWidth(std::max(0, w - arrows)));
}

QSize Pager::sizeHint() const { return {600, heightForWidth(600)}; }

void Pager::resizeEvent(QResizeEvent*) {
  const QSize a = prev_->sizeHint(), b = next_->sizeHint();
  const int textW = std::max(0, width() - a.width() - b.width() - 20);
  const int th = summary_->heightForWidth(textW);
  summary_->setGeometry(0, (height() - th) / 2, textW, th);
  prev_->setGeometry(textW + 10, (height() - a.height()) / 2, a.width(), a.height());
  next_->setGeometry(width() - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

// ---------------------------------------------------------------- cells

AdminCell::AdminCell(const QString& text, std::optional<QColor> color, int weight, int maxLines, QWidget* parent)
    : AppText(text, [&] {
        AppTextStyle s = adminText(13.5, weight, color ? color->rgba() : AppColors::ink);
        s.tabular = true;
        return s;
      }(), parent) {
  setMaxLines(maxLines);
}

AdminPill::AdminPill(const QString& label, ChipPalette palette, double size, QWidget* parent)
    : QWidget(parent), label_(label), palette_(palette), size_(size) {
  // Maximum lets a layout make the pill narrower than its hint but not wider, so it hugs its label
  // and the label is cut when space runs out.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAccessibleName(label);
}

AppTextStyle AdminPill::pillStyle() const {
  AppTextStyle s = adminText(size_, 800, palette_.foreground.rgba(), 1.2);
  s.letterSpacing = 0.2;
  return s;
}

QSize AdminPill::sizeHint() const {
  const double scale = AppContext::of(this).textScale;
  // The width adds the 10-px insets that paintEvent() uses on both sides, plus 1 px to spare. For
  // the height, size 11 at scale 1 gives 13.2, rounded up to 14, plus 8: 22 px.
  return {int(std::ceil(AppText::measure(label_, pillStyle(), scale))) + 21, int(std::ceil(size_ * 1.2 * scale)) + 8};
}

// Without this small minimum, a layout would treat the full label width as the least the pill can
// take and would not let it shrink to the elided form.
QSize AdminPill::minimumSizeHint() const { return {24, sizeHint().height()}; }

void AdminPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette_.background);
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(palette_.foreground);
  const QFont f = AppFonts::font(pillStyle(), AppContext::of(this).textScale);
  p.setFont(f);
  const QRect inner = rect().adjusted(10, 0, -10, 0);
  // The extra pixel allows for rounding between the measured text width and the font metrics, so a
  // label at its hinted width is not cut short.
  p.drawText(inner, Qt::AlignCenter, QFontMetrics(f).elidedText(label_, Qt::ElideRight, inner.width() + 1));
}

ChipPalette contentStatePalette(const QString& code) {
  if (code == QLatin1String("TAYYOR")) return {QColor::fromRgba(0xFFE9F7F1), QColor::fromRgba(0xFF1FA971)};
  if (code == QLatin1String("KUTILMOQDA")) return {QColor::fromRgba(0xFFFDEEDC), QColor::fromRgba(0xFFD96D0A)};
  return {QColor::fromRgba(0xFFF6F4FB), QColor::fromRgba(0xFF7E779B)};
}

std::optional<ChipPalette> specialPalette(const QString& label) {
  // The dash lies outside Latin-1, so it needs a QStringLiteral, unlike the labels below. Labels
  // not named here, an empty one included, get the last palette.
  if (label == QStringLiteral("—")) return std::nullopt;
  if (label == QLatin1String("EXAM qadami")) return ChipPalette{QColor::fromRgba(0xFF1C1633), QColor(Qt::white)};
  if (label == QLatin1String("Shaxsiy rivojlanish"))
    return ChipPalette{QColor::fromRgba(0xFFFDEEDC), QColor::fromRgba(0xFFD96D0A)};
  return ChipPalette{QColor::fromRgba(0xFFEFE6FD), QColor::fromRgba(0xFF5B0EC7)};
}

ContentStateChip::ContentStateChip(const QString& code, const QString& label, QWidget* parent)
    : AdminPill(label, contentStatePalette(code), 11, parent) {}

// pill_ is set only in the first branch and otherwise stays null, which is how pill() tells the
// two forms apart.
SpecialChip::SpecialChip(const QString& label, QWidget* parent) : QWidget(parent) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (const std::optional<ChipPalette> palette = specialPalette(label)) {
    pill_ = new AdminPill(label, *palette, 10.5);
    l->addWidget(pill_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    l->addWidget(new AppText(label, adminText(13.5, 400, AppColors::mutedText)), 0, Qt::AlignLeft | Qt::AlignVCenter);
  }
  l->addStretch();
}

// The holder becomes the widget's parent, and the stretch takes up the spare width that would
// otherwise go to the widget's cell. The holder itself has no parent, so the caller must place it
// somewhere that owns it.
QWidget* leftCentred(QWidget* w) {
  auto* holder = new QWidget;
  auto* l = new QHBoxLayout(holder);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(w, 0, Qt::AlignLeft | Qt::AlignVCenter);
  l->addStretch();
  return holder;
}

