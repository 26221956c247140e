/*
 * Shows a ring around a control whose focus came by the keyboard, and lets a wrapped widget keep
 * that ring in its own margin. A Tab press or a live ByKeyboard makes byKeyboard() true; a focus
 * change reported by qApp meanwhile reaches setFocused(), which starts a fade whose frames repaint
 * the owner at the current opacity. Mouse events that land on the margin go through forward() to a
 * widget inside.
 */
#include "widgets/focus_ring.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QTimer>

#include <algorithm>

#include "theme/app_colors.h"
#include "theme/app_motion.h"
#include "widgets/focus_keeper.h"

namespace {

// Watches the application's key presses for Tab and Backtab; the mark lasts
// until the event loop turns, so focus moved while the key is handled counts.
class TabWatch : public QObject {
 public:
  bool active = false;
  bool eventFilter(QObject*, QEvent* e) override {
    // An ignored key climbs from widget to widget and passes this filter each time; the check on
    // active keeps that to one reset timer.
    if (e->type() == QEvent::KeyPress && !active) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        active = true;
        QTimer::singleShot(0, this, [this] { active = false; });
      }
    }
    return false;
  }
};

TabWatch* tabWatch() {
  static QPointer<TabWatch> watch;
  if (!watch && qApp) {
    watch = new TabWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
    // After the watch: the last filter installed sees a key first, and the
    // keeper moves the focus itself, inside ByKeyboard.
    AppFocus::installKeeper();
  }
  return watch;
}

}  // namespace

namespace AppFocus {
namespace {
// A count, not a flag: the end of an inner ByKeyboard must not cancel an outer one.
int handedOn = 0;
}
QColor ring(bool onDark) { return QColor::fromRgba(onDark ? 0x8CC9A8F5 : 0x665B0EC7); }
bool byKeyboard() {
  const TabWatch* w = tabWatch();
  // A Tab the keeper consumes ahead of the watch counts through handedOn; active covers those it
  // lets through, such as a Tab in a popup.
  return handedOn > 0 || (w && w->active);
}
ByKeyboard::ByKeyboard() { ++handedOn; }
ByKeyboard::~ByKeyboard() { --handedOn; }
}  // namespace AppFocus

FocusRingPainter::FocusRingPainter(QWidget* owner) : anim_(new AppAnimation(owner, 0)) {
  anim_->onFrame = [owner] { owner->update(); };
  tabWatch();
}

// Only a gain is checked for its cause. Focus by mouse leaves focused_ false, so a later Tab
// inside the same owner can still raise the ring; once raised, a click inside does not drop it.
void FocusRingPainter::setFocused(bool focused) {
  if (focused && !focused_ && !AppFocus::byKeyboard()) return;  // not by the keyboard: no ring
  if (focused == focused_) return;
  focused_ = focused;
  anim_->animateTo(focused ? 1 : 0, AppMotion::stateMs);
}

double FocusRingPainter::opacity() const { return anim_->value(); }

void FocusRingPainter::paint(QPainter& p, const QRectF& outer, double radius, bool onDark) const {
  const double o = opacity();
  if (o <= 0) return;
  QColor c = AppFocus::ring(onDark);
  c.setAlphaF(c.alphaF() * o);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, 3));
  p.setBrush(Qt::NoBrush);
  const double r = radius + 2;
  // The pen straddles its path, so an inset of half its width keeps the whole stroke inside outer.
  // With radius 12, r is 14 at the stroke's outer edge and the path itself gets 12.5.
  p.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), r - 1.5, r - 1.5);
  p.restore();
}

FocusRing::FocusRing(QWidget* child, QWidget* parent) : QWidget(parent), child_(child), ring_(this) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(AppFocus::margin, AppFocus::margin, AppFocus::margin, AppFocus::margin);
  lay->addWidget(child);
  setFocusPolicy(Qt::TabFocus);
  connect(qApp, &QApplication::focusChanged, this, [this] { focusMoved(); });
}

// Destroying the child moves focus; the ring must not hear about it half-destroyed.
FocusRing::~FocusRing() { disconnect(qApp, nullptr, this, nullptr); }

void FocusRing::setBorderRadius(double r) {
  radius_ = r;
  update();
}

void FocusRing::setOnDark(bool onDark) {
  onDark_ = onDark;
  update();
}

void FocusRing::setOnActivate(std::function<void()> f) { onActivate_ = std::move(f); }

void FocusRing::setCanRequestFocus(bool can) {
  setFocusPolicy(can ? Qt::TabFocus : Qt::NoFocus);
  // Changing the policy does not take away a focus already held.
  if (!can && hasFocus()) clearFocus();
}

void FocusRing::setSemanticLabel(const QString& label) { setAccessibleName(label); }

void FocusRing::focusMoved() {
  const QWidget* f = QApplication::focusWidget();
  ring_.setFocused(f && (f == this || isAncestorOf(f)));
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ring_.paint(p, rect(), radius_, onDark_);
}

void FocusRing::keyPressEvent(QKeyEvent* e) {
  const bool activation = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ||
                          e->key() == Qt::Key_Space;
  // A held key activates once; its repeats are ignored and go on to the parent.
  if (activation && !e->isAutoRepeat() && onActivate_) {
    e->accept();
    auto f = onActivate_;  // the action may replace the section holding this ring
    f();
    return;
  }
  e->ignore();
}

// A press on the ring margin lands on the nearest point inside it.
void FocusRing::forward(QMouseEvent* e) {
  if (forwarding_) {
    e->ignore();
    return;
  }
  const QRectF inner = QRectF(rect()).adjusted(AppFocus::margin, AppFocus::margin,
                                               -AppFocus::margin, -AppFocus::margin);
  QPointF pos = e->position();
  // std::clamp needs its lower bound no higher than its upper, and a ring 10 px wide or less has
  // no inner area. Otherwise a press at x = 2 moves to x = 5.
  if (inner.width() > 0 && inner.height() > 0) {
    pos.setX(std::clamp(pos.x(), inner.left(), inner.right() - 0.01));
    pos.setY(std::clamp(pos.y(), inner.top(), inner.bottom() - 0.01));
  }
  QWidget* target = grabber_;
  if (!target) {
    target = childAt(pos.toPoint());
    if (!target || target == this) {
      e->ignore();
      return;
    }
  }
  if (e->type() == QEvent::MouseButtonPress) grabber_ = target;
  // childAt() returns the deepest widget, so the point is mapped through any levels between.
  const QPointF local = target->mapFrom(this, pos);
  QMouseEvent copy(e->type(), local, target->mapToGlobal(local), e->button(), e->buttons(),
                   e->modifiers());
  QPointer<FocusRing> self(this);  // the child's handler may delete us
  forwarding_ = true;
  QApplication::sendEvent(target, &copy);
  if (!self) return;
  forwarding_ = false;
  if (e->type() == QEvent::MouseButtonRelease) grabber_ = nullptr;
  // A press the child refuses stays refused, so the ring's parent can still get it.
  e->setAccepted(copy.isAccepted());
}

void FocusRing::mousePressEvent(QMouseEvent* e) { forward(e); }
void FocusRing::mouseReleaseEvent(QMouseEvent* e) { forward(e); }
void FocusRing::mouseMoveEvent(QMouseEvent* e) {
  if (grabber_) forward(e); else e->ignore();
}
void FocusRing::mouseDoubleClickEvent(QMouseEvent* e) { forward(e); }
