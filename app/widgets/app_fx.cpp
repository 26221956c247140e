#include "widgets/app_fx.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box blurs of the alpha channel approximate a gaussian of sigma. The
// alpha is blurred in a buffer of its own, rows and columns both walked along
// memory (a column at a time would touch a new cache line at every pixel).
void blurAlpha(QImage& img, double sigma) {
  if (sigma <= 0.5) return;
  const int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0) return;
  const int r = std::max(1, int(std::round((std::sqrt(4.0 * sigma * sigma + 1) - 1) / 2)));
  const int d = 2 * r + 1;
  std::vector<uchar> quotient(size_t(255 * d + 1));  // sum / d, exactly
  for (size_t i = 0; i < quotient.size(); ++i) quotient[i] = uchar(int(i) / d);
  // bits() detaches: taken once, not per pixel.
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  std::vector<uchar> a(size_t(w) * h), b(a.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = bits[y * stride + x * 4 + 3];  // alpha of premultiplied ARGB32
  std::vector<int> sums(w);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y) {
      const uchar* in = a.data() + size_t(y) * w;
      uchar* out = b.data() + size_t(y) * w;
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += in[std::clamp(i, 0, w - 1)];
      for (int i = 0; i < w; ++i) {
        out[i] = quotient[sum];
        sum += in[std::min(i + r + 1, w - 1)] - in[std::max(i - r, 0)];
      }
    }
    std::fill(sums.begin(), sums.end(), 0);
    for (int i = -r; i <= r; ++i) {
      const uchar* row = b.data() + size_t(std::clamp(i, 0, h - 1)) * w;
      for (int x = 0; x < w; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
      uchar* out = a.data() + size_t(y) * w;
      const uchar* enter = b.data() + size_t(std::min(y + r + 1, h - 1)) * w;
      const uchar* leave = b.data() + size_t(std::max(y - r, 0)) * w;
      for (int x = 0; x < w; ++x) {
        out[x] = quotient[sums[x]];
        sums[x] += enter[x] - leave[x];
      }
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[y * stride + x * 4 + 3] = a[size_t(y) * w + x];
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

// The shadow of a large shape from that of a small one: away from the corners a
// blurred rounded rectangle does not change along its sides, so the small
// image's middle column and row are repeated to the full size. The small shape
// keeps the large one's fractional size, and so the same edges; the blur of a
// card then costs that of its corners.
QImage stretchedShadow(QSizeF size, double radius, QColor color, double blur) {
  const double sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
  const int pad = int(std::ceil(sigma * 3));
  // Beyond this the sides have a stretch that neither corner nor blur reaches.
  const double least = 2 * (std::ceil(radius) + 2 * pad) + 8;
  const int kx = std::max(0, int(std::floor(size.width() - least)));
  const int ky = std::max(0, int(std::floor(size.height() - least)));
  if (kx == 0 && ky == 0) return renderShadow(size, radius, color, blur);
  const QImage small = renderShadow(QSizeF(size.width() - kx, size.height() - ky), radius, color, blur);
  const int sw = small.width(), sh = small.height();
  const int cx = sw / 2, cy = sh / 2;  // inside the stretch: at least pad + radius + 4 from either corner
  QImage img(sw + kx, sh + ky, small.format());
  for (int y = 0; y < img.height(); ++y) {
    const int from = y <= cy ? y : std::max(cy, y - ky);
    const auto* in = reinterpret_cast<const quint32*>(small.constScanLine(from));
    auto* out = reinterpret_cast<quint32*>(img.scanLine(y));
    std::copy(in, in + cx, out);
    std::fill(out + cx, out + cx + kx + 1, in[cx]);
    std::copy(in + cx + 1, in + sw, out + cx + kx + 1);
  }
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
  QImage img = stretchedShadow(size, radius, color, blur);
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

namespace {
const char* const kKeepsShadows = "appFxKeepsShadows";
}

void AppFx::keepShadowsWithin(QWidget* container) { container->setProperty(kKeepsShadows, true); }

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
// window, or a scroll area's viewport, which clip anyway, or one that keeps
// its shadows within), right under the branch that leads to the target.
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
    if (host->isWindow() || viewport || QRectF(host->rect()).contains(inHost) || !host->parentWidget() ||
        host->property(kKeepsShadows).toBool())
      break;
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
  const bool wasOn = isEnabled();
  setEnabled(!isIdentity());
  updateBoundingRect();
  update();
  // A widget that fills its whole rectangle (a scroll bar, a filled viewport)
  // is left out when its ancestors repaint, and the effect drew over it: once
  // the effect is off it still shows the effect's last frame unless it
  // repaints itself.
  if (wasOn && !isEnabled())
    if (QWidget* t = target())
      for (QWidget* c : t->findChildren<QWidget*>())
        if (c->isVisible() && (c->testAttribute(Qt::WA_OpaquePaintEvent) || c->autoFillBackground())) c->update();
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
