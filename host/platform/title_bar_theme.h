// The desktop's app colour scheme and the title bar that follows it.
#pragma once

#include <optional>

class QWidget;

namespace platform {

// True for a light app theme, false for a dark one; nullopt when the desktop
// does not say. Qt 6.5 reports the scheme directly; before that the lightness
// of the desktop palette's window colour is what the desktop tells us.
std::optional<bool> ReadAppsUseLightTheme();

// Asks for a dark (or light) title bar. The window manager draws the frame on
// this platform and Qt has no call for its colour, so the choice is recorded
// on the window (property "darkTitleBar") for the frame to follow.
void SetDarkTitleBar(QWidget* window, bool dark);

}  // namespace platform
