#include "app_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Painted at any size on demand, as the SVG engine did: no size is listed,
// so a window system asks for the sizes it wants.
class ZarvekIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The SVG's 256 × 256 view box, kept square and centred.
        const qreal side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 256.0, side / 256.0);
        painter->setBrush(QColor(0x1F, 0x4F, 0xD8));
        // rx="56", which Qt's SVG renderer keeps as a whole percentage of the
        // half side (46 %): 55.2, drawn here as the program always showed it.
        painter->drawRoundedRect(QRectF(8, 8, 240, 240), 55.2, 55.2);
        // M72 76h112v22l-78 82h80v22H70v-22l78-82H72z
        static const QPointF z[] = {{72, 76},  {184, 76},  {184, 98}, {106, 180}, {186, 180},
                                    {186, 202}, {70, 202}, {70, 180}, {148, 98},  {72, 98}};
        painter->setBrush(Qt::white);
        painter->drawPolygon(z, int(std::size(z)), Qt::WindingFill);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty()) return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, image.rect(), mode, state);
        painter.end();
        return QPixmap::fromImage(std::move(image));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }

    QIconEngine* clone() const override { return new ZarvekIconEngine; }
    QString key() const override { return QStringLiteral("zarvek"); }
};

}  // namespace

QIcon ZarvekIcon() { return QIcon(new ZarvekIconEngine); }
