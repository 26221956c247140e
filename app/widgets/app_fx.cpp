#include "widgets/app_fx.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtCore/QEvent>
#include <QtWidgets/QAbstractScrollArea>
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
  // bits() detaches: taken once, not per pixel.
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  std::vector<int> line(std::max(w, h));
  auto pass = [&](bool horizontal) {
    const int len = horizontal ? w : h, count = horizontal ? h : w;
    const qsizetype step = horizontal ? 4 : stride;
    for (int j = 0; j < count; ++j) {
      uchar* const first = bits + (horizontal ? j * stride : qsizetype(j) * 4) + 3;  // alpha of premultiplied ARGB32
      for (int i = 0; i < len; ++i) line[i] = first[i * step];
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += line[std::clamp(i, 0, len - 1)];
      for (int i = 0; i < len; ++i) {
        first[i * step] = uchar(sum / (2 * r + 1));
        sum += line[std::min(i + r + 1, len - 1)] - line[std::max(i - r, 0)];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

QImage renderShadow(QSizeF size, double radius, QColor color, double blur) {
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

// A shadow is painted again whenever anything over it repaints (a spinner on
// a card, a hover): the blur is kept for the few shapes a window shows. The
// colour's alpha is applied when it is drawn, so fades share one image.
QImage shadowImage(QSizeF size, double radius, QColor color, double blur) {
  struct Entry {
    QSizeF size;
    double radius, blur;
    QRgb rgb;
    QImage img;
  };
  static std::vector<Entry> cache;  // most recent first
  constexpr qsizetype budget = 16 << 20;  // bytes of images kept
  const QRgb rgb = color.rgb();
  for (size_t i = 0; i < cache.size(); ++i) {
    const Entry& e = cache[i];
    if (e.size == size && e.radius == radius && e.blur == blur && e.rgb == rgb) {
      std::rotate(cache.begin(), cache.begin() + qsizetype(i), cache.begin() + qsizetype(i) + 1);
      return cache.front().img;
    }
  }
  QImage img = renderShadow(size, radius, color, blur);
  cache.insert(cache.begin(), Entry{size, radius, blur, rgb, img});
  qsizetype bytes = 0;
  for (size_t i = 0; i < cache.size(); ++i) {
    bytes += cache[i].img.sizeInBytes();
    if (i > 0 && bytes > budget) {
      cache.resize(i);
      break;
    }
  }
  return img;
}

}  // namespace

void AppFx::repaintArea(QWidget* w) {
  if (!w) return;
  QWidget* top = w->window();
  top->update(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
}

// Paints its effect's shadow; takes no input and nothing of the focus chain.
class AppFxShadowLayer : public QWidget {
 public:
  AppFxShadowLayer(AppFx* fx, QWidget* host) : QWidget(host), fx_(fx) {
    setObjectName(QStringLiteral("appFxShadow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }
  QPointF shapeAt;  // where the target's (0, 0) is, in this layer

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!fx_) return;
    QPainter p(this);
    fx_->paintShadow(p, shapeAt);
  }

 private:
  QPointer<AppFx> fx_;
};

AppFx::AppFx(QObject* parent) : QGraphicsEffect(parent) { setEnabled(false); }

AppFx::~AppFx() {
  watch(false);
  delete layer_.data();
}

QWidget* AppFx::target() const { return qobject_cast<QWidget*>(parent()); }

QRectF AppFx::shadowBounds() const {
  const double reach = std::ceil((shadowBlur_ * 0.57735 + 0.5) * 3) + 1;
  return shadowShape_.translated(shadowOffset_).adjusted(-reach, -reach, reach, reach);
}

void AppFx::paintShadow(QPainter& p, QPointF origin) const {
  if (shadowColor_.alpha() <= 0 || shadowShape_.isEmpty()) return;
  const QImage img = shadowImage(shadowShape_.size(), shadowRadius_, shadowColor_, shadowBlur_);
  const double pad = (img.width() - std::ceil(shadowShape_.width())) / 2.0;
  p.save();
  p.setOpacity(p.opacity() * shadowColor_.alphaF());
  p.drawImage(origin + shadowShape_.topLeft() + shadowOffset_ - QPointF(pad, pad), img);
  p.restore();
}

void AppFx::watch(bool on) {
  for (const QPointer<QWidget>& w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
  if (!on) return;
  for (QWidget* w = target(); w && !w->isWindow(); w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.emplace_back(w);
  }
}

bool AppFx::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
      if (!syncing_) syncLayer();
      break;
    default:
      break;
  }
  return false;
}

// The layer sits in the nearest ancestor that holds the whole shadow (or the
// window, or a scroll area's viewport, which clip anyway), right under the
// branch that leads to the target.
void AppFx::syncLayer() {
  QWidget* w = target();
  const bool wanted = w && w->parentWidget() && shadowColor_.alpha() > 0 && !shadowShape_.isEmpty();
  if (!wanted) {
    watch(false);
    if (layer_) layer_->hide();
    return;
  }
  syncing_ = true;
  const QRectF reach = shadowBounds();
  QWidget* branch = w;
  QWidget* host = w->parentWidget();
  for (;;) {
    const QRectF inHost = reach.translated(w->mapTo(host, QPoint(0, 0)));
    const bool viewport = host->parentWidget() && qobject_cast<QAbstractScrollArea*>(host->parentWidget()) &&
                          static_cast<QAbstractScrollArea*>(host->parentWidget())->viewport() == host;
    if (host->isWindow() || viewport || QRectF(host->rect()).contains(inHost) || !host->parentWidget()) break;
    branch = host;
    host = host->parentWidget();
  }
  if (!layer_ || layer_->parentWidget() != host) {
    delete layer_.data();
    layer_ = new AppFxShadowLayer(this, host);
    watch(true);
  } else if (watched_.empty() || watched_.front() != w) {
    watch(true);
  }
  const QPoint origin = w->mapTo(host, QPoint(0, 0));
  const QRect box = reach.translated(origin).toAlignedRect() & host->rect();
  auto* layer = static_cast<AppFxShadowLayer*>(layer_.data());
  layer->shapeAt = QPointF(origin - box.topLeft());
  layer->setGeometry(box);
  layer->stackUnder(branch);
  layer->setVisible(w->isVisibleTo(host) && !box.isEmpty());
  layer->update();
  syncing_ = false;
}

bool AppFx::isIdentity() const {
  const bool ownShadow = shadowColor_.alpha() > 0 && !(layer_ && layer_->isVisible());
  return opacity_ >= 1 && offset_.isNull() && scale_ == 1 && !ownShadow;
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
  syncLayer();
  refresh();
}

// `rect` is the widget's rectangle in whatever coordinates the caller uses
// (its own, or its parent's when the parent paints it); the shadow is placed
// relative to its top-left corner, so a glow reaches out on every side.
QRectF AppFx::boundingRectFor(const QRectF& rect) const {
  QRectF r = rect;
  if (shadowColor_.alpha() > 0 && !(layer_ && layer_->isVisible())) {
    const double reach = std::ceil((shadowBlur_ * 0.57735 + 0.5) * 3) + 1;
    r |= shadowShape_.translated(rect.topLeft() + shadowOffset_).adjusted(-reach, -reach, reach, reach);
  }
  if (scale_ > 1) {
    const QPointF c = rect.center();
    r = QRectF(c + (r.topLeft() - c) * scale_, c + (r.bottomRight() - c) * scale_);
  }
  return r.translated(offset_) | rect;
}

void AppFx::setBackdrop(QColor color) {
  backdrop_ = color;
  update();
}

void AppFx::draw(QPainter* painter) {
  if (backdrop_.alpha() > 0) painter->fillRect(sourceBoundingRect(Qt::LogicalCoordinates), backdrop_);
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
  if (!layer_ || !layer_->isVisible()) paintShadow(*painter, QPointF());  // no layer: a window of its own
  painter->drawPixmap(at, pm);
  painter->restore();
}
