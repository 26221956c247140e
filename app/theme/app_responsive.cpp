/*
 * Turns the window facts in AppContextData into paddings, scaled widths and side-by-side
 * decisions. The widget overloads look the context up and pass it to the pure ones, so each rule
 * is written once. Nothing is cached, so a caller has to ask again after the context changes.
 */
#include "theme/app_responsive.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace AppResponsive {

double gutter(const AppContextData& c) { return c.isCompact() ? 14 : 28; }
double tailGap(const AppContextData& c) { return c.isCompact() ? 22 : 44; }
// A negative inset counts as none, so it can't eat into the bottom padding it is added to.
double keyboardInset(const AppContextData& c) { return std::max(0.0, c.keyboardInset); }
bool isNarrowPhone(const AppContextData& c) { return c.windowWidth() < 380; }  // NaN: false

double gutter(const QWidget* w) { return gutter(AppContext::of(w)); }
double tailGap(const QWidget* w) { return tailGap(AppContext::of(w)); }
double keyboardInset(const QWidget* w) { return keyboardInset(AppContext::of(w)); }
bool isNarrowPhone(const QWidget* w) { return isNarrowPhone(AppContext::of(w)); }

}  // namespace AppResponsive

QMarginsF pagePadding(const AppContextData& c, bool keyboard) {
  const double side = AppResponsive::gutter(c);
  const double top = c.isCompact() ? 14 : 18;
  const double bottom = AppResponsive::tailGap(c) + (keyboard ? AppResponsive::keyboardInset(c) : 0);
  return QMarginsF(side, top, side, bottom);
}

QMarginsF pagePadding(const QWidget* w, bool keyboard) { return pagePadding(AppContext::of(w), keyboard); }

QMarginsF appPadding(const AppContextData& c, bool keyboard, double top) {
  const double side = AppResponsive::isNarrowPhone(c) ? 14 : 22;
  const double bottom = 44 + (keyboard ? AppResponsive::keyboardInset(c) : 0);
  return QMarginsF(side, top, side, bottom);
}

QMarginsF appPadding(const QWidget* w, bool keyboard, double top) {
  return appPadding(AppContext::of(w), keyboard, top);
}

double scaledWidth(const AppContextData& c, double width) { return width * c.textScale; }
double scaledWidth(const QWidget* w, double width) { return scaledWidth(AppContext::of(w), width); }

bool panelTwoPane(double width) { return width >= 840; }

bool fieldRowSideBySide(const AppContextData& c, double maxWidth, int children,
                        const std::vector<int>& flex, int slotCount, double minFieldWidth, double gap) {
  if (children <= 0 || c.isCompact() || std::isnan(maxWidth)) return false;
  // Slots never number fewer than children: 3 children with slotCount 2 still give 3 slots.
  const int s = std::max(slotCount > 0 ? slotCount : children, children);
  // Surplus flex values are cut off here, and the resize below gives missing ones a weight of 1.
  std::vector<int> f(flex.begin(), flex.begin() + std::min(flex.size(), size_t(s)));
  f.resize(s, 1);
  const int sum = std::accumulate(f.begin(), f.end(), 0);
  const int least = *std::min_element(f.begin(), f.end());
  // Gaps come off before sharing: 600 wide, flex 2 and 1, gap 18 gives (600 - 18) * 1 / 3 = 194
  // for the narrowest slot.
  const double narrowest = (maxWidth - (s - 1) * gap) * least / sum;
  return narrowest >= scaledWidth(c, minFieldWidth);
}
