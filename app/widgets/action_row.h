// A row of action buttons in reading order (cancel first, main last). On a
// compact window they stack full width with the main action on top; wider,
// they sit on one line at the end, or stack at the end when they do not fit.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

#include "widgets/hand_placed.h"

class ActionRow : public HandPlaced {
  Q_OBJECT
 public:
  explicit ActionRow(std::vector<QWidget*> actions, double spacing = 10, QWidget* parent = nullptr);

  const std::vector<QWidget*>& actions() const { return actions_; }
  bool stacked() const;  // at the current width

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void placeChildren() override;

 private:
  std::vector<QRect> place(int width) const;
  bool stackedAt(int width) const;

  std::vector<QWidget*> actions_;
  double spacing_;
};
