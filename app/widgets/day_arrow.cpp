/*
 * Keeps an arrow button's tap handler, enabled state and icon colour in step, all derived from
 * whether a callback is present.
 */
#include "widgets/day_arrow.h"

#include "theme/app_colors.h"

DayArrow::DayArrow(char16_t icon, const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
    : NavIconButton(icon, iconColor(false), tooltip, {}, false, parent) {
  setOnPressed(std::move(onPressed));
}

void DayArrow::setOnPressed(std::function<void()> onPressed) {
  // Taken before the move, after which onPressed can no longer be tested.
  const bool enabled = bool(onPressed);
  setOnTap(std::move(onPressed));
  // Disabled widgets still show their tooltip; the accessible state follows.
  setEnabled(enabled);
  setColor(iconColor(enabled));
}

QColor DayArrow::iconColor(bool enabled) {
  return QColor::fromRgba(enabled ? AppColors::faintText : AppColors::line);
}
