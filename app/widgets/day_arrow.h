// The day arrow of the journals (the student's journal and the mentor's
// notes): a 24-px chevron in a 48-by-48 tap target with the kit's focus ring.
// Without onPressed it is drawn pale and is disabled (no taps, no focus, and
// assistive technology hears it as unavailable).
#pragma once

#include <functional>

#include "widgets/nav_chrome.h"

class DayArrow : public NavIconButton {
  Q_OBJECT
 public:
  DayArrow(char16_t icon, const QString& tooltip, std::function<void()> onPressed = {},
           QWidget* parent = nullptr);

  void setOnPressed(std::function<void()> onPressed);
  bool active() const { return tappable(); }
  // The icon's colour: grey when enabled, pale when disabled.
  static QColor iconColor(bool enabled);
};
