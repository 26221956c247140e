/*
 * Builds and paints the app's navigation: a side panel of tiles, a collapsed or extended rail, a
 * bottom tab bar, and the scaffold that picks among them by window class and places header and
 * body around them. Tappable parts share one base that handles press, key and focus and calls
 * back, mostly with an item's index; the selection comes back down through setSelectedIndex, so a
 * tap alone doesn't move it. The text scale is read from the context and capped by a wrapper
 * around the scaffold's navigation. Context events and layout requests lead to relayout, which
 * chooses the parts first and measures them afterwards.
 */
#include "widgets/nav_chrome.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "widgets/app_dialog.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/data_table.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/retire.h"

QColor badgeColor(SideNavBadgeTone tone) {
  return QColor::fromRgba(tone == SideNavBadgeTone::danger ? AppColors::danger : AppColors::accent);
}

// ---------------------------------------------------------------- accessibility

namespace {
constexpr const char* kA11ySelected = "_zarvek_a11y_selected";
}  // namespace

namespace AppA11y {
void markButton(QWidget* w, const QString& label) { KitAccessible::button(w, label); }

// Keeps the state in a dynamic property, so a widget needs no special base class to carry it. The
// first call just records the value. Later calls announce a change, and nothing is sent when the
// value repeats or accessibility is inactive.
void setSelected(QWidget* w, bool selected) {
  const QVariant was = w->property(kA11ySelected);
  w->setProperty(kA11ySelected, selected);
  if (was.isValid() && was.toBool() != selected && QAccessible::isActive()) {
    // In a Qt state change event the set bits name the states that changed, not their new values,
    // so both are true for a deselection as well.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent ev(w, changed);
    QAccessible::updateAccessibility(&ev);
  }
}

// A widget that was never marked has an invalid property, which reads as false.
bool isSelected(const QWidget* w) { return w->property(kA11ySelected).toBool(); }
}  // namespace AppA11y

// ---------------------------------------------------------------- shared painting

namespace {

QColor rgba(QRgb c) { return QColor::fromRgba(c); }
QColor white(double alpha) {
  QColor c(Qt::white);
  c.setAlphaF(alpha);
  return c;
}

// What isn't set here comes from the theme's bodyMedium style.
AppTextStyle ui(double size, int weight, QColor color) {
  return AppTheme::light().text.bodyMedium.ui().withSize(size).withWeight(weight).withColor(color);
}

// Lines of a text in a style at a width, at most maxLines, the last one cut
// with an ellipsis.
struct Lines {
  std::vector<QString> lines;
  QFont font;
  double lineHeight = 0;
  // Half the difference between the line height and the font's natural height. It is negative when
  // the style's lines are tighter than the font, which pulls the baseline up.
  double ascentPad = 0;
  double ascent = 0;
  // Empty text still counts as one line, so a widget with an empty label keeps its height.
  double height() const { return std::max<size_t>(1, lines.size()) * lineHeight; }
};

// Breaks the text with QTextLayout but keeps plain strings, so one function serves both measuring
// and painting. Callers must use the same style, scale and width for both, or the painted breaks
// won't fit the measured height. A maxLines of 0 or less means no limit.
Lines layLines(const QString& text, const AppTextStyle& style, double scale, double width, int maxLines) {
  Lines out;
  out.font = AppFonts::font(style, scale);
  const QFontMetricsF fm(out.font);
  const double natural = fm.ascent() + fm.descent();
  // A style's line height is a factor of its size: 13.5 px at 1.3 and scale 1 gives 17.55 px.
  // Without a factor the font's ascent plus descent is used.
  out.lineHeight = style.lineHeight ? *style.lineHeight * style.size * scale : natural;
  out.ascentPad = (out.lineHeight - natural) / 2;
  out.ascent = fm.ascent();
  if (text.isEmpty()) return out;
  QTextLayout layout(text, out.font);
  QTextOption opt;
  // Breaks inside a word when the word alone is wider than the line, so a long word wraps instead
  // of running past the width.
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The floor of 1 keeps out a zero or negative width, which a very narrow widget can produce.
    line.setLineWidth(std::max(1.0, width));
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const size_t limit = maxLines > 0 ? size_t(maxLines) : ranges.size();
  for (size_t i = 0; i < ranges.size() && i < limit; ++i) {
    QString s = text.mid(ranges[i].first, ranges[i].second);
    // When text is left over, the last kept line is made from the whole remaining text and not
    // just its own range. That range alone would fit the width and get no ellipsis. simplified()
    // turns line breaks in the rest into spaces.
    if (i + 1 == limit && ranges.size() > limit)
      s = fm.elidedText(text.mid(ranges[i].first).simplified(), Qt::ElideRight, width);
    out.lines.push_back(s.trimmed());
  }
  return out;
}

// drawText with a point takes the baseline, hence ascentPad plus ascent below the top of a line.
// Nothing is wrapped or clipped here, so the lines must come from layLines at the box's width.
void paintLines(QPainter& p, const Lines& l, const QRectF& box, QColor color, Qt::Alignment align) {
  p.setFont(l.font);
  p.setPen(color);
  const QFontMetricsF fm(l.font);
  double y = box.top();
  if (align & Qt::AlignVCenter) y += (box.height() - l.lines.size() * l.lineHeight) / 2;
  for (const QString& s : l.lines) {
    double x = box.left();
    if (align & Qt::AlignHCenter) x += (box.width() - fm.horizontalAdvance(s)) / 2;
    p.drawText(QPointF(x, y + l.ascentPad + l.ascent), s);
    y += l.lineHeight;
  }
}

void paintGlyph(QPainter& p, const QRectF& box, char16_t glyph, double px, QColor color) {
  p.setFont(AppIcons::font(px));
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

// The badge pill's text style: labelSmall, body font, no letter spacing, white.
AppTextStyle badgeStyle() {
  AppTextStyle s = AppTheme::light().text.labelSmall.ui();
  s.letterSpacing = 0;
  s.color = Qt::white;
  return s;
}

// The height comes from the font's ascent and descent, so the pill grows with the text scale while
// its padding stays fixed in pixels.
QSizeF badgeSize(const QString& text, double scale, double padX, double padY) {
  const QFontMetricsF fm(AppFonts::font(badgeStyle(), scale));
  return {fm.horizontalAdvance(text) + 2 * padX, fm.ascent() + fm.descent() + 2 * padY};
}

void paintBadge(QPainter& p, const QRectF& r, const QString& text, SideNavBadgeTone tone, double scale) {
  p.setPen(Qt::NoPen);
  p.setBrush(badgeColor(tone));
  // Half the height as the radius gives fully round ends at whatever text scale.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(AppFonts::font(badgeStyle(), scale));
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text);
}

bool reduceMotion(const QWidget* w) { return AppContext::of(w).reduceMotion; }

bool isActivation(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

// A glyph standing alone (the brand's logo fallback).
class Glyph : public QWidget {
 public:
  Glyph(char16_t glyph, double px, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), glyph_(glyph), px_(px), color_(color) {
    // Rounded up, so a fractional glyph size isn't cut at the edge.
    setFixedSize(int(std::ceil(px)), int(std::ceil(px)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGlyph(p, rect(), glyph_, px_, color_);
  }

 private:
  char16_t glyph_;
  double px_;
  QColor color_;
};

// The scroll area and its viewport must both leave their background unfilled, or they would cover
// what the parent paints. The area takes no focus itself, so Tab goes straight to the controls
// inside.
QScrollArea* transparentScroll(QWidget* parent) {
  auto* s = new QScrollArea(parent);
  s->setFrameShape(QFrame::NoFrame);
  s->setFocusPolicy(Qt::NoFocus);
  s->setWidgetResizable(true);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  s->setAutoFillBackground(false);
  s->viewport()->setAutoFillBackground(false);
  return s;
}

// The nearest widget before w in the focus chain that takes focus and is not
// skipped; none when the walk comes round to w.
QWidget* focusableBefore(QWidget* w, const std::function<bool(QWidget*)>& skip) {
  // The focus chain is a ring, so meeting w again means that a full round found nothing.
  for (QWidget* p = w->previousInFocusChain(); p && p != w; p = p->previousInFocusChain())
    if (p->focusPolicy() != Qt::NoFocus && !skip(p)) return p;
  return nullptr;
}

// Puts widgets, in order, right after `after`; without it, in order among
// themselves. (Qt ignores tab-order requests that involve a NoFocus widget.)
void chainFocus(QWidget* after, const std::vector<QWidget*>& widgets) {
  QWidget* prev = after;
  for (QWidget* w : widgets) {
    if (prev) QWidget::setTabOrder(prev, w);
    prev = w;
  }
}

}  // namespace

// ---------------------------------------------------------------- NavChrome

NavChrome::NavChrome(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  // setParent hides a widget, so the child has to be shown again. follow() is called below because
  // a parent passed to the constructor is set before this class's event() can receive
  // ParentChange.
  child_->setParent(this);
  child_->show();
  follow();
}

double NavChrome::textScale() const { return AppContext::of(this).textScale; }

// Reads the scale from the parent, since this widget's own context would give back the value
// capped here earlier. A page scale below kMaxTextScale passes unchanged and a larger one is cut
// to it. Without a parent 1.0 is used until ParentChange brings the real scale.
void NavChrome::follow() {
  const double page = parentWidget() ? AppContext::of(parentWidget()).textScale : 1.0;
  const double want = std::min(page, kMaxTextScale);
  AppScope* s = AppScope::of(this);
  // Writes on a real difference, so if the write itself leads to a context event here, that event
  // finds nothing more to change.
  if (!s->textScale() || std::abs(*s->textScale() - want) > 1e-9) s->setTextScale(want);
}

bool NavChrome::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == AppContext::eventType()) follow();
  // The child sits in no QLayout, so its changed size hint arrives here as a LayoutRequest.
  // updateGeometry passes it on to this widget's parent.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

void NavChrome::resizeEvent(QResizeEvent*) { child_->setGeometry(rect()); }
QSize NavChrome::sizeHint() const { return child_->sizeHint(); }
QSize NavChrome::minimumSizeHint() const { return child_->minimumSizeHint(); }

// ---------------------------------------------------------------- TapControl

void keepSidewaysGestures(QWidget* w) { w->setProperty("zarvekSidewaysGestures", true); }

// Climbs from w towards the root and stops before upTo, so a mark on upTo itself doesn't count. A
// null upTo searches the whole parent chain, and a null w gives false.
bool keepsSidewaysGestures(const QWidget* w, const QWidget* upTo) {
  for (; w && w != upTo; w = w->parentWidget())
    if (w->property("zarvekSidewaysGestures").toBool()) return true;
  return false;
}

TapControl::TapControl(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), ring_(std::make_unique<FocusRingPainter>(this)) {
  setOnTap(std::move(onTap));
}

TapControl::~TapControl() = default;

// The tap function decides whether this acts as a control. Without one it loses the hand cursor
// and its Tab stop, and a press already under way is dropped, so its release does nothing.
void TapControl::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
  if (!onTap_) pressed_ = false;
}

void TapControl::tap() {
  if (auto f = onTap_) f();  // a copy: the tap may delete this control
}

void TapControl::mousePressEvent(QMouseEvent* e) {
  pressed_ = onTap_ && e->button() == Qt::LeftButton;
  // A press that isn't taken is left unaccepted, so Qt offers it to the parent.
  e->setAccepted(pressed_);
}

void TapControl::mouseReleaseEvent(QMouseEvent* e) {
  // Worked out before pressed_ is cleared. Releasing outside the control cancels the tap.
  const bool hit = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  // The last step, since the tap may destroy this object and no member may be touched afterwards.
  if (hit) tap();
}

void TapControl::keyPressEvent(QKeyEvent* e) {
  if (isActivation(e) && onTap_) {
    // Holding the key down taps once. The repeats are swallowed, so they neither tap again nor
    // reach the parent.
    if (!e->isAutoRepeat()) tap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TapControl::focusInEvent(QFocusEvent*) { ring_->setFocused(true); }
void TapControl::focusOutEvent(QFocusEvent*) { ring_->setFocused(false); }

// ---------------------------------------------------------------- NavIconButton

NavIconButton::NavIconButton(char16_t icon, QColor color, const QString& tooltip, std::function<void()> onTap,
                             bool onDark, QWidget* parent)
    : TapControl(std::move(onTap), parent), icon_(icon), color_(color), onDark_(onDark) {
  setMinimumSize(48, 48);
  setToolTip(tooltip);
  AppA11y::markButton(this, tooltip);
}

void NavIconButton::setColor(QColor c) {
  color_ = c;
  update();
}

void NavIconButton::setOnDark(bool onDark) {
  onDark_ = onDark;
  update();
}

void NavIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 48 px box is centred, so glyph and ring keep their size when a layout makes the button
  // larger than its minimum.
  const QRectF box((width() - 48) / 2.0, (height() - 48) / 2.0, 48, 48);
  paintGlyph(p, box, icon_, 24, color_);
  focusRing().paint(p, box, 22, onDark_);
}

// ---------------------------------------------------------------- NavTile

namespace {
constexpr double kTileRadius = 10;
constexpr double kBadgeGap = 8;

AppTextStyle tileLabelStyle(bool selected) { return ui(13.5, selected ? 800 : 600, Qt::white); }
}  // namespace

// One measurement of the tile at a given width, shared by heightForWidth(), the rect getters and
// paintEvent(), so that they agree.
struct NavTile::Geometry {
  QRectF box;
  QRectF icon;
  QRectF label;
  QRectF badge;
  Lines lines;
  double height = 0;
};

// An action tile starts unselected whatever the caller passes. The animations start at their
// settled values, so a tile built as selected appears that way without a transition.
NavTile::NavTile(const SideNavItem& item, bool selected, std::function<void()> onTap, Kind kind, QWidget* parent)
    : TapControl(std::move(onTap), parent), item_(item), kind_(kind), selected_(selected && kind == Kind::section),
      opacity_(new AppAnimation(this, selected_ ? 1.0 : 0.72)),
      fill_(new AppAnimation(this, selected_ ? 0.16 : 0.0)),
      bar_(new AppAnimation(this, selected_ ? 1.0 : 0.0)) {
  // A frame asks for a repaint and not for a new layout: the running bar moves the icon and label
  // but changes neither the line breaks nor the height.
  for (AppAnimation* a : {opacity_, fill_, bar_}) a->onFrame = [this] { update(); };
  setAttribute(Qt::WA_Hover);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts consult heightForWidth() when the size policy says so. Without the flag a label that
  // wraps would not get its extra height.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  AppA11y::markButton(this, item_.label);
  // An action is no destination: a reader hears no "selected" from it.
  if (kind_ == Kind::section) AppA11y::setSelected(this, selected_);
}

NavTile::~NavTile() = default;

void NavTile::setItem(const SideNavItem& item) {
  if (item == item_) return;
  item_ = item;
  setAccessibleName(item_.label);
  // A badge or a longer label can change the tile's height, so a repaint alone isn't enough.
  updateGeometry();
  update();
}

void NavTile::setSelected(bool selected) {
  if (selected == selected_ || kind_ == Kind::action) return;
  selected_ = selected;
  AppA11y::setSelected(this, selected_);
  animate();
  // A selected label is bolder and has 13 px less room, so it may wrap differently and change the
  // height.
  updateGeometry();
}

// Aims the three animations at the state given by selected_ and hovered_. Selection wins over
// hover for the fill, and reduced motion makes the duration 0.
void NavTile::animate() {
  const int ms = reduceMotion(this) ? 0 : AppMotion::stateMs;
  opacity_->animateTo(selected_ || hovered_ ? 1.0 : 0.72, ms);
  fill_->animateTo(selected_ ? 0.16 : hovered_ ? 0.07 : 0.0, ms);
  bar_->animateTo(selected_ ? 1.0 : 0.0, ms);
  update();
}

double NavTile::scale() const { return AppContext::of(this).textScale; }
double NavTile::opacity() const { return opacity_->value(); }
// Grows from 0 to 18 px; paintEvent() centres the bar on the tile, so it opens in both directions.
double NavTile::barHeight() const { return 18 * bar_->value(); }
QColor NavTile::fill() const { return white(fill_->value()); }

// The switch comes above a scale of 1.05. At 1.0 the badge stays at the right edge; at 1.1 it
// counts as 11 px and moves below the label.
bool NavTile::badgeUnderLabel() const {
  // The rule of the design: 10 px drawn larger than 10.5 px.
  return item_.badge && 10 * scale() > 10.5;
}

// Works in the tile's own box and shifts the result by the focus margin at the end. With an inner
// width of 200 and no badge, an unselected label starts at 14 + 24 + 10 = 48 and gets 186 - 48 =
// 138 px. Selected, it starts at 61 and gets 125.
NavTile::Geometry NavTile::geometryFor(double outerWidth) const {
  Geometry g;
  // The tile sits inside its focus ring's margin, as wrapped controls do.
  const double m = AppFocus::margin;
  const double width = outerWidth - 2 * m;
  const double s = scale();
  // Line breaks follow the settled selection, not the running bar.
  const double barAdvance = 13 * bar_->value();
  const double settledAdvance = selected_ ? 13 : 0;
  const double innerLeft = 14, innerRight = width - 14;
  const bool under = badgeUnderLabel();
  QSizeF badge;
  if (item_.badge) badge = badgeSize(*item_.badge, s, 8, 1);
  const double labelLeftSettled = innerLeft + settledAdvance + 24 + 10;
  double labelW = innerRight - labelLeftSettled;
  // A badge beside the label takes its width and the gap from the label. One below it leaves the
  // label the full width.
  if (item_.badge && !under) labelW -= kBadgeGap + badge.width();
  g.lines = layLines(item_.label, tileLabelStyle(selected_), s, std::max(1.0, labelW), 3);
  const double labelH = g.lines.height();
  const double columnH = under && item_.badge ? labelH + 2 + badge.height() : labelH;
  const double contentH = std::max({24.0, columnH, badge.height()});
  // The content gets 10 px above and below, with a floor of 44. A single line no taller than the
  // 24 px icon gives 24 + 20 = 44.
  g.height = std::max(44.0, contentH + 20);
  g.box = QRectF(0, 0, width, g.height);
  const double cy = g.height / 2;
  g.icon = QRectF(innerLeft + barAdvance, cy - 12, 24, 24);
  const double labelLeft = g.icon.right() + 10;
  // The left edge follows the running bar while the width is the settled one, so the label slides
  // without wrapping anew in the middle of the animation.
  g.label = QRectF(labelLeft, cy - columnH / 2, labelW, labelH);
  if (item_.badge) {
    if (under) g.badge = QRectF(QPointF(labelLeft, g.label.bottom() + 2), badge);
    else g.badge = QRectF(QPointF(innerRight - badge.width(), cy - badge.height() / 2), badge);
  }
  for (QRectF* r : {&g.box, &g.icon, &g.label, &g.badge})
    if (!r->isNull()) r->translate(m, m);
  g.height += 2 * m;
  return g;
}

QRectF NavTile::badgeRect() const { return geometryFor(width()).badge; }
QRectF NavTile::labelRect() const { return geometryFor(width()).label; }

int NavTile::heightForWidth(int w) const { return int(std::ceil(geometryFor(w).height)); }
// 28 is the sum of the 14 px side margins in the SideNav column.
QSize NavTile::sizeHint() const { return {SideNav::kWidth - 28, heightForWidth(SideNav::kWidth - 28)}; }
QSize NavTile::minimumSizeHint() const { return {80, 44}; }

void NavTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Geometry g = geometryFor(width());
  p.save();
  // Dims fill, bar, icon, label and badge together. The focus ring is painted after restore(), so
  // it shows at full strength on a dimmed tile.
  p.setOpacity(opacity_->value());
  p.setPen(Qt::NoPen);
  p.setBrush(fill());
  p.drawRoundedRect(g.box, kTileRadius, kTileRadius);
  const double bh = barHeight();
  if (bh > 0.01) {
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(g.box.left() + 14, g.box.center().y() - bh / 2, 3, bh), 1.5, 1.5);
  }
  paintGlyph(p, g.icon, item_.icon, 24, Qt::white);
  paintLines(p, g.lines, g.label, Qt::white, Qt::AlignLeft);
  if (item_.badge) paintBadge(p, g.badge, *item_.badge, item_.badgeTone, scale());
  p.restore();
  focusRing().paint(p, QRectF(rect()), kTileRadius, true);
}

bool NavTile::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    // A new text scale can wrap the label differently and move the badge below it, so the height
    // must be asked for again.
    updateGeometry();
    update();
  }
  return QWidget::event(e);
}

void NavTile::enterEvent(QEnterEvent*) {
  hovered_ = true;
  animate();
}

void NavTile::leaveEvent(QEvent*) {
  hovered_ = false;
  animate();
}

// ---------------------------------------------------------------- SideNav parts

namespace {

// The disc stays at 30 px while its letters follow the text scale.
class InitialsDisc : public QWidget {
 public:
  explicit InitialsDisc(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
    setFixedSize(30, 30);
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.18));
    p.drawEllipse(QRectF(0, 0, 30, 30));
    AppTextStyle s = badgeStyle();
    p.setFont(AppFonts::font(s, AppContext::of(this).textScale));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// The signed-in person: initials disc, name and optional subtitle.
class NavIdentity : public QWidget {
 public:
  NavIdentity(const QString& name, const std::optional<QString>& subtitle, QWidget* parent = nullptr)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Aligned to the top, so the disc stays beside the start of the name when the text wraps.
    row->addWidget(new InitialsDisc(PersonCell::initials(name)), 0, Qt::AlignTop);
    auto* text = new QWidget;
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* n = new AppText(name, ui(13, 800, Qt::white));
    n->setMaxLines(2);
    KitAccessible::decoration(n);  // the block says it, as one label
    col->addWidget(n);
    if (subtitle) {
      auto* s = new AppText(*subtitle, ui(11, 600, white(0.65)));
      s->setMaxLines(3);
      KitAccessible::decoration(s);
      col->addWidget(s);
    }
    // One label for screen readers, one tooltip for the pointer.
    text->setToolTip(subtitle ? name + QStringLiteral("\n") + *subtitle : name);
    text->setAccessibleName(subtitle ? name + QStringLiteral(" · ") + *subtitle : name);
    row->addWidget(text, 1);
  }
};

QWidget* makeBrand(const QString& roleLabel) {
  auto* brand = new QWidget;
  auto* row = new QHBoxLayout(brand);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(10);
  auto* square = new QWidget;
  square->setFixedSize(34, 34);
  square->setObjectName(QStringLiteral("brandSquare"));
  auto* sq = new QVBoxLayout(square);
  sq->setContentsMargins(5, 5, 5, 5);
  sq->addWidget(new AppLogo(24, new Glyph(AppIcons::school, 20, rgba(AppColors::brand))));
  square->setAutoFillBackground(false);
  // The white rounded square behind the logo.
  class Square : public QObject {
   public:
    using QObject::QObject;
    // Runs before the square handles its own paint event, and returning false lets that go on. The
    // logo is a child widget and is drawn later, on top of the white. The painter lives in the if
    // block, so it has finished by the time the widget paints.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(o);
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(w->rect()), 10, 10);
      }
      return false;
    }
  };
  // Parented to the square, so the filter is deleted together with it.
  square->installEventFilter(new Square(square));
  row->addWidget(square, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  auto* name = new AppText(QStringLiteral("Zarvek"),
                           AppTheme::light().text.titleMedium.display().withSize(13.5).withColor(Qt::white));
  AppTextStyle roleStyle = AppTheme::light().text.labelSmall.ui();
  roleStyle.letterSpacing = 0.4;
  roleStyle.color = white(0.65);
  auto* role = new AppText(roleLabel, roleStyle);
  role->setMaxLines(2);
  col->addWidget(name);
  col->addWidget(role);
  row->addLayout(col, 1);
  return brand;
}

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), white(0.14));
  }
};

}  // namespace

// ---------------------------------------------------------------- SideNav

SideNav::SideNav(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setFixedWidth(kWidth);
  // Two scroll areas are nested: outer_ holds the whole column, tilesScroll_ just the tiles.
  // fitColumn() decides which of them does the scrolling.
  outer_ = transparentScroll(this);
  outer_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(14, 18, 14, 14);
  columnLayout_->setSpacing(0);
  columnLayout_->addWidget(makeBrand(options_.roleLabel));
  columnLayout_->addSpacing(18);
  tilesScroll_ = transparentScroll(column_);
  // The stretch gives spare height to the tiles, which keeps the identity block and the exit tile
  // at the bottom.
  columnLayout_->addWidget(tilesScroll_, 1);
  columnLayout_->addSpacing(14);
  columnLayout_->addWidget(new Divider);
  columnLayout_->addSpacing(14);
  identitySlot_ = new QWidget;
  auto* slot = new QVBoxLayout(identitySlot_);
  slot->setContentsMargins(10, 0, 10, 0);
  columnLayout_->addWidget(identitySlot_);
  columnLayout_->addSpacing(10);
  outer_->setWidget(column_);
  column_->setAutoFillBackground(false);  // setWidget turns it on
  // Needs tilesScroll_ in place. The exit tile isn't made yet, so this first call leaves the focus
  // order to the order of creation.
  rebuildTiles();
  rebuildIdentity();
  // Made after the tiles: it follows them in the focus order.
  exit_ = new NavTile(SideNavItem{QStringLiteral("Chiqish"), AppIcons::logout, std::nullopt, SideNavBadgeTone::accent},
                      false, [this] {
                        // Called through a copy, because signing out may destroy this panel and
                        // options_ with it.
                        if (auto f = options_.onLogout) f();
                      }, NavTile::Kind::action);
  columnLayout_->addWidget(exit_);
}

// Replaces the whole set of tiles. tiles_ is in item order, so a tile's position is both its index
// in options_.items and the value passed to onSelect.
void SideNav::rebuildTiles() {
  tiles_.clear();
  tilesColumn_ = new StaggeredColumn(4);
  for (size_t i = 0; i < options_.items.size(); ++i) {
    const int index = int(i);
    auto* tile = new NavTile(options_.items[i], index == options_.selectedIndex, [this, index] {
      // Looks up options_.onSelect at the time of the tap and calls a copy, since the selection
      // may rebuild the tiles and delete the one being tapped.
      if (auto f = options_.onSelect) f(index);
    });
    tilesColumn_->addItem(tile);
    tiles_.push_back(tile);
  }
  auto* holder = new QWidget;
  holder->setAutoFillBackground(false);
  auto* lay = new QVBoxLayout(holder);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(tilesColumn_);
  // Takes up spare height, so the tiles keep their own height in a tall panel.
  lay->addStretch(1);
  AppRetire::replaceScrolled(tilesScroll_, holder);
  holder->setAutoFillBackground(false);
  // Tiles rebuilt later still come before the exit tile in the focus order.
  if (exit_) {
    const std::vector<QWidget*> order(tiles_.begin(), tiles_.end());
    // New widgets join the focus chain at its end, behind the exit tile. The walk back from exit_
    // has to skip them, or one of them could be picked as the anchor for its own group.
    auto isNew = [&order](QWidget* w) { return std::find(order.begin(), order.end(), w) != order.end(); };
    chainFocus(focusableBefore(exit_, isNew), order);
  }
  fitColumn();
}

void SideNav::rebuildIdentity() {
  if (identity_) {
    // Hidden at once because deleteLater() leaves the old block in the slot's layout until the
    // event loop runs, and a layout gives hidden widgets no room.
    identity_->hide();
    identity_->deleteLater();
  }
  if (options_.loading) identity_ = new SkeletonIdentity(true);
  else identity_ = new NavIdentity(options_.userName, options_.userSubtitle);
  identitySlot_->layout()->addWidget(identity_);
}

// When labels and icons match in order, the tiles are updated in place and keep their focus and
// hover state; a change of badge is such a case. Otherwise the tiles are built anew.
void SideNav::setItems(const std::vector<SideNavItem>& items) {
  // The size test must come first: this form of std::equal reads as many old items as there are
  // new ones, without checking where the old list ends.
  const bool sameShape = items.size() == options_.items.size() &&
                         std::equal(items.begin(), items.end(), options_.items.begin(),
                                    [](const SideNavItem& a, const SideNavItem& b) {
                                      return a.label == b.label && a.icon == b.icon;
                                    });
  options_.items = items;
  if (!sameShape) {
    rebuildTiles();
    return;
  }
  for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setItem(items[i]);
  // A badge can make a tile taller, which changes the minimum height needed in a compact window.
  fitColumn();
}

// The index isn't clamped, so one outside the list, such as -1, leaves no tile selected.
void SideNav::setSelectedIndex(int index) {
  options_.selectedIndex = index;
  for (size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setSelected(int(i) == index);
}

void SideNav::setUser(const QString& name, const std::optional<QString>& subtitle, bool loading) {
  // Unchanged data keeps the block that is already shown.
  if (name == options_.userName && subtitle == options_.userSubtitle && loading == options_.loading && identity_)
    return;
  options_.userName = name;
  options_.userSubtitle = subtitle;
  options_.loading = loading;
  rebuildIdentity();
}

bool SideNav::columnScrolls() const { return AppContext::of(this).isCompact(); }

void SideNav::fitColumn() {
  // Compact windows: the whole column scrolls, so the tiles get their full
  // height; otherwise the tiles scroll inside the panel's height.
  QWidget* content = tilesScroll_->widget();
  if (columnScrolls() && content) {
    // A viewport of 1 px or less has no useful width yet. The panel's width less the column's two
    // 14 px margins is used in its place.
    const int w = std::max(1, tilesScroll_->viewport()->width() > 1 ? tilesScroll_->viewport()->width()
                                                                       : kWidth - 28);
    const int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    // With its full height as the minimum, the inner area has nothing left to scroll. The column
    // grows past the panel instead and outer_ scrolls it.
    tilesScroll_->setMinimumHeight(h);
    tilesScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    tilesScroll_->setMinimumHeight(1);  // below the scroll area's own hint: the tiles scroll, not the panel
    tilesScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

QSize SideNav::sizeHint() const { return {kWidth, 600}; }

void SideNav::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (options_.dark) {
    p.fillRect(rect(), rgba(AppColors::ink));
    return;
  }
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, rgba(AppColors::brandDark));
  g.setColorAt(1, rgba(AppColors::brandDeep));
  p.fillRect(rect(), g);
}

bool SideNav::event(QEvent* e) {
  // The text scale changes the tiles' heights and the window class decides which area scrolls, so
  // both call for a new fit.
  if (e->type() == AppContext::eventType()) fitColumn();
  return QWidget::event(e);
}

void SideNav::resizeEvent(QResizeEvent*) {
  // Set first, because the width that fitColumn() measures with depends on it.
  outer_->setGeometry(rect());
  fitColumn();
}

// ---------------------------------------------------------------- rail

namespace {
struct RailColors {
  QColor selected, unselected, indicator;
};
// The brand and dark tones share one set of whites; what tells them apart is the background
// painted by the rail.
RailColors railColors(AppNavTone tone) {
  if (tone == AppNavTone::light) return {rgba(AppColors::brand), rgba(AppColors::faintText), rgba(AppColors::brandTint)};
  return {Qt::white, white(0.72), white(0.16)};
}

AppTextStyle railLabelStyle(bool extended, bool selected, QColor color) {
  if (extended) return ui(13.5, selected ? 800 : 600, color).withLineHeight(1.3);
  AppTextStyle s = AppTheme::light().text.labelSmall.ui().withWeight(selected ? 800 : 600).withLineHeight(1.25);
  s.letterSpacing = 0;
  s.color = color;
  return s;
}

// The icon with the item's badge marker on its top right corner.
void paintBadgedIcon(QPainter& p, const QRectF& icon, const SideNavItem& item, QColor color, double scale) {
  paintGlyph(p, icon, item.icon, 24, color);
  if (!item.badge) return;
  QSizeF s = badgeSize(*item.badge, scale, 4, 0);
  // At least as wide as it is high, so a badge with one narrow digit comes out as a circle.
  s.setWidth(std::max(s.width(), s.height()));
  // Puts the badge's centre 2 px to the right of the icon's top right corner and 4 px below it,
  // whatever the badge's size.
  const QRectF r(QPointF(icon.right() - s.width() / 2 + 2, icon.top() - s.height() / 2 + 4), s);
  paintBadge(p, r, *item.badge, item.badgeTone, scale);
}
}  // namespace

// Starts without a tap function, so it takes no focus until the rail gives it one.
NavRailDestination::NavRailDestination(const SideNavItem& item, QWidget* parent)
    : TapControl({}, parent), item_(item) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  AppA11y::markButton(this, item_.label);
  AppA11y::setSelected(this, false);
}

NavRailDestination::~NavRailDestination() = default;

void NavRailDestination::setItem(const SideNavItem& item) {
  if (item == item_) return;
  item_ = item;
  setAccessibleName(item_.label);
  updateGeometry();
  update();
}

void NavRailDestination::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  AppA11y::setSelected(this, selected);
  // The selected label is bolder and may need another line.
  updateGeometry();
  update();
}

void NavRailDestination::setExtended(bool extended) {
  if (extended == extended_) return;
  extended_ = extended;
  updateGeometry();
  update();
}

void NavRailDestination::setTone(AppNavTone tone) {
  tone_ = tone;
  update();
}

double NavRailDestination::scale() const { return AppContext::of(this).textScale; }

QColor NavRailDestination::foreground() const {
  const RailColors c = railColors(tone_);
  return selected_ ? c.selected : c.unselected;
}

namespace {
// Collapsed: 4 above the 56x32 indicator, 4 between, the label box 104 wide.
constexpr double kCollapsedLabelWidth = 104;
}  // namespace

// Uses the same widths and line limits as heightForWidth() and paintEvent(). Extended, insets,
// icon and gaps take 76 px, so a width of 232 leaves 156 for the label.
int NavRailDestination::labelLines() const {
  const double w = extended_ ? width() - 4 - 4 - 16 - 24 - 12 - 16 : kCollapsedLabelWidth;
  return int(layLines(item_.label, railLabelStyle(extended_, selected_, foreground()), scale(), w, extended_ ? 2 : 3)
                 .lines.size());
}

// The sums must match those in paintEvent(), or the label is cut off. Extended at scale 1, two
// lines of 17.55 px plus 16 stay below 56, so the height is 56 + 4 = 60. Collapsed, the label box
// has a fixed width and w plays no part.
int NavRailDestination::heightForWidth(int w) const {
  const QColor fg = foreground();
  if (extended_) {
    const double labelW = w - 4 - 4 - 16 - 24 - 12 - 16;
    const Lines l = layLines(item_.label, railLabelStyle(true, selected_, fg), scale(), labelW, 2);
    return int(std::ceil(std::max(56.0, l.height() + 16) + 4));
  }
  const Lines l = layLines(item_.label, railLabelStyle(false, selected_, fg), scale(), kCollapsedLabelWidth, 3);
  return int(std::ceil(4 + 32 + 4 + l.height() + 8));
}

QSize NavRailDestination::sizeHint() const {
  const int w = extended_ ? 232 : 112;
  return {w, heightForWidth(w)};
}

void NavRailDestination::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const RailColors c = railColors(tone_);
  const QColor fg = foreground();
  const double s = scale();
  QRectF indicator;
  if (extended_) {
    // The 2 px inset at top and bottom is the 4 that heightForWidth() adds.
    const QRectF inner = QRectF(rect()).adjusted(4, 2, -4, -2);
    indicator = inner;
    if (selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.indicator);
      p.drawRoundedRect(inner, std::min(28.0, inner.height() / 2), std::min(28.0, inner.height() / 2));
    }
    const QRectF icon(inner.left() + 16, inner.center().y() - 12, 24, 24);
    paintBadgedIcon(p, icon, item_, fg, s);
    const double labelW = inner.width() - 16 - 24 - 12 - 16;
    const Lines l = layLines(item_.label, railLabelStyle(true, selected_, fg), s, labelW, 2);
    paintLines(p, l, QRectF(icon.right() + 12, inner.center().y() - l.height() / 2, labelW, l.height()), fg,
               Qt::AlignLeft);
  } else {
    // Set for an unselected destination too, because the focus ring below is placed by it.
    indicator = QRectF((width() - 56) / 2.0, 4, 56, 32);
    if (selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.indicator);
      p.drawRoundedRect(indicator, 16, 16);
    }
    paintBadgedIcon(p, QRectF(indicator.center().x() - 12, indicator.center().y() - 12, 24, 24), item_, fg, s);
    const Lines l = layLines(item_.label, railLabelStyle(false, selected_, fg), s, kCollapsedLabelWidth, 3);
    paintLines(p, l, QRectF((width() - kCollapsedLabelWidth) / 2, indicator.bottom() + 4, kCollapsedLabelWidth,
                            l.height()),
               fg, Qt::AlignHCenter);
  }
  // The ring runs 3 px outside the indicator and not along the widget's edges.
  focusRing().paint(p, indicator.adjusted(-3, -3, 3, 3), extended_ ? std::min(28.0, indicator.height() / 2) : 16,
                    tone_ != AppNavTone::light);
}

void NavRailDestination::keyPressEvent(QKeyEvent* e) {
  // The arrow keys are handed to the rail, which knows the neighbours. Other keys get the usual
  // tap handling.
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    emit moveFocus(e->key() == Qt::Key_Up ? -1 : 1);
    return;
  }
  TapControl::keyPressEvent(e);
}

bool NavRailDestination::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    updateGeometry();
    update();
  }
  return QWidget::event(e);
}

AppNavRail::AppNavRail(std::vector<SideNavItem> items, int selectedIndex, std::function<void(int)> onSelect,
                       AppNavTone tone, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selected_(selectedIndex), onSelect_(std::move(onSelect)), tone_(tone) {
  scroll_ = transparentScroll(this);
  // place() sizes the column itself, so the scroll area must not resize it to the viewport.
  scroll_->setWidgetResizable(false);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  scroll_->setWidget(column_);
  column_->setAutoFillBackground(false);
  // Made once and shown only with a menu function: layout passes never delete
  // widgets, and it anchors the destinations in the focus order.
  menu_ = new NavIconButton(AppIcons::menu, railColors(tone_).selected, QStringLiteral("Bo'limlar"),
                            [this] {
                              if (auto f = onMenu_) f();
                            },
                            tone_ != AppNavTone::light, column_);
  menu_->hide();
  rebuild();
}

// Runs at construction and when the number of items changes. The old destinations are hidden now
// and deleted later, since the call may come from the tap of one of them.
void AppNavRail::rebuild() {
  for (auto* d : dests_) {
    d->hide();
    d->deleteLater();
  }
  dests_.clear();
  // menu_ has a tap function even while it is hidden, so its focus policy lets it start the chain.
  QWidget* before = menu_;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* d = new NavRailDestination(items_[i], column_);
    const int index = int(i);
    d->setTone(tone_);
    d->setExtended(extended_);
    // Has to come before setTabOrder(): until it has a tap function the destination takes no
    // focus, and the tab order request would be ignored.
    d->setOnTap([this, index] {
      if (auto f = onSelect_) f(index);
    });
    connect(d, &NavRailDestination::moveFocus, this, [this, index](int delta) {
      // Focus stops at the first and last item and doesn't wrap round.
      const int to = index + delta;
      if (to >= 0 && to < int(dests_.size())) dests_[size_t(to)]->setFocus(Qt::TabFocusReason);
    });
    d->show();
    QWidget::setTabOrder(before, d);
    before = d;
    dests_.push_back(d);
  }
  sync();
  place();
}

void AppNavRail::sync() {
  const int sel = selectedIndex();
  for (size_t i = 0; i < dests_.size(); ++i) {
    dests_[i]->setSelected(int(i) == sel);
    dests_[i]->setExtended(extended_);
  }
}

// Clamps on reading and leaves selected_ as it was given, so the wanted item becomes selected once
// the list is long enough. With four items, 7 gives 3 and -1 gives 0. An empty list gives -1.
int AppNavRail::selectedIndex() const {
  if (items_.empty()) return -1;
  return std::clamp(selected_, 0, int(items_.size()) - 1);
}

void AppNavRail::setItems(const std::vector<SideNavItem>& items) {
  const bool sameCount = items.size() == items_.size();
  items_ = items;
  if (!sameCount) {
    rebuild();
    return;
  }
  // With the same count the destinations are kept and relabelled, so the focus stays where it is.
  // place() follows because a new label may need more lines.
  for (size_t i = 0; i < dests_.size(); ++i) dests_[i]->setItem(items_[i]);
  sync();
  place();
}

void AppNavRail::setSelectedIndex(int index) {
  selected_ = index;
  sync();
  place();
}

void AppNavRail::setExtended(bool extended) {
  if (extended == extended_) return;
  extended_ = extended;
  sync();
  // sizeHint() switches between 112 and 232, and the parent has to learn of it.
  updateGeometry();
  place();
}

void AppNavRail::setMenu(std::function<void()> onMenu) {
  const bool had = bool(onMenu_);
  onMenu_ = std::move(onMenu);
  // The button reads onMenu_ when it is tapped, so swapping one function for another needs no
  // layout. A change between set and empty shows or hides the button and shifts the destinations.
  if (bool(onMenu_) == had) return;
  menu_->setVisible(bool(onMenu_));
  place();
}

NavIconButton* AppNavRail::menuButton() const { return onMenu_ ? menu_ : nullptr; }

QSize AppNavRail::sizeHint() const { return {extended_ ? 232 : 112, 400}; }

// Stacks the parts by hand from the top. Collapsed with a menu, the button sits at x = (112 - 48)
// / 2 = 32 and y = 10, and the first destination starts at 10 + 48 + 8 = 66.
void AppNavRail::place() {
  const int w = extended_ ? 232 : 112;
  int y = 10;
  if (onMenu_) {
    const int x = extended_ ? 12 : (w - 48) / 2;
    menu_->setGeometry(x, y, 48, 48);
    y += 48 + 8;
  }
  for (auto* d : dests_) {
    const int h = d->heightForWidth(w);
    d->setGeometry(0, y, w, h);
    y += h;
  }
  // The column may become taller than the rail, and then scroll_ scrolls it.
  column_->resize(w, y + 10);
  scroll_->setGeometry(rect());
}

void AppNavRail::resizeEvent(QResizeEvent*) { place(); }

bool AppNavRail::event(QEvent* e) {
  // A new text scale changes the heights of the destinations, so they are stacked again.
  if (e->type() == AppContext::eventType()) place();
  return QWidget::event(e);
}

void AppNavRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  switch (tone_) {
    case AppNavTone::light:
      p.fillRect(rect(), Qt::white);
      p.fillRect(QRect(width() - 1, 0, 1, height()), rgba(AppColors::line));
      break;
    case AppNavTone::brand: {
      QLinearGradient g(0, 0, 0, height());
      g.setColorAt(0, rgba(AppColors::brandDark));
      g.setColorAt(1, rgba(AppColors::brandDeep));
      p.fillRect(rect(), g);
      break;
    }
    case AppNavTone::dark: p.fillRect(rect(), rgba(AppColors::ink)); break;
  }
}

// ---------------------------------------------------------------- bottom bar

class AppBottomTabBar::Face : public QWidget {
 public:
  // The indicator starts at its settled width, so a tab that is built as selected shows it without
  // growing.
  Face(BottomTab tab, bool selected, QWidget* parent = nullptr)
      : QWidget(parent), tab_(std::move(tab)), selected_(selected), indicator_(new AppAnimation(this, selected ? 18 : 0)) {
    indicator_->onFrame = [this] { update(); };
  }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    const int ms = reduceMotion(this) ? 0 : AppMotion::stateMs;
    indicator_->animateTo(selected ? 18 : 0, ms, AppMotion::kitCurve());
    update();
  }
  double indicator() const { return indicator_->value(); }
  QSize sizeHint() const override { return {72, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = rgba(selected_ ? AppColors::brand : AppColors::faintText);
    AppTextStyle st = AppTheme::light().text.labelSmall.ui();
    st.letterSpacing = 0;
    double scale = AppContext::of(this).textScale;
    // One line, scaled down to fit the tab's width.
    const double natural = AppText::measure(tab_.label, st, scale);
    // In a 72 px tab 68 px are usable, so a label of 85 px has its scale multiplied by 0.8.
    if (natural > width() - 4 && natural > 0) scale *= (width() - 4) / natural;
    const QFont f = AppFonts::font(st, scale);
    const QFontMetricsF fm(f);
    const double labelH = fm.ascent() + fm.descent();
    // Indicator 3, gap 2, icon 24, gap 2, then the label. Room for the indicator is kept in
    // unselected tabs too, so the icon doesn't jump on selection.
    const double total = 3 + 2 + 24 + 2 + labelH;
    double y = (height() - total) / 2;
    const double iw = indicator_->value();
    if (iw > 0.01) {
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(AppColors::brand));
      p.drawRoundedRect(QRectF((width() - iw) / 2, y, iw, 3), 1.5, 1.5);
    }
    y += 3 + 2;
    paintGlyph(p, QRectF((width() - 24) / 2.0, y, 24, 24), tab_.icon, 24, fg);
    y += 24 + 2;
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(0, y, width(), labelH), Qt::AlignHCenter | Qt::AlignTop, tab_.label);
  }

 private:
  BottomTab tab_;
  bool selected_;
  AppAnimation* indicator_;
};

AppBottomTabBar::AppBottomTabBar(std::vector<BottomTab> tabs, int selectedIndex, std::function<void(int)> onSelect,
                                 QWidget* parent)
    : QWidget(parent), tabs_(std::move(tabs)), selected_(selectedIndex), onSelect_(std::move(onSelect)) {
  auto* fx = new AppFx(this);
  // The bar has no final size yet; resizeEvent() fits the shadow to the real rectangle.
  fx->setShadow(QRectF(0, 0, 1, 1), 0, rgba(AppColors::tabBarShadow), QPointF(0, 8), 24);
  setGraphicsEffect(fx);
  anchor_ = new QWidget(this);  // keeps rebuilt tabs at the bar's place in the focus order
  anchor_->setFixedSize(0, 0);
  rebuild();
}

AppBottomTabBar::~AppBottomTabBar() = default;

// Keeps rings_ and faces_ in step: index i is the same tab in both, which setSelectedIndex()
// relies on.
void AppBottomTabBar::rebuild() {
  for (auto* r : rings_) {
    r->hide();
    r->deleteLater();
  }
  rings_.clear();
  faces_.clear();
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const int index = int(i);
    // Given to both the press wrapper and the focus ring, so either way of activating a tab
    // reports the same index.
    auto select = [this, index] {
      if (auto f = onSelect_) f(index);
    };
    auto* face = new Face(tabs_[i], index == selected_);
    auto* press = new PressScale(face, select, 0.93);
    auto* ring = new FocusRing(press, this);
    ring->setBorderRadius(10);
    ring->setOnActivate(select);
    AppA11y::markButton(ring, tabs_[i].label);
    AppA11y::setSelected(ring, index == selected_);
    ring->show();
    rings_.push_back(ring);
    faces_.push_back(face);
  }
  // Rebuilt tabs keep the bar's place in the focus order.
  auto isNew = [this](QWidget* w) { return std::find(rings_.begin(), rings_.end(), w) != rings_.end(); };
  // The anchor takes no focus and so can't start the chain itself. The walk back from it finds the
  // nearest control before the bar, and the new rings are put after that one.
  chainFocus(focusableBefore(anchor_, isNew), rings_);
  // The bar keeps its size here, so no resize event would place the new rings. The handler doesn't
  // use its argument, so null will do.
  resizeEvent(nullptr);
}

void AppBottomTabBar::setTabs(const std::vector<BottomTab>& tabs) {
  const bool same = tabs.size() == tabs_.size() &&
                    std::equal(tabs.begin(), tabs.end(), tabs_.begin(), [](const BottomTab& a, const BottomTab& b) {
                      return a.label == b.label && a.icon == b.icon;
                    });
  tabs_ = tabs;
  // Equal labels and icons keep the existing tabs, and with them the focus.
  if (!same) rebuild();
}

void AppBottomTabBar::setSelectedIndex(int index) {
  selected_ = index;
  for (size_t i = 0; i < faces_.size(); ++i) {
    // The index isn't clamped here, so one outside the tabs leaves none selected.
    faces_[i]->setSelected(int(i) == index);
    AppA11y::setSelected(rings_[i], int(i) == index);
  }
}

double AppBottomTabBar::indicatorWidth(int i) const {
  return i >= 0 && i < int(faces_.size()) ? faces_[size_t(i)]->indicator() : 0;
}

void AppBottomTabBar::resizeEvent(QResizeEvent*) {
  if (auto* fx = qobject_cast<AppFx*>(graphicsEffect()))
    fx->setShadow(QRectF(rect()), 0, rgba(AppColors::tabBarShadow), QPointF(0, 8), 24);
  const int n = int(rings_.size());
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    // Both edges are computed from the full width, so neighbours share an edge and no remainder is
    // lost: 100 px for three tabs gives 0 to 33, 33 to 66 and 66 to 100.
    const int x0 = width() * i / n, x1 = width() * (i + 1) / n;
    // Starts at 1, so the line along the bar's top edge stays visible.
    rings_[size_t(i)]->setGeometry(x0, 1, x1 - x0, 66);
  }
}

void AppBottomTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(0, 0, width(), 1), rgba(AppColors::line));
}

// ---------------------------------------------------------------- scaffold

AppAdaptiveScaffold::AppAdaptiveScaffold(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // Creation order is the focus order: navigation, header, then the body.
  rail_ = new AppNavRail(options_.items, options_.selectedIndex, options_.onSelect, options_.tone);
  railChrome_ = new NavChrome(rail_, this);
  if (options_.expandedNav) expandedChrome_ = new NavChrome(options_.expandedNav, this);
  if (options_.compactNav == AppCompactNav::bottomBar) {
    std::vector<BottomTab> tabs;
    // Tabs carry a label and an icon, so an item's badge doesn't appear on the bottom bar.
    for (const auto& it : options_.items) tabs.push_back({it.label, it.icon});
    bar_ = new AppBottomTabBar(std::move(tabs), options_.selectedIndex, options_.onSelect);
    barChrome_ = new NavChrome(bar_, this);
  }
  refreshHeader(true);
  holder_ = new QWidget(this);
  holder_->setObjectName(QStringLiteral("AppAdaptiveScaffold.body"));
  if (options_.body) {
    options_.body->setParent(holder_);
    options_.body->show();
  }
  for (int i = 0; i < 9; ++i) {
    // Ctrl+1 to Ctrl+9 stand for the items 0 to 8.
    auto* sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, [this, i] { selectFromShortcut(i); });
    // Qt emits this signal in place of activated when more than one shortcut matches the key, so
    // both lead to the same handler.
    connect(sc, &QShortcut::activatedAmbiguously, this, [this, i] { selectFromShortcut(i); });
  }
  relayout();
}

// Ends an open drawer together with the scaffold that opened it.
AppAdaptiveScaffold::~AppAdaptiveScaffold() { closeDrawer(); }

void AppAdaptiveScaffold::selectFromShortcut(int index) {
  // A scaffold that is hidden, or has a modal open in its window, ignores the keys.
  if (!isVisible() || AppModal::isOpen(window())) return;
  // With five items, Ctrl+6 arrives as index 5 and is dropped. The function is copied first, since
  // the selection may destroy this scaffold.
  if (index < int(options_.items.size()) && options_.onSelect) {
    auto f = options_.onSelect;
    f(index);
  }
}

AppWindowClass AppAdaptiveScaffold::windowClass() const { return AppContext::of(this).windowClass(); }

// An expanded window shows its navigation at the side, so there is no drawer in it even when a
// builder was given.
bool AppAdaptiveScaffold::hasDrawer() const {
  return bool(options_.drawerNav) && windowClass() != AppWindowClass::expanded;
}

// The completion object records the open state: the drawer is open while drawer_ exists and isn't
// done. The builder is called for each opening, and its widget is wrapped in a NavChrome so that
// its text scale is capped too.
void AppAdaptiveScaffold::openDrawer() {
  if (!hasDrawer() || drawerOpen()) return;
  QWidget* content = options_.drawerNav();
  if (!content) return;
  drawerContent_ = content;
  drawer_ = std::make_shared<AppModalCompletion>();
  drawerOverlay_ = AppModal::open(this, AppModalForm::drawer, drawer_, new NavChrome(content));
}

void AppAdaptiveScaffold::closeDrawer() {
  // Without an open drawer this does nothing, so repeated calls complete it once.
  if (drawer_ && !drawer_->done()) drawer_->complete(std::any());
}

bool AppAdaptiveScaffold::drawerOpen() const { return drawer_ && !drawer_->done(); }
QWidget* AppAdaptiveScaffold::drawerContent() const { return drawerOpen() ? drawerContent_.data() : nullptr; }

// Reaches the rail and the bottom bar. The expanded navigation and the drawer content come from
// the caller and aren't updated here.
void AppAdaptiveScaffold::setItems(const std::vector<SideNavItem>& items) {
  options_.items = items;
  rail_->setItems(items);
  if (bar_) {
    std::vector<BottomTab> tabs;
    for (const auto& it : items) tabs.push_back({it.label, it.icon});
    bar_->setTabs(tabs);
    bar_->setSelectedIndex(options_.selectedIndex);
  }
}

void AppAdaptiveScaffold::setSelectedIndex(int index) {
  options_.selectedIndex = index;
  rail_->setSelectedIndex(index);
  if (bar_) bar_->setSelectedIndex(index);
}

void AppAdaptiveScaffold::setMaxWidth(double maxWidth) {
  options_.maxWidth = maxWidth;
  relayout();
}

void AppAdaptiveScaffold::rebuildHeader() {
  refreshHeader(true);
  relayout();
}

// The header's builder gets an opener in compact windows that use a drawer, and an empty function
// otherwise. Without force it runs again when that need changes, so ordinary resizes keep the
// header and its state.
void AppAdaptiveScaffold::refreshHeader(bool force) {
  if (!options_.header) return;
  const bool opener = windowClass() == AppWindowClass::compact && options_.compactNav == AppCompactNav::drawer &&
                      bool(options_.drawerNav);
  if (!force && headerBuilt_ && opener == headerHasOpener_) return;
  headerHasOpener_ = opener;
  // Both flags are set before the builder runs, so a relayout that it causes doesn't call it a
  // second time.
  headerBuilt_ = true;
  std::function<void()> open;
  if (opener) {
    // The header may keep the function longer than the scaffold lives, so the function holds a
    // guarded pointer.
    QPointer<AppAdaptiveScaffold> self(this);
    open = [self] {
      if (self) self->openDrawer();
    };
  }
  QWidget* next = options_.header(open);
  // The builder may return the widget it gave before, and then nothing is swapped. A null result
  // leaves the scaffold without a header.
  if (next != header_) {
    if (header_) {
      // Layout runs inside context notifications that still hold the old one.
      header_->hide();
      header_->deleteLater();
    }
    header_ = next;
    if (header_) {
      header_->setParent(this);
      header_->show();
    }
  }
}

NavChrome* AppAdaptiveScaffold::sideChrome() const {
  // isVisibleTo() tells whether the chrome would show along with the scaffold, so the answer holds
  // before the window is first shown. In a compact window the result is null.
  if (railChrome_->isVisibleTo(this)) return railChrome_;
  if (expandedChrome_ && expandedChrome_->isVisibleTo(this)) return expandedChrome_;
  return nullptr;
}

// Compact has no side navigation, medium uses the collapsed rail, and expanded uses the given
// navigation or, without one, the extended rail. The calls below can cause further layout requests
// and thus another run; on the rail's side this settles, because it ignores a repeated
// setExtended().
void AppAdaptiveScaffold::relayout() {
  const AppWindowClass wc = windowClass();
  NavChrome* side = nullptr;
  if (wc == AppWindowClass::compact) rail_->setMenu({});
  if (wc == AppWindowClass::expanded) {
    side = expandedChrome_ ? expandedChrome_ : railChrome_;
    rail_->setExtended(true);
    rail_->setMenu({});
  } else if (wc == AppWindowClass::medium) {
    side = railChrome_;
    rail_->setExtended(false);
    if (options_.drawerNav) {
      QPointer<AppAdaptiveScaffold> self(this);
      rail_->setMenu([self] {
        if (self) self->openDrawer();
      });
    } else {
      rail_->setMenu({});
    }
  }
  railChrome_->setVisible(side == railChrome_);
  if (expandedChrome_) expandedChrome_->setVisible(side == expandedChrome_);
  const bool barShown = wc == AppWindowClass::compact && barChrome_;
  if (barChrome_) barChrome_->setVisible(barShown);
  // When the window grows to the expanded class, an open drawer ends here.
  if (!hasDrawer()) closeDrawer();
  // Comes before the measuring, since it may replace header_.
  refreshHeader(false);

  const int barH = barShown ? barChrome_->sizeHint().height() : 0;
  // Read after setExtended(), which switches the rail's hint between 112 and 232.
  const int sideW = side ? side->sizeHint().width() : 0;
  if (side) side->setGeometry(0, 0, sideW, height() - barH);
  if (barShown) barChrome_->setGeometry(0, height() - barH, width(), barH);
  const int contentW = width() - sideW;
  int headerH = 0;
  if (header_) {
    headerH = header_->hasHeightForWidth() ? header_->heightForWidth(contentW) : header_->sizeHint().height();
    header_->setGeometry(sideW, 0, contentW, headerH);
  }
  // In a window too low for header and bar, the body gets a height of 0 and not a negative one.
  holder_->setGeometry(sideW, headerH, contentW, std::max(0, height() - headerH - barH));
  if (QWidget* body = options_.body) {
    // Centres a body that is narrower than the content: 888 px of content with a maxWidth of 720
    // puts it at x = 84.
    const int bw = int(std::min<double>(contentW, options_.maxWidth));
    body->setGeometry((contentW - bw) / 2, 0, bw, holder_->height());
  }
}

void AppAdaptiveScaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), options_.background);
}

void AppAdaptiveScaffold::resizeEvent(QResizeEvent*) { relayout(); }

bool AppAdaptiveScaffold::event(QEvent* e) {
  // The scaffold has no QLayout, so a changed size hint of the header or of a chrome arrives here
  // as a LayoutRequest and is handled by hand.
  if (e->type() == AppContext::eventType() || e->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(e);
}
