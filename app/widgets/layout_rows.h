// Rows that follow the window class and text scale: FieldRow puts fields side
// by side only when the narrowest slot gets its scaled minimum; HeaderRow
// stacks its trailing view under the title on compact windows, and wherever
// beside it the title would have less room than its widest word.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

#include "widgets/hand_placed.h"

// The narrowest a widget may be: its own minimum, and never so narrow that a
// word of its texts breaks.
int wordFloor(const QWidget* widget);

class FieldRow : public HandPlaced {
  Q_OBJECT
 public:
  FieldRow(std::vector<QWidget*> children, std::vector<int> flex = {}, int slotCount = 0,
           double minFieldWidth = 220, double gap = 18, double runGap = 14, QWidget* parent = nullptr);

  bool sideBySide() const;  // at the current width
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void placeChildren() override;

 private:
  bool sideBySideAt(int width) const;
  std::vector<QRect> place(int width) const;

  std::vector<QWidget*> children_;
  std::vector<int> flex_;
  int slotCount_;
  double minFieldWidth_, gap_, runGap_;
};

class HeaderRow : public HandPlaced {
  Q_OBJECT
 public:
  HeaderRow(QWidget* title, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  bool stacked() const;  // at the current width
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void placeChildren() override;

 private:
  bool stackedAt(int width) const;
  QWidget* title_;
  QWidget* trailing_;
};
