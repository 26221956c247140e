/*
 * Shows a strip with an icon, a version text and a restart button while the update service's state
 * is ready, and folds to zero height otherwise. The first build() reads the service and connects
 * its changed signal to sync(), which sets shown_; the text, the size hint and the painting all
 * depend on that flag. The strip paints its own icon and text, while the button is a child widget
 * placed by hand from resizeEvent(). A click on it calls the service's restartNow().
 */
#include "widgets/update_banner.h"

#include "core/update_service.h"
#include "core/update_service_provider.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kBackground = QColor::fromRgba(0xFFF7F2FE);
const QColor kPrimary = QColor::fromRgba(0xFF5B0EC7);
constexpr int kPadH = 22;
constexpr int kPadV = 6;
constexpr int kIcon = 16;
constexpr int kGap = 10;

constexpr char16_t kUpdateGlyph = 0xe923;  // Material "update"

// The ui form of the theme's labelSmall at 11 px, letter spacing 0.2.
AppTextStyle bannerStyle() {
    AppTextStyle st = AppTheme::light().text.labelSmall.ui().withSize(11).withColor(kPrimary);
    st.letterSpacing = 0.2;
    return st;
}

// A weight of 0 or less keeps the style's own weight: the banner text passes 0, the button 700.
QFont labelFont(int weight) {
    AppTextStyle st = bannerStyle();
    if (weight > 0) st = st.withWeight(weight);
    return AppFonts::font(st);
}

// The banner's text button: label only, a faint wash of its colour on hover and press.
class RestartButton : public QAbstractButton {
public:
    explicit RestartButton(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Qayta ishga tushirish"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFont(labelFont(700));
    }
    // The width is rounded up so a fractional text width isn't cut, with 14 px added on both
    // sides. The height of 28 is twice the wash's corner radius, which makes the ends half
    // circles.
    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * 14, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus gets the same wash as hover, so the focused button can be told apart
        // without a separate focus ring.
        if (isDown() || underMouse() || hasFocus()) {
            QColor wash = kPrimary;
            wash.setAlphaF(isDown() ? 0.12 : 0.08);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        p.setPen(kPrimary);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The "update" icon of the kit's icon font; drawn by hand if the font lacks it.
void paintUpdateIcon(QPainter& p, const QRectF& r) {
    const QFont iconFont = AppIcons::font(kIcon);
    if (QFontMetrics(iconFont).inFontUcs4(kUpdateGlyph)) {
        p.save();
        p.setFont(iconFont);
        p.setPen(kPrimary);
        p.drawText(r, Qt::AlignCenter, QString(QChar(kUpdateGlyph)));
        p.restore();
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kPrimary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring = r.adjusted(2, 2, -2, -2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // one starts at 100 degrees and runs 300, leaving a gap from 40 to 100.
    p.drawArc(ring, 100 * 16, 300 * 16);
    const QPointF c = ring.center();
    // The clock hands scale with the ring. A 16 px icon box leaves a 12 px ring, so this hand is
    // about 3.4 px long.
    p.drawLine(c, c + QPointF(0, -ring.height() * 0.28));
    p.drawLine(c, c + QPointF(ring.width() * 0.22, ring.height() * 0.14));
    QPainterPath head;
    const QPointF tip(ring.left() + ring.width() * 0.15, ring.top() + ring.height() * 0.12);
    head.moveTo(tip + QPointF(-2.5, 0));
    head.lineTo(tip + QPointF(2.2, -1.8));
    head.lineTo(tip + QPointF(1.4, 3.2));
    head.closeSubpath();
    p.setBrush(kPrimary);
    p.drawPath(head);
    p.restore();
}

}  // namespace

UpdateBanner::UpdateBanner(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("UpdateBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString());
    button_ = new RestartButton(this);
    button_->hide();
    // service_ is read at the time of the click, not captured, because the button exists before
    // build() has set it.
    connect(button_, &QAbstractButton::clicked, this, [this]() {
        if (service_) service_->restartNow();
    });
    // Takes no vertical space until sync() finds an update ready.
    setFixedHeight(0);
}

// Cuts the connection before the members are destroyed; left to the QObject base, it would outlive
// them and sync() could run on a half-destroyed banner.
UpdateBanner::~UpdateBanner() { disconnect(changed_); }

void UpdateBanner::build() {
    // A second pass would connect the signal again and run sync() twice for each change. Later
    // changes arrive through the signal, so rebuilds have nothing to do.
    if (!isFirstBuild()) return;
    service_ = read(updateServiceProvider);
    if (service_) changed_ = connect(service_.get(), &UpdateService::changed, this, [this]() { sync(); });
    sync();
}

QString UpdateBanner::text() const {
    // This check also guards the next line: sync() sets shown_ only when service_ is not null.
    if (!shown_) return {};
    return QStringLiteral("Yangi versiya tayyor · ") + service_->readyVersion().value_or(QString());
}

// The base's own weight: the banner text has no other.
QFont UpdateBanner::textFont() const { return labelFont(0); }

// The width hint covers just the padding and the icon, 2 * 22 + 16 = 60, so a long text doesn't
// force the window wider; paintEvent() shortens it instead.
QSize UpdateBanner::sizeHint() const { return {shown_ ? 2 * kPadH + kIcon : 0, shown_ ? kHeight : 0}; }

void UpdateBanner::sync() {
    const bool ready = service_ && service_->state() == UpdateState::ready;
    // Must be read before shown_ changes, since text() is empty while the banner is hidden. Going
    // from hidden to ready then counts as a new text and is announced.
    const QString before = text();
    shown_ = ready;
    setFixedHeight(ready ? kHeight : 0);
    button_->setVisible(ready);
    if (text() != before) {
        setAccessibleName(text());
        // Assistive technology hears the new text at once.
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
    // Places the button even if no resize event arrives, as when the height stays the same. The
    // handler doesn't use its argument, so null will do.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

void UpdateBanner::resizeEvent(QResizeEvent*) {
    const QSize b = button_->sizeHint();
    // Keeps the button at the right edge: in a banner 800 wide, a button of 150 sits at x 800 - 22
    // - 150 = 628.
    button_->setGeometry(width() - kPadH - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRectF inner = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
    paintUpdateIcon(p, QRectF(inner.left(), inner.center().y() - kIcon / 2.0, kIcon, kIcon));
    // The text starts at 22 + 16 + 10 = 48 and may run up to the button's left edge, whose own
    // inner padding keeps the two labels apart.
    const qreal textLeft = inner.left() + kIcon + kGap;
    const qreal textRight = button_->geometry().left();
    const QFont f = textFont();
    p.setFont(f);
    p.setPen(kPrimary);
    const QFontMetricsF fm(f);
    // In a very narrow banner the button's edge can lie left of the text's start; the lower bound
    // of 0 keeps the width from turning negative.
    const QString shownText = fm.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, textRight - textLeft));
    p.drawText(QRectF(textLeft, inner.top(), std::max<qreal>(0, textRight - textLeft), inner.height()),
               Qt::AlignLeft | Qt::AlignVCenter, shownText);
}
