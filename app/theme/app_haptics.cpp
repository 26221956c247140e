/*
 * Appends each haptic request to one process-wide list, which grows until clearRecorded() empties
 * it.
 */
#include "theme/app_haptics.h"

namespace AppHaptics {
namespace {
QList<AppHapticKind>& sink() {
  static QList<AppHapticKind> list;
  return list;
}
}  // namespace

void selectionClick() { sink().append(AppHapticKind::selectionClick); }
void lightImpact() { sink().append(AppHapticKind::lightImpact); }
void heavyImpact() { sink().append(AppHapticKind::heavyImpact); }
// Returns a copy, so later requests or a reset leave the caller's list unchanged.
QList<AppHapticKind> recorded() { return sink(); }
void clearRecorded() { sink().clear(); }

}  // namespace AppHaptics
