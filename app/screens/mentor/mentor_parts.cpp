/*
 * Paints the mentor desk's buttons and cards by hand and assembles its small text blocks. A button
 * derives its tappability, size and painting from the look handed over at construction. Its two
 * animations, press scale and spinner, only ask for a repaint, and paintEvent reads their values
 * at that moment. Cards work the same way from their shape, with no animation. The free functions
 * return new parentless widgets, which the caller has to place in a layout.
 */
#include "screens/mentor/mentor_parts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/money_widgets.h"

// The colour keeps its alpha byte, so it must be given in full: 0xFFFFFFFF is white, while
// 0x00FFFFFF would be invisible.
AppTextStyle mentorText(double size, int weight, QRgb colour) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = 1.35;
  s.color = QColor::fromRgba(colour);
  return s;
}

// ---------------------------------------------------------------- ToneButton

namespace {
constexpr double kPressed = 0.96;
constexpr double kSidePad = 16;
}  // namespace

// The base class is initialised before look_, so look.busy is read here before the look is moved
// away. A busy look drops the callback altogether.
ToneButton::ToneButton(Look look, std::function<void()> onPressed, QWidget* parent)
    : TapControl(look.busy ? std::function<void()>() : std::move(onPressed), parent),
      look_(std::move(look)),
      scale_(new AppAnimation(this, 1.0)),
      spin_(new AppAnimation(this, 0)) {
  scale_->onFrame = [this] { update(); };
  spin_->onFrame = [this] { update(); };
  // The look is set only at construction, so a button that turns busy is a new button and the
  // spinner need not be started later.
  if (look_.busy) spin_->repeat(1000);
  AppA11y::markButton(this, look_.label);
  // Disabled keeps the tone but tells assistive technology it is unavailable.
  setEnabled(tappable());
  setSizePolicy(look_.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMinimumHeight(int(sizeHint().height()));
}

double ToneButton::currentScale() const { return scale_->value(); }

QFont ToneButton::labelFont() const {
  return AppFonts::font(mentorText(13, 800, look_.foreground), AppContext::of(this).textScale);
}

QSize ToneButton::sizeHint() const {
  const QFontMetricsF fm(labelFont());
  const double h = look_.compact ? 44 : 38;
  // The spare 2 px cover the 1 px that painting loses to its half-pixel insets. A label 70.3 wide
  // gives 103 + 2 = 105; painting then has 104 - 32 = 72 for the text, so it is not elided.
  return {int(std::ceil(fm.horizontalAdvance(look_.label) + 2 * kSidePad)) + 2, int(h)};
}

QSize ToneButton::minimumSizeHint() const {
  // An expanding button may be squeezed to 48 px and then elides its label; a fixed one asks for
  // the full label.
  return look_.expand ? QSize(48, sizeHint().height()) : sizeHint();
}

void ToneButton::setPressed(bool pressed) {
  const bool reduce = AppContext::of(this).reduceMotion;
  const double target = pressed && tappable() && !reduce ? kPressed : 1.0;
  // With reduced motion the scale is put back to 1 at once, which also clears a shrink that had
  // already begun.
  if (reduce) scale_->jumpTo(1.0);
  else scale_->animateTo(target, AppMotion::pressMs, AppMotion::kitCurve());
}

void ToneButton::mousePressEvent(QMouseEvent* e) {
  TapControl::mousePressEvent(e);
  if (e->isAccepted()) setPressed(true);
}

void ToneButton::mouseReleaseEvent(QMouseEvent* e) {
  // Turns null if the tap destroyed this button; setPressed would then touch freed members.
  QPointer<ToneButton> self(this);
  TapControl::mouseReleaseEvent(e);  // the tap may rebuild the card around us
  if (self) setPressed(false);
}

void ToneButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double s = scale_->value();
  if (s != 1) {
    // Moves the origin to the centre for the scaling and back again; otherwise the button would
    // shrink towards its top left corner.
    p.translate(body.center());
    p.scale(s, s);
    p.translate(-body.center());
  }
  const double radius = look_.compact ? 12 : 10;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(look_.background));
  p.drawRoundedRect(body, radius, radius);
  const QColor fg = QColor::fromRgba(look_.foreground);
  if (look_.busy) {
    // The 2 px pen lies half outside the arc's box, so the box is 2 smaller: a spinner of 14 gets
    // a box of 12 and still measures 14 outside.
    const double d = look_.spinner - 2;
    const QRectF box(body.center().x() - d / 2, body.center().y() - d / 2, d, d);
    p.setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The minus makes the spinner
    // turn clockwise: a value of 0.25 starts at -90 degrees, or -1440. The arc covers 270 degrees
    // and leaves a quarter open.
    p.drawArc(box, int(-spin_->value() * 360 * 16), 270 * 16);
  } else {
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const QString text = fm.elidedText(look_.label, Qt::ElideRight, std::max(0.0, body.width() - 2 * kSidePad));
    p.setFont(f);
    p.setPen(fg);
    const double x = body.center().x() - fm.horizontalAdvance(text) / 2;
    // drawText takes the baseline, not the top. With an ascent of 12 and a descent of 4 it lies 4
    // below the centre, so the text reaches 8 to either side.
    p.drawText(QPointF(x, body.center().y() + (fm.ascent() - fm.descent()) / 2), text);
  }
  focusRing().paint(p, body, radius, false);
}

// ---------------------------------------------------------------- OutlineCard

OutlineCard::OutlineCard(Shape shape, QWidget* parent) : QWidget(parent), shape_(shape) {}

namespace {
// Walks clockwise from the top edge. Each corner is a -90 degree arc in a square of twice its
// radius, so a radius of 10 uses a 20 by 20 square. Both left corners share one radius and both
// right corners the other.
QPainterPath cardPath(const QRectF& r, double left, double right) {
  QPainterPath path;
  path.moveTo(r.left() + left, r.top());
  path.lineTo(r.right() - right, r.top());
  path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
  path.lineTo(r.right(), r.bottom() - right);
  path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
  path.lineTo(r.left() + left, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
  path.lineTo(r.left(), r.top() + left);
  path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
  path.closeSubpath();
  return path;
}
}  // namespace

void OutlineCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Only a negative value falls back to the common radius; 0 is a real choice and gives square
  // left corners.
  const double left = shape_.leftRadius < 0 ? shape_.radius : shape_.leftRadius;
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QRectF face = outer;
  // The whole card is first filled with the strip's colour, then the face is drawn over it from
  // stripWidth further right. The colour stays visible at the left edge and behind the face's
  // rounded left corners.
  if (shape_.strip) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(shape_.strip));
    p.drawPath(cardPath(outer, left, shape_.radius));
    face.setLeft(outer.left() + shape_.stripWidth);
  }
  p.setPen(QPen(QColor::fromRgba(shape_.border), 1));
  p.setBrush(QColor::fromRgba(AppColors::surface));
  p.drawPath(cardPath(face, left, shape_.radius));
}

// ---------------------------------------------------------------- lines

QWidget* mentorErrorLine(const QString& message) {
  auto* t = new AppText(message, mentorText(13, 700, AppColors::danger));
  t->setObjectName(QStringLiteral("mentorError"));
  return t;
}

// The layout makes the child a child of the returned widget, so deleting that one deletes both.
QWidget* withSpace(QWidget* child, int above, int below) {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, above, 0, below);
  lay->setSpacing(0);
  lay->addWidget(child);
  return w;
}

QWidget* personTitle(const QString& fullName, const QString& summary, PersonTitleLook look) {
  auto* names = new QWidget;
  auto* nl = new QVBoxLayout(names);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(2);
  auto* name = new AppText(fullName, mentorText(look.nameSize, 800, AppColors::ink));
  name->setMaxLines(look.nameLines);
  auto* line = new AppText(summary, mentorText(look.summarySize, 500, AppColors::mutedText));
  line->setMaxLines(2);
  nl->addWidget(name);
  nl->addWidget(line);
  auto* title = new QWidget;
  auto* tl = new QHBoxLayout(title);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(12);
  tl->addWidget(new InitialsAvatar(fullName, look.avatar), 0, Qt::AlignTop);
  // The name column takes the remaining width, and the avatar stays at the top when the name or
  // summary wraps.
  tl->addWidget(names, 1);
  return title;
}
