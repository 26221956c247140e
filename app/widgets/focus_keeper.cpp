#include "widgets/focus_keeper.h"

#include <QtCore/QMetaObject>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <limits>

#include "widgets/app_dialog.h"
#include "widgets/focus_ring.h"
#include "widgets/lazy_list.h"
#include "widgets/retire.h"

namespace {

// Widgets that hold controls rather than being one: the window, the program's
// root view (a plain container that takes the focus), scroll areas, lists and
// the modal overlay.
bool holder(const QWidget* w) {
  if (w->metaObject() == &QWidget::staticMetaObject && w->layout()) return true;
  return w->isWindow() || qobject_cast<const QScrollArea*>(w) || qobject_cast<const LazyListView*>(w) ||
         qobject_cast<const AppModalOverlay*>(w);
}

bool retiringChain(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (AppRetire::retiring(w)) return true;
    if (w->isWindow()) break;
  }
  return false;
}

// A text box that types a Tab keeps it.
bool takesTab(const QWidget* f) {
  if (auto* t = qobject_cast<const QTextEdit*>(f)) return !t->tabChangesFocus() && !t->isReadOnly();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(f)) return !t->tabChangesFocus() && !t->isReadOnly();
  return false;
}

// Siblings in reading order: rows (bands of siblings that overlap in height)
// from the top, left to right within a row.
void sortReading(std::vector<QWidget*>& kids) {
  std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  std::vector<QWidget*> out;
  out.reserve(kids.size());
  size_t i = 0;
  while (i < kids.size()) {
    size_t j = i + 1;
    int bandEnd = kids[i]->y() + kids[i]->height();
    while (j < kids.size() && kids[j]->y() + std::min(4, kids[j]->height() / 2) < bandEnd) {
      bandEnd = std::max(bandEnd, kids[j]->y() + kids[j]->height());
      ++j;
    }
    std::vector<QWidget*> band(kids.begin() + long(i), kids.begin() + long(j));
    std::stable_sort(band.begin(), band.end(), [](QWidget* a, QWidget* b) {
      return a->x() != b->x() ? a->x() < b->x() : a->y() < b->y();
    });
    out.insert(out.end(), band.begin(), band.end());
    i = j;
  }
  kids.swap(out);
}

void collect(QWidget* node, std::vector<QWidget*>& out, const QWidget* keep) {
  if (node->isHidden() || AppRetire::retiring(node)) return;
  if (node == keep || AppFocus::isControl(node)) out.push_back(node);
  std::vector<QWidget*> kids;
  for (QObject* o : node->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && !w->isHidden()) kids.push_back(w);
  }
  sortReading(kids);
  for (QWidget* k : kids) collect(k, out, keep);
}

// Where Tab walks: the open modal on top, else the window.
QWidget* scopeOf(QWidget* w) {
  QWidget* win = w->window();
  if (AppModalOverlay* ov = AppModal::top(win)) return ov;
  return win;
}

LazyListView* listOf(QWidget* w, const QWidget* scope) {
  for (QWidget* p = w; p && p != scope; p = p->parentWidget()) {
    if (auto* l = qobject_cast<LazyListView*>(p)) return l;
  }
  return nullptr;
}

QString nameOf(const QWidget* w) {
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* r = qobject_cast<const FocusRing*>(w); r && r->child()) {
    if (!r->child()->accessibleName().isEmpty()) return r->child()->accessibleName();
  }
  const QVariant text = w->property("text");
  return text.canConvert<QString>() ? text.toString() : QString();
}

QString roleOf(const QWidget* w) {
  QString role = QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
  if (auto* r = qobject_cast<const FocusRing*>(w); r && r->child())
    role += u'/' + QString::fromLatin1(r->child()->metaObject()->className());
  return role;
}

// Squared distance from a point to a widget's rectangle, in window coordinates.
qint64 distanceTo(const QPoint& at, QWidget* w) {
  const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  const qint64 dx = at.x() < r.left() ? r.left() - at.x() : (at.x() > r.right() ? at.x() - r.right() : 0);
  const qint64 dy = at.y() < r.top() ? r.top() - at.y() : (at.y() > r.bottom() ? at.y() - r.bottom() : 0);
  return dx * dx + dy * dy;
}

QWidget* nearest(const std::vector<QWidget*>& among, const QPoint& at) {
  QWidget* best = nullptr;
  qint64 bestD = std::numeric_limits<qint64>::max();
  for (QWidget* w : among) {
    const qint64 d = distanceTo(at, w);
    if (d < bestD) {
      bestD = d;
      best = w;
    }
  }
  return best;
}

// The successor, the nearest in the same part, or the first of the scope.
QWidget* placeFor(const AppFocus::Mark& m, bool last) {
  if (!m.window || !m.window->isVisible()) return nullptr;
  QWidget* scope = scopeOf(m.window);
  std::vector<QWidget*> all = AppFocus::readingOrder(scope);
  if (all.empty()) return nullptr;
  // A control without a name has no successor: any other nameless one would do.
  std::vector<QWidget*> same;
  for (QWidget* w : all) {
    if (!m.name.isEmpty() && roleOf(w) == m.role && nameOf(w) == m.name) same.push_back(w);
  }
  if (QWidget* s = nearest(same, m.center)) return s;
  if (!last) return nullptr;  // the new build may still be on its way
  for (const QPointer<QWidget>& part : m.parts) {
    if (!part) continue;  // retired with it
    if (part == scope) break;
    // The program's root view holds the whole page: past it, the page's first control.
    if (holder(part) && part->parentWidget() && part->parentWidget()->isWindow() &&
        part->geometry() == part->parentWidget()->rect())
      break;
    if (!scope->isAncestorOf(part) || retiringChain(part) || !part->isVisible()) continue;
    std::vector<QWidget*> inside;
    for (QWidget* w : all)
      if (part->isAncestorOf(w)) inside.push_back(w);
    if (QWidget* n = nearest(inside, m.center)) return n;
  }
  return all.front();
}

class Keeper : public QObject {
 public:
  Keeper() {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { moved(old, now); });
    qApp->installEventFilter(this);
  }

  AppFocus::Mark mark;
  bool ring = false;  // the focus now came by the keyboard

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    auto* target = qobject_cast<QWidget*>(o);
    if (!target) return false;
    QWidget* f = QApplication::focusWidget();
    if (f && takesTab(f)) return false;
    QWidget* from = f ? f : target->window();
    const Qt::WindowType type = from->window()->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return false;
    const bool next = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
    tab(from, next);
    return true;
  }

  void tab(QWidget* f, bool next) {
    QWidget* scope = scopeOf(f);
    if (f != scope && !scope->isAncestorOf(f)) f = scope;
    // Inside a lazy list: the list walks first, building what comes next.
    LazyListView* inList = listOf(f, scope);
    if (inList == f) inList = nullptr;  // the list itself holds the focus: Tab enters it
    if (inList) {
      if (QWidget* t = inList->tabTarget(f, next)) {
        focusTo(t, next);
        return;
      }
    }
    std::vector<QWidget*> withF;
    collect(scope, withF, f);
    if (withF.empty()) return;
    const auto at = std::find(withF.begin(), withF.end(), f);
    const int n = int(withF.size());
    int i = at == withF.end() ? (next ? -1 : n) : int(at - withF.begin());
    QWidget* to = nullptr;
    for (int tries = 0; tries < n; ++tries) {
      i = ((next ? i + 1 : i - 1) % n + n) % n;
      QWidget* c = withF[size_t(i)];
      if (c == f || !AppFocus::isControl(c)) continue;
      if (inList && inList->isAncestorOf(c)) continue;  // leaving the list at its end
      to = c;
      break;
    }
    if (!to) return;
    if (LazyListView* into = listOf(to, scope); into && into != inList) {
      // Into a list: its first (or, going back, its last) control, built if need be.
      if (QWidget* t = into->tabTarget(nullptr, next)) to = t;
    }
    focusTo(to, next);
  }

  static void focusTo(QWidget* t, bool next) {
    {
      AppFocus::ByKeyboard keys;
      t->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // As Qt's own Tab does in a scroll area: the control comes into view.
    for (QWidget* p = t->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(t))
        area->ensureWidgetVisible(t, 0, 0);
    }
  }

  void moved(QWidget* old, QWidget* now) {
    if (now && AppFocus::isControl(now)) {
      const AppFocus::Mark before = mark;
      mark = AppFocus::markOf(now);
      ring = AppFocus::byKeyboard();
      mark.ring = ring;
      // Focus pushed on by a hide: the keeper decides, once the turn is over.
      if (old && old == before.widget && !old->isVisible() && !old->isWindow() && old->window() == now->window())
        check(before, now);
      return;
    }
    if (!mark.valid()) return;
    check(pendingMark(old), now);
  }

  AppFocus::Mark pendingMark(QWidget* old) {
    AppFocus::Mark m = mark;
    if (old && m.widget != old) m.widget = nullptr;
    return m;
  }

  // After the current turn (and a few more while a new build appears): if the
  // focus is still where the fall left it and its control is gone, find its place.
  void check(AppFocus::Mark m, QWidget* pushedTo, int attempt = 0) {
    QPointer<QWidget> pushed(pushedTo);
    const bool wasPushed = pushedTo && AppFocus::isControl(pushedTo);
    QMetaObject::invokeMethod(
        this,
        [this, m, pushed, wasPushed, attempt] {
          QWidget* f = QApplication::focusWidget();
          if (wasPushed) {
            if (f != pushed) return;  // someone chose the place meanwhile
          } else if (f && AppFocus::isControl(f)) {
            return;
          }
          if (f && m.window && f->window() != m.window) return;
          if (m.inModal && (!m.modal || !m.modal->isVisible())) return;  // it hands the focus back itself
          if (!m.window || !m.window->isActiveWindow()) return;
          if (!wasPushed && m.widget && !retiringChain(m.widget) && m.widget->isVisible()) {
            // Still there, only disabled for a while: its owner brings it back.
            return;
          }
          const bool last = attempt >= 3;
          if (QWidget* to = placeFor(m, last)) {
            if (to != f) AppFocus::give(to, m.ring);
            return;
          }
          if (!last) check(m, wasPushed ? pushed.data() : nullptr, attempt + 1);
        },
        Qt::QueuedConnection);
  }
};

Keeper* keeper() {
  static QPointer<Keeper> k;
  if (!k && qApp) {
    k = new Keeper;
    k->setParent(qApp);
  }
  return k;
}

}  // namespace

namespace AppFocus {

void installKeeper() { keeper(); }

bool isControl(const QWidget* w) {
  if (!w || holder(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible()) return false;
  if (w->focusProxy()) return false;
  return !retiringChain(w);
}

std::vector<QWidget*> readingOrder(QWidget* root) {
  std::vector<QWidget*> out;
  if (root) collect(root, out, nullptr);
  return out;
}

void give(QWidget* w, bool ring) {
  if (!w) return;
  if (ring) {
    ByKeyboard keys;
    w->setFocus(Qt::OtherFocusReason);
  } else {
    w->setFocus(Qt::OtherFocusReason);
  }
}

bool ringShown() {
  Keeper* k = keeper();
  return k && k->ring && QApplication::focusWidget() == k->mark.widget;
}

Mark markOf(QWidget* w) {
  Mark m;
  if (!w) return m;
  m.widget = w;
  m.window = w->window();
  for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    m.parts.emplace_back(p);
    if (!m.modal && qobject_cast<AppModalOverlay*>(p)) m.modal = p;
  }
  m.inModal = !m.modal.isNull();
  m.role = roleOf(w);
  m.name = nameOf(w);
  m.center = w->mapTo(w->window(), w->rect().center());
  m.ring = QApplication::focusWidget() == w && ringShown();
  return m;
}

Mark current() {
  Keeper* k = keeper();
  if (!k || !QApplication::focusWidget() || QApplication::focusWidget() != k->mark.widget) return markOf(QApplication::focusWidget());
  return k->mark;
}

bool restore(const Mark& m) {
  if (!m.valid()) return false;
  if (m.widget && isControl(m.widget)) {
    give(m.widget, m.ring);
    return true;
  }
  QWidget* to = placeFor(m, true);
  if (!to) return false;
  give(to, m.ring);
  return true;
}

}  // namespace AppFocus
