// The twelve colours of the exam screens (night on the exam station, light on
// the practice page) and the microphone state of a spoken question.
#pragma once

#include <QtGui/QColor>

struct ExamPalette {
  QColor background;  // page; decides isNight
  QColor surface;     // prompt card, result card
  QColor surfaceAlt;  // microphone card, progress track, result tiles, pass note
  QColor border;
  QColor text;
  QColor muted;
  QColor accent;
  QColor optionFill;
  QColor wrongFill;
  QColor danger;
  QColor dangerText;
  QColor success;

  static const ExamPalette& night();
  static const ExamPalette& light();
  // Selects the kit's dark focus-ring and button colours.
  bool isNight() const { return background == QColor::fromRgba(0xFF17102B); }
};

enum class ExamMicState { idle, listening, done, unavailable };
