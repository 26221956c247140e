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
  // Shows next in place of the body shown so far.
  void swapContent(QWidget* next);
  void resizeEvent(QResizeEvent* e) override;

 private:
  QVBoxLayout* lay_;
  QWidget* content_ = nullptr;
};
