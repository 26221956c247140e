// Handing the keyboard focus over when a page replaces the part that holds it.
//
// The focus keeper finds a successor for any control that goes; a page that rebuilds a part from a key press (a
// detail closed, a row added to a form) may know better where the focus belongs afterwards: the control that opened
// a closed part, the first field of a cleared form. The new build may not stand yet when the handler returns (a
// lazy list builds its pieces at its first layout), so the focus is given once the control is there.
#pragma once

#include <QtCore/QPointer>

#include <functional>

#include "widgets/focus_keeper.h"

class QWidget;

namespace FocusHandover {

// Whether the focus is inside part. If it is, it is let go at once, so that nothing else in the window picks it up
// while the part is taken away (hiding a focused widget hands the focus to the next in the chain, which may be
// anywhere and scroll a list to it).
// With ring, whether its focus ring showed (the focus came by the keyboard).
bool release(QWidget* part, bool* ring = nullptr);

// Gives the focus (with its ring when ring) to what find() returns, a visible, enabled control that takes the focus
// by Tab, as soon as it stands, trying for about half a second; then, if the focus still has no place, to the first
// such control inside scope in reading order. A place the focus keeper chose inside scope meanwhile is corrected;
// nothing happens when the focus is on a control outside scope (the user went on), or when scope has gone.
void giveOnceBuilt(QWidget* scope, std::function<QWidget*()> find, bool ring);

// The focus stood on mark before scope rebuilt the part that held it: while it has no place (for about a second and
// a half, as a rebuilt list builds its rows), it is given back to mark's control or its successor.
void restoreOnceBuilt(QWidget* scope, const AppFocus::Mark& mark);

}  // namespace FocusHandover
