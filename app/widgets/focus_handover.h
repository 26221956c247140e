// Handing the keyboard focus over when a page replaces the part that holds it.
//
// A page that rebuilds a part from a key press (a card replaced by the next one, a detail closed, a row added to a
// form) knows where the focus belongs afterwards: the same control in the new build, the control that opened a
// closed part, the first field of a cleared form. The new build may not stand yet when the handler returns (a lazy
// list builds its pieces at its first layout), so the focus is given once the control is there.
#pragma once

#include <QtCore/QPointer>

#include <functional>

class QWidget;

namespace FocusHandover {

// Whether the focus is inside part. If it is, it is let go at once, so that nothing else in the window picks it up
// while the part is taken away (hiding a focused widget hands the focus to the next in the chain, which may be
// anywhere and scroll a list to it).
bool release(QWidget* part);

// Gives the focus to what find() returns (a visible, enabled control that takes the focus by Tab) as soon as it
// stands, trying for about half a second; then to the first such control inside scope. Nothing happens when the
// focus has found a control meanwhile (the user moved on), or when scope has gone.
void giveOnceBuilt(QWidget* scope, std::function<QWidget*()> find);

// Whether w is such a control now.
bool takesFocus(const QWidget* w);

// Tab (next) or Shift+Tab inside scope by where its controls stand: top to bottom, left to right within a line,
// whatever order they were built or moved in. Past the scope's last control (or before its first) the focus goes on
// to the next control outside it in the window's chain, never to a holder of the scope; with none, round to the
// scope's other end. False when the focus is not inside scope. For a page's focusNextPrevChild.
bool tabByPlace(QWidget* scope, bool next);

}  // namespace FocusHandover
