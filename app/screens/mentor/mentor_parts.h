// Pieces the mentor desk's two lists share: the toned card button (its own
// colours in each state, which the kit's button keeps for disabled grey), a
// white card they sit on, and the red error line.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

#include "theme/app_theme.h"
#include "widgets/nav_chrome.h"

class AppAnimation;

// A text style of the body font: size, weight, colour.
AppTextStyle mentorText(double size, int weight, QRgb colour);

// A full-label button painted in given colours: 38 px high, or 44 in a
// compact window; as wide as its label unless `expand`; a spinner in place of
// the label while busy. Without onPressed, or while busy, it is disabled but
// keeps its colours. It shrinks to 0.96 while pressed when enabled.
class ToneButton : public TapControl {
  Q_OBJECT
 public:
  struct Look {
    QString label;
    QRgb background = 0;
    QRgb foreground = 0;
    bool busy = false;
    double spinner = 14;
    bool compact = false;  // the window, not the button: compact means tall
    bool expand = false;
  };
  ToneButton(Look look, std::function<void()> onPressed, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  bool active() const { return tappable(); }
  double currentScale() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setPressed(bool pressed);
  QFont labelFont() const;
  Look look_;
  AppAnimation* scale_;
  AppAnimation* spin_;
};

// A white bordered card; the border colour and the corner radii are its own.
class OutlineCard : public QWidget {
  Q_OBJECT
 public:
  struct Shape {
    QRgb border = 0xFFE7E2F2;
    double radius = 14;
    double leftRadius = -1;  // -1: same as radius
    QRgb strip = 0;          // a coloured left edge (0: none)
    double stripWidth = 4;
  };
  explicit OutlineCard(Shape shape, QWidget* parent = nullptr);
  const Shape& shape() const { return shape_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Shape shape_;
};

// The red message line of a failed action.
QWidget* mentorErrorLine(const QString& message);
// A widget followed (or preceded) by empty space.
QWidget* withSpace(QWidget* child, int above, int below);

// A student's avatar beside their name and, under it, the summary line.
struct PersonTitleLook {
  double nameSize = 14;
  int nameLines = 2;
  double summarySize = 12;
  int avatar = 38;
};
QWidget* personTitle(const QString& fullName, const QString& summary, PersonTitleLook look);
