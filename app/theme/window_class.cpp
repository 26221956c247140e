/*
 * Maps a width to its window class and a class to its printable name.
 */
#include "theme/window_class.h"

#include <cmath>

AppWindowClass windowClassFor(double width) {
  if (std::isnan(width)) return AppWindowClass::expanded;
  // Upper bounds are exclusive and tested in rising order: 599.5 is compact, 600 medium, 840
  // expanded.
  if (width < 600) return AppWindowClass::compact;
  if (width < 840) return AppWindowClass::medium;
  return AppWindowClass::expanded;
}

QString toString(AppWindowClass c) {
  switch (c) {
    case AppWindowClass::compact: return QStringLiteral("AppWindowClass.compact");
    case AppWindowClass::medium: return QStringLiteral("AppWindowClass.medium");
    case AppWindowClass::expanded: break;
  }
  return QStringLiteral("AppWindowClass.expanded");
}
