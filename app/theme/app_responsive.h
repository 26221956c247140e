// Responsive rules shared by pages: paddings, text-scaled widths and the
// two-pane test. Each rule has a pure form over AppContextData and a widget
// form that looks the context up.
#pragma once

#include <QtCore/QMarginsF>

#include <vector>

#include "theme/app_context.h"

namespace AppResponsive {

double gutter(const AppContextData& c);         // 14 compact, else 28
double tailGap(const AppContextData& c);        // 22 compact, else 44
double keyboardInset(const AppContextData& c);  // 0 when none
bool isNarrowPhone(const AppContextData& c);    // narrower than 380

double gutter(const QWidget* w);
double tailGap(const QWidget* w);
double keyboardInset(const QWidget* w);
bool isNarrowPhone(const QWidget* w);

}  // namespace AppResponsive

// Padding of staff and administration section lists.
QMarginsF pagePadding(const AppContextData& c, bool keyboard = true);
QMarginsF pagePadding(const QWidget* w, bool keyboard = true);
// Padding of the student workspace's section lists.
QMarginsF appPadding(const AppContextData& c, bool keyboard = true, double top = 10);
QMarginsF appPadding(const QWidget* w, bool keyboard = true, double top = 10);
// A layout-deciding width scaled by the text scale.
double scaledWidth(const AppContextData& c, double width);
double scaledWidth(const QWidget* w, double width);
// List and detail side by side only from 840 (NaN is false).
bool panelTwoPane(double width);

// FieldRow's rule: side by side when not compact and the narrowest slot
// fits the scaled minimum.
bool fieldRowSideBySide(const AppContextData& c, double maxWidth, int children,
                        const std::vector<int>& flex, int slotCount, double minFieldWidth,
                        double gap = 18);
