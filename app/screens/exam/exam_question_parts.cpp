/*
 * Draws and updates the pieces of one exam question, from plain cards to answer rows and the
 * microphone. Data goes one way: the owner calls a setter, which stores values, passes them to
 * child widgets or starts an animation, and the paint handlers read that stored state. User input
 * goes back through callbacks held by ExamTapTarget, where an empty callback means an inactive
 * control. Option rows and the progress bar take their first value without animating, and blend
 * later changes unless motion is reduced.
 */
#include "screens/exam/exam_question_parts.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/kit_accessible.h"
#include "widgets/focus_keeper.h"
#include "widgets/learner.h"
#include "widgets/retire.h"

namespace {

constexpr QRgb kOrange = 0xFFF28118;
constexpr QRgb kPurple = 0xFF6D1FE0;
constexpr QRgb kRed = 0xFFE5484D;
constexpr int kProgressMs = 450;

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b, and a channel going from
// 0.2 to 0.6 stands at 0.4 when t is 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

bool reduced(const QWidget* w) { return AppContext::of(w).reduceMotion; }

}  // namespace

AppTextStyle examText(AppFamily family, double size, int weight, QColor color, double spacing,
                      std::optional<double> height) {
  AppTextStyle s;
  s.family = family;
  s.size = size;
  s.weight = weight;
  s.color = color;
  s.letterSpacing = spacing;
  s.lineHeight = height;
  return s;
}

// ---------------------------------------------------------------- ExamCard

ExamCard::ExamCard(QWidget* parent) : QWidget(parent) {}

void ExamCard::setColors(QColor fill, QColor border) {
  if (fill == fill_ && border == border_) return;
  fill_ = fill;
  border_ = border;
  update();
}

void ExamCard::setRadius(double r) {
  radius_ = r;
  update();
}

void ExamCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_, 1));
  p.setBrush(fill_);
  // A 1 px pen is centred on the path, so the half-pixel inset keeps the whole border inside the
  // widget instead of clipping its outer half.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

// ---------------------------------------------------------------- ExamTapTarget

ExamTapTarget::ExamTapTarget(QWidget* parent) : QWidget(parent), ring_(this) {
  // A button to readers, before its name makes Qt's plain interface.
  KitAccessible::mark(this, QAccessible::Button);
  setOnTap({});
}

// Keeps handler, focus policy, cursor and kitInactive in step. Replacing one handler with another
// leaves a press under way alone, so the release then runs the new handler.
void ExamTapTarget::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  const bool on = bool(onTap_);
  // Busy while an answer is checked: no Tab stops here, but a focus it has stays (the next question comes into the
  // same rows), so the keyboard goes on where it was.
  setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setProperty("kitInactive", !on);
  // Drops a half-finished click: otherwise a handler set again before the release would fire from
  // the earlier press.
  if (!on) pressed_ = false;
}

void ExamTapTarget::setOnDark(bool onDark) {
  if (onDark_ == onDark) return;
  onDark_ = onDark;
  update();
}

// The ring needs the margin left here: with a 5 px margin, a 74 px wide control has a 64 px body.
// Clicks still count in the margin, as the release tests rect().
QRectF ExamTapTarget::body() const {
  const double m = AppFocus::margin;
  return QRectF(rect()).adjusted(m, m, -m, -m);
}

void ExamTapTarget::paintRing(QPainter& p, double radius) const { ring_.paint(p, QRectF(rect()), radius + 2, onDark_); }

// Runs a copy because the handler can lead back to setOnTap, for example when an answer rebinds
// the rows; assigning onTap_ would then destroy the callable while it runs.
void ExamTapTarget::fire() {
  if (!onTap_) return;
  auto f = onTap_;  // the tap may rebind this control
  f();
}

// A held key repeats, but only its first press fires. Repeats are still accepted so that they do
// not travel on to the parent; with no handler the key is ignored and the parent gets it.
void ExamTapTarget::keyPressEvent(QKeyEvent* e) {
  const bool activation = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  if (activation && onTap_) {
    if (!e->isAutoRepeat()) fire();
    e->accept();
    return;
  }
  e->ignore();
}

void ExamTapTarget::mousePressEvent(QMouseEvent* e) {
  if (!onTap_ || e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  pressed_ = true;
  e->accept();
}

// pressed_ is cleared before the position test, so letting go outside cancels the click and leaves
// nothing armed for the next one.
void ExamTapTarget::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) {
    e->ignore();
    return;
  }
  pressed_ = false;
  if (rect().contains(e->position().toPoint())) fire();
}

void ExamTapTarget::focusInEvent(QFocusEvent* e) {
  ring_.setFocused(true);
  QWidget::focusInEvent(e);
}

void ExamTapTarget::focusOutEvent(QFocusEvent* e) {
  ring_.setFocused(false);
  QWidget::focusOutEvent(e);
}

// ---------------------------------------------------------------- ExamCounterRow

ExamCounterRow::ExamCounterRow(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ExamCounterRow::setData(const QString& counter, const QString& range, bool deep, const ExamPalette& palette) {
  counter_ = counter;
  range_ = range;
  deep_ = deep;
  palette_ = palette;
  setAccessibleName(counter + QStringLiteral(", ") + range);
  updateGeometry();
  update();
}

QSize ExamCounterRow::sizeHint() const { return {320, 28}; }

void ExamCounterRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = AppContext::of(this).textScale;
  const QFont counterFont = AppFonts::font(examText(AppFamily::manrope, 12, 800, palette_.muted, 0.6), scale);
  const QFont pillFont = AppFonts::font(examText(AppFamily::manrope, 11.5, 800, palette_.accent), scale);
  const QFontMetricsF pm(pillFont);
  // The pill is its text plus 12 px on each side, capped at 62 percent of the row so the counter
  // keeps some room. In a 320 px row, a 100 px text gives a 124 px pill; the cap is 198.4 px, and
  // longer text is elided.
  const double pillW = std::min(double(width()) * 0.62, pm.horizontalAdvance(range_) + 24);
  const QRectF pill(width() - pillW, (height() - 26) / 2.0, pillW, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(deep_ ? QColor::fromRgba(kOrange) : palette_.border);
  p.drawRoundedRect(pill, 13, 13);
  p.setFont(pillFont);
  p.setPen(deep_ ? QColor(Qt::white) : palette_.accent);
  p.drawText(pill.adjusted(12, 0, -12, 0), Qt::AlignCenter, pm.elidedText(range_, Qt::ElideRight, pill.width() - 24));
  p.setFont(counterFont);
  p.setPen(palette_.muted);
  const QRectF left(0, 0, std::max(0.0, pill.left() - 10), height());
  p.drawText(left, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(counterFont).elidedText(counter_, Qt::ElideRight, left.width()));
}

// ---------------------------------------------------------------- ExamProgressBar

ExamProgressBar::ExamProgressBar(QWidget* parent) : QWidget(parent), fill_(new AppAnimation(this, 0)) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  fill_->onFrame = [this] { update(); };
}

// Percent becomes a fraction held to 0..1: 45 gives 0.45, 130 gives 1. The first value is set at
// once, so a newly shown bar does not sweep up from empty.
void ExamProgressBar::setPercent(qint64 percent) {
  const double target = std::clamp(double(percent) / 100.0, 0.0, 1.0);
  if (!set_ || reduced(this)) {
    set_ = true;
    fill_->jumpTo(target);
    return;
  }
  // The owner sends the percentage on every bind; without this check a rebind halfway would start
  // the 450 ms again.
  if (target == fill_->target()) return;
  fill_->animateTo(target, kProgressMs, AppMotion::kitCurve());
}

void ExamProgressBar::setTrack(QColor track) {
  track_ = track;
  update();
}

double ExamProgressBar::fraction() const { return fill_->value(); }
double ExamProgressBar::targetFraction() const { return fill_->target(); }

void ExamProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(track_);
  p.drawRoundedRect(r, 3, 3);
  const double w = r.width() * fill_->value();
  if (w <= 0) return;
  // The gradient spans the whole bar, not the filled part, so colours stay in place as the fill
  // grows: at 50 percent the fill ends halfway between purple and orange.
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, QColor::fromRgba(kPurple));
  g.setColorAt(1, QColor::fromRgba(kOrange));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(r.left(), r.top(), w, r.height()), 3, 3);
}

// ---------------------------------------------------------------- ExamSpeakerButton

ExamSpeakerButton::ExamSpeakerButton(QWidget* parent) : ExamTapTarget(parent) {
  const int side = 64 + 2 * AppFocus::margin;
  setFixedSize(side, side);
  setAccessibleName(QStringLiteral("Savolni ovozda eshitish"));
}

void ExamSpeakerButton::setSpeaking(bool speaking) {
  if (speaking == speaking_) return;
  speaking_ = speaking;
  update();
}

QColor ExamSpeakerButton::fillColor() const { return QColor::fromRgba(speaking_ ? kOrange : kPurple); }

void ExamSpeakerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintRing(p, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawEllipse(body());
  p.setFont(AppIcons::font(30));
  p.setPen(Qt::white);
  p.drawText(body(), Qt::AlignCenter, QString(QChar(AppIcons::volumeUp)));
}

// ---------------------------------------------------------------- ExamPromptCard

ExamPromptCard::ExamPromptCard(QWidget* parent)
    : ExamCard(parent),
      speaker_(new ExamSpeakerButton(this)),
      caption_(new AppText(QString(), AppTextStyle(), this)),
      prompt_(new AppText(QString(), AppTextStyle(), this)),
      layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(22, 22, 22, 24);
  layout_->setSpacing(0);
  layout_->addWidget(speaker_, 0, Qt::AlignHCenter);
  layout_->addSpacing(6);
  caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layout_->addWidget(caption_);
  layout_->addSpacing(12);
  prompt_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layout_->addWidget(prompt_);
}

// Runs on every bind and again when compactness flips, so it sets the margins both ways. The
// speaker's tap handler is not touched here: the question view binds it once.
void ExamPromptCard::setData(const QString& prompt, bool speaking, bool compact, const ExamPalette& palette) {
  setColors(palette.surface, palette.border);
  speaker_->setSpeaking(speaking);
  speaker_->setOnDark(palette.isNight());
  caption_->setText(speaking ? QStringLiteral("OVOZ IJRO ETILMOQDA...") : QStringLiteral("BOSIB ESHITING"));
  caption_->setStyle(examText(AppFamily::manrope, 11, 800, palette.muted, 0.6));
  prompt_->setText(prompt);
  prompt_->setStyle(examText(AppFamily::sora, compact ? 19 : 24, 800, palette.text, 0, 1.25));
  const int pad = compact ? 16 : 22;
  layout_->setContentsMargins(pad, compact ? 16 : 22, pad, compact ? 18 : 24);
}

QString ExamPromptCard::caption() const { return caption_->text(); }
QString ExamPromptCard::prompt() const { return prompt_->text(); }

// ---------------------------------------------------------------- ExamOptionRow

ExamOptionRow::ExamOptionRow(QWidget* parent) : ExamTapTarget(parent), blend_(new AppAnimation(this, 1)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  blend_->onFrame = [this] { update(); };
}

// Reads palette_, so setData must store the new palette before it calls this. The plain look is
// the return after the switch.
ExamOptionRow::Look ExamOptionRow::lookFor(ExamOptionMark mark) const {
  const QColor white(Qt::white);
  switch (mark) {
    case ExamOptionMark::wrong:
      return {QColor::fromRgba(kRed), palette_.wrongFill, QColor::fromRgba(kRed), white};
    case ExamOptionMark::correct:
      return {palette_.success, palette_.isNight() ? palette_.surfaceAlt : QColor::fromRgba(0xFFE9F7F1),
              palette_.success, white};
    case ExamOptionMark::plain:
      break;
  }
  return {palette_.border, palette_.optionFill, palette_.border, palette_.accent};
}

// The look on screen at this moment: at blend 0 it equals from_, at 1 to_. Painting, borderColor()
// and fillColor() share it, so they agree even halfway through a change.
ExamOptionRow::Look ExamOptionRow::current() const {
  const double t = blend_->value();
  return {mix(from_.border, to_.border, t), mix(from_.fill, to_.fill, t), mix(from_.square, to_.square, t),
          mix(from_.letter, to_.letter, t)};
}

// A first value or reduced motion jumps straight to the new look, a new mark blends towards it,
// and the same mark only takes over new colours. mark_ is compared with the argument, so it must
// be stored after that choice.
void ExamOptionRow::setData(const ExamOption& option, ExamOptionMark mark, const ExamPalette& palette) {
  const bool textChanged = option.text != option_.text || option.letter != option_.letter;
  option_ = option;
  palette_ = palette;
  setOnDark(palette.isNight());
  const Look target = lookFor(mark);
  if (!set_ || reduced(this)) {
    from_ = to_ = target;
    blend_->jumpTo(1);
  } else if (mark != mark_) {
    // Starts from the colours now shown, so a mark that changes halfway through a blend does not
    // jump. current() has to be read before to_ is replaced and the blend goes back to 0.
    from_ = current();
    to_ = target;
    blend_->jumpTo(0);
    blend_->animateTo(1, AppMotion::stateMs);
  } else {
    to_ = target;  // a palette change with the same mark
    if (!blend_->running()) from_ = target;
  }
  set_ = true;
  mark_ = mark;
  setAccessibleName(option.letter + QStringLiteral(". ") + option.text);
  if (textChanged) updateGeometry();
  update();
}

QColor ExamOptionRow::borderColor() const { return current().border; }
QColor ExamOptionRow::fillColor() const { return current().fill; }

// Used both for measuring in heightForWidth and for drawing in paintEvent; the two must share font
// and scale or wrapped text would not fit its row.
QFont ExamOptionRow::textFont() const {
  return AppFonts::font(examText(AppFamily::manrope, 15, 700, palette_.text), AppContext::of(this).textScale);
}

// Row: margin | 14 | square 32 | 12 | text | (12 | "Xato") | 14 | margin
double ExamOptionRow::textWidth(int w) const {
  // Must mirror the positions in paintEvent. With a 5 px margin, a 320 px row leaves 320 - 10 - 14
  // - 32 - 12 - 14 = 238 px for text, and 186 once the 40 px "Xato" and its 12 px gap are taken
  // off. The floor of 40 keeps the width positive in a very narrow row.
  const double xato = mark_ == ExamOptionMark::wrong ? 12 + 40 : 0;
  return std::max(40.0, w - 2.0 * AppFocus::margin - 14 - 32 - 12 - xato - 14);
}

// Lays the text out in a very tall box so that only the width limits it, then adds 15 px above and
// below, with a minimum of 54. With 5 px margins, a 20 px text gives 54 + 10 = 64, and a 40 px
// text 70 + 10 = 80.
int ExamOptionRow::heightForWidth(int w) const {
  const QFontMetricsF fm(textFont());
  const QRectF r = fm.boundingRect(QRectF(0, 0, textWidth(w), 10000), Qt::TextWordWrap, option_.text);
  const double body = std::max(54.0, r.height() + 2 * 15);
  return int(std::ceil(body)) + 2 * AppFocus::margin;
}

QSize ExamOptionRow::sizeHint() const { return {320, heightForWidth(320)}; }
QSize ExamOptionRow::minimumSizeHint() const { return {160, 54 + 2 * AppFocus::margin}; }

void ExamOptionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Look look = current();
  const QRectF b = body();
  paintRing(p, 14);
  p.setPen(QPen(look.border, 1.5));
  p.setBrush(look.fill);
  p.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
  const QRectF square(b.left() + 14, b.center().y() - 16, 32, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(look.square);
  p.drawRoundedRect(square, 9, 9);
  const double scale = AppContext::of(this).textScale;
  p.setFont(AppFonts::font(examText(AppFamily::sora, 14, 800, look.letter), scale));
  p.setPen(look.letter);
  p.drawText(square, Qt::AlignCenter, option_.letter);
  // The edge the text may reach; the "Xato" column moves it 52 px inwards so long answers wrap
  // before the label.
  double right = b.right() - 14;
  if (mark_ == ExamOptionMark::wrong) {
    p.setFont(AppFonts::font(examText(AppFamily::manrope, 12, 800, palette_.dangerText), scale));
    p.setPen(palette_.dangerText);
    const QRectF xato(right - 40, b.top(), 40, b.height());
    p.drawText(xato, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Xato"));
    right = xato.left() - 12;
  }
  p.setFont(textFont());
  p.setPen(palette_.text);
  const QRectF textRect(square.right() + 12, b.top(), std::max(0.0, right - square.right() - 12), b.height());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, option_.text);
}

// ---------------------------------------------------------------- ExamOptionsColumn

ExamOptionsColumn::ExamOptionsColumn(QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), heading_(new AppText(QStringLiteral("YOKI VARIANTNI BOSING"), AppTextStyle(), this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(4);
  layout_->addWidget(heading_);
  layout_->addSpacing(4);
  // The stretch must stay the last item, as rows are inserted just before it; it takes the spare
  // height and keeps the rows at the top.
  layout_->addStretch(1);
}

void ExamOptionsColumn::setData(const QList<ExamOption>& options, qint64 wrongIndex, qint64 correctIndex, bool busy,
                                const ExamPalette& palette, std::function<void(qint64)> onOption) {
  heading_->setStyle(examText(AppFamily::manrope, 11, 800, palette.muted, 0.6));
  // The row chosen may be among those that go; the focus it had goes to the last row that stays.
  while (rows_.size() > options.size()) {
    ExamOptionRow* gone = rows_.takeLast();
    if (gone->hasFocus() && !rows_.isEmpty()) AppFocus::give(rows_.last(), AppFocus::ringShown());
    // Not deleted on the spot: a tap on this very row can be what led here, and its handler would
    // still be running.
    AppRetire::later(gone);
  }
  while (rows_.size() < options.size()) {
    auto* row = new ExamOptionRow(this);
    // Goes before the trailing stretch: heading, spacer and stretch make 3 items, so the first row
    // goes in at 2 and the next at 3.
    layout_->insertWidget(layout_->count() - 1, row);
    rows_.append(row);
  }
  // Each row is bound again, new or reused. An index equal to both wrongIndex and correctIndex
  // shows as wrong, since that test comes first.
  for (qsizetype i = 0; i < options.size(); ++i) {
    const ExamOption& o = options.at(i);
    // Marked and reported by the option's own index field, not its position.
    const ExamOptionMark mark = o.index == wrongIndex     ? ExamOptionMark::wrong
                                : o.index == correctIndex ? ExamOptionMark::correct
                                                          : ExamOptionMark::plain;
    ExamOptionRow* row = rows_.at(i);
    row->setData(o, mark, palette);
    if (busy || !onOption) {
      row->setOnTap({});
    } else {
      // Copied out because o refers into the caller's list, which may be gone by the time of the
      // tap.
      const qint64 index = o.index;
      row->setOnTap([onOption, index] { onOption(index); });
    }
  }
}

// ---------------------------------------------------------------- ExamMicCard

namespace {
MicState kitState(ExamMicState s) {
  switch (s) {
    case ExamMicState::listening:
      return MicState::listening;
    case ExamMicState::done:
      return MicState::done;
    case ExamMicState::idle:
    case ExamMicState::unavailable:
      break;
  }
  return MicState::idle;
}
}  // namespace

ExamMicCard::ExamMicCard(QWidget* parent)
    : ExamCard(parent),
      pulse_(nullptr),
      unavailable_(new QWidget(this)),
      crossedMic_(new QLabel(QString(QChar(AppIcons::micOff)), unavailable_)),
      unavailableText_(new AppText(QStringLiteral("Mikrofon mavjud emas"), AppTextStyle(), unavailable_)),
      hint_(new AppText(QString(), AppTextStyle(), this)),
      message_(new AppText(QString(), AppTextStyle(), this)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 18, 18, 18);
  lay->setSpacing(10);
  // With its twin at the end, this centres the contents vertically when the card is taller than
  // they are. pulse_ and unavailable_ both sit in the layout, and the hidden one takes no room.
  lay->addStretch(1);
  pulse_ = new PulseMic(MicState::idle, {}, QString(), 58, this);
  lay->addWidget(pulse_);  // full width: it centres its disc and label itself
  auto* ul = new QVBoxLayout(unavailable_);
  ul->setContentsMargins(0, 0, 0, 0);
  ul->setSpacing(8);
  crossedMic_->setFont(AppIcons::font(40));
  crossedMic_->setAlignment(Qt::AlignCenter);
  crossedMic_->setFixedSize(58, 58);
  ul->addWidget(crossedMic_, 0, Qt::AlignHCenter);
  unavailableText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  ul->addWidget(unavailableText_);
  lay->addWidget(unavailable_);
  hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lay->addWidget(hint_);
  message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lay->addWidget(message_);
  lay->addStretch(1);
}

// Shows either the pulsing microphone or the crossed-out one and sets the hint to match. The given
// handler is passed on only when the microphone is available and not busy; an absent message hides
// its line so that it leaves no gap.
void ExamMicCard::setData(ExamMicState state, const std::optional<QString>& heard,
                          const std::optional<QString>& message, bool busy, const ExamPalette& palette,
                          std::function<void()> onMic) {
  setColors(palette.surfaceAlt, palette.border);
  const bool unavailable = state == ExamMicState::unavailable;
  unavailable_->setVisible(unavailable);
  pulse_->setVisible(!unavailable);
  QPalette pal = crossedMic_->palette();
  pal.setColor(QPalette::WindowText, palette.muted);
  crossedMic_->setPalette(pal);
  unavailableText_->setStyle(examText(AppFamily::manrope, 14, 800, palette.text));
  if (!unavailable) {
    pulse_->setState(kitState(state));
    pulse_->setHeard(heard.value_or(QString()));
    pulse_->setOnTap(busy ? std::function<void()>() : std::move(onMic));  // withheld while busy
  }
  hint_->setText(unavailable ? QStringLiteral("Variantni bosing") : QStringLiteral("Gapirib javob bering"));
  hint_->setStyle(examText(AppFamily::manrope, 12.5, 600, palette.muted, 0, 1.45));
  message_->setVisible(message.has_value());
  message_->setText(message.value_or(QString()));
  message_->setStyle(examText(AppFamily::manrope, 13, 800, palette.dangerText, 0, 1.45));
}

QString ExamMicCard::hint() const { return hint_->text(); }
// isVisibleTo asks whether the line would show if the card did, so the answer holds before the
// card itself is on screen.
QString ExamMicCard::message() const { return message_->isVisibleTo(this) ? message_->text() : QString(); }
bool ExamMicCard::unavailableShown() const { return unavailable_->isVisibleTo(this); }
