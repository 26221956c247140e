// Keyboard focus ring. Kit controls keep a 5-px ring margin inside their own
// rectangle (2 px gap + 3 px ring), so a click on the margin reaches them.
// FocusRingPainter is the ring of a control that paints itself; FocusRing
// wraps any other widget in the same margin.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class AppAnimation;

namespace AppFocus {
inline constexpr int margin = 5;
// The ring colour on dark or light surfaces.
QColor ring(bool onDark);
// True while a Tab or Backtab key press is being handled: focus that moves now
// moves by the keyboard. A mouse press, a sign-in or an opening drawer or
// sheet hands the focus on without a ring.
bool byKeyboard();
// While one lives, focus that moves counts as moved by the keyboard (a focus
// handed on from a control that showed its ring shows it too).
class ByKeyboard {
 public:
  ByKeyboard();
  ~ByKeyboard();
  ByKeyboard(const ByKeyboard&) = delete;
  ByKeyboard& operator=(const ByKeyboard&) = delete;
};
}  // namespace AppFocus

// The ring's visibility, fading over 150 ms (linear) even when motion is
// reduced: it is feedback, not decoration. It shows only for focus that came
// by the keyboard, and stays while that focus stays.
class FocusRingPainter {
 public:
  explicit FocusRingPainter(QWidget* owner);
  void setFocused(bool focused);
  bool focused() const { return focused_; }
  double opacity() const;
  // Paints the 3-px ring at the owner's outer edge.
  void paint(QPainter& p, const QRectF& outer, double radius, bool onDark) const;

 private:
  AppAnimation* anim_;
  bool focused_ = false;
};

class FocusRing : public QWidget {
  Q_OBJECT
 public:
  explicit FocusRing(QWidget* child, QWidget* parent = nullptr);
  ~FocusRing() override;

  void setBorderRadius(double r);
  void setOnDark(bool onDark);
  void setOnActivate(std::function<void()> onActivate);
  void setCanRequestFocus(bool can);
  void setSemanticLabel(const QString& label);
  QWidget* child() const { return child_; }
  const FocusRingPainter& ring() const { return ring_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void forward(QMouseEvent* e);
  void focusMoved();

  QWidget* child_;
  FocusRingPainter ring_;
  double radius_ = 12;
  bool onDark_ = false;
  std::function<void()> onActivate_;
  QPointer<QWidget> grabber_;
  bool forwarding_ = false;  // an ignored copy comes back to us through the parent chain
};
