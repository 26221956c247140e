/*
 * Builds the two colour sets of the exam screens as function-local statics, each made on its first
 * call and then shared by const reference.
 */
#include "screens/exam/exam_palette.h"

namespace {
QColor c(QRgb v) { return QColor::fromRgba(v); }
}  // namespace

const ExamPalette& ExamPalette::night() {
  // Values follow ExamPalette's field order; the first is the background that isNight() compares
  // with, so the two must change together.
  static const ExamPalette p{c(0xFF17102B), c(0xFF1C1436), c(0xFF221741), c(0xFF372A5E),
                             c(0xFFF1EDFB), c(0xFF9A8FC4), c(0xFFC9A8F5), c(0xFF17102B),
                             c(0xFF2A1725), c(0xFFE5484D), c(0xFFFF8A8E), c(0xFF4ADE9C)};
  return p;
}

const ExamPalette& ExamPalette::light() {
  static const ExamPalette p{c(0xFFF6F4FB), c(0xFFFFFFFF), c(0xFFF6F4FB), c(0xFFE7E2F2),
                             c(0xFF1C1633), c(0xFF6E6788), c(0xFF5B0EC7), c(0xFFFFFFFF),
                             c(0xFFFCE9EA), c(0xFFE5484D), c(0xFFE5484D), c(0xFF1FA971)};
  return p;
}
