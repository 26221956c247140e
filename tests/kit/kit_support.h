// Small helpers shared by the kit tests.
#pragma once

#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <string>

#include "theme/app_motion.h"

inline void step(int ms) {
  // Small frames, as a real ticker would deliver them.
  for (int t = 0; t < ms; t += 10) AppTicker::instance().advance(std::min(10, ms - t));
  QApplication::processEvents();
  // As the program's loop would: what was retired goes at the end of the turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void hover(QWidget* w, bool in) {
  if (in) {
    QEnterEvent e(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(w, &e);
  } else {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
}

inline void key(QWidget* w, int k, bool repeat = false, QEvent::Type type = QEvent::KeyPress) {
  QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
  QApplication::sendEvent(w, &e);
}

inline std::string hex(QRgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", c);
  return buf;
}

inline QRgb pixel(QWidget* w, QPoint at) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(at); }

// Colour distance, per channel.
inline int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}
