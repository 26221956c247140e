// The kit's fonts, compiled in as resources: "Manrope" and "Sora", each also as
// a "<Family> Tabular" copy with tabular figures. Weights map to the named
// faces by style name (Sora's own weight classes are unreliable).
#pragma once

#include <QtGui/QFont>

#include "theme/app_theme.h"

namespace AppFonts {

// Registers one font of the resources (":/fonts/..."); its id, -1 on failure.
int addBundled(const QString& path);
// Registers every bundled face; safe to call often. font() registers the
// face it needs by itself.
void ensureLoaded();
// Registers, in one go, the faces the first pages of every role use. A face
// registered later empties Qt's cache of loaded fonts, so each font already
// shown is set up again; registering these before any is loaded saves that.
void registerStartFaces();
// The face style name that stands for a weight ("Regular", "ExtraBold", ...).
QString styleNameFor(int weight);
QString familyName(AppFamily family, bool tabular);
// The font of a style at a text scale; the size stays fractional.
QFont font(const AppTextStyle& style, double textScale = 1.0);

}  // namespace AppFonts
