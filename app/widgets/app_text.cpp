/*
 * Lays out, measures and paints wrapped text, with an optional line cap and a selection. Changes
 * to the text, style, line cap or text scale drop the widget's cached layout; the size hints and
 * paintEvent then ask layoutFor() for lines, which it computes only when no kept layout serves the
 * width. Painting shapes those lines once and redraws the shaped result until lines, font,
 * resolution or direction change. Behind the widgets stand process-wide caches of widths and
 * shaped lines, shared by equal texts and used only on the GUI thread. Selection offsets count
 * characters of the full text, not of the shown lines.
 */
#include "widgets/app_text.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "widgets/kit_accessible.h"

AppText::AppText(const QString& text, const AppTextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  KitAccessible::mark(this, QAccessible::StaticText);
  setAccessibleName(text.left(kMaxLaidChars));
}

AppText::~AppText() = default;

// The early return also needs an empty selection at 0; otherwise the call goes on, so that setting
// the same text still clears the selection.
void AppText::setText(const QString& text) {
  // The same text again (a refresh) keeps its layout: no relayout, no repaint.
  if (text == text_ && anchor_ == cursor_ && cursor_ == 0) return;
  text_ = text;
  anchor_ = cursor_ = 0;
  setAccessibleName(text.left(kMaxLaidChars));
  // Dropped before updateGeometry(), so that the hints the parent layout asks for next are
  // computed from the new text.
  dropCache();
  updateGeometry();
  update();
}

void AppText::setStyle(const AppTextStyle& style) {
  style_ = style;
  dropCache();
  updateGeometry();
  update();
}

// Zero or less means no cap.
void AppText::setMaxLines(int lines) {
  maxLines_ = lines;
  dropCache();
  updateGeometry();
  update();
}

// Alignment only shifts finished lines while painting and hit testing, so the cached layout stays
// valid.
void AppText::setAlignment(Qt::Alignment a) {
  align_ = a;
  update();
}

double AppText::scale() const { return AppContext::textScaleOf(this); }
// Rebuilds the font only when the text scale has changed, and refreshes ascent_ with it. Code that
// reads ascent_ has to call this first.
QFont AppText::font() const {
  const double s = scale();
  if (s != fontScale_) {
    font_ = AppFonts::font(style_, s);
    ascent_ = QFontMetricsF(font_).ascent();
    fontScale_ = s;
  }
  return font_;
}

namespace {

// A text and what AppFonts::font makes its font from; for shaped lines also
// the device's resolution and the direction.
struct TextKey {
  QString text;
  int family;
  bool tabular;
  int weight;
  double size, spacing, scale;
  int dpi = 0;
  int direction = 0;
  // Colour and line height are left out because they do not alter glyphs or widths: the same word
  // in two colours shares one entry.
  TextKey(const QString& t, const AppTextStyle& s, double textScale, int dpi = 0, int direction = 0)
      : text(t),
        family(int(s.family)),
        tabular(s.tabular),
        weight(s.axisWeight()),
        size(s.size),
        spacing(s.letterSpacing),
        scale(textScale),
        dpi(dpi),
        direction(direction) {}
  bool operator==(const TextKey& o) const {
    return text == o.text && family == o.family && tabular == o.tabular && weight == o.weight && size == o.size &&
           spacing == o.spacing && scale == o.scale && dpi == o.dpi && direction == o.direction;
  }
};
// Hashes the same fields that operator== compares; a field added to one belongs in the other, or
// lookups miss or mix entries.
size_t qHash(const TextKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.text, k.family, k.tabular, k.weight, k.size, k.spacing, k.scale, k.dpi, k.direction);
}

// Kept for texts short enough to repeat (names, labels, dates, counts); a
// table's rows built again ask for the same ones. Only on the GUI thread.
constexpr qsizetype kKeptChars = 200;
// The caches have no lock, so a call from another thread gets false and computes its result
// afresh.
bool keepable(const QString& text) { return text.size() <= kKeptChars && QThread::currentThread() == qApp->thread(); }

template <class K, class V>
void keep(QHash<K, V>& cache, K key, V value, qsizetype limit) {
  // A full cache is emptied whole instead of tracking age: with a limit of 2048 and 2048 entries
  // held, the next insert leaves one. Iterators and references into the cache do not survive this
  // call, so callers hand out copies.
  if (cache.size() >= limit) cache.clear();
  cache.insert(std::move(key), std::move(value));
}

QHash<TextKey, double>& naturalWidths() {
  static QHash<TextKey, double> cache;
  return cache;
}
// The narrowest width at which the whole text was laid out on one line.
QHash<TextKey, double>& oneLineWidths() {
  static QHash<TextKey, double> cache;
  return cache;
}
struct ShapedLine {
  // Shared, so a widget that still paints this layout keeps it alive after the cache has been
  // cleared.
  std::shared_ptr<QTextLayout> layout;
  double advance = 0;
};
QHash<TextKey, ShapedLine>& shapedLines() {
  static QHash<TextKey, ShapedLine> cache;
  return cache;
}

double measureUncached(const QString& text, const AppTextStyle& style, double textScale) {
  QTextLayout layout(text, AppFonts::font(style, textScale));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // So wide that lack of room never wraps the text; what remains is its natural width.
  line.setLineWidth(1e9);
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

// A line shaped as drawText shapes it: alone, in the painter's font for the
// device, in the given direction.
ShapedLine shape(const QString& s, const QFont& f, QPaintDevice* device, Qt::LayoutDirection direction) {
  QTextOption opt;
  opt.setTextDirection(direction);
  opt.setWrapMode(QTextOption::NoWrap);
  auto layout = std::make_shared<QTextLayout>(s, f, device);
  layout->setTextOption(opt);
  // Keeps the glyph data after endLayout(), so each repaint draws it without shaping again.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) line.setLineWidth(1e9);
  layout->endLayout();
  // The advance as paint always took it, from the font alone.
  return {std::move(layout), QFontMetricsF(f).horizontalAdvance(s)};
}

// Lines shaped for a painter: keyed by the font as the painter holds it.
struct PaintKey {
  QString text;
  // The painter's font itself is the key, since callers of the paint helpers have no AppTextStyle
  // to offer.
  QFont font;
  int dpi;
  int direction;
  bool operator==(const PaintKey& o) const {
    return dpi == o.dpi && direction == o.direction && text == o.text && font == o.font;
  }
};
size_t qHash(const PaintKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.dpi, k.direction); }

struct PaintedLine {
  std::shared_ptr<QTextLayout> layout;
  double width = 0;    // the line's advance, trailing spaces included
  double height = 0;   // ascent + descent, as drawText stacks its lines
};

QHash<PaintKey, PaintedLine>& paintedLines() {
  static QHash<PaintKey, PaintedLine> cache;
  return cache;
}

PaintedLine paintedLine(const QString& text, const QFont& font, QPaintDevice* device, Qt::LayoutDirection direction) {
  auto make = [&] {
    QTextOption opt;
    opt.setTextDirection(direction);
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setFlags(QTextOption::IncludeTrailingSpaces);
    auto layout = std::make_shared<QTextLayout>(text, font, device);
    layout->setTextOption(opt);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    PaintedLine out;
    if (line.isValid()) {
      line.setLineWidth(0x01000000);
      out.width = line.horizontalAdvance();
      out.height = line.ascent() + line.descent();
    }
    layout->endLayout();
    out.layout = std::move(layout);
    return out;
  };
  // Long texts, and calls from other threads, are shaped anew at each draw and never stored.
  if (!keepable(text)) return make();
  // The resolution is part of the key because the same font shapes to other pixel sizes on another
  // device; no device counts as 0.
  PaintKey key{text, font, device ? device->logicalDpiY() : 0, int(direction)};
  auto& cache = paintedLines();
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  PaintedLine line = make();
  // The line is copied into the cache, but both copies point to one layout, so the caller must not
  // alter it.
  keep(cache, std::move(key), line, 2048);
  return line;
}

}  // namespace

namespace AppTextPaint {

void drawAt(QPainter& p, QPointF baseline, const QString& text) {
  if (text.isEmpty()) return;
  const PaintedLine l = paintedLine(text, p.font(), p.device(), p.layoutDirection());
  if (l.layout->lineCount() == 0) return;
  const QTextLine line = l.layout->lineAt(0);
  // A layout is drawn from its top, so the ascent comes off the baseline: baseline 20 with ascent
  // 15 draws from y = 5.
  l.layout->draw(&p, QPointF(baseline.x() - line.x(), baseline.y() - line.ascent()));
}

void drawIn(QPainter& p, const QRectF& r, int flags, const QString& text) {
  if (text.isEmpty()) return;
  // Right to left, drawText mirrors the alignment and places trailing
  // blanks its own way: none of the kit's labels is drawn so.
  // Line breaks and tabs are drawText's to lay out.
  if (p.layoutDirection() == Qt::RightToLeft || text.contains(QChar::LineFeed) || text.contains(QChar::Tabulation) ||
      text.contains(QChar::LineSeparator))
    return p.drawText(r, flags, text);
  const PaintedLine l = paintedLine(text, p.font(), p.device(), p.layoutDirection());
  if (l.layout->lineCount() == 0) return;
  double xoff = 0, yoff = 0;
  // With neither bottom nor centre set the line stays at the top. Centring an 18 px line in a 48
  // px box gives (48 - 18) / 2 = 15; a line taller than the box gets a negative offset and
  // overhangs on both sides.
  if (flags & Qt::AlignBottom) yoff = r.height() - l.height;
  else if (flags & Qt::AlignVCenter) yoff = (r.height() - l.height) / 2;
  if (flags & Qt::AlignRight) xoff = r.width() - l.width;
  else if (flags & Qt::AlignHCenter) xoff = (r.width() - l.width) / 2;
  const QRectF bounds(r.x() + xoff, r.y() + yoff, l.width, l.height);
  // Clipping costs a save and restore, so it is set up only when the line really overhangs the
  // box.
  const bool clip = !(flags & Qt::TextDontClip) && !r.contains(bounds);
  if (clip) {
    p.save();
    // Intersecting keeps whatever clip the painter already had.
    p.setClipRect(r, Qt::IntersectClip);
  }
  l.layout->draw(&p, QPointF(r.x() + xoff, r.y() + yoff));
  if (clip) p.restore();
}

double advance(const QFont& font, const QString& text) {
  if (!keepable(text)) return QFontMetricsF(font).horizontalAdvance(text);
  static QHash<PaintKey, double> cache;
  // Resolution and direction stay 0 because these metrics come from the font alone; the cache is
  // separate from that of the painted lines, so the keys cannot meet.
  PaintKey key{text, font, 0, 0};
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const double w = QFontMetricsF(font).horizontalAdvance(text);
  keep(cache, std::move(key), w, 4096);
  return w;
}

}  // namespace AppTextPaint

// Natural width of the text on one unwrapped line, at the given text scale. It needs no widget, so
// other controls can size themselves with it.
double AppText::measure(const QString& text, const AppTextStyle& style, double textScale) {
  if (!keepable(text)) return measureUncached(text, style, textScale);
  TextKey key(text, style, textScale);
  auto& cache = naturalWidths();
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const double w = measureUncached(text, style, textScale);
  keep(cache, std::move(key), w, 8192);
  return w;
}

// Cuts very long text before it is laid out, so the cost follows what can be seen. With a cap of 2
// lines and a width of 100 the limit is at most (2 + 1) * (100 + 2) = 306 characters; the spare
// line lets computeLayout() notice that the text overflows.
QString AppText::shownText(double width) const {
  qint64 limit = kMaxLaidChars;
  // A line holds at most about one character per pixel of its width.
  // A layout may ask for a negative width while it is squeezed.
  if (maxLines_ > 0)
    limit = std::min<qint64>(limit, (qint64(maxLines_) + 1) * (qint64(std::clamp(width, 0.0, 1e6)) + 2));
  if (text_.size() <= limit) return text_;
  qsizetype n = qsizetype(limit);
  // Steps back from the first half of a surrogate pair, which would be left as a broken character.
  if (text_.at(n - 1).isHighSurrogate()) --n;
  return text_.left(n) + QChar(0x2026);
}

// Two layouts are kept: one for text that fits a single line, valid at every width from
// oneLineFrom_ up, and one for the last width that needed more. Text that fits at 200 is served
// from the first at 260, but laid out again at 150. The returned reference points into the widget,
// and a later call with another width may overwrite it.
const AppText::Laid& AppText::layoutFor(double width) const {
  const double s = scale();
  if (cachedScale_ != s) {
    dropCache();
    cachedScale_ = s;
  }
  if (oneLineFrom_ >= 0 && width >= oneLineFrom_) return oneLine_;
  if (cachedWidth_ == width) return cached_;
  const bool kept = keepable(text_) && !text_.isEmpty();
  if (kept) {
    // Another text of the same words fitted one line at this width or less:
    // so does this one, laid out as computeLayout would.
    auto it = oneLineWidths().constFind(TextKey(text_, style_, s));
    // The text must also be shown whole at this width; a shortened one has to go through
    // computeLayout().
    if (it != oneLineWidths().constEnd() && width >= *it && shownText(width) == text_) {
      const QFontMetricsF fm(font());
      const double natural = fm.ascent() + fm.descent();
      oneLine_ = Laid{};
      oneLine_.lineHeight = style_.lineHeight ? *style_.lineHeight * style_.size * s : natural;
      oneLine_.ascentPad = (oneLine_.lineHeight - natural) / 2;
      oneLine_.lines = {text_};
      oneLine_.starts = {0};
      oneLineFrom_ = width;
      return oneLine_;
    }
  }
  Laid l = computeLayout(width);
  if (l.lines.size() <= 1 && !l.elided) {
    // Only a line equal to the full text is recorded for others, so one that lost a trailing line
    // break never stands in for it.
    if (kept && l.lines.size() == 1 && l.lines[0] == text_) {
      TextKey key(text_, style_, s);
      auto it = oneLineWidths().find(key);
      if (it == oneLineWidths().end()) keep(oneLineWidths(), std::move(key), width, 8192);
      else if (width < *it) *it = width;
    }
    // Reached only when nothing was known or this width is narrower, so the threshold can only
    // move down. Empty text, which has no lines, is stored here too.
    oneLineFrom_ = width;
    oneLine_ = std::move(l);
    return oneLine_;
  }
  cached_ = std::move(l);
  cachedWidth_ = width;
  return cached_;
}

// Does the real layout without reading or writing the layout caches; storing the result is left to
// layoutFor().
AppText::Laid AppText::computeLayout(double width) const {
  Laid out;
  const QFont f = font();
  const QFontMetricsF fm(f);
  const double natural = fm.ascent() + fm.descent();
  // A line height of 1.3 at size 13 and scale 1 gives 16.9. If the font needs 18, the pad below is
  // (16.9 - 18) / 2 = -0.55, which centres the glyphs in a line tighter than they are.
  out.lineHeight = style_.lineHeight ? *style_.lineHeight * style_.size * scale() : natural;
  out.ascentPad = (out.lineHeight - natural) / 2;
  // Returns no lines but a set line height, from which heightForWidth() still reserves one row.
  if (text_.isEmpty()) return out;

  const QString text = shownText(width);
  out.elided = text.size() != text_.size();
  QTextLayout layout(text, f);
  QTextOption opt;
  // A word wider than the line is broken inside rather than running past the edge.
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // At least one pixel, since a squeezed layout can ask for zero or a negative width.
    line.setLineWidth(std::max(1.0, width));
    ranges.emplace_back(line.textStart(), line.textLength());
    // One line beyond the cap is laid out on purpose: its presence is what tells the loop below
    // that text is left over.
    if (maxLines_ > 0 && ranges.size() > size_t(maxLines_)) break;  // the rest is elided anyway
  }
  layout.endLayout();
  const size_t limit = maxLines_ > 0 ? size_t(maxLines_) : ranges.size();
  for (size_t i = 0; i < ranges.size() && i < limit; ++i) {
    QString s = text.mid(ranges[i].first, ranges[i].second);
    // With a cap of 2 and 3 ranges this holds at i = 1: the second line then takes everything from
    // its own start to the end of the text.
    if (i + 1 == limit && ranges.size() > limit) {
      // The last allowed line carries the rest of the text, cut with "…".
      s = fm.elidedText(text.mid(ranges[i].first).simplified(), Qt::ElideRight, width);
      out.elided = true;
    }
    while (s.endsWith(QChar::LineFeed) || s.endsWith(QChar::LineSeparator)) s.chop(1);
    out.lines.push_back(s);
    // The shown text begins as text_ does, so these starts are offsets in text_ as well, and
    // selection relies on that.
    out.starts.push_back(ranges[i].first);
  }
  return out;
}

int AppText::lineCount() const { return int(layoutFor(width()).lines.size()); }
bool AppText::elided() const { return layoutFor(width()).elided; }

QSize AppText::sizeHint() const {
  const double s = scale();
  // natural_ is read directly below, not through layoutFor(), so a changed scale has to be caught
  // here first.
  if (cachedScale_ != s) {
    dropCache();
    cachedScale_ = s;
  }
  if (natural_ < 0) {
    double w = 0;
    const QStringList paragraphs = shownText(1e9).split(QChar::LineFeed);
    for (const QString& para : paragraphs) w = std::max(w, measure(para, style_, s));
    natural_ = w;
  }
  // The extra pixel keeps rounding from wrapping the text at its own hint: 80.2 becomes 82.
  const int wi = int(std::ceil(natural_)) + 1;
  return QSize(wi, heightForWidth(wi));
}

// The width below which some word would have to be broken inside. It is kept until the cache is
// dropped; a negative value means not measured yet.
int AppText::widestWord() const {
  const double s = scale();
  if (cachedScale_ != s) {
    dropCache();
    cachedScale_ = s;
  }
  if (widestWord_ < 0) {
    double w = 0;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& word : shownText(1e9).split(space, Qt::SkipEmptyParts))
      w = std::max(w, measure(word, style_, s));
    widestWord_ = w;
  }
  return int(std::ceil(widestWord_)) + 1;
}

QSize AppText::minimumSizeHint() const {
  const Laid& l = layoutFor(1e9);
  // Any width is accepted, as the text can wrap or elide; only the height of one line is insisted
  // on. The line height does not depend on the width passed above.
  return QSize(0, int(std::ceil(l.lineHeight)));
}

int AppText::heightForWidth(int w) const {
  const Laid& l = layoutFor(w);
  // Three lines of 16.9 need 50.7 and so take 51; text without lines counts as one.
  return int(std::ceil(std::max<size_t>(1, l.lines.size()) * l.lineHeight));
}

void AppText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Laid& l = layoutFor(width());
  const QFont f = font();
  p.setFont(f);
  // Read after font() above, which brings it up to date with the scale.
  const double ascent = ascent_;
  const int dpi = logicalDpiY();
  // Colour is not compared, because the pen is applied at each draw: a change of colour alone
  // reuses the shaped lines.
  if (painted_.lines != l.lines || painted_.font != f || painted_.dpi != dpi || painted_.direction != layoutDirection()) {
    painted_ = Painted{l.lines, f, dpi, layoutDirection(), {}, {}};
    const double s = scale();
    for (const QString& line : l.lines) {
      ShapedLine shaped;
      if (keepable(line)) {
        TextKey key(line, style_, s, dpi, int(layoutDirection()) + 1);
        auto& cache = shapedLines();
        if (auto it = cache.constFind(key); it != cache.constEnd()) {
          shaped = *it;
        } else {
          shaped = shape(line, f, this, layoutDirection());
          keep(cache, std::move(key), shaped, 2048);
        }
      } else {
        shaped = shape(line, f, this, layoutDirection());
      }
      // layouts and advances get one entry per line in the same order, since the drawing loop
      // indexes them with the line's number.
      painted_.layouts.push_back(std::move(shaped.layout));
      painted_.advances.push_back(shaped.advance);
    }
  }
  // Text without a colour of its own takes the surface's default (bodyMedium).
  p.setPen(style_.color.value_or(QColor::fromRgba(AppColors::mutedText)));
  double y = 0;
  if (align_ & Qt::AlignVCenter) y = (height() - l.lines.size() * l.lineHeight) / 2;
  // Dragging backwards leaves the cursor before the anchor, so the two are sorted first.
  const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const QString& s = l.lines[i];
    const double lw = painted_.advances[i];
    double x = 0;
    if (align_ & Qt::AlignHCenter) x = (width() - lw) / 2;
    else if (align_ & Qt::AlignRight) x = width() - lw;
    if (selectable_ && from < to) {
      const int start = l.starts[i];
      // Cuts the selection down to this line. For a line of 8 characters starting at 10, a
      // selection from 5 to 14 gives a = 0 and b = 4; a line outside the selection gets a == b and
      // no highlight.
      const int a = std::clamp(from - start, 0, int(s.size())), b = std::clamp(to - start, 0, int(s.size()));
      if (a < b) {
        const QFontMetricsF fm(f);
        const double x0 = x + fm.horizontalAdvance(s.left(a)), x1 = x + fm.horizontalAdvance(s.left(b));
        // Filled before the glyphs are drawn, so the text stays on top of the highlight.
        p.fillRect(QRectF(x0, y, x1 - x0, l.lineHeight), QColor::fromRgba(AppColors::brandTint));
      }
    }
    const QTextLayout& layout = *painted_.layouts[i];
    if (layout.lineCount() > 0) {
      // The baseline where drawText puts it, whatever the line's own ascent.
      const QTextLine line = layout.lineAt(0);
      layout.draw(&p, QPointF(x - line.x(), y + l.ascentPad + ascent - line.ascent()));
    }
    y += l.lineHeight;
  }
}

bool AppText::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    // The context event can bring a new text scale, which outdates widths and lines alike.
    dropCache();
    updateGeometry();
    update();
    return true;
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- selection

void AppText::setSelectable(bool selectable) {
  selectable_ = selectable;
  anchor_ = cursor_ = 0;
  // Focus is what brings the copy and select-all keys here, and losing it is what clears the
  // selection.
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
  update();
}

QString AppText::selectedText() const {
  const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  // Taken from the full text, so breaks added by wrapping and the ellipsis never reach the
  // clipboard, while characters hidden by elision do.
  return text_.mid(from, to - from);
}

void AppText::selectAll() {
  if (!selectable_) return;
  anchor_ = 0;
  cursor_ = int(text_.size());
  update();
}

void AppText::clearSelection() {
  anchor_ = cursor_ = 0;
  update();
}

// Turns a point in the widget into an offset in text_. It repeats paintEvent's alignment sums, so
// a change to one has to be made in the other.
int AppText::offsetAt(QPointF pos) const {
  const Laid& l = layoutFor(width());
  if (l.lines.empty()) return 0;
  const QFontMetricsF fm(font());
  double top = 0;
  if (align_ & Qt::AlignVCenter) top = (height() - l.lines.size() * l.lineHeight) / 2;
  const int i = std::clamp(int(std::floor((pos.y() - top) / l.lineHeight)), 0, int(l.lines.size()) - 1);
  const QString& s = l.lines[size_t(i)];
  const double lw = fm.horizontalAdvance(s);
  double x = 0;
  if (align_ & Qt::AlignHCenter) x = (width() - lw) / 2;
  else if (align_ & Qt::AlignRight) x = width() - lw;
  int k = 0;
  // The boundary nearest to the point: past a character's middle counts as after it.
  while (k < s.size()) {
    // For a character that spans 10 to 18 the middle is 14: x = 13 lands before it, x = 15 after
    // it.
    const double mid = x + (fm.horizontalAdvance(s.left(k)) + fm.horizontalAdvance(s.left(k + 1))) / 2;
    if (pos.x() < mid) break;
    ++k;
  }
  // A shown line can end in an ellipsis that text_ does not have, so the offset is held to the
  // text's length.
  return std::min(l.starts[size_t(i)] + k, int(text_.size()));
}

void AppText::mousePressEvent(QMouseEvent* e) {
  if (!selectable_ || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // A press puts both ends at the same place, which drops the old selection; a drag then moves
  // only the cursor.
  anchor_ = cursor_ = offsetAt(e->position());
  update();
  e->accept();
}

void AppText::mouseMoveEvent(QMouseEvent* e) {
  // A move event reports no button of its own, so the held buttons are asked instead.
  if (!selectable_ || !(e->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(e);
  cursor_ = offsetAt(e->position());
  update();
  e->accept();
}

void AppText::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!selectable_) return QWidget::mouseDoubleClickEvent(e);
  selectAll();
  e->accept();
}

void AppText::keyPressEvent(QKeyEvent* e) {
  if (selectable_ && e->matches(QKeySequence::SelectAll)) {
    selectAll();
    return e->accept();
  }
  if (selectable_ && e->matches(QKeySequence::Copy)) {
    // With nothing selected the key is still consumed, but the clipboard keeps its content.
    if (anchor_ != cursor_) QGuiApplication::clipboard()->setText(selectedText());
    return e->accept();
  }
  QWidget::keyPressEvent(e);
}

// A popup such as a context menu takes focus with its own reason, and the selection outlives that.
void AppText::focusOutEvent(QFocusEvent* e) {
  // The selection shows only while the text has focus, as in a line edit.
  if (selectable_ && e->reason() != Qt::PopupFocusReason) clearSelection();
  QWidget::focusOutEvent(e);
}
