// Where the keyboard focus goes, for every page at once.
//
// The keeper watches the application's focus. When the focused control goes
// away (retired, hidden, deleted, its part of the page rebuilt), the focus
// goes, once the new build stands, to its successor: the control of the same
// role and name nearest to where the old one stood; else to the nearest
// control in the same part of the page; else to the first control of the page
// (or of the open modal). A control that is only disabled for a while (a busy
// button) is left to its owner, which gives the focus back when it is done.
// A focus that showed its ring hands the ring on.
//
// Tab and Shift+Tab follow where the controls stand, not the order they were
// built in: top to bottom, left to right within a row, part by part (a
// container's controls stay together, side-by-side panes one after the
// other). They stay inside an open modal, walk through a lazy list building
// what comes next, leave it at its ends, and wrap from the last control of
// the window back to the first.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <vector>

class QWidget;

namespace AppFocus {

// Installs the keeper and the Tab order (once; the kit's controls do it).
void installKeeper();

// Whether w is a control that takes the focus by Tab: visible, enabled, not
// retiring, with Tab focus, and not a mere holder (a window, a scroll area).
bool isControl(const QWidget* w);

// The controls inside root (root included), in reading order.
std::vector<QWidget*> readingOrder(QWidget* root);

// Gives w the focus; with `ring` its focus ring shows as after a Tab.
void give(QWidget* w, bool ring);

// Whether the focus now came by the keyboard and shows its ring.
bool ringShown();

// What the focus stood on: enough to find it, or its successor, again.
struct Mark {
  QPointer<QWidget> widget;
  QPointer<QWidget> window;
  QPointer<QWidget> modal;  // the modal it stood in: a closing modal gives the focus back itself
  std::vector<QPointer<QWidget>> parts;  // its ancestors, nearest first
  QString role;
  QString name;
  QPoint center;  // in window coordinates
  bool ring = false;
  bool inModal = false;
  bool valid() const { return !window.isNull(); }
};
Mark markOf(QWidget* w);
Mark current();

// Gives the focus back to what the mark stood on, or its successor by the
// rule above. False when nothing in its window takes the focus.
bool restore(const Mark& mark);

}  // namespace AppFocus
