// One graphics effect per widget: opacity, offset and scale of the whole
// subtree, plus a soft shadow or glow that may reach outside the widget's
// rectangle. It switches itself off when it would change nothing, so settled
// widgets paint directly and text stays sharp.
//
// A child is never painted outside its parent, and cards and buttons mostly
// sit in tight wrappers, so the shadow is drawn by a layer of its own: a
// widget under the shadowed one's branch, in the nearest ancestor with room
// for the whole shadow, or in a nearer one that keeps its shadows within. It
// follows the widget's place and visibility.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QGraphicsEffect>

#include <vector>

class QWidget;

class AppFx : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit AppFx(QObject* parent = nullptr);
  ~AppFx() override;

  void setOpacity(double opacity);
  void setOffset(QPointF offset);
  void setScale(double scale);
  // A blurred rounded-rect shadow of `shape` (widget coordinates); a colour
  // with alpha 0 removes it.
  void setShadow(QRectF shape, double radius, QColor color, QPointF offset, double blur);

  double opacity() const { return opacity_; }
  QPointF offset() const { return offset_; }
  double scale() const { return scale_; }
  bool isIdentity() const;

  // While it changes the look, the effect first fills the widget's rectangle
  // with this colour (the page behind it): the widget's opaque parts keep
  // their ancestors from painting there, so without it a fading section
  // would blend with whatever the screen held before. Transparent: none.
  void setBackdrop(QColor color);

  // Marks a widget's area of its window for a full repaint from the live
  // widgets, as a fresh render would draw it.
  static void repaintArea(QWidget* w);

  // Shadows of the widget's descendants are drawn inside it, over whatever is
  // painted under it, and clipped to it: for a container that stands over a
  // background of its own (a table row), which would cover a layer placed
  // under it in an ancestor.
  static void keepShadowsWithin(QWidget* container);

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override;
  void draw(QPainter* painter) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class AppFxShadowLayer;
  void refresh();
  QWidget* target() const;
  // The shadow's reach in the target's coordinates.
  QRectF shadowBounds() const;
  void paintShadow(QPainter& p, QPointF shapeAt) const;
  void syncLayer();
  void watch(bool on);

  double opacity_ = 1;
  QPointF offset_;
  double scale_ = 1;
  QRectF shadowShape_;
  double shadowRadius_ = 0;
  QColor shadowColor_ = Qt::transparent;
  QPointF shadowOffset_;
  double shadowBlur_ = 0;
  QColor backdrop_ = Qt::transparent;
  QPointer<QWidget> layer_;
  std::vector<QPointer<QWidget>> watched_;
  bool syncing_ = false;
};
