/*
 * Scrolls the views around a field once the field gains focus. A FocusWatch filters the field's
 * events and, on FocusIn, queues a zero-delay timer; when it fires and the field is still visible
 * and focused, reveal() climbs the parents and animates the vertical bar of the scroll areas and
 * lazy lists it meets. The animation is kept as a named child of its area, so a later focus change
 * redirects it instead of adding a second one that would fight over the bar.
 */
#include "widgets/scroll_into_view.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

#include "theme/app_context.h"
#include "theme/app_motion.h"
#include "widgets/lazy_list.h"

namespace {

void reveal(QWidget* field) {
  const bool reduce = AppContext::of(field).reduceMotion;
  for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
    auto* lazy = qobject_cast<LazyListView*>(w);
    auto* area = lazy ? static_cast<QAbstractScrollArea*>(lazy) : qobject_cast<QScrollArea*>(w);
    if (!area || (!lazy && !static_cast<QScrollArea*>(area)->widget())) continue;
    QScrollBar* bar = area->verticalScrollBar();
    // A lazy list knows where its built pieces sit in its content.
    const int top = lazy ? lazy->contentYOf(field) : field->mapTo(static_cast<QScrollArea*>(area)->widget(), QPoint(0, 0)).y();
    // A negative position skips this area only; the climb goes on to the outer ones.
    if (top < 0) continue;
    // With a viewport 500 high and a field 40 high at content y 600, room is 460 and the target
    // 600 - 92 = 508, before the clamp to the bar's range.
    const int room = area->viewport()->height() - field->height();
    // Alignment 0.2, always applied, also when the field is already visible.
    const int target = std::clamp(int(std::lround(top - 0.2 * room)), bar->minimum(), bar->maximum());
    auto* anim = area->findChild<AppAnimation*>(QStringLiteral("scrollIntoView"), Qt::FindDirectChildrenOnly);
    if (!anim) {
      anim = new AppAnimation(area, bar->value());
      anim->setObjectName(QStringLiteral("scrollIntoView"));
      anim->onFrame = [bar, anim] { bar->setValue(int(std::lround(anim->value()))); };
    }
    // The bar may have moved by wheel or drag since the last run, so the animation starts from
    // where it stands now.
    anim->jumpTo(bar->value());
    anim->animateTo(target, reduce ? 0 : AppMotion::entranceMs, AppMotion::kitCurve());
  }
}

class FocusWatch : public QObject {
 public:
  explicit FocusWatch(QWidget* field) : QObject(field), field_(field) { field->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == field_ && e->type() == QEvent::FocusIn) {
      QPointer<QWidget> f = field_;
      // After the next frame, once layouts (and a keyboard) have settled.
      QTimer::singleShot(0, field_, [f] {
        if (f && f->isVisible() && f->hasFocus()) reveal(f);
      });
    }
    return false;
  }

 private:
  QWidget* field_;
};

}  // namespace

namespace ScrollIntoView {
void attach(QWidget* field) { new FocusWatch(field); }
}  // namespace ScrollIntoView
