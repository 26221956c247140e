/*
 * Keeps one boolean and shows it as a sliding thumb, a track colour and a word. A click or key
 * goes through toggle(), which reports the new value to the callback, while setValue() changes it
 * silently. Both end in follow(), which brings the accessible state, the thumb and the repaint in
 * line with the value. The thumb's place lives in the animation alone: each frame asks for a
 * repaint, and paintEvent reads the position back.
 */
#include "widgets/app_switch.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"

namespace {
constexpr double kTrackW = 44, kTrackH = 24, kThumb = 18, kGap = 10;

AppTextStyle wordStyle(QRgb color) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = 13;
  s.weight = 700;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(color);
  return s;
}
}  // namespace

AppSwitch::AppSwitch(bool value, std::function<void(bool)> onChanged, QString onLabel, QString offLabel,
                     bool enabled, QWidget* parent)
    : QWidget(parent),
      value_(value),
      onChanged_(std::move(onChanged)),
      onLabel_(std::move(onLabel)),
      offLabel_(std::move(offLabel)),
      thumb_(new AppAnimation(this, value ? 1.0 : 0.0)),
      ring_(std::make_unique<FocusRingPainter>(this)) {
  KitAccessible::mark(this, QAccessible::CheckBox);
  thumb_->onFrame = [this] { update(); };
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Comes after the hand cursor is set: disabling sends EnabledChange, whose handler swaps that
  // cursor for the arrow.
  setEnabled(enabled);
  follow(false);
}

// Defined here, where the ring painter's header is included, because the unique_ptr needs the
// complete type to delete it.
AppSwitch::~AppSwitch() = default;

void AppSwitch::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  // A hidden switch jumps to its new place, so it does not play a stale slide when it is shown.
  follow(isVisible());
}

void AppSwitch::toggle() {
  if (!isEnabled()) return;
  value_ = !value_;
  follow(isVisible());
  if (auto f = onChanged_) f(value_);  // a copy: the callback may rebuild the owner
}

void AppSwitch::follow(bool animate) {
  setProperty("checked", value_);
  setAccessibleDescription(label());
  if (animate)
    thumb_->animateTo(value_ ? 1.0 : 0.0, AppMotion::stateMs, AppMotion::kitCurve());
  else
    thumb_->jumpTo(value_ ? 1.0 : 0.0);
  update();
}

double AppSwitch::thumbPosition() const { return thumb_->value(); }

QColor AppSwitch::trackColor() const {
  QColor c = QColor::fromRgba(value_ ? AppColors::brand : AppColors::line);
  if (!isEnabled()) c.setAlphaF(0.5);
  return c;
}

QColor AppSwitch::labelColor() const { return QColor::fromRgba(value_ ? AppColors::brand : AppColors::mutedText); }

QSize AppSwitch::sizeHint() const {
  const double scale = AppContext::of(this).textScale;
  const double words = std::max(AppText::measure(onLabel_, wordStyle(AppColors::brand), scale),
                                AppText::measure(offLabel_, wordStyle(AppColors::mutedText), scale));
  // Room for the wider of the two words, so toggling never changes the hint. Words of 30.2 px give
  // ceil(44 + 10 + 30.2) + 4 = 89.
  return {int(std::ceil(kTrackW + kGap + words)) + 4, 48};
}

void AppSwitch::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  e->accept();
}

void AppSwitch::mouseReleaseEvent(QMouseEvent* e) {
  // A click needs a left press that began here and a release inside; dragging off before letting
  // go cancels it.
  const bool hit = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  if (hit) toggle();
}

void AppSwitch::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // A held key toggles once: its repeats are swallowed here and do not reach the parent either.
    if (!e->isAutoRepeat()) toggle();
    return;
  }
  QWidget::keyPressEvent(e);
}

void AppSwitch::focusInEvent(QFocusEvent*) { ring_->setFocused(true); }
void AppSwitch::focusOutEvent(QFocusEvent*) { ring_->setFocused(false); }

bool AppSwitch::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    updateGeometry();  // the word's width follows the text scale
    update();
  }
  return QWidget::event(e);
}

void AppSwitch::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::changeEvent(e);
}

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2 px on the left leave room for the focus ring, which is drawn that much outside the
  // track.
  const QRectF track(2, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
  p.setPen(Qt::NoPen);
  p.setBrush(trackColor());
  p.drawRoundedRect(track, kTrackH / 2, kTrackH / 2);
  const double t = thumb_->value();
  // The thumb keeps 3 px from the track's edge and travels 44 - 6 - 18 = 20 px, so left runs from
  // 5 (off) to 25 (on).
  const double left = track.left() + 3 + t * (kTrackW - 6 - kThumb);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(left, track.top() + 3, kThumb, kThumb));
  ring_->paint(p, track.adjusted(-2, -2, 2, 2), kTrackH / 2 + 2, false);
  const AppTextStyle s = wordStyle(value_ ? AppColors::brand : AppColors::mutedText);
  p.setFont(AppFonts::font(s, AppContext::of(this).textScale));
  p.setPen(labelColor());
  p.drawText(QRectF(track.right() + kGap, 0, width() - track.right() - kGap, height()),
             Qt::AlignVCenter | Qt::AlignLeft, label());
}
