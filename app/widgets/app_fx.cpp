#include "widgets/app_fx.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box blurs of the alpha channel approximate a gaussian of sigma.
void blurAlpha(QImage& img, double sigma) {
  if (sigma <= 0.5) return;
  const int w = img.width(), h = img.height();
  const int r = std::max(1, int(std::round((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2)));
  std::vector<int> line(std::max(w, h));
  auto pass = [&](bool horizontal) {
    const int len = horizontal ? w : h, count = horizontal ? h : w;
    for (int j = 0; j < count; ++j) {
      auto at = [&](int i) -> uchar& {
        uchar* bits = img.bits();
        const int x = horizontal ? i : j, y = horizontal ? j : i;
        return bits[y * img.bytesPerLine() + x * 4 + 3];  // alpha of premultiplied ARGB32
      };
      for (int i = 0; i < len; ++i) line[i] = at(i);
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += line[std::clamp(i, 0, len - 1)];
      for (int i = 0; i < len; ++i) {
        at(i) = uchar(sum / (2 * r + 1));
        sum += line[std::min(i + r + 1, len - 1)] - line[std::max(i - r, 0)];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

QImage shadowImage(QSizeF size, double radius, QColor color, double blur) {
  const double sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
  const int pad = int(std::ceil(sigma * 3));
  QImage img(int(std::ceil(size.width())) + 2 * pad, int(std::ceil(size.height())) + 2 * pad,
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), radius, radius);
  }
  blurAlpha(img, sigma);
  // Tint: keep the blurred alpha, colour it.
  QPainter p(&img);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(img.rect(), QColor(color.red(), color.green(), color.blue()));
  p.end();
  return img;
}

}  // namespace

void AppFx::repaintArea(QWidget* w) {
  if (!w) return;
  QWidget* top = w->window();
  top->update(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
}

AppFx::AppFx(QObject* parent) : QGraphicsEffect(parent) { setEnabled(false); }

bool AppFx::isIdentity() const {
  return opacity_ >= 1 && offset_.isNull() && scale_ == 1 && shadowColor_.alpha() == 0;
}

void AppFx::refresh() {
  setEnabled(!isIdentity());
  updateBoundingRect();
  update();
}

void AppFx::setOpacity(double o) {
  opacity_ = std::clamp(o, 0.0, 1.0);
  refresh();
}

void AppFx::setOffset(QPointF o) {
  offset_ = o;
  refresh();
}

void AppFx::setScale(double s) {
  scale_ = s;
  refresh();
}

void AppFx::setShadow(QRectF shape, double radius, QColor color, QPointF offset, double blur) {
  shadowShape_ = shape;
  shadowRadius_ = radius;
  shadowColor_ = color;
  shadowOffset_ = offset;
  shadowBlur_ = blur;
  refresh();
}

// `rect` is the widget's rectangle in whatever coordinates the caller uses
// (its own, or its parent's when the parent paints it); the shadow is placed
// relative to its top-left corner, so a glow reaches out on every side.
QRectF AppFx::boundingRectFor(const QRectF& rect) const {
  QRectF r = rect;
  if (shadowColor_.alpha() > 0) {
    const double reach = std::ceil((shadowBlur_ * 0.57735 + 0.5) * 3) + 1;
    r |= shadowShape_.translated(rect.topLeft() + shadowOffset_).adjusted(-reach, -reach, reach, reach);
  }
  if (scale_ > 1) {
    const QPointF c = rect.center();
    r = QRectF(c + (r.topLeft() - c) * scale_, c + (r.bottomRight() - c) * scale_);
  }
  return r.translated(offset_) | rect;
}

void AppFx::draw(QPainter* painter) {
  // Fully faded out nothing shows: the source is not even rendered (a page's
  // or a card's entrance starts here).
  if (opacity_ <= 0) return;
  QPoint at;
  const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &at, QGraphicsEffect::NoPad);
  const QRectF src = sourceBoundingRect(Qt::LogicalCoordinates);
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  painter->translate(offset_);
  if (scale_ != 1) {
    const QPointF c = src.center();
    painter->translate(c);
    painter->scale(scale_, scale_);
    painter->translate(-c);
  }
  if (shadowColor_.alpha() > 0 && !shadowShape_.isEmpty()) {
    const QImage img = shadowImage(shadowShape_.size(), shadowRadius_, shadowColor_, shadowBlur_);
    const double pad = (img.width() - std::ceil(shadowShape_.width())) / 2.0;
    painter->save();
    painter->setOpacity(painter->opacity() * shadowColor_.alphaF());
    painter->drawImage(shadowShape_.topLeft() + shadowOffset_ - QPointF(pad, pad), img);
    painter->restore();
  }
  painter->drawPixmap(at, pm);
  painter->restore();
}
