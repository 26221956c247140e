// What assistive technology is told about the kit's painted controls: their
// role (button, pill, tab, field, dialog, alert), their state (disabled,
// selected, checked, modal) and their relations (a label and its field),
// besides the name each sets. A control marks itself with
// KitAccessible::mark(widget, role); "selected" and "checked" are read from
// the widget's properties of those names. Qt keeps the first interface it
// makes for a widget, so mark replaces one made before it with another role.
// Icon glyphs (a label holding one private-use character) are never exposed.
#pragma once

#include <QtGui/QAccessible>

class QWidget;

namespace KitAccessible {

void mark(QWidget* w, QAccessible::Role role);
bool marked(const QWidget* w);
// A button with its label, as the kit's painted controls are.
void button(QWidget* w, const QString& label);
// Not exposed: no name, and not showing to a reader (icons beside a text,
// avatars beside a name, a text the control already says).
void decoration(QWidget* w);
// label is the visible label of field: the label is "label for" the field
// and the field "labelled by" it.
void labelFor(QWidget* label, QWidget* field);
// A notice, an error box or a snack bar: announced when it appears and when
// its text changes while it shows.
void alert(QWidget* w);
void announce(QWidget* w);
// An open modal surface: a modal dialog named by its title. While one is open,
// its window lists only the top one, so the page behind is left out.
void modal(QWidget* overlay, const QString& title);
// The top-level window: frame role, and the page behind a modal left out.
void window(QWidget* w);
// w is the page or section called name: a scrolling pane inside that takes
// the focus, and has no name of its own, carries it (the nearest page's).
void page(QWidget* w, const QString& name);
// A heading of its page, read with its text.
void heading(QWidget* w);
// A part that owner paints (a badge, a heading, a figure), as an item of its
// own at its place: it paints nothing and takes no mouse or focus. The owner
// names it and keeps it over what it paints.
QWidget* paintedPart(QWidget* owner, QAccessible::Role role, const QString& objectName);
// What a reader hears from w's content: its name, else what its parts say,
// joined by ", ". Controls inside (stops of their own) and decorations are
// left out. A control that stands for its content is named by it.
QString spokenText(const QWidget* w);

}  // namespace KitAccessible
