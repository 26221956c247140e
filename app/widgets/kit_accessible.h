// What assistive technology is told about the kit's painted controls: their
// role (button, radio pill, tab, status text) and their state (disabled,
// selected, checked), besides the name each sets. A control marks itself with
// KitAccessible::mark(widget, role); "selected" and "checked" are read from
// the widget's properties of those names. Mark before setting the accessible
// name: Qt keeps the first interface it makes for a widget.
#pragma once

#include <QtGui/QAccessible>

class QWidget;

namespace KitAccessible {

void mark(QWidget* w, QAccessible::Role role);

}  // namespace KitAccessible
