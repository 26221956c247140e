#include "widgets/focus_handover.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

#include "widgets/retire.h"

namespace {

constexpr int kTries = 20;
constexpr int kStepMs = 25;

void attempt(QPointer<QWidget> scope, std::function<QWidget*()> find, int left) {
  QTimer::singleShot(left == kTries ? 0 : kStepMs, scope, [scope, find, left] {
    if (!scope) return;
    // A focus on a holder of the scope (the root view) has no place yet; one on a control has.
    if (QWidget* f = QApplication::focusWidget(); f && !f->isAncestorOf(scope) && f != scope) return;
    if (QWidget* w = find(); FocusHandover::takesFocus(w)) return w->setFocus(Qt::OtherFocusReason);
    if (left > 0) return attempt(scope, find, left - 1);
    for (QWidget* w : scope->findChildren<QWidget*>())
      if (FocusHandover::takesFocus(w)) return w->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace

namespace FocusHandover {

bool release(QWidget* part) {
  QWidget* f = QApplication::focusWidget();
  if (!part || !f || (f != part && !part->isAncestorOf(f))) return false;
  f->clearFocus();
  return true;
}

void giveOnceBuilt(QWidget* scope, std::function<QWidget*()> find) { attempt(scope, std::move(find), kTries); }

bool tabByPlace(QWidget* scope, bool next) {
  QWidget* f = QApplication::focusWidget();
  if (!scope || !f || !scope->isAncestorOf(f)) return false;
  struct Stop {
    QWidget* w;
    QRect r;
  };
  std::vector<Stop> stops;
  for (QWidget* w : scope->findChildren<QWidget*>())
    if (takesFocus(w) && !w->focusProxy()) stops.push_back({w, QRect(w->mapTo(scope, QPoint(0, 0)), w->size())});
  // Lines: a control whose top is above the middle of the line's first control stands in that line.
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.r.top() < b.r.top(); });
  std::vector<QWidget*> order;
  for (size_t i = 0; i < stops.size();) {
    size_t j = i + 1;
    while (j < stops.size() && stops[j].r.top() < stops[i].r.center().y()) ++j;
    std::stable_sort(stops.begin() + long(i), stops.begin() + long(j),
                     [](const Stop& a, const Stop& b) { return a.r.left() < b.r.left(); });
    for (size_t k = i; k < j; ++k) order.push_back(stops[k].w);
    i = j;
  }
  const auto at = std::find(order.begin(), order.end(), f);
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  if (at != order.end()) {
    if (next && at + 1 != order.end()) {
      (*(at + 1))->setFocus(reason);
      return true;
    }
    if (!next && at != order.begin()) {
      (*(at - 1))->setFocus(reason);
      return true;
    }
  }
  for (QWidget* w = next ? f->nextInFocusChain() : f->previousInFocusChain(); w && w != f;
       w = next ? w->nextInFocusChain() : w->previousInFocusChain())
    if (!scope->isAncestorOf(w) && w != scope && !w->isAncestorOf(scope) && takesFocus(w) && !w->focusProxy() &&
        w->window() == scope->window()) {
      w->setFocus(reason);
      return true;
    }
  if (order.empty()) return false;
  (next ? order.front() : order.back())->setFocus(reason);
  return true;
}

bool takesFocus(const QWidget* w) {
  // A list or scroll area is a holder: its controls take the focus, not it.
  return w && w->isVisible() && w->isEnabled() && !AppRetire::retiring(w) &&
         (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !qobject_cast<const QAbstractScrollArea*>(w);
}

}  // namespace FocusHandover
