/*
 * Resizes arrive through resizeEvent, layout requests and context changes through event, which
 * still passes them on to QWidget.
 */
#include "widgets/hand_placed.h"

#include <QtCore/QEvent>

#include "theme/app_context.h"

void HandPlaced::resizeEvent(QResizeEvent*) { placeChildren(); }

bool HandPlaced::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest || e->type() == AppContext::eventType()) {
    updateGeometry();
    placeChildren();
  }
  return QWidget::event(e);
}
