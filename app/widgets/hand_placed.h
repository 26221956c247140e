// The base of the kit's containers that place their children themselves,
// without a layout. A child whose size hint changes (a button that turns busy
// grows by its spinner, a field that shows a message) asks its parent for a
// new layout; such a container then measures itself again, tells its own
// parent, and places its children again, as it does on a resize and on a
// change of the kit's context. So no child keeps a box sized for its old hint.
#pragma once

#include <QtWidgets/QWidget>

class HandPlaced : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Places the children in the current rectangle.
  virtual void placeChildren() = 0;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
};
