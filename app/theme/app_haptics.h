// Haptic feedback the pages ask for. Desktops have none, so requests are only
// recorded, where tests can read them.
#pragma once

#include <QtCore/QList>

enum class AppHapticKind { selectionClick, lightImpact, heavyImpact };

namespace AppHaptics {

void selectionClick();
void lightImpact();
void heavyImpact();

// The requests so far, oldest first, and a reset for tests.
QList<AppHapticKind> recorded();
void clearRecorded();

}  // namespace AppHaptics
