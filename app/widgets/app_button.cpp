/*
 * Draws a push button itself and runs its callback on click, Enter or Space. Setters, hover and
 * context changes all end in restyle(), which works out the target look, animates to it and
 * refreshes focus, cursor, size and shadow together. Painting blends from_ and to_ by the progress
 * of look_, while separate animations drive the press scale and the spinner. sizeHint(), shown()
 * and paintEvent() have to agree on margin, padding and lead width, or labels are cut too early or
 * drawn off centre.
 */
#include "widgets/app_button.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/kit_accessible.h"

QString toString(AppButtonKind k) {
  switch (k) {
    case AppButtonKind::primary: return QStringLiteral("AppButtonKind.primary");
    case AppButtonKind::accent: return QStringLiteral("AppButtonKind.accent");
    case AppButtonKind::soft: return QStringLiteral("AppButtonKind.soft");
    case AppButtonKind::ghost: break;
  }
  return QStringLiteral("AppButtonKind.ghost");
}

namespace {
// Blends each channel linearly, alpha included: t 0 gives a, 1 gives b, and 0.25 between 0.2 and
// 0.6 gives 0.3.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto ch = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()),
                          ch(a.blueF(), b.blueF()), ch(a.alphaF(), b.alphaF()));
}
QColor rgba(QRgb c) { return QColor::fromRgba(c); }
}  // namespace

AppButton::AppButton(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      look_(new AppAnimation(this, 1)),
      scale_(new AppAnimation(this, 1)),
      spin_(new AppAnimation(this, 0)),
      fx_(new AppFx(this)),
      ring_(this) {
  // Before anything asks for its accessible interface, which is then kept.
  KitAccessible::mark(this, QAccessible::Button);
  // The shadow lives in the graphics effect, not in paintEvent, so every frame of a colour change
  // has to hand it over too.
  look_->onFrame = [this] {
    applyShadow();
    update();
  };
  scale_->onFrame = [this] { update(); };
  spin_->onFrame = [this] { update(); };
  setGraphicsEffect(fx_);
  setAttribute(Qt::WA_Hover);
  // Without animation, so a new button appears in its final look instead of fading in.
  restyle(false);
}

AppButton::AppButton(const QString& label, std::function<void()> onPressed, AppButtonKind kind,
                     QWidget* parent)
    : AppButton(Options{label, std::move(onPressed), kind}, parent) {}

void AppButton::setLabel(const QString& label) {
  options_.label = label;
  restyle();
}
void AppButton::setOnPressed(std::function<void()> f) {
  options_.onPressed = std::move(f);
  restyle();
}
void AppButton::setKind(AppButtonKind kind) {
  options_.kind = kind;
  restyle();
}
void AppButton::setCompact(bool compact) {
  options_.compact = compact;
  restyle();
}
void AppButton::setExpand(bool expand) {
  options_.expand = expand;
  restyle();
}
void AppButton::setIcon(char16_t icon) {
  options_.icon = icon;
  restyle();
}
void AppButton::setBusy(bool busy) {
  options_.busy = busy;
  restyle();
}
void AppButton::setOnDark(bool onDark) {
  options_.onDark = onDark;
  restyle();
}

bool AppButton::reduceMotion() const { return AppContext::of(this).reduceMotion; }

QFont AppButton::labelFont() const {
  // The light theme serves dark surfaces as well, because only the font is taken from the style;
  // the label's colour comes from foreground().
  const AppTextStyle s = AppTheme::light().text.bodyMedium.ui()
                             .withSize(options_.compact ? 12.5 : 13.5)
                             .withWeight(800)
                             .withLineHeight(1.0);
  return AppFonts::font(s, AppContext::of(this).textScale);
}

double AppButton::labelWidth() const { return AppTextPaint::advance(labelFont(), options_.label); }

// The icon gives way first when space is short, so the label keeps its full text for as long as
// possible.
bool AppButton::iconShown() const {
  if (!options_.icon || options_.busy) return false;
  // The width the button is offered, its ring margin included.
  const double offered = width();
  return offered >= 2 * sidePadding() + 24 + 10 + labelWidth();
}

double AppButton::pressScale() const { return scale_->value(); }

double AppButton::leadWidth() const {
  // A 16 px spinner or a 24 px icon, each followed by a 10 px gap.
  if (options_.busy) return 16 + 10;
  return iconShown() ? 24 + 10 : 0;
}

AppButton::Shown AppButton::shown(const QFont& font) const {
  // A button narrower than its own padding would give a negative room, so that is raised to 0.
  const double room = std::max(0.0, width() - 2.0 * AppFocus::margin - 2 * sidePadding() - leadWidth());
  // Shaped once per paint: a row's button repaints on every hover frame.
  const double whole = AppTextPaint::advance(font, options_.label);
  if (whole <= room) return {options_.label, whole};
  const QString cut = QFontMetricsF(font).elidedText(options_.label, Qt::ElideRight, room);
  // Measured again, since the elided text is usually narrower than room and centring needs its
  // real width.
  return {cut, AppTextPaint::advance(font, cut)};
}

QString AppButton::shownLabel() const { return shown(labelFont()).text; }

AppButton::Look AppButton::targetLook() const {
  const bool dark = options_.onDark;
  const QColor none = Qt::transparent;
  // Tested before the kind, so disabled buttons look alike whatever their kind and ignore hover.
  if (isDisabled())
    return dark ? Look{rgba(AppColors::darkSurface), rgba(AppColors::darkMuted), none}
                : Look{rgba(AppColors::page), rgba(AppColors::faintText), none};
  switch (options_.kind) {
    case AppButtonKind::primary:
      return {rgba(hovered_ ? AppColors::brandDark : AppColors::brand), Qt::white,
              hovered_ ? rgba(AppColors::primaryGlow) : none};
    case AppButtonKind::accent:
      return {rgba(hovered_ ? AppColors::accentHover : AppColors::accent), Qt::white,
              hovered_ ? rgba(AppColors::accentGlow) : none};
    case AppButtonKind::soft:
      if (dark)
        return {rgba(hovered_ ? AppColors::darkLine : AppColors::darkSurface), rgba(AppColors::lilac), none};
      return {rgba(AppColors::brandTint), rgba(AppColors::brand), none};
    case AppButtonKind::ghost:
      if (dark)
        return {hovered_ ? rgba(AppColors::darkSurface) : none, rgba(AppColors::lilac), none};
      // A light colour at zero alpha rather than Qt::transparent, which is black at zero alpha:
      // mix() blends the channels separately, so starting from black would darken the middle of
      // the fade.
      return {hovered_ ? rgba(AppColors::brandWash) : QColor(0xF7, 0xF2, 0xFE, 0), rgba(AppColors::brand), none};
  }
  return {};
}

QColor AppButton::background() const { return mix(from_.bg, to_.bg, look_->value()); }
QColor AppButton::foreground() const { return mix(from_.fg, to_.fg, look_->value()); }

void AppButton::restyle(bool animate) {
  const Look next = targetLook();
  // Captures what is on screen now, and so has to come before to_ is replaced. If the pointer
  // leaves halfway through a hover fade, the way back starts from that half-blended colour without
  // a jump.
  from_ = {background(), foreground(), mix(from_.shadow, to_.shadow, look_->value())};
  to_ = next;
  if (animate && !reduceMotion()) {
    look_->jumpTo(0);
    look_->animateTo(1, AppMotion::stateMs);
  } else {
    look_->jumpTo(1);
  }
  const bool disabled = isDisabled();
  setFocusPolicy(disabled ? Qt::NoFocus : Qt::TabFocus);
  // Changing the focus policy doesn't take away focus the button already has.
  if (disabled && hasFocus()) clearFocus();
  setCursor(disabled ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
  setAccessibleName(options_.label);
  // Maximum lets a layout shrink the button but not stretch it past its hint.
  QSizePolicy sp(options_.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
  setSizePolicy(sp);
  if (options_.busy) {
    // restyle() also runs on hover and label changes, so a spinner already turning is left alone
    // instead of starting over.
    if (!spin_->running()) spin_->repeat(1000);
  } else {
    spin_->stop();
  }
  // Ends a press in progress, so the release that follows finds pressed_ false and activates
  // nothing.
  if (disabled) setPressed(false);
  applyShadow();
  // A new size (busy adds the spinner, a label or the text scale changed) is
  // announced, so whatever places the button gives it the new width; a hover
  // or a colour change asks nothing of the containers.
  if (const QSize hint = sizeHint(); hint != announcedHint_ || sp != announcedPolicy_) {
    announcedHint_ = hint;
    announcedPolicy_ = sp;
    updateGeometry();
  }
  update();
}

// Depends on both the size and the blend progress, so it is called on resize, on look_ frames and
// from restyle().
void AppButton::applyShadow() {
  const QColor shadow = mix(from_.shadow, to_.shadow, look_->value());
  const QRectF body = QRectF(rect()).adjusted(AppFocus::margin, AppFocus::margin,
                                              -AppFocus::margin, -AppFocus::margin);
  fx_->setShadow(body, radius(), shadow, QPointF(0, 8), 20);
}

QSize AppButton::sizeHint() const {
  // Counts the icon whenever one is set instead of asking iconShown(), which depends on the
  // current width, and that in turn follows from this hint. At the hinted width the icon fits.
  double content = labelWidth();
  if (options_.busy) content += 16 + 10;
  else if (options_.icon) content += 24 + 10;
  const double w = 2 * AppFocus::margin + 2 * sidePadding() + content;
  return QSize(int(std::ceil(w)), int(bodyHeight()) + 2 * AppFocus::margin);
}

QSize AppButton::minimumSizeHint() const {
  // The least useful width holds just an ellipsis between the paddings.
  const double dots = AppTextPaint::advance(labelFont(), QStringLiteral("…"));
  return QSize(int(std::ceil(2 * AppFocus::margin + 2 * sidePadding() + dots)),
               int(bodyHeight()) + 2 * AppFocus::margin);
}

void AppButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = rect();
  // Painted before the press scale is applied, so the ring keeps its size while the body shrinks.
  ring_.paint(p, outer, radius(), options_.onDark);

  const QRectF body = outer.adjusted(AppFocus::margin, AppFocus::margin, -AppFocus::margin, -AppFocus::margin);
  const double s = pressScale();
  if (s != 1) {
    // Moving the centre to the origin and back makes the body shrink towards its middle, not
    // towards the top left corner.
    p.translate(body.center());
    p.scale(s, s);
    p.translate(-body.center());
  }
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(body, radius(), radius());

  const QColor fg = foreground();
  const QFont font = labelFont();
  const QFontMetricsF fm(font);
  const QRectF inner = body.adjusted(sidePadding(), 0, -sidePadding(), 0);
  const double lead = leadWidth();
  const auto [text, textW] = shown(font);
  // Lead and label are centred as one group: 200 inside, lead 34 and text 100 start 33 from the
  // left. Content that is too wide starts at the padding.
  double x = inner.left() + std::max(0.0, (inner.width() - lead - textW) / 2);
  const double cy = body.center().y();

  if (options_.busy) {
    const QRectF box(x + 1, cy - 7, 14, 14);  // 16 px with a 2-px stroke
    p.setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise, so the minus turns the
    // spinner clockwise: 0.25 gives -1440, a quarter turn.
    const int start = int(-spin_->value() * 360 * 16);
    p.drawArc(box, start, 270 * 16);
  } else if (lead > 0) {
    p.setPen(fg);
    p.setFont(AppIcons::font(24));
    AppTextPaint::drawIn(p, QRectF(x, cy - 12, 24, 24), Qt::AlignCenter, QString(QChar(options_.icon)));
  }
  x += lead;
  p.setPen(fg);
  p.setFont(font);
  // Half of ascent minus descent below the centre is the baseline that centres the font: ascent 12
  // and descent 4 put it 4 px down.
  AppTextPaint::drawAt(p, QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), text);
}

bool AppButton::event(QEvent* e) {
  // The text scale or the motion setting may have changed, so size and look are refreshed at once,
  // without a fade.
  if (e->type() == AppContext::eventType()) {
    restyle(false);
    return true;
  }
  if (e->type() == QEvent::Resize) applyShadow();
  return QWidget::event(e);
}

void AppButton::activate() {
  if (isDisabled()) return;
  auto f = options_.onPressed;  // the callback may replace or delete this button
  // A slot may delete the button here, so no member is touched from this line on and f is a local
  // copy.
  emit activated();
  f();
}

void AppButton::keyPressEvent(QKeyEvent* e) {
  const bool activation = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
                          e->key() == Qt::Key_Space;
  // Keys act on press, not on release. When disabled, the key is ignored and passes on to the
  // parent.
  if (activation && !isDisabled()) {
    if (!e->isAutoRepeat()) activate();
    e->accept();  // repeats are swallowed, not passed on
    return;
  }
  e->ignore();
}

void AppButton::keyReleaseEvent(QKeyEvent* e) { e->ignore(); }

void AppButton::setPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  // Wide buttons shrink by a smaller share, so the movement stays small: 400 px at 0.985 loses 6
  // px, 100 px at 0.96 loses 4.
  const double target = pressed ? (options_.expand ? 0.985 : 0.96) : 1.0;
  // With reduced motion the scale stays at 1, so a press isn't shown by size at all.
  if (reduceMotion()) scale_->jumpTo(1);
  else scale_->animateTo(target, AppMotion::pressMs, AppMotion::kitCurve());
}

void AppButton::mousePressEvent(QMouseEvent* e) {
  if (isDisabled() || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  setPressed(true);
  e->accept();
}

void AppButton::mouseReleaseEvent(QMouseEvent* e) {
  // False when the press was refused, or when the button became disabled while held.
  if (!pressed_) {
    e->ignore();
    return;
  }
  // Comes before activate(), whose callback may delete the button.
  setPressed(false);
  // Letting go outside the button cancels the click.
  if (rect().contains(e->position().toPoint())) activate();
}

void AppButton::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  restyle();
  QWidget::enterEvent(e);
}

void AppButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  restyle();
  QWidget::leaveEvent(e);
}

void AppButton::focusInEvent(QFocusEvent* e) {
  ring_.setFocused(true);
  QWidget::focusInEvent(e);
}

void AppButton::focusOutEvent(QFocusEvent* e) {
  ring_.setFocused(false);
  QWidget::focusOutEvent(e);
}
