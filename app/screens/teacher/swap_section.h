// The frame of the teacher desk's sections: one body at a time (skeleton,
// error view or data), swapped whole when the data or the section's width
// calls for another form; each resize asks the section to lay out again.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "state/consumer_widget.h"

class QVBoxLayout;

class SwapSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  QWidget* content() const { return content_; }

 protected:
  explicit SwapSection(const QString& name, QWidget* parent = nullptr);
  // Builds the body for the current data and width; unless forced, only
  // when the form changed.
  virtual void relayout(bool force) = 0;
  // Shows next in place of the body shown so far. A focus inside the old body goes, once the new one stands, to its
  // successor: the control of the same object name (or the one handOverTo() named), else the first enabled one
  // of the same kind (the name's part before ':', as "approve"), else the section's first control.
  void swapContent(QWidget* next);
  // The object name of the control that takes the focus at the next swap, if the focus is in the section then
  // (a closed detail gives it back to the row's action).
  void handOverTo(const QString& objectName) { handOverTo_ = objectName; }
  void resizeEvent(QResizeEvent* e) override;

 private:
  QVBoxLayout* lay_;
  QWidget* content_ = nullptr;
  std::optional<QString> handOverTo_;
};
