#include "widgets/focus_handover.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>


#include "widgets/focus_keeper.h"

namespace {

constexpr int kTries = 20;
constexpr int kStepMs = 25;

void attempt(QPointer<QWidget> scope, std::function<QWidget*()> find, bool ring, int left) {
  QTimer::singleShot(left == kTries ? 0 : kStepMs, scope, [scope, find, ring, left] {
    if (!scope) return;
    // The page knows better than a general guess (the focus keeper may have put it on a near control inside the
    // scope meanwhile); a control outside the scope is where the user has gone on to.
    QWidget* f = QApplication::focusWidget();
    const bool placed = f && AppFocus::isControl(f);
    if (placed && !scope->isAncestorOf(f)) return;
    if (QWidget* w = find(); AppFocus::isControl(w)) {
      if (w != f) AppFocus::give(w, ring);
      return;
    }
    if (left > 0) return attempt(scope, find, ring, left - 1);
    if (placed) return;
    for (QWidget* w : AppFocus::readingOrder(scope))
      if (AppFocus::isControl(w)) return AppFocus::give(w, ring);
  });
}

void again(QPointer<QWidget> scope, AppFocus::Mark mark, int left) {
  QTimer::singleShot(left == kTries * 3 ? 0 : kStepMs, scope, [scope, mark, left] {
    if (!scope) return;
    if (QWidget* f = QApplication::focusWidget(); f && AppFocus::isControl(f)) return;
    if (AppFocus::restore(mark) && AppFocus::isControl(QApplication::focusWidget())) return;
    if (left > 0) again(scope, mark, left - 1);
  });
}

}  // namespace

namespace FocusHandover {

void restoreOnceBuilt(QWidget* scope, const AppFocus::Mark& mark) {
  if (mark.valid()) again(scope, mark, kTries * 3);
}

bool release(QWidget* part, bool* ring) {
  QWidget* f = QApplication::focusWidget();
  if (!part || !f || (f != part && !part->isAncestorOf(f))) return false;
  if (ring) *ring = AppFocus::ringShown();
  f->clearFocus();
  return true;
}

void giveOnceBuilt(QWidget* scope, std::function<QWidget*()> find, bool ring) {
  attempt(scope, std::move(find), ring, kTries);
}


}  // namespace FocusHandover
