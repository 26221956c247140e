// Keeps widgets made inside Qt's pending-resize delivery painting.
//
// Before a render or grab Qt sends a widget its pending move and resize
// events with that widget's updates switched off, then switches them on for
// that one widget only. A child made meanwhile (a list building its rows in
// its viewport's resize) takes the parent's "off" and keeps it: it and all it
// holds never paint again. The guard, installed once on the application,
// gives such a child its updates back as soon as it joins its parent.
#pragma once

namespace updates_guard {

// Idempotent; needs a QApplication.
void install();

}  // namespace updates_guard
