#include "widgets/motion.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/app_fx.h"
#include "widgets/retire.h"

FadeUp::FadeUp(QWidget* child, std::chrono::milliseconds delay, double distance, QWidget* parent)
    : QWidget(parent),
      child_(child),
      delay_(delay),
      distance_(distance),
      anim_(new AppAnimation(this, 0)),
      fx_(new AppFx(this)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(child);
  setGraphicsEffect(effect());
  anim_->onFrame = [this] { apply(); };
  anim_->onFinished = [this] { settle(); };
  apply();
}

// Arrived: the child paints directly from now on, and its area is drawn again.
void FadeUp::settle() {
  if (anim_->value() < 1 || !fx_) return;
  setGraphicsEffect(nullptr);  // deletes the effect
  AppFx::repaintArea(this);
}

std::chrono::milliseconds FadeUp::stagger(int i) {
  return std::chrono::milliseconds(30 * std::clamp(i, 0, 8));
}

void FadeUp::setDistance(double distance) {
  distance_ = distance;
  apply();
}

AppFx* FadeUp::effect() const { return static_cast<AppFx*>(fx_.data()); }

double FadeUp::progress() const { return AppMotion::kitCurve().valueForProgress(anim_->value()); }
bool FadeUp::settled() const { return anim_->value() >= 1; }

void FadeUp::apply() {
  if (!fx_) return;
  const double v = progress();
  effect()->setOpacity(v);
  effect()->setOffset(QPointF(0, distance_ * (1 - v)));
}

void FadeUp::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (started_) return;  // the entrance runs once for the widget's life
  started_ = true;
  if (AppContext::of(this).reduceMotion) {
    anim_->jumpTo(1);
    apply();
    settle();
    return;
  }
  // Linear progress here; apply() eases it through the kit curve.
  anim_->animateTo(1, AppMotion::entranceMs, QEasingCurve::Linear, int(delay_.count()));
}

StaggeredColumn::StaggeredColumn(double spacing, Qt::Alignment cross, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), spacing_(spacing), cross_(cross) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

FadeUp* StaggeredColumn::addItem(QWidget* item) {
  if (count_ > 0 && spacing_ > 0) layout_->addSpacing(int(spacing_));
  auto* fade = new FadeUp(item, FadeUp::stagger(count_), 8);
  layout_->addWidget(fade, 0, cross_);
  ++count_;
  return fade;
}

SectionSwitcher::SectionSwitcher(QWidget* parent) : QWidget(parent), anim_(new AppAnimation(this, 1)) {
  anim_->onFrame = [this] { apply(); };
  anim_->onFinished = [this] { settle(); };
}

// The arrived section paints directly: its effect goes, and the whole area is
// drawn again from the live widgets.
void SectionSwitcher::settle() {
  if (anim_->value() < 1) return;  // a new switch restarted the entrance
  apply();
  if (current_ && fx_ && current_->graphicsEffect() == fx_) current_->setGraphicsEffect(nullptr);
  fx_ = nullptr;
  AppFx::repaintArea(this);
}

void SectionSwitcher::show(const QVariant& key, const std::function<QWidget*()>& build) {
  if (current_ && key == key_) return;
  key_ = key;
  // The outgoing section leaves the screen at once; a click inside it may be
  // what switched, so it is destroyed once that handler has returned.
  AppRetire::later(current_);
  current_ = nullptr;
  fx_ = nullptr;
  current_ = build();
  current_->setParent(this);
  current_->setGeometry(rect());
  if (AppContext::of(this).reduceMotion) {
    anim_->jumpTo(1);
  } else {
    fx_ = new AppFx(current_);
    fx_->setBackdrop(backdrop());
    current_->setGraphicsEffect(fx_);
    anim_->jumpTo(0);
    anim_->animateTo(1, AppMotion::entranceMs, QEasingCurve::Linear);
  }
  apply();
  current_->show();
}

// The colour the page shows behind the sections: the nearest ancestor that
// fills its background, else the page colour of the theme (the shells paint
// it themselves; the window's own palette is the platform's grey).
QColor SectionSwitcher::backdrop() const {
  for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
    if (w->autoFillBackground()) return w->palette().color(w->backgroundRole());
  return AppContext::of(this).theme.page;
}

bool SectionSwitcher::transitioning() const { return anim_->running(); }
double SectionSwitcher::progress() const { return AppMotion::kitCurve().valueForProgress(anim_->value()); }

void SectionSwitcher::apply() {
  if (!fx_) return;
  const double v = progress();
  fx_->setOpacity(v);
  fx_->setOffset(QPointF(0, (1 - v) * 0.02 * (current_ ? current_->height() : 0)));
}

void SectionSwitcher::resizeEvent(QResizeEvent*) {
  if (current_) current_->setGeometry(rect());
}

PressScale::PressScale(QWidget* child, std::function<void()> onTap, double scale, QWidget* parent)
    : QWidget(parent), scale_(scale), anim_(new AppAnimation(this, 1)), fx_(new AppFx(this)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(child);
  setGraphicsEffect(fx_);
  anim_->onFrame = [this] { fx_->setScale(anim_->value()); };
  setOnTap(std::move(onTap));
}

void PressScale::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!onTap_) setPressed(false);
}

double PressScale::currentScale() const { return anim_->value(); }

void PressScale::setPressed(bool pressed) {
  if (pressed == pressed_) return;
  pressed_ = pressed;
  if (AppContext::of(this).reduceMotion) anim_->jumpTo(1);
  else anim_->animateTo(pressed ? scale_ : 1.0, AppMotion::pressMs, AppMotion::kitCurve());
}

void PressScale::mousePressEvent(QMouseEvent* e) {
  // Presses on transparent parts count too: the whole rectangle is the target.
  if (!onTap_ || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  setPressed(true);
  e->accept();
}

void PressScale::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) {
    e->ignore();
    return;
  }
  setPressed(false);
  if (rect().contains(e->position().toPoint()) && onTap_) {
    auto f = onTap_;
    f();
  }
}

namespace AppPageTransition {
void play(QWidget* page) {
  if (!page || AppContext::of(page).reduceMotion || page->graphicsEffect()) return;
  auto* fx = new AppFx(page);
  page->setGraphicsEffect(fx);
  auto* anim = new AppAnimation(page, 0);
  QPointer<QWidget> p = page;
  anim->onFrame = [fx, anim] {
    const double v = AppMotion::kitCurve().valueForProgress(anim->value());
    fx->setOpacity(v);
    fx->setOffset(QPointF(0, (1 - v) * 8));
  };
  anim->onFinished = [p, anim] {
    if (p) {
      p->setGraphicsEffect(nullptr);  // deletes the effect
      AppFx::repaintArea(p);
    }
    anim->deleteLater();
  };
  anim->onFrame();
  anim->animateTo(1, AppMotion::entranceMs);
}
}  // namespace AppPageTransition
