// Taking widgets away without pulling them from under a running handler.
//
// A click, a choice or a key often ends by replacing the very thing that
// received it: a section switched from a button inside it, a row rebuilt from
// its own action, a form cleared and refilled from its own field. Deleting
// the old widget there frees the object whose handler is still on the stack.
// A retired widget leaves the screen, its layout and the focus chain at once,
// and is destroyed when control is back in the event loop. The focus it held
// goes to its successor in the new build (widgets/focus_keeper.h).
#pragma once

#include <QtCore/QObject>

class QLayout;
class QScrollArea;
class QWidget;

namespace AppRetire {

// Hides w now and destroys it after the current event has been handled. Its
// parent stays until then, so the rest of its handler still finds the theme
// and the providers above it. Safe on null and on a widget already retired.
void later(QWidget* w);

// Empties `layout`: every widget in it (nested layouts too) is retired, every
// item and nested layout deleted. For the clear-and-refill places.
void clear(QLayout* layout);

// Gives `area` the widget `next`; the one it scrolled until now is retired
// (QScrollArea::setWidget would delete it at once).
void replaceScrolled(QScrollArea* area, QWidget* next);

// True once later() was called on w (finders skip such widgets).
bool retiring(const QObject* w);

}  // namespace AppRetire
