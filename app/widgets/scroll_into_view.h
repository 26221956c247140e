// Scrolls a field into view whenever it gains focus: after the next frame,
// every enclosing scroll area moves so the field sits a fifth of the way down
// (280 ms on the kit curve, at once when motion is reduced).
#pragma once

class QWidget;

namespace ScrollIntoView {
// The watch lasts as long as the field.
void attach(QWidget* field);
}  // namespace ScrollIntoView
