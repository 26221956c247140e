#include "widgets/learner.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMatrix4x4>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>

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

namespace {

QColor rgba(QRgb c) { return QColor::fromRgba(c); }
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}
QColor mix(const QColor& a, const QColor& b, double t) {
  auto ch = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                          ch(a.alphaF(), b.alphaF()));
}

const AppTextTheme& text() {
  static const AppTextTheme t = AppTheme::light().text;
  return t;
}

AppTextStyle label(double size, QColor color, bool tabular = false) {
  AppTextStyle s = text().labelSmall.ui().withSize(size).withColor(color);
  s.letterSpacing = 0;
  if (tabular) s = s.withTabular();
  return s;
}

double scaleOf(const QWidget* w) { return AppContext::of(w).textScale; }
bool reduced(const QWidget* w) { return AppContext::of(w).reduceMotion; }

QFont fontOf(const QWidget* w, const AppTextStyle& s) { return AppFonts::font(s, scaleOf(w)); }
double lineOf(const QFont& f) {
  const QFontMetricsF fm(f);
  return fm.ascent() + fm.descent();
}

void glyph(QPainter& p, const QRectF& box, char16_t g, double px, QColor c) {
  p.setFont(AppIcons::font(px));
  p.setPen(c);
  p.drawText(box, Qt::AlignCenter, QString(QChar(g)));
}

bool isActivation(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

}  // namespace

// ---------------------------------------------------------------- microphone

QString micLabel(MicState s) {
  switch (s) {
    case MicState::idle: return QStringLiteral("Gapirish");
    case MicState::listening: return QStringLiteral("Tinglanmoqda...");
    case MicState::done: break;
  }
  return QStringLiteral("Javob qabul qilindi");
}

QColor micColor(MicState s) { return rgba(s == MicState::listening ? AppColors::danger : 0xFF2F9E6E); }

QColor micLabelColor(bool onDark) { return rgba(onDark ? AppColors::darkText : AppColors::ink); }

// The disc: its own widget, so a state change repaints only it; the halo is
// the owner's effect and costs the disc nothing per tick.
class PulseMic::Disc : public QWidget {
 public:
  explicit Disc(PulseMic* owner) : QWidget(owner), owner_(owner), ring_(std::make_unique<FocusRingPainter>(this)) {}
  void refresh() {
    AppA11y::markButton(this, QStringLiteral("Mikrofon. ") + micLabel(owner_->state_));
    const bool tappable = bool(owner_->onTap_);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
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
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    glyph(p, r, owner_->state_ == MicState::done ? AppIcons::check : AppIcons::mic, 0.38 * owner_->size_, Qt::white);
    ring_->paint(p, r, r.width() / 2, AppContext::of(this).onDark);
  }
  void mousePressEvent(QMouseEvent* e) override {
    pressed_ = owner_->onTap_ && e->button() == Qt::LeftButton;
    e->setAccepted(pressed_);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool tap = pressed_ && QRectF(rect()).contains(e->position());
    pressed_ = false;
    if (tap && owner_->onTap_) {
      auto f = owner_->onTap_;
      f();
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (isActivation(e) && owner_->onTap_) {
      if (!e->isAutoRepeat()) {
        auto f = owner_->onTap_;
        f();
      }
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent*) override { ring_->setFocused(true); }
  void focusOutEvent(QFocusEvent*) override { ring_->setFocused(false); }

 private:
  PulseMic* owner_;
  bool pressed_ = false;
  std::unique_ptr<FocusRingPainter> ring_;
};

// The heard-text box in its 36-px band; it fades over 150 ms even with motion
// reduced, and the band keeps its height when empty.
class PulseMic::Heard : public QWidget {
 public:
  explicit Heard(QWidget* parent) : QWidget(parent), fade_(new AppAnimation(this, 0)) {
    fade_->onFrame = [this] { update(); };
    setFixedHeight(36);
  }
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
    const double h = std::min<double>(height(), lineOf(f) + 16);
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

void PulseMic::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  disc_->refresh();
}

bool PulseMic::pulsing() const { return pulse_->running(); }
double PulseMic::pulseValue() const { return pulse_->value(); }
double PulseMic::haloSpread() const { return pulse_->value() * 14; }
double PulseMic::haloOpacity() const { return (1 - pulse_->value()) * 0.4; }
double PulseMic::heardOpacity() const { return band_->opacity(); }

void PulseMic::sync() {
  // Only a listening microphone pulses, and only with motion allowed; any
  // other state stops the halo at once.
  if (state_ != MicState::listening || reduced(this)) {
    pulse_->jumpTo(0);
  } else if (!pulse_->running()) {
    pulse_->repeat(1100);
  }
  applyHalo();
}

void PulseMic::applyHalo() {
  if (!pulse_->running()) {
    // At rest the halo would sit exactly under the opaque disc: nothing shows.
    fx_->setShadow(QRectF(), 0, Qt::transparent, QPointF(), 0);
    return;
  }
  const double spread = haloSpread();
  const QRectF disc = QRectF(disc_->geometry()).adjusted(-spread, -spread, spread, spread);
  fx_->setShadow(disc, disc.width() / 2, withAlpha(micColor(state_), haloOpacity()), QPointF(), 0);
}

QSize PulseMic::sizeHint() const {
  const QSize l = label_->sizeHint();
  const int w = int(std::ceil(std::max({size_, double(l.width()), band_->naturalWidth()})));
  return {w, int(std::ceil(size_)) + 12 + l.height() + 6 + 36};
}

void PulseMic::place() {
  const int s = int(std::ceil(size_));
  disc_->setGeometry((width() - s) / 2, 0, s, s);
  const int lh = label_->heightForWidth(width());
  label_->setGeometry(0, s + 12, width(), lh);
  band_->setGeometry(0, s + 12 + lh + 6, width(), 36);
  applyHalo();
}

void PulseMic::resizeEvent(QResizeEvent*) { place(); }

bool PulseMic::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    AppTextStyle st = label_->style();
    st.color = micLabelColor(AppContext::of(this).onDark);
    label_->setStyle(st);
    sync();  // the platform's animation setting may have changed
    place();
  } else if (e->type() == QEvent::Polish) {
    AppTextStyle st = label_->style();
    st.color = micLabelColor(AppContext::of(this).onDark);
    label_->setStyle(st);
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

XatoSlots::XatoSlots(int mistakes, int limit, bool dark, QWidget* parent)
    : QWidget(parent), mistakes_(mistakes), limit_(limit), dark_(dark) {
  sync(false);
}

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
  const int ms = animate && !reduced(this) ? AppMotion::stateMs : 0;
  for (int i = 0; i < slotCount(); ++i) slots_[size_t(i)]->animateTo(i < mistakes_ ? 1 : 0, ms, AppMotion::kitCurve());
  setAccessibleName(QStringLiteral("Xatolar: %1 / %2").arg(mistakes_).arg(limit_));
  update();
}

double XatoSlots::slotUsed(int i) const { return i >= 0 && i < int(slots_.size()) ? slots_[size_t(i)]->value() : 0; }

QRectF XatoSlots::slotRect(int i) const {
  const double x = 14 + QFontMetricsF(fontOf(this, xatoHeading())).horizontalAdvance(QStringLiteral("XATOLAR")) + 10;
  return {x + i * (kSlot + kSlotGap), (height() - kSlot) / 2, kSlot, kSlot};
}

QSize XatoSlots::sizeHint() const {
  const QFont hf = fontOf(this, xatoHeading()), tf = fontOf(this, xatoTail());
  const double slotsW = slotCount() > 0 ? slotCount() * kSlot + (slotCount() - 1) * kSlotGap : 0;
  const double w = 14 + QFontMetricsF(hf).horizontalAdvance(QStringLiteral("XATOLAR")) + 10 + slotsW + 10 +
                   QFontMetricsF(tf).horizontalAdvance(xatoTailText(limit_)) + 14;
  const double h = std::max({kSlot, lineOf(hf), lineOf(tf) * 1.5}) + 14;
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
  double x = 14 + headW + 10;
  for (int i = 0; i < slotCount(); ++i) {
    const double u = slotUsed(i);
    const QRectF r = slotRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(rgba(AppColors::darkLine), rgba(AppColors::danger), u));
    p.drawRoundedRect(r, 7, 7);
    if (u > 0.01) {
      p.save();
      p.setOpacity(u);
      glyph(p, r, AppIcons::close, 16, Qt::white);
      p.restore();
    }
    x = r.right() + (i + 1 < slotCount() ? kSlotGap : 0);
  }
  x += 10;
  p.setFont(fontOf(this, xatoTail()));
  p.setPen(rgba(AppColors::darkMuted));
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, xatoTailText(limit_));
}

bool XatoSlots::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    updateGeometry();
    update();
  }
  return QWidget::event(e);
}
