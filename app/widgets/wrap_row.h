// A wrapping row of chips and links, shared by the staff desks' cards.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

// Children in rows, `spacing` apart, runs `runSpacing` apart, each at its
// natural width; the rows start at the left, or are centred.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  WrapRow(std::vector<QWidget*> children, int spacing, int runSpacing, bool centred = false,
          QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int place(int width, bool apply) const;
  std::vector<QWidget*> children_;
  int spacing_, runSpacing_;
  bool centred_;
};
