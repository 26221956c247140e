/*
 * Paints and lays out the learner's widgets: a pulsing microphone, a row of mistake slots, a
 * scrolling step strip, a percent counter with its banner, a video card and a flipping word card.
 * A setter stores the new value, then retargets an AppAnimation or refreshes the children; the
 * animation's onFrame repaints, and the paint code reads the animated value back. Fonts are
 * measured with the text scale AppContext holds at that moment, so a size hint and the matching
 * paint or placement code repeat the same paddings and must change together. Tap handlers are
 * copied before they run, because a handler may replace the stored one through a setter.
 * Constructors build the children before the first sync or placement, which use them without a
 * null check.
 */
#include "widgets/kit_accessible.h"
#include "widgets/learner.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMatrix4x4>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "widgets/app_fx.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/motion.h"
#include "widgets/nav_chrome.h"
#include "widgets/retire.h"

namespace {

// Goes through fromRgba because the plain QColor(QRgb) constructor drops the alpha byte and makes
// the colour opaque.
QColor rgba(QRgb c) { return QColor::fromRgba(c); }
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}
// Blends channel by channel, alpha included: t = 0 gives a, t = 1 gives b, and a channel going
// from 0.2 to 0.6 stands at 0.3 when t is 0.25.
QColor mix(const QColor& a, const QColor& b, double t) {
  auto ch = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                          ch(a.alphaF(), b.alphaF()));
}

// The style table is taken from the light theme once, on the first call, and shared from then on.
// Widgets on dark surfaces use it too and set their own colour on the copy they get.
const AppTextTheme& text() {
  static const AppTextTheme t = AppTheme::light().text;
  return t;
}

// Clears the letter spacing that labelSmall may bring. Tabular digits share one width, so a number
// can change without moving the text beside it.
AppTextStyle label(double size, QColor color, bool tabular = false) {
  AppTextStyle s = text().labelSmall.ui().withSize(size).withColor(color);
  s.letterSpacing = 0;
  if (tabular) s = s.withTabular();
  return s;
}

double scaleOf(const QWidget* w) { return AppContext::of(w).textScale; }
bool reduced(const QWidget* w) { return AppContext::of(w).reduceMotion; }

// The font is worked out anew on each call instead of being stored, so a changed text scale takes
// effect at the next measuring or painting.
QFont fontOf(const QWidget* w, const AppTextStyle& s) { return AppFonts::font(s, scaleOf(w)); }
// Ascent plus descent without the leading; callers that want a roomier line multiply the result by
// 1.5 themselves.
double lineOf(const QFont& f) {
  const QFontMetricsF fm(f);
  return fm.ascent() + fm.descent();
}

// Leaves its own font and pen on the painter, so text drawn afterwards must set both again.
void glyph(QPainter& p, const QRectF& box, char16_t g, double px, QColor c) {
  p.setFont(AppIcons::font(px));
  p.setPen(c);
  p.drawText(box, Qt::AlignCenter, QString(QChar(g)));
}

}  // namespace

// ---------------------------------------------------------------- microphone

QString micLabel(MicState s) {
  switch (s) {
    case MicState::idle: return QStringLiteral("Gapirish");
    case MicState::listening: return QStringLiteral("Tinglanmoqda...");
    case MicState::done: break;
  }
  // Reached by the done state, and by a value outside the enum as well.
  return QStringLiteral("Javob qabul qilindi");
}

QColor micColor(MicState s) { return rgba(s == MicState::listening ? AppColors::danger : 0xFF2F9E6E); }

QColor micLabelColor(bool onDark) { return rgba(onDark ? AppColors::darkText : AppColors::ink); }

// The disc: its own widget, so a state change repaints only it; the halo is
// the owner's effect and costs the disc nothing per tick.
class PulseMic::Disc : public TapControl {
 public:
  explicit Disc(PulseMic* owner) : TapControl({}, owner), owner_(owner) {}
  // Brings the disc in line with the owner's state_ and onTap_, so it has to run after either of
  // them changes. With no handler an empty function is set as the tap.
  void refresh() {
    AppA11y::markButton(this, QStringLiteral("Mikrofon. ") + micLabel(owner_->state_));
    std::function<void()> tapped;
    if (owner_->onTap_) {
      // Capturing the raw owner holds because the disc is its child and goes with it. The handler
      // is looked up when the tap comes and called through a copy, so one that calls setOnTap()
      // does not destroy itself while running.
      tapped = [o = owner_] {
        if (auto f = o->onTap_) f();
      };
    }
    setOnTap(tapped);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = micColor(owner_->state_);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    // The 3-px border in the state colour at 35 %, inside the circle.
    p.setPen(QPen(withAlpha(c, 0.35), 3));
    p.setBrush(Qt::NoBrush);
    // The inset of 1.5 is half the 3-px pen: a stroke is centred on its path, so its outer edge
    // lands on the rim of the disc and is not cut by the widget.
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    glyph(p, r, owner_->state_ == MicState::done ? AppIcons::check : AppIcons::mic, 0.38 * owner_->size_, Qt::white);
    focusRing().paint(p, r, r.width() / 2, AppContext::of(this).onDark);
  }

 private:
  PulseMic* owner_;
};

// The heard-text box in its 36-px band; it fades over 150 ms even with motion
// reduced, and the band keeps its height when empty.
class PulseMic::Heard : public QWidget {
 public:
  explicit Heard(QWidget* parent) : QWidget(parent), fade_(new AppAnimation(this, 0)) {
    fade_->onFrame = [this] { update(); };
    setFixedHeight(36);
  }
  // An empty text only starts the fade-out: text_ keeps the old words for the frames still to be
  // painted, while the accessible name is cleared at once.
  void setText(const QString& t) {
    if (!t.isEmpty()) text_ = t;  // the old text fades out with the box
    fade_->animateTo(t.isEmpty() ? 0 : 1, AppMotion::stateMs);
    setAccessibleName(t.isEmpty() ? QString() : QStringLiteral("\"") + t + QStringLiteral("\""));
    updateGeometry();
    update();
  }
  double opacity() const { return fade_->value(); }
  AppTextStyle style() const {
    return text().bodyLarge.ui().withSize(14).withWeight(800).withColor(rgba(0xFF4ADE9C));
  }
  // The 28 is the 14-px padding on each side, and the 2 is slack so that rounding does not elide a
  // text that fits: words 100 px wide give 130, which leaves 102 for them. After a clear this
  // still answers for the old text, as text_ is kept.
  double naturalWidth() const {
    if (text_.isEmpty()) return 0;
    const QFontMetricsF fm(fontOf(this, style()));
    return fm.horizontalAdvance(QStringLiteral("\"") + text_ + QStringLiteral("\"")) + 28 + 2;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double o = fade_->value();
    if (o <= 0 || text_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    const QFont f = fontOf(this, style());
    const QFontMetricsF fm(f);
    // The box hugs its line but stays inside the band: a 17-px line gives 33, and a larger text
    // scale stops at the band's 36.
    const double h = std::min<double>(height(), lineOf(f) + 16);
    // A text wider than the widget gets a box of the full width and is elided to what is left
    // inside the padding.
    const double w = std::min<double>(width(), naturalWidth());
    const QRectF box((width() - w) / 2, (height() - h) / 2, w, h);
    p.setPen(QPen(rgba(AppColors::darkLine), 1));
    p.setBrush(rgba(AppColors::darkPage));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(f);
    p.setPen(style().color.value());
    const QString shown =
        fm.elidedText(QStringLiteral("\"") + text_ + QStringLiteral("\""), Qt::ElideRight, box.width() - 28);
    p.drawText(box.adjusted(14, 0, -14, 0), Qt::AlignCenter, shown);
  }

 private:
  QString text_;
  AppAnimation* fade_;
};

// Disc, label and band come first, because sync() and place() read their geometry and size. The
// animation starts at 0 and the halo is set up only at the end, once state and positions are
// known.
PulseMic::PulseMic(MicState state, std::function<void()> onTap, QString heard, double size, QWidget* parent)
    : QWidget(parent), state_(state), onTap_(std::move(onTap)), heard_(std::move(heard)), size_(size),
      pulse_(new AppAnimation(this, 0)), fx_(new AppFx(this)) {
  disc_ = new Disc(this);
  label_ = new AppText(micLabel(state_), text().bodyMedium.ui().withSize(13.5).withWeight(800), this);
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  band_ = new Heard(this);
  band_->setText(heard_);
  setGraphicsEffect(fx_);
  pulse_->onFrame = [this] { applyHalo(); };
  disc_->refresh();
  sync();
  place();
}

PulseMic::~PulseMic() = default;

// The new state is stored before the calls below, since the disc and the halo read it from here
// and are not passed it.
void PulseMic::setState(MicState state) {
  if (state == state_) return;
  state_ = state;
  label_->setText(micLabel(state_));
  disc_->refresh();
  sync();
}

void PulseMic::setHeard(const QString& heard) {
  if (heard == heard_) return;
  heard_ = heard;
  band_->setText(heard_);
}

// Two std::function values cannot be compared, so there is no early return here as in the other
// setters.
void PulseMic::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  disc_->refresh();
}

bool PulseMic::pulsing() const { return pulse_->running(); }
double PulseMic::pulseValue() const { return pulse_->value(); }
// The halo grows while it fades: at a pulse value of 0.5 it reaches 7 px beyond the disc at
// opacity 0.2, and at 1 it reaches 14 px and is invisible, so starting over at 0 shows no jump at
// the outer edge.
double PulseMic::haloSpread() const { return pulse_->value() * 14; }
double PulseMic::haloOpacity() const { return (1 - pulse_->value()) * 0.4; }
double PulseMic::heardOpacity() const { return band_->opacity(); }

// Decides between pulsing and resting from the state and the motion setting. It may be called at
// any time and as often as needed.
void PulseMic::sync() {
  // Only a listening microphone pulses, and only with motion allowed; any
  // other state stops the halo at once.
  if (state_ != MicState::listening || reduced(this)) {
    pulse_->jumpTo(0);
  } else if (!pulse_->running()) {
    // Started only when it is not running yet: polish, show and context events call sync() again,
    // and a restart would make a pulse under way jump back.
    pulse_->repeat(1100);
  }
  // Called directly so that a stopped pulse clears its shadow now and does not wait for another
  // frame.
  applyHalo();
}

void PulseMic::applyHalo() {
  if (!pulse_->running()) {
    // At rest the halo would sit exactly under the opaque disc: nothing shows.
    fx_->setShadow(QRectF(), 0, Qt::transparent, QPointF(), 0);
    return;
  }
  const double spread = haloSpread();
  // The spread is added on all four sides: a 96-px disc at pulse value 0.5 gets a 110-px
  // rectangle, and half of that as the radius keeps it a circle.
  const QRectF disc = QRectF(disc_->geometry()).adjusted(-spread, -spread, spread, spread);
  fx_->setShadow(disc, disc.width() / 2, withAlpha(micColor(state_), haloOpacity()), QPointF(), 0);
}

// Adds up the same column that place() sets out: disc, 12, label, 6, band. A size of 96 with a
// 20-px label gives 96 + 12 + 20 + 6 + 36 = 170. The width is that of the widest of the three.
QSize PulseMic::sizeHint() const {
  const QSize l = label_->sizeHint();
  const int w = int(std::ceil(std::max({size_, double(l.width()), band_->naturalWidth()})));
  return {w, int(std::ceil(size_)) + 12 + l.height() + 6 + 36};
}

void PulseMic::place() {
  const int s = int(std::ceil(size_));
  disc_->setGeometry((width() - s) / 2, 0, s, s);
  // The label's height is asked for at the real width, so a label that wraps pushes the band down
  // and does not run into it.
  const int lh = label_->heightForWidth(width());
  label_->setGeometry(0, s + 12, width(), lh);
  band_->setGeometry(0, s + 12 + lh + 6, width(), 36);
  // The halo is placed from the disc's geometry, so it has to follow whenever the disc moves.
  applyHalo();
}

void PulseMic::resizeEvent(QResizeEvent*) { place(); }

// Refreshes the label colour and the pulse when the surroundings may have changed, then always
// passes the event on to QWidget.
bool PulseMic::event(QEvent* e) {
  const QEvent::Type t = e->type();
  if (t == AppContext::eventType() || t == QEvent::Polish || t == QEvent::Show) {
    // The surface and the animation setting are known only in place.
    AppTextStyle st = label_->style();
    st.color = micLabelColor(AppContext::of(this).onDark);
    label_->setStyle(st);
    sync();
    // The context also carries the text scale, which can change the label's height; polish and
    // show bring no such change by themselves.
    if (t == AppContext::eventType()) place();
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- mistakes

namespace {
constexpr double kSlot = 22, kSlotGap = 6;
AppTextStyle xatoHeading() { return label(11.5, rgba(AppColors::darkMuted)); }
AppTextStyle xatoTail() { return text().bodyMedium.ui().withSize(11.5).withColor(rgba(AppColors::darkMuted)); }
QString xatoTailText(int limit) { return QString::number(limit) + QStringLiteral(" xato = yiqildi"); }
}  // namespace

// sync(false) puts the slots straight at their values, so mistakes that already exist do not
// animate in.
XatoSlots::XatoSlots(int mistakes, int limit, bool dark, QWidget* parent)
    : QWidget(parent), mistakes_(mistakes), limit_(limit), dark_(dark) {
  sync(false);
}

// A mistake recolours a slot but changes no width, since the closing text depends on the limit
// alone. That is why there is no updateGeometry() here, unlike in setLimit().
void XatoSlots::setMistakes(int mistakes) {
  if (mistakes == mistakes_) return;
  mistakes_ = mistakes;
  sync(true);
}

void XatoSlots::setLimit(int limit) {
  if (limit == limit_) return;
  limit_ = limit;
  sync(false);
  updateGeometry();
}

// First makes the number of animations equal to slotCount(), then sends each to 1 if its mistake
// has been made and to 0 if not. With 2 mistakes and 3 slots the targets are 1, 1, 0; with more
// mistakes than slots every slot fills, and the accessible name still gives the real count.
void XatoSlots::sync(bool animate) {
  while (int(slots_.size()) > slotCount()) {
    delete slots_.back();
    slots_.pop_back();
  }
  while (int(slots_.size()) < slotCount()) {
    auto* a = new AppAnimation(this, 0);
    a->onFrame = [this] { update(); };
    slots_.push_back(a);
  }
  // A limit change, the first setup and reduced motion all ask for a duration of 0.
  const int ms = animate && !reduced(this) ? AppMotion::stateMs : 0;
  for (int i = 0; i < slotCount(); ++i) slots_[size_t(i)]->animateTo(i < mistakes_ ? 1 : 0, ms, AppMotion::kitCurve());
  setAccessibleName(QStringLiteral("Xatolar: %1 / %2").arg(mistakes_).arg(limit_));
  update();
}

// An index outside the slots answers 0 and does not read past the vector, so callers need no check
// of their own.
double XatoSlots::slotUsed(int i) const { return i >= 0 && i < int(slots_.size()) ? slots_[size_t(i)]->value() : 0; }

// Starts after the 14-px padding, the heading and a 10-px gap, then steps by 28. With a heading 60
// px wide, slot 0 stands at 84 and slot 2 at 140. paintEvent() draws its heading from the same
// numbers.
QRectF XatoSlots::slotRect(int i) const {
  const double x = 14 + QFontMetricsF(fontOf(this, xatoHeading())).horizontalAdvance(QStringLiteral("XATOLAR")) + 10;
  return {x + i * (kSlot + kSlotGap), (height() - kSlot) / 2, kSlot, kSlot};
}

QSize XatoSlots::sizeHint() const {
  const QFont hf = fontOf(this, xatoHeading()), tf = fontOf(this, xatoTail());
  // There is one gap fewer than there are slots: three take 3 * 22 + 2 * 6 = 78. The test for zero
  // keeps an empty row from counting as -6.
  const double slotsW = slotCount() > 0 ? slotCount() * kSlot + (slotCount() - 1) * kSlotGap : 0;
  const double w = 14 + QFontMetricsF(hf).horizontalAdvance(QStringLiteral("XATOLAR")) + 10 + slotsW + 10 +
                   QFontMetricsF(tf).horizontalAdvance(xatoTailText(limit_)) + 14;
  const double h = std::max({kSlot, lineOf(hf), lineOf(tf) * 1.5}) + 14;
  // The extra pixel makes up for fractional text widths, so the closing text is not cut at the
  // right edge.
  return {int(std::ceil(w)) + 1, int(std::ceil(h))};
}

void XatoSlots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgba(AppColors::darkLine), 1));
  p.setBrush(rgba(AppColors::darkSurface));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QFont hf = fontOf(this, xatoHeading());
  p.setFont(hf);
  p.setPen(rgba(AppColors::darkMuted));
  const double headW = QFontMetricsF(hf).horizontalAdvance(QStringLiteral("XATOLAR"));
  p.drawText(QRectF(14, 0, headW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("XATOLAR"));
  // Runs along with the slots to find where the closing text begins. With no slots it stays just
  // behind the heading, which agrees with the sum in sizeHint().
  double x = 14 + headW + 10;
  for (int i = 0; i < slotCount(); ++i) {
    const double u = slotUsed(i);
    const QRectF r = slotRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(rgba(AppColors::darkLine), rgba(AppColors::danger), u));
    p.drawRoundedRect(r, 7, 7);
    // An almost empty slot skips its cross. The cross is drawn with the slot's value as its
    // opacity, and the save and restore keep that opacity, the icon font and the pen away from
    // what follows.
    if (u > 0.01) {
      p.save();
      p.setOpacity(u);
      glyph(p, r, AppIcons::close, 16, Qt::white);
      p.restore();
    }
    // QRectF::right() is x plus width, without the off-by-one of QRect, so the next slot starts
    // exactly one gap further on. The last slot adds none.
    x = r.right() + (i + 1 < slotCount() ? kSlotGap : 0);
  }
  x += 10;
  p.setFont(fontOf(this, xatoTail()));
  p.setPen(rgba(AppColors::darkMuted));
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, xatoTailText(limit_));
}

bool XatoSlots::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    // The widths depend on the text scale, so the layout has to ask for the size again as well as
    // repaint.
    updateGeometry();
    update();
  }
  return QWidget::event(e);
}

QWidget* PulseMic::disc() const { return disc_; }
QWidget* PulseMic::heardBand() const { return band_; }

// ---------------------------------------------------------------- step strip

QString stepStateWord(StepStripState s) {
  switch (s) {
    case StepStripState::done: return QStringLiteral("tasdiqlangan");
    case StepStripState::current: return QStringLiteral("joriy");
    case StepStripState::examTalab: return QStringLiteral("joriy, EXAM talab qilinadi");
    case StepStripState::examQulfi: return QStringLiteral("joriy, EXAM qulfi");
    case StepStripState::locked: break;
  }
  return QStringLiteral("qulf");
}

// The entry is taken once at construction; when a step changes state, StepStrip::rebuild() puts a
// new box in place of this one.
StepBox::StepBox(StepStripEntry entry, std::function<void(int)> onTap, QWidget* parent)
    : TapControl({}, parent), entry_(entry), onTap_(std::move(onTap)) {
  // Locked boxes too: what a tap means is the page's decision.
  setOnTap([this] {
    // The copy keeps the handler alive if it changes the strip while it runs. The box itself also
    // survives that, because rebuild() removes boxes with deleteLater().
    if (auto f = onTap_) f(entry_.step);
  });
  AppA11y::markButton(this, QString::number(entry_.step) + QStringLiteral("-qadam ") + stepStateWord(entry_.state));
}

StepBox::~StepBox() = default;

// True for the three states that mean the step the learner is on. Besides the larger look,
// StepStrip::revealCurrent() uses it to find the box to scroll to.
bool StepBox::emphasised() const {
  return entry_.state == StepStripState::current || entry_.state == StepStripState::examTalab ||
         entry_.state == StepStripState::examQulfi;
}

namespace {
AppTextStyle stepNumberStyle(bool emphasised) { return label(emphasised ? 12.5 : 11.5, Qt::white, true); }
}  // namespace

// A square that widens only when the number needs it. Numbers of three or more digits get 6 px on
// each side: a current step whose number is 27 px wide becomes 39 by 34, while a single digit
// stays 34 by 34.
QSizeF StepBox::boxSize() const {
  const bool e = emphasised();
  const double side = e ? 34 : 30;
  const QString n = QString::number(entry_.step);
  const double textW = QFontMetricsF(fontOf(this, stepNumberStyle(e))).horizontalAdvance(n);
  const double pad = n.size() >= 3 ? 6 : 0;
  return {std::max(side, textW + 2 * pad), side};
}

// The height is the strip's full 40, not the box's own, so a tap slightly above or below the box
// still lands on it.
QSize StepBox::sizeHint() const {
  const QSizeF b = boxSize();
  return {int(std::ceil(b.width())), 40};
}

void StepBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool e = emphasised();
  const QSizeF b = boxSize();
  const QRectF box((width() - b.width()) / 2, (height() - b.height()) / 2, b.width(), b.height());
  const double r = e ? 10 : 9;
  QColor fill, number = Qt::white;
  double numberOpacity = 1;
  QColor border = Qt::transparent;
  switch (entry_.state) {
    case StepStripState::done: fill = withAlpha(Qt::white, 0.25); break;
    case StepStripState::current:
      fill = Qt::white;
      number = rgba(AppColors::brand);
      break;
    case StepStripState::examTalab:
    case StepStripState::examQulfi: fill = rgba(AppColors::ink); break;
    case StepStripState::locked:
      fill = withAlpha(Qt::white, 0.10);
      border = withAlpha(Qt::white, 0.40);
      numberOpacity = 0.7;
      break;
  }
  if (e) {
    // The emphasised boxes' shadow 0x331C1633, (0, 4), blur 10: a few soft rings.
    for (int i = 4; i >= 1; --i) {
      p.setPen(Qt::NoPen);
      // Four rings of 0.05 alpha lie over one another. Where they all overlap the shade adds up to
      // 1 - 0.95^4, about 0.185, and it thins out by one ring per pixel towards the edge. They are
      // drawn before the box, whose fill covers their middle.
      p.setBrush(withAlpha(rgba(AppColors::ink), 0.2 / 4));
      p.drawRoundedRect(box.translated(0, 4).adjusted(-i, -i, i, i), r + i, r + i);
    }
  }
  p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  // Only a locked box has a visible border; it moves in by half a pixel so that the 1-px line
  // falls on whole pixels and stays inside the box.
  p.drawRoundedRect(border.alpha() ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, r, r);
  // Dims the number of a locked step without touching its fill or border, which are already drawn.
  // It goes back to 1 before the focus ring, which must show at full strength.
  p.setOpacity(numberOpacity);
  p.setFont(fontOf(this, stepNumberStyle(e)));
  p.setPen(number);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(entry_.step));
  p.setOpacity(1);
  focusRing().paint(p, box.adjusted(-3, -3, 3, 3), r, true);
}

namespace {
// The dark pill at the right end of the strip. It is 40 px high like the strip but paints a 30-px
// pill in the middle; its text is fixed, so StepStrip makes a new badge when the label changes.
class ExamBadge : public QWidget {
 public:
  explicit ExamBadge(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
  }
  QSize sizeHint() const override {
    // The 20 is 10 px of padding on each side, and the last pixel guards against the rounding of
    // the text width.
    return {int(std::ceil(QFontMetricsF(fontOf(this, style())).horizontalAdvance(text_) + 20)) + 1, 40};
  }

 protected:
  static AppTextStyle style() { return label(10.5, Qt::white); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - 30) / 2.0, width(), 30);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(AppColors::ink));
    p.drawRoundedRect(box, 9, 9);
    p.setFont(fontOf(this, style()));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};
}  // namespace

// The viewport clips the row, and scrolling moves the row inside it. The strip filters the events
// of both, of the boxes and of the badge, so wheel and drag work wherever the pointer is.
// rebuild() then creates the boxes and, through resizeEvent(), the badge.
StepStrip::StepStrip(std::function<void(int)> onTap, std::vector<StepStripEntry> entries, QString examLabel,
                     QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), entries_(std::move(entries)), examLabel_(std::move(examLabel)) {
  setFixedHeight(40);
  keepSidewaysGestures(this);
  viewport_ = new QWidget(this);
  viewport_->setObjectName(QStringLiteral("stepStripList"));
  viewport_->installEventFilter(this);
  row_ = new QWidget(viewport_);
  row_->installEventFilter(this);
  rebuild();
}

// Replaces the boxes with new ones for entries_, lays them out and scrolls to the current step.
void StepStrip::rebuild() {
  for (auto* b : boxes_) {
    b->hide();
    // A tap on a box may lead here, so the old boxes are hidden now but deleted later, once their
    // own event handlers have returned.
    b->deleteLater();
  }
  boxes_.clear();
  for (const StepStripEntry& e : entries_) {
    auto* box = new StepBox(e, onTap_, row_);
    box->installEventFilter(this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    box->show();
    boxes_.push_back(box);
  }
  // A null event marks this as a plain layout call: the method then leaves out its own revealing,
  // which is done just below in any case.
  resizeEvent(nullptr);
  revealCurrent();
}

// Equal entries also keep the scroll position and the keyboard focus, which a rebuild could lose.
void StepStrip::setEntries(std::vector<StepStripEntry> entries) {
  // A refresh mostly brings the same strip: its boxes stay as they are.
  if (entries == entries_ && !boxes_.empty()) return;
  entries_ = std::move(entries);
  rebuild();
}

void StepStrip::setExamLabel(const QString& l) {
  if (l == examLabel_ && exam_) return;
  examLabel_ = l;
  AppRetire::later(exam_);
  // The null pointer is what makes resizeEvent() create a badge with the new label. The list's
  // width depends on the badge's, so the layout and the scroll position follow.
  exam_ = nullptr;
  resizeEvent(nullptr);
  revealCurrent();
}

QSize StepStrip::sizeHint() const { return {360, 40}; }

// A row of 500 px in a viewport of 300 can move by 200; a row that fits gives 0, which pins it to
// the left.
int StepStrip::maxScrollOffset() const { return std::max(0, row_->width() - viewport_->width()); }

// Lays out the badge, the viewport and the boxes, and is also called directly with a null event
// when the entries or the label change.
void StepStrip::resizeEvent(QResizeEvent* e) {
  if (!exam_) {
    exam_ = new ExamBadge(examLabel_, this);
    exam_->installEventFilter(this);
    exam_->show();
  }
  // The list fills what the pill and its 8 px leave.
  const int examW = exam_->sizeHint().width();
  exam_->setGeometry(width() - examW, 0, examW, 40);
  // Read before setGeometry() so that the end of the method can tell whether the list's width
  // really changed.
  const int oldW = viewport_->width();
  viewport_->setGeometry(0, 0, std::max(0, width() - examW - 8), 40);
  int x = 0;
  for (auto* b : boxes_) {
    const int w = b->sizeHint().width();
    b->setGeometry(x, 0, w, 40);
    // The last box adds its 6 px too: boxes of 30 and 34 stand at 0 and 36 and make a row of 76.
    x += w + 6;
  }
  row_->resize(std::max(x, 1), 40);
  // The largest offset may have shrunk with the new widths, so the present one is clamped again
  // and the row moved to match.
  scrollTo(offset_);
  // A narrower list must not lose the current step out of sight.
  if (e && viewport_->width() != oldW) revealCurrent();
}

// Sets offset_ and moves the row together, and clamps, so callers may pass values beyond either
// end.
void StepStrip::scrollTo(int offset) {
  offset_ = std::clamp(offset, 0, maxScrollOffset());
  row_->move(-offset_, 0);
}

// Scrolls the shortest way that brings the box and its margin into view, and not at all if they
// are in view already. In a viewport of 200 at offset 0, a box at 252 that is 34 wide needs 252 +
// 34 + 36 = 322 on the right, so the offset becomes 122.
void StepStrip::reveal(const QWidget* box, int margin) {
  const int vw = viewport_->width();
  if (!box || vw <= 0) return;
  // The margin shrinks when there is no room on both sides: a 34-px box in a 100-px viewport gets
  // 33 instead of 36. A box wider than the viewport would make it negative, hence the lower bound
  // of 0.
  margin = std::max(0, std::min(margin, (vw - box->width()) / 2));
  const int left = box->x() - margin, right = box->x() + box->width() + margin;
  if (left < offset_) scrollTo(left);
  else if (right > offset_ + vw) scrollTo(right - vw);
}

// Takes the first emphasised box and does nothing if there is none. The margin of 36 is one 30-px
// box plus its 6-px gap.
void StepStrip::revealCurrent() {
  for (auto* b : boxes_) {
    if (!b->emphasised()) continue;
    // With a neighbour on each side where there is room.
    reveal(b, 36);
    return;
  }
}

void StepStrip::wheelEvent(QWheelEvent* e) {
  // Either wheel, with or without shift, moves the list: it has one direction.
  const QPoint px = e->pixelDelta(), ang = e->angleDelta();
  // A touchpad reports pixels. An ordinary wheel leaves them null, and the angle counts instead,
  // with 120 to a notch: one notch gives 72 px, the width of two 30-px boxes with their gaps, and
  // a fine wheel's 30 gives 18.
  const QPoint d = px.isNull() ? ang : px;
  // The axis with the larger movement wins, so a slightly slanted gesture does not mix the two.
  const int along = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
  // A notch moves about two boxes; a touchpad's pixels move as many pixels.
  const int dx = px.isNull() ? int(std::lround(along / 120.0 * 72)) : along;
  // As on a scroll bar: a negative delta moves on towards the later steps.
  scrollTo(offset_ - dx);
  // Accepted even at either end of the list, so the page around it does not start to scroll.
  e->accept();
}

// Sees the events of the viewport, the row, the boxes and the badge before they do. Returning true
// keeps an event from its widget; leaving the switch lets it through.
bool StepStrip::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::Wheel:
      wheelEvent(static_cast<QWheelEvent*>(e));
      return true;
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() != Qt::LeftButton) break;
      // Kept in global coordinates because the row moves under the pointer during a drag, and a
      // position relative to a box would move with it.
      pressAt_ = m->globalPosition();
      pressOffset_ = offset_;
      dragging_ = false;
      break;  // the box still gets its press
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      // Without a remembered press there is nothing to measure from, so plain hovering passes
      // through.
      if (!pressAt_ || !(m->buttons() & Qt::LeftButton)) break;
      const QPointF d = m->globalPosition() - *pressAt_;
      // A drag begins once the pointer has gone the system's drag distance and more sideways than
      // up or down. After that it goes on whatever the direction, until the button is released.
      if (!dragging_ && std::abs(d.x()) >= QApplication::startDragDistance() && std::abs(d.x()) > std::abs(d.y()))
        dragging_ = true;
      if (!dragging_) break;
      // Measured from the offset at the press, not added up move by move, so rounding does not
      // build up. Pulling 40 px to the left shows what lies 40 px further right.
      scrollTo(pressOffset_ - int(std::lround(d.x())));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) break;
      const bool dragged = dragging_;
      // The drag state is cleared before either way out, so the next press starts afresh.
      pressAt_.reset();
      dragging_ = false;
      // A drag is no tap on the box it started on.
      if (dragged) return true;
      break;
    }
    case QEvent::FocusIn: {
      // A box reached with Tab scrolls into view; focus that comes back with the window moves nothing.
      const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
      const bool byKey = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason;
      // With the viewport, the row and the badge ruled out, only step boxes are left among the
      // watched objects, which is what makes the cast and the use of the box's x() valid.
      if (byKey && watched != viewport_ && watched != row_ && watched != exam_) reveal(static_cast<QWidget*>(watched), 36);
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- percent

// The percent comes from the server: clamped so the cast is always defined.
int roundPercent(double percent) {
  // NaN and the infinities are dealt with first, since clamping would let a NaN through to the
  // cast. The bound of 1e9 used below fits in a 32-bit int, and halves round away from zero, so
  // 72.5 becomes 73.
  if (!std::isfinite(percent)) return 0;
  return int(std::round(std::clamp(percent, -1e9, 1e9)));
}

namespace {
constexpr int kCounterMs = 450;
AppTextStyle foizHeading() {
  return text().bodyMedium.ui().withSize(12.5).withWeight(700).withColor(withAlpha(Qt::white, 0.8));
}
AppTextStyle foizCounter() { return text().displayLarge.display().withTabular().withSize(56).withColor(Qt::white); }
AppTextStyle foizFormula() {
  return text().bodyMedium.ui().withTabular().withSize(12.5).withWeight(700).withColor(Qt::white);
}
}  // namespace

// The texts are painted, so three accessible parts stand in for them to screen readers. The
// counter's part is renamed on every frame together with the repaint, so what is read agrees with
// what is seen.
FoizDisplay::FoizDisplay(double percent, int steps, int days, QWidget* parent)
    : QWidget(parent), percent_(percent), steps_(steps), days_(days), counter_(new AppAnimation(this, 0)),
      headingItem_(KitAccessible::paintedPart(this, QAccessible::Heading, QStringLiteral("foizHeading"))),
      counterItem_(KitAccessible::paintedPart(this, QAccessible::StaticText, QStringLiteral("foizCounter"))),
      formulaItem_(KitAccessible::paintedPart(this, QAccessible::StaticText, QStringLiteral("foizFormula"))) {
  headingItem_->setAccessibleName(QStringLiteral("MENING FOIZIM"));
  counter_->onFrame = [this] {
    counterItem_->setAccessibleName(counterText());
    update();
  };
  counterItem_->setAccessibleName(counterText());
  formulaItem_->setAccessibleName(formulaText());
}

void FoizDisplay::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shown_) return;
  // Hiding and showing the widget again must not repeat the count, so the first time is
  // remembered.
  shown_ = true;
  // The first showing counts up from 0.
  if (reduced(this)) counter_->jumpTo(percent_);
  else counter_->animateTo(percent_, kCounterMs, AppMotion::kitCurve());
}

void FoizDisplay::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeItems();
}

// Before the first showing the percent is only stored, and showEvent() later counts up to it.
// Steps and days apply at once, and since they change the pill's width, the accessible parts are
// placed again too.
void FoizDisplay::setValues(double percent, int steps, int days) {
  steps_ = steps;
  days_ = days;
  if (percent != percent_) {
    percent_ = percent;
    // From the value shown to the new one.
    if (shown_ && reduced(this)) counter_->jumpTo(percent_);
    else if (shown_) counter_->animateTo(percent_, kCounterMs, AppMotion::kitCurve());
  }
  formulaItem_->setAccessibleName(formulaText());
  placeItems();
  updateGeometry();
  update();
}

double FoizDisplay::shownValue() const { return counter_->value(); }
// Uses the moving value, not percent_: on the way to 80, a counter at 36.6 reads 37%.
QString FoizDisplay::counterText() const { return QString::number(roundPercent(counter_->value())) + QStringLiteral("%"); }
// Only words: the percent is not worked out from these two numbers but handed in separately, so a
// day count of 0 is simply printed.
QString FoizDisplay::formulaText() const {
  return QString::number(steps_) + QStringLiteral(" qadam ÷ ") + QString::number(days_) + QStringLiteral(" kun × 100");
}

QSize FoizDisplay::sizeHint() const {
  const QFont h = fontOf(this, foizHeading()), c = fontOf(this, foizCounter()), f = fontOf(this, foizFormula());
  // A line height of 1.1 set by hand: 56 * 1.1 = 61.6 px at text scale 1. parts() works with the
  // same product and the same gaps of 6 and 12.
  const double counterH = foizCounter().size * 1.1 * scaleOf(this);
  // The counter is measured as the fixed text 100%, so the hint does not change while the digits
  // run.
  const double w = std::max({QFontMetricsF(h).horizontalAdvance(QStringLiteral("MENING FOIZIM")),
                             QFontMetricsF(c).horizontalAdvance(QStringLiteral("100%")),
                             QFontMetricsF(f).horizontalAdvance(formulaText()) + 28});
  const double height = lineOf(h) * 1.5 + 6 + counterH + 12 + lineOf(f) * 1.5 + 12;
  return {int(std::ceil(w)) + 2, int(std::ceil(height))};
}

// Where the heading, the counter and the formula pill stand.
struct FoizDisplay::Parts {
  QRectF heading, counter, pill;
};

// The single source of the positions for both painting and the accessible parts, so the two cannot
// drift apart.
FoizDisplay::Parts FoizDisplay::parts() const {
  const QFont h = fontOf(this, foizHeading()), f = fontOf(this, foizFormula());
  Parts out;
  // Spare height is split evenly: 200 px for a 150-px hint starts at 25. In a widget lower than
  // the hint the column starts at the top, so the heading stays visible and the lower end is cut.
  double y = std::max(0.0, (height() - sizeHint().height()) / 2.0);
  const double hh = lineOf(h) * 1.5;
  out.heading = QRectF(0, y, width(), hh);
  y += hh + 6;
  const double counterH = foizCounter().size * 1.1 * scaleOf(this);
  out.counter = QRectF(0, y, width(), counterH);
  y += counterH + 12;
  const double fw = QFontMetricsF(f).horizontalAdvance(formulaText()) + 28;
  const double fh = lineOf(f) * 1.5 + 12;
  out.pill = QRectF((width() - fw) / 2, y, fw, fh);
  return out;
}

void FoizDisplay::placeItems() {
  const Parts at = parts();
  // toAlignedRect() rounds outwards, so the accessible part covers the whole painted area.
  headingItem_->setGeometry(at.heading.toAlignedRect());
  counterItem_->setGeometry(at.counter.toAlignedRect());
  formulaItem_->setGeometry(at.pill.toAlignedRect());
}

void FoizDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont h = fontOf(this, foizHeading()), c = fontOf(this, foizCounter()), f = fontOf(this, foizFormula());
  const Parts at = parts();
  p.setFont(h);
  p.setPen(foizHeading().color.value());
  p.drawText(at.heading, Qt::AlignCenter, QStringLiteral("MENING FOIZIM"));
  p.setFont(c);
  p.setPen(Qt::white);
  p.drawText(at.counter, Qt::AlignCenter, counterText());
  const double fh = at.pill.height();
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(Qt::white, 0.15));
  p.drawRoundedRect(at.pill, fh / 2, fh / 2);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(at.pill, Qt::AlignCenter, formulaText());
}

namespace {
// Has to stay outside FoizBanner: inside that class text() means the banner's wording and would
// hide the style table used here.
AppTextStyle bannerStyle(QColor tone) { return text().bodyMedium.ui().withSize(12.5).withWeight(800).withColor(tone); }
}  // namespace

FoizBanner::FoizBanner(bool inRedList, QWidget* parent) : QWidget(parent), inRedList_(inRedList) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts call heightForWidth() only when the size policy says so.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setAccessibleName(text());
}

void FoizBanner::setInRedList(bool inRedList) {
  inRedList_ = inRedList;
  setAccessibleName(text());
  updateGeometry();
  update();
}

QString FoizBanner::text() const {
  return inRedList_ ? QStringLiteral("Qizil ro'yxatdasiz") : QStringLiteral("A'lo sur'at!");
}
QColor FoizBanner::tone() const { return rgba(inRedList_ ? AppColors::danger : AppColors::success); }

// The width does not matter because the text is a single line. A 15-px line gives 22.5 plus 12 px
// above and below, rounded up to 47.
int FoizBanner::heightForWidth(int) const { return int(std::ceil(lineOf(fontOf(this, bannerStyle(tone()))) * 1.5 + 24)); }
QSize FoizBanner::sizeHint() const {
  // The 32 is 16 px of padding on each side; the 20 is the 10-px dot and the 10-px gap after it.
  // paintEvent() therefore starts its text at 36.
  const double w = QFontMetricsF(fontOf(this, bannerStyle(tone()))).horizontalAdvance(text()) + 32 + 20;
  return {int(std::ceil(w)) + 1, heightForWidth(0)};
}

void FoizBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor t = tone();
  p.setPen(QPen(withAlpha(t, 0.35), 1));
  p.setBrush(rgba(inRedList_ ? 0xFFFCE9EA : 0xFFE9F7F1));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(t);
  p.drawEllipse(QRectF(16, height() / 2.0 - 5, 10, 10));
  p.setFont(fontOf(this, bannerStyle(t)));
  p.setPen(t);
  p.drawText(QRectF(36, 0, width() - 36 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------- video

namespace {
constexpr QRgb kOrangeWash = 0xFFFDEEDC;
constexpr QRgb kGreenWash = 0xFFE9F7F1;
AppTextStyle badgeStyleFor(QColor c) { return label(11.5, c, true); }

// The round play control: a white disc with the play glyph, or a spinner.
class PlayFace : public QWidget {
 public:
  explicit PlayFace(QWidget* parent = nullptr) : QWidget(parent), spin_(new AppAnimation(this, 0)) {
    setFixedSize(54, 54);
    spin_->onFrame = [this] { update(); };
  }
  void setLoading(bool loading) {
    loading_ = loading;
    if (loading_) spin_->repeat(1400);
    else spin_->jumpTo(0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(rect()));
    if (!loading_) {
      glyph(p, QRectF(rect()), AppIcons::playArrow, 32, rgba(AppColors::brand));
      return;
    }
    QPen pen(rgba(AppColors::brand), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The spinner is a 20-px circle in the middle of the 54-px disc, (54 - 20) / 2 = 17 from the
    // edge, taken in by half the 2.5-px pen.
    const QRectF r(17 + 1.25, 17 + 1.25, 20 - 2.5, 20 - 2.5);
    // drawArc() counts in sixteenths of a degree, anticlockwise. The minus sign makes the spinner
    // turn clockwise: a value of 0.25 starts at -90 degrees, which is -1440.
    const int start = int(-spin_->value() * 360 * 16);
    p.drawArc(r, start, 270 * 16);
  }

 private:
  bool loading_ = false;
  AppAnimation* spin_;
};
}  // namespace

// The dark video area with its caption and the round play control. It holds no state of the lesson
// but reads the owner's fields, so sync() has to be called when the loading flag or the handler
// changes.
class VideoLesson::Player : public QWidget {
 public:
  // sync() already reads the owner's loading_ and onPlay_ here, which works because VideoLesson
  // sets them in its initialiser list before it creates the player.
  explicit Player(VideoLesson* owner) : QWidget(owner), owner_(owner) {
    face_ = new PlayFace;
    press_ = new PressScale(face_, {}, 0.96);
    ring_ = new FocusRing(press_, this);
    ring_->setBorderRadius(999);
    ring_->setOnDark(true);
    AppA11y::markButton(ring_, QStringLiteral("Videoni ko'rish"));
    sync();
  }
  // Pointer and keyboard get the same action. It is empty while loading or without a handler, and
  // enabled_ records which of the two it was.
  void sync() {
    face_->setLoading(owner_->loading_);
    std::function<void()> play;
    if (!owner_->loading_ && owner_->onPlay_) {
      QPointer<VideoLesson> o(owner_);
      play = [o] {
        // Everything is tested again at the moment of the tap, as the lesson may have gone or
        // begun loading since the action was set. The copy below lets the handler call setOnPlay()
        // without destroying itself.
        if (o && !o->loading_ && o->onPlay_) {
          auto f = o->onPlay_;
          f();
        }
      };
    }
    press_->setOnTap(play);
    ring_->setOnActivate(play);
    enabled_ = bool(play);
  }
  bool enabled() const { return enabled_; }
  FocusRing* control() const { return ring_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The ring widget is larger than the 54-px face by the focus margin on each side, so the ring
    // has room to be drawn around it.
    const int s = 54 + 2 * AppFocus::margin;
    ring_->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // Gives both fills below the rounded corners. The second is a half-transparent gradient that
    // tints the dark ground and does not replace it.
    p.setClipPath(clip);
    p.fillRect(rect(), rgba(AppColors::ink));
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, withAlpha(rgba(AppColors::brand), 0.5));
    g.setColorAt(1, withAlpha(rgba(AppColors::accent), 0.25));
    p.fillRect(rect(), g);
    const AppTextStyle st = text().bodyMedium.ui().withSize(11.5).withWeight(700).withColor(withAlpha(Qt::white, 0.9));
    const QFont f = fontOf(this, st);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(st.color.value());
    const double lh = lineOf(f);
    const QRectF cap(12, height() - 10 - lh, width() - 24, lh);
    p.drawText(cap, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(owner_->caption_, Qt::ElideRight, cap.width()));
  }

 private:
  VideoLesson* owner_;
  PlayFace* face_;
  PressScale* press_;
  FocusRing* ring_;
  bool enabled_ = false;
};

// The row of view dots with its caption at the right. Each dot has an animation that runs from 0,
// not yet watched, to 1, watched.
class VideoLesson::Dots : public QWidget {
 public:
  explicit Dots(VideoLesson* owner) : QWidget(owner), owner_(owner) {}
  void sync(bool animate) {
    // A negative requirement counts as no dots, which keeps the loops below from comparing against
    // a negative size.
    const int n = std::max(0, owner_->requiredViews_);
    while (int(dots_.size()) > n) {
      delete dots_.back();
      dots_.pop_back();
    }
    while (int(dots_.size()) < n) {
      auto* a = new AppAnimation(this, 0);
      a->onFrame = [this] { update(); };
      dots_.push_back(a);
    }
    // These change over 450 ms even with motion reduced.
    for (int i = 0; i < n; ++i)
      dots_[size_t(i)]->animateTo(i < owner_->watchCount_ ? 1 : 0, animate ? 450 : 0, AppMotion::kitCurve());
    update();
  }
  // An index outside the row gives an invalid QColor, so a caller can tell it from a real dot's
  // colour.
  QColor color(int i) const {
    if (i < 0 || i >= int(dots_.size())) return {};
    return mix(rgba(AppColors::line), rgba(AppColors::brand), dots_[size_t(i)]->value());
  }
  int count() const { return int(dots_.size()); }
  static AppTextStyle captionStyle() { return label(11, rgba(AppColors::faintText)); }
  // At least the 12 px of a dot, and more when the text scale makes the caption taller.
  int naturalHeight() const { return int(std::ceil(std::max(12.0, lineOf(fontOf(this, captionStyle()))))); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    for (int i = 0; i < count(); ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(color(i));
      p.drawEllipse(QRectF(x, (height() - 12) / 2.0, 12, 12));
      // Each dot moves the start on by 20, so the caption is left the space behind the last dot
      // and is set against the right edge.
      x += 12 + 8;
    }
    p.setFont(fontOf(this, captionStyle()));
    p.setPen(captionStyle().color.value());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignRight | Qt::AlignVCenter, owner_->dotsCaption());
  }

 private:
  VideoLesson* owner_;
  std::vector<AppAnimation*> dots_;
};

// The note's text exists only if a note was passed, and place() tests for it. sync(false) comes
// last because it uses the dots, the player and the badge's accessible part, and it sets the first
// state without animation.
VideoLesson::VideoLesson(QString caption, int watchCount, int requiredViews, std::function<void()> onPlay,
                         bool loading, std::optional<QString> note, QWidget* parent)
    : QWidget(parent), caption_(std::move(caption)), watchCount_(watchCount), requiredViews_(requiredViews),
      onPlay_(std::move(onPlay)), loading_(loading), note_(std::move(note)),
      badge_(new AppAnimation(this, 0)), fx_(new AppFx(this)) {
  title_ = new AppText(QStringLiteral("Video dars"), text().titleMedium.display(), this);
  player_ = new Player(this);
  dots_ = new Dots(this);
  if (note_) {
    noteText_ = new AppText(*note_, text().bodyMedium.ui().withSize(11.5).withLineHeight(1.45), this);
  }
  badge_->onFrame = [this] { update(); };
  // The badge is painted; readers get an item of its own at its place.
  badgeItem_ = KitAccessible::paintedPart(this, QAccessible::StaticText, QStringLiteral("watchBadge"));
  setGraphicsEffect(fx_);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  sync(false);
}

VideoLesson::~VideoLesson() = default;

QWidget* VideoLesson::player() const { return player_; }
QWidget* VideoLesson::playButton() const { return player_->control(); }
bool VideoLesson::playEnabled() const { return player_->enabled(); }

void VideoLesson::setWatch(int watchCount, int requiredViews) {
  if (watchCount == watchCount_ && requiredViews == requiredViews_) return;
  watchCount_ = watchCount;
  requiredViews_ = requiredViews;
  sync(true);
}

void VideoLesson::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  player_->sync();
}

void VideoLesson::setOnPlay(std::function<void()> onPlay) {
  onPlay_ = std::move(onPlay);
  player_->sync();
}

// Passes the counts on to the badge, the dots, the player and the name screen readers get. animate
// is false for the first setup and true when the counts change later.
void VideoLesson::sync(bool animate) {
  // Feedback, not decoration: the badge changes over 150 ms even with motion reduced.
  badge_->animateTo(done() ? 1 : 0, animate ? AppMotion::stateMs : 0, AppMotion::kitCurve());
  dots_->sync(animate);
  player_->sync();
  badgeItem_->setAccessibleName(QString::number(watchCount_) + QStringLiteral(" marta ko'rildi, kerak ") +
                                QString::number(requiredViews_));
  update();
}

QString VideoLesson::badgeText() const {
  return QString::number(watchCount_) + QStringLiteral("/") + QString::number(requiredViews_) +
         QStringLiteral(" ko'rildi");
}
QColor VideoLesson::badgeBackground() const { return mix(rgba(kOrangeWash), rgba(kGreenWash), badge_->value()); }
QColor VideoLesson::badgeForeground() const {
  return mix(rgba(AppColors::accentHover), rgba(AppColors::success), badge_->value());
}
QColor VideoLesson::dotColor(int i) const { return dots_->color(i); }
int VideoLesson::dotCount() const { return dots_->count(); }
QString VideoLesson::dotsCaption() const { return QString::number(requiredViews_) + QStringLiteral(" marta ko'rish"); }

namespace {
// The colour has no effect on the measuring, so black stands for any. The text gets 10 px at the
// sides and 4 px above and below: one 60 by 14 makes a badge of 80 by 22.
QSizeF badgeBox(const QWidget* w, const QString& t) {
  const QFont f = fontOf(w, badgeStyleFor(Qt::black));
  return {QFontMetricsF(f).horizontalAdvance(t) + 20, lineOf(f) + 8};
}
}  // namespace

// Walks down the card and returns its full height, and moves the children only if apply is set, so
// measuring and placing share one calculation. At width 420 the inner width is 384 and the video
// is 216 high; with a 24-px title row, 14-px dots and no note, the height is 18 + 24 + 14 + 216 +
// 14 + 14 + 18 = 318.
int VideoLesson::place(int width, bool apply) {
  const int inner = std::max(1, width - 36);
  int y = 18;
  const QSizeF badge = badgeBox(this, badgeText());
  // The title gets what the badge and a 10-px gap leave. The lower bound of 1 keeps the width
  // valid on a very narrow card.
  const int titleW = std::max(1, inner - int(std::ceil(badge.width())) - 10);
  const int th = title_->heightForWidth(titleW);
  // Title and badge share a row as high as the taller one, and both are centred in it.
  const int rowH = std::max(th, int(std::ceil(badge.height())));
  if (apply) title_->setGeometry(18, y + (rowH - th) / 2, titleW, th);
  if (apply)
    badgeItem_->setGeometry(int(width - 18 - badge.width()), int(y + (rowH - badge.height()) / 2),
                            int(std::ceil(badge.width())), int(std::ceil(badge.height())));
  y += rowH + 14;
  // Keeps the video area at 16 to 9.
  const int ph = int(std::round(inner / 1.7778));
  if (apply) player_->setGeometry(18, y, inner, ph);
  y += ph + 14;
  const int dh = dots_->naturalHeight();
  if (apply) dots_->setGeometry(18, y, inner, dh);
  y += dh;
  if (noteText_) {
    const int nh = noteText_->heightForWidth(inner);
    if (apply) noteText_->setGeometry(18, y + 10, inner, nh);
    y += 10 + nh;
  }
  return y + 18;
}

// The const_cast is harmless only because place() changes nothing when apply is false; any new
// write in there has to sit behind that flag.
int VideoLesson::heightForWidth(int w) const { return const_cast<VideoLesson*>(this)->place(w, false); }
QSize VideoLesson::sizeHint() const { return {420, heightForWidth(420)}; }

void VideoLesson::resizeEvent(QResizeEvent*) {
  place(width(), true);
  // The shadow's rectangle is given in the card's own size, so it has to be set again on each
  // resize.
  fx_->setShadow(QRectF(rect()), 18, rgba(AppColors::raisedCardShadow), QPointF(0, 12), 32);
}

bool VideoLesson::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

void VideoLesson::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), 18, 18);
  const QSizeF b = badgeBox(this, badgeText());
  const QRectF title = QRectF(title_->geometry());
  // Centred on the title's real geometry. place() centres title and badge in the same row, so the
  // painted badge and its accessible part coincide.
  const QRectF box(width() - 18 - b.width(), title.center().y() - b.height() / 2, b.width(), b.height());
  p.setBrush(badgeBackground());
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setFont(fontOf(this, badgeStyleFor(badgeForeground())));
  p.setPen(badgeForeground());
  p.drawText(box, Qt::AlignCenter, badgeText());
}

// ---------------------------------------------------------------- word card

namespace {
constexpr int kTurnMs = 280;
// The two faces differ only in colour, which is why faceHeight() can measure both with the front's
// style.
AppTextStyle faceWord(bool back) {
  return text().headlineMedium.display().withColor(rgba(back ? AppColors::brandDark : AppColors::ink));
}
AppTextStyle faceLine() { return text().bodyMedium.ui().withSize(12.5); }

// Height of a face's content at a width: word, 10, second line, padding 18.
double faceHeight(const QWidget* w, const QString& word, const QString& line, double width) {
  const double inner = std::max(1.0, width - 36);
  const QFontMetricsF fw(fontOf(w, faceWord(false))), fl(fontOf(w, faceLine()));
  const double s = scaleOf(w);
  const QRectF wr = fw.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, word);
  const QRectF lr = fl.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, line);
  // The measured height serves only to count the wrapped lines; the height is then built from
  // fixed line heights of 25.2 and 18.75 at scale 1. One line each gives 36 + 25.2 + 10 + 18.75 =
  // 89.95, so the minimum of 148 applies, while three and two lines give 159.1.
  const double wordLines = std::max(1.0, std::round(wr.height() / fw.lineSpacing()));
  const double lineLines = std::max(1.0, std::round(lr.height() / fl.lineSpacing()));
  return std::max(148.0, 36 + wordLines * 21 * 1.2 * s + 10 + lineLines * 12.5 * 1.5 * s);
}
}  // namespace

class WordCard::Card : public TapControl {
 public:
  // Taps are tested against the untransformed card, never through the turn.
  explicit Card(WordCard* owner)
      : TapControl([owner] { owner->flip(); }, owner), owner_(owner), shadow_(new AppFx(this)) {
    setGraphicsEffect(shadow_);
  }
  // Has to run when the word, the translation or the hint changes.
  void refresh() {
    AppA11y::markButton(this, QStringLiteral("Lug'at kartochkasi. Old tomon ") + owner_->options_.word +
                                  QStringLiteral(". Aylantirish uchun bosing."));
    // face() compares only the pixel size, so a new text at the same size would go on showing the
    // old picture if the cache were kept.
    cache_[0] = cache_[1] = QImage();
    syncShadow();
    update();
  }
  // The front face carries the card shadow; it fades out as the card turns.
  void syncShadow() {
    // The shadow is gone by the middle of the turn: at 0.25 it has half its strength, and from 0.5
    // on none.
    const double front = std::clamp(1 - 2 * owner_->turn(), 0.0, 1.0);
    QColor c = rgba(AppColors::raisedCardShadow);
    c.setAlphaF(c.alphaF() * front);
    shadow_->setShadow(QRectF(QPointF(0, 0), cardSize()), 18, c, QPointF(0, 12), 32);
  }
  // The taller of the two faces decides, so the card keeps its height through the turn and the
  // buttons below do not move.
  double cardHeight(int w) const {
    const auto& o = owner_->options_;
    return std::max(faceHeight(this, o.word, owner_->secondLine(false), w),
                    faceHeight(this, o.translation, owner_->secondLine(true), w));
  }
  QSizeF cardSize() const { return {double(width()), cardHeight(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    cache_[0] = cache_[1] = QImage();
    syncShadow();
  }
  void paintEvent(QPaintEvent*) override {
    const double v = owner_->turn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = cardSize();
    // Edge-on the projection is singular: nothing to draw this frame.
    if (WordCard::facePaintable(v)) {
      // Past the middle the back faces the viewer, so the picture and the transform have to switch
      // together.
      const bool back = v > 0.5;
      p.save();
      p.setTransform(WordCard::faceTransform(v, size, back), true);
      p.drawImage(QRectF(QPointF(0, 0), size), face(back, size));
      p.restore();
    }
    // Drawn after restore(), so the focus ring stays flat and in place while the card turns.
    focusRing().paint(p, QRectF(QPointF(0, 0), size).adjusted(-2, -2, 2, 2), 18, false);
  }
 private:
  // A face drawn once per content and size; every tick only transforms it.
  const QImage& face(bool back, QSizeF size) {
    QImage& img = cache_[back ? 1 : 0];
    const double dpr = devicePixelRatioF();
    // The picture is kept in device pixels: 300 by 148 at a ratio of 2 makes 600 by 296. Moving to
    // a screen with another ratio therefore changes the size and draws the face anew.
    const QSize px(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (img.size() == px && !img.isNull()) return img;
    img = QImage(px, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that everything below can go on using the card's logical
    // coordinates.
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), size);
    p.setPen(QPen(rgba(back ? AppColors::brandTint : AppColors::line), 1));
    p.setBrush(back ? rgba(AppColors::brandTint) : QColor(Qt::white));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const auto& o = owner_->options_;
    const QString word = back ? o.translation : o.word;
    const QString line = owner_->secondLine(back);
    const QRectF inner = r.adjusted(18, 18, -18, -18);
    const QFont wf = fontOf(this, faceWord(back)), lf = fontOf(this, faceLine());
    const QFontMetricsF wm(wf), lm(lf);
    const QRectF wb = wm.boundingRect(QRectF(0, 0, inner.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, word);
    const QRectF lb = lm.boundingRect(QRectF(0, 0, inner.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, line);
    const double total = wb.height() + 10 + lb.height();
    // Word and second line are centred as one block; if they are taller than the space, they stick
    // out equally above and below.
    double y = inner.top() + (inner.height() - total) / 2;
    p.setFont(wf);
    p.setPen(faceWord(back).color.value());
    p.drawText(QRectF(inner.left(), y, inner.width(), wb.height()), Qt::TextWordWrap | Qt::AlignHCenter, word);
    y += wb.height() + 10;
    p.setFont(lf);
    p.setPen(rgba(AppColors::mutedText));
    p.drawText(QRectF(inner.left(), y, inner.width(), lb.height()), Qt::TextWordWrap | Qt::AlignHCenter, line);
    return img;
  }

  WordCard* owner_;
  AppFx* shadow_;
  QImage cache_[2];
};

// A button below the card with an optional icon. Its look and handler are replaced together
// through set(), and an icon of 0 means none, so no room is kept for one.
class WordCard::Action : public TapControl {
 public:
  explicit Action(QWidget* parent) : TapControl({}, parent) { setFixedHeight(48); }
  void set(char16_t icon, const QString& l, bool active, std::function<void()> onTap) {
    icon_ = icon;
    label_ = l;
    active_ = active;
    setOnTap(std::move(onTap));
    AppA11y::markButton(this, l);
    update();
  }
  QString label() const { return label_; }
  bool active() const { return active_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bg = rgba(active_ ? kOrangeWash : AppColors::brandTint);
    const QColor fg = rgba(active_ ? AppColors::accentHover : AppColors::brand);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 12, 12);
    AppTextStyle st = text().bodyMedium.ui().withSize(12.5).withWeight(800).withColor(fg);
    double s = scaleOf(this);
    const double iconW = icon_ ? 24 + 8 : 0;
    const double room = r.width() - 24 - iconW;
    const double natural = AppText::measure(label_, st, s);
    // A label 150 px wide with room for 120 gets 0.8 of its scale; a label that fits is not
    // enlarged.
    if (natural > room && natural > 0) s *= room / natural;  // one line, scaled down to fit
    const QFont f = AppFonts::font(st, s);
    const double lw = QFontMetricsF(f).horizontalAdvance(label_);
    // Icon, gap and label are centred as one group, using the label's width after scaling.
    double x = (r.width() - (iconW + lw)) / 2;
    if (icon_) {
      glyph(p, QRectF(x, (r.height() - 24) / 2, 24, 24), icon_, 24, fg);
      x += iconW;
    }
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, lw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    focusRing().paint(p, r, 10, false);
  }
 private:
  char16_t icon_ = 0;
  QString label_;
  bool active_ = false;
};

// The options are stored before the children are made, because the card reads them from its owner.
// setOptions() then receives a copy of the same options, sees no new word and fills in the card
// and both buttons.
WordCard::WordCard(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), controller_(new AppAnimation(this, 0)) {
  card_ = new Card(this);
  listen_ = new Action(this);
  next_ = new Action(this);
  controller_->onFrame = [this] {  // only the face repaints on a tick
    card_->syncShadow();
    card_->update();
  };
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setOptions(options_);
}

WordCard::~WordCard() = default;

QWidget* WordCard::card() const { return card_; }
QWidget* WordCard::listenAction() const { return listen_; }
QWidget* WordCard::nextAction() const { return next_; }

void WordCard::setOptions(Options options) {
  // Compared before the move below, which replaces the old word.
  const bool newWord = options.word != options_.word;
  options_ = std::move(options);
  // Another word starts on its front, without a turn.
  if (newWord) controller_->jumpTo(0);
  QPointer<WordCard> self(this);
  // The handler is looked up in options_ at the tap and not captured, so the button follows later
  // changes. It runs from a copy, because a handler that calls setOptions() replaces options_ and
  // the stored function with it. The next button works the same way.
  listen_->set(options_.speaking ? AppIcons::graphicEq : AppIcons::volumeUp, listenLabel(), options_.speaking, [self] {
    if (self && self->options_.onListen) {
      auto f = self->options_.onListen;
      f();
    }
  });
  next_->set(0, nextLabel(), false, [self] {
    if (self && self->options_.onNext) {
      auto f = self->options_.onNext;
      f();
    }
  });
  card_->refresh();
  updateGeometry();
  // New text can change the card's height while the widget keeps its size, and then no resize
  // event would move the buttons.
  place();
}

QString WordCard::listenLabel() const {
  return options_.speaking ? QStringLiteral("Talaffuz...") : QStringLiteral("Tinglash");
}
QString WordCard::nextLabel() const {
  return QStringLiteral("Keyingi so'z (") + QString::number(options_.index) + QStringLiteral("/") +
         QString::number(options_.total) + QStringLiteral(")");
}
// A missing hint and an empty one are treated alike, so the front always has a second line.
QString WordCard::secondLine(bool back) const {
  if (back) return QStringLiteral("o'zbekcha — bosib qayting");
  return options_.hint && !options_.hint->isEmpty() ? *options_.hint : QStringLiteral("tarjima uchun bosing");
}

double WordCard::turn() const { return controller_->value(); }
bool WordCard::flipped() const { return controller_->value() > 0.5; }
bool WordCard::turning() const { return controller_->running(); }

void WordCard::flip() {
  const double target = flipped() ? 0 : 1;
  if (reduced(this)) {
    controller_->jumpTo(target);
    return;
  }
  // From where it is, over the share of 280 ms the rest of the way needs.
  const int ms = int(std::round(kTurnMs * std::abs(target - controller_->value())));
  controller_->animateTo(target, ms, AppMotion::kitCurve());
}

// Builds the picture of a card turned by v * 180 degrees about its upright middle axis.
QTransform WordCard::faceTransform(double v, QSizeF card, bool back) {
  QMatrix4x4 m;
  // This entry makes the divisor depend on depth, so the nearer half looks larger. At 60 degrees,
  // points 100 px right and left of the middle are divided by about 0.913 and 1.087. It has to be
  // set before the rotation that supplies the depth.
  m(3, 2) = 0.001f;  // perspective
  m.rotate(float(v * 180.0), 0, 1, 0);
  if (back) m.rotate(180.0f, 0, 1, 0);  // so the back reads the right way round
  const QPointF c(card.width() / 2, card.height() / 2);
  // QTransform products apply from left to right: the centre goes to the origin, the card turns
  // there, and it moves back.
  return QTransform::fromTranslate(-c.x(), -c.y()) * m.toTransform() * QTransform::fromTranslate(c.x(), c.y());
}

// The 100 by 100 size is arbitrary: the card's size enters only through the two shifts, which do
// not alter the determinant. The first test catches the exact middle, the second the values so
// close to it that the card has practically no width.
bool WordCard::facePaintable(double v) {
  if (std::abs(v - 0.5) < 1e-9) return false;
  return std::abs(faceTransform(v, QSizeF(100, 100), v > 0.5).determinant()) > 1e-9;
}

// Card, 12-px gap and 48-px buttons, as place() sets them out: a card at its minimum of 148 makes
// 208.
int WordCard::heightForWidth(int w) const { return int(std::ceil(card_->cardHeight(w))) + 12 + 48; }
QSize WordCard::sizeHint() const { return {360, heightForWidth(360)}; }

void WordCard::place() {
  const int ch = int(std::ceil(card_->cardHeight(width())));
  card_->setGeometry(0, 0, width(), ch);
  const int room = std::max(0, width() - 10);
  // Shares the width 3 to 4 between listen and next. At 360 there are 350 px after the gap, which
  // makes 150 and 200; next takes the remainder, so rounding leaves no pixel unused.
  const int lw = room * 3 / 7;
  listen_->setGeometry(0, ch + 12, lw, 48);
  next_->setGeometry(lw + 10, ch + 12, room - lw, 48);
}

void WordCard::resizeEvent(QResizeEvent*) { place(); }
