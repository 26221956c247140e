// One graphics effect per widget: opacity, offset and scale of the whole
// subtree, plus a soft shadow or glow that may reach outside the widget's
// rectangle. It switches itself off when it would change nothing, so settled
// widgets paint directly and text stays sharp.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QGraphicsEffect>

class AppFx : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit AppFx(QObject* parent = nullptr);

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

  // Marks a widget's area of its window for a full repaint from the live
  // widgets, as a fresh render would draw it.
  static void repaintArea(QWidget* w);

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override;
  void draw(QPainter* painter) override;

 private:
  void refresh();

  double opacity_ = 1;
  QPointF offset_;
  double scale_ = 1;
  QRectF shadowShape_;
  double shadowRadius_ = 0;
  QColor shadowColor_ = Qt::transparent;
  QPointF shadowOffset_;
  double shadowBlur_ = 0;
};
