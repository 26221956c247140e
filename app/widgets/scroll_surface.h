// The page inside a kit scroll area. Its viewport is a window surface, not a
// text field's base: a widget takes its text role from the background role it
// inherits, so under a base-role viewport a label painted through its
// palette's WindowText (an icon) would be drawn in the Text colour, black.
// Its scroll bars follow the surface under them: dark ones on a dark page
// (the night exam, the station) instead of the desktop's light ones.
#pragma once

class QAbstractScrollArea;

namespace AppScrollSurface {

// Sets the viewport's role and keeps the scroll bars in step with the
// area's context from now on.
void follow(QAbstractScrollArea* area);
// Whether the area's scroll bars are drawn dark now.
bool dark(const QAbstractScrollArea* area);

}  // namespace AppScrollSurface
