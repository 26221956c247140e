/*
 * Turns sums, payment states, names and counts into texts and colour pairs through free functions,
 * then shows them in small widgets. The two chips share one style builder, one size function and
 * one paint function, so the size a layout reserves fits what is drawn. MoneyRow leaves its texts
 * to two AppText children and gets both their placement and its own height from one routine. The
 * chips and the row react to the AppContext event because their sizes follow the text scale.
 * ChoiceSlot holds the selected value itself, and a tap reaches its owner through a queued call.
 */
#include "widgets/money_widgets.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/finance_repository.h"
#include "core/formatting.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "widgets/app_text.h"

namespace {

ChipPalette pair(QRgb background, QRgb foreground) {
  return {QColor::fromRgba(background), QColor::fromRgba(foreground)};
}

AppTextStyle pillStyle(double size, QColor color, bool tabular) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = 800;
  s.lineHeight = 1.2;
  s.color = color;
  s.tabular = tabular;
  return s;
}

// Read afresh at each measurement and paint instead of being stored, so a changed scale needs no
// bookkeeping here.
double scaleOf(const QWidget* w) { return AppContext::of(w).textScale; }

constexpr int pillPadX = 10;
constexpr int pillPadY = 4;

// Rounds the text up and adds padding plus one spare pixel of width. At scale 1 a size 11 text
// gives 11 * 1.2 = 13.2, rounded up to 14, plus 8, so the pill is 22 high.
QSize pillSize(const QWidget* w, const QString& text, const AppTextStyle& st) {
  const double s = scaleOf(w);
  const double tw = AppText::measure(text, st, s);
  return {int(std::ceil(tw)) + 2 * pillPadX + 1, int(std::ceil(st.size * 1.2 * s)) + 2 * pillPadY};
}

// The style must have the size and tabular flag given to pillSize, or the text may not fit the
// reserved width. A radius of half the height makes the ends full half circles.
void paintPill(QWidget* w, const ChipPalette& pal, const QString& text, const AppTextStyle& st) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal.background);
  const QRectF r = w->rect();
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(pal.foreground);
  p.setFont(AppFonts::font(st, scaleOf(w)));
  AppTextPaint::drawIn(p, r.adjusted(pillPadX, 0, -pillPadX, 0), Qt::AlignCenter, text);
}

// First user-perceived character of a word, upper-cased.
QString firstGrapheme(const QString& word) {
  // Cutting at a grapheme boundary keeps surrogate pairs and combining marks whole. If no boundary
  // is found the result is -1, and one UTF-16 unit is taken instead.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = finder.toNextBoundary();
  return word.left(end > 0 ? end : 1).toUpper();
}

// Uses at most the first two words, so "Ali Vali Karim" gives "AV" and "Ali" gives "A". A blank
// name gives "?".
QString initialsOfName(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("?");
  if (parts.size() == 1) return firstGrapheme(parts[0]);
  return firstGrapheme(parts[0]) + firstGrapheme(parts[1]);
}

}  // namespace

std::optional<QString> sumError(const QString& typed) {
  const QString cleaned = cleanSum(typed);
  if (cleaned.isEmpty()) return QStringLiteral("Summa kiritilmagan");
  // The sign is looked for in the typed text, so this check does not depend on what cleanSum does
  // with a minus.
  if (typed.trimmed().startsWith(QLatin1Char('-'))) return QStringLiteral("Summa manfiy bo'lmasin");
  // Digits are required on both sides of a dot: "5" and "5.25" match, ".5" and "5." do not.
  static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
  if (!plain.match(cleaned).hasMatch()) return QStringLiteral("Summa noto'g'ri");
  return std::nullopt;
}

QString sumInputText(const QString& amount) {
  const qsizetype dot = amount.indexOf(QLatin1Char('.'));
  const QString whole = formatMoney(amount);
  if (dot < 0) return whole;
  const QString fraction = amount.mid(dot + 1);
  // An empty fraction also counts as zero, so "1500." and "1500.00" both show the whole part
  // alone.
  const bool zero = std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == QLatin1Char('0'); });
  return zero ? whole : whole + QLatin1Char('.') + fraction;
}

ChipPalette paymentStatusPalette(PaymentStatusKind kind) {
  switch (kind) {
    case PaymentStatusKind::bloklangan: return pair(AppColors::ink, AppColors::white);
    case PaymentStatusKind::faol: return pair(0xFFE9F7F1, AppColors::success);
    case PaymentStatusKind::kechikkan: return pair(0xFFFCE9EA, AppColors::danger);
    case PaymentStatusKind::muddat: return pair(AppColors::page, AppColors::faintText);
  }
  // Reached only by a value outside the listed kinds; it gets the same colours as muddat.
  return pair(AppColors::page, AppColors::faintText);
}

ChipPalette avatarPalette(const QString& name) {
  static const ChipPalette pairs[4] = {
      pair(AppColors::brandTint, AppColors::brand),
      pair(0xFFE9F7F1, AppColors::success),
      pair(0xFFFDEEDC, AppColors::accentHover),
      pair(0xFFFCE9EA, AppColors::danger),
  };
  // The same first letter gives the same colours: "A" is 65, and 65 % 4 = 1 picks the second pair.
  // The empty test must come first, since at(0) needs a character.
  const int index = name.isEmpty() ? 0 : int(name.at(0).unicode() % 4);
  return pairs[index];
}

QString overdueText(qint64 count) { return QStringLiteral("Muddati o'tgan: ") + QString::number(count); }

ChipPalette overduePalette(qint64 count) {
  return count == 0 ? pair(0xFFE9F7F1, AppColors::success) : pair(0xFFFCE9EA, AppColors::danger);
}

// ---------------------------------------------------------------- status chip

PaymentStatusChip::PaymentStatusChip(PaymentStatusKind kind, const QString& label, QWidget* parent)
    : QWidget(parent), kind_(kind), label_(label) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
}

void PaymentStatusChip::setStatus(PaymentStatusKind kind, const QString& label) {
  kind_ = kind;
  label_ = label;
  setAccessibleName(label);
  // A new label can change the wanted width, while a new kind may change only the colours, so both
  // a layout pass and a repaint are requested.
  updateGeometry();
  update();
}

QSize PaymentStatusChip::sizeHint() const {
  // Nothing is drawn here, so the colour is arbitrary; the size and tabular flag must match those
  // in paintEvent.
  return pillSize(this, label_, pillStyle(11, Qt::black, false));
}

void PaymentStatusChip::paintEvent(QPaintEvent*) {
  const ChipPalette pal = paymentStatusPalette(kind_);
  paintPill(this, pal, label_, pillStyle(11, pal.foreground, false));
}

bool PaymentStatusChip::event(QEvent* e) {
  // The size hint depends on the text scale, so the layout has to ask for it again when the
  // context changes.
  if (e->type() == AppContext::eventType()) updateGeometry();
  return QWidget::event(e);
}

// ---------------------------------------------------------------- avatar

InitialsAvatar::InitialsAvatar(const QString& name, double size, QWidget* parent)
    : QWidget(parent), name_(name), initials_(initialsOfName(name)), size_(size) {
  // Rounding up keeps a fractional disc inside the widget: a size of 35.5 is drawn in a 36 by 36
  // square.
  const int d = int(std::ceil(size));
  setFixedSize(d, d);
  setAccessibleName(name);
}

void InitialsAvatar::setName(const QString& name) {
  name_ = name;
  initials_ = initialsOfName(name);
  setAccessibleName(name);
  update();
}

QString InitialsAvatar::initials() const { return initials_; }

QSize InitialsAvatar::sizeHint() const {
  const int d = int(std::ceil(size_));
  return {d, d};
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
  const ChipPalette pal = avatarPalette(name_);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal.background);
  const QRectF r(0, 0, size_, size_);
  p.drawEllipse(r);
  AppTextStyle st;
  st.family = AppFamily::manrope;
  // The letters grow with the disc: a size of 40 gives 14.4.
  st.size = 0.36 * size_;
  st.weight = 800;
  // The disc has a fixed size, so its letters do not follow the text scale.
  p.setFont(AppFonts::font(st, 1.0));
  p.setPen(pal.foreground);
  AppTextPaint::drawIn(p, r, Qt::AlignCenter, initials_);
}

// ---------------------------------------------------------------- money row

namespace {

AppTextStyle rowLabelStyle(bool emphasised) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = emphasised ? 14 : 13.5;
  s.weight = emphasised ? 800 : 600;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(emphasised ? AppColors::ink : AppColors::mutedText);
  return s;
}

AppTextStyle rowAmountStyle(bool emphasised, QColor color) {
  AppTextStyle s;
  s.family = emphasised ? AppFamily::sora : AppFamily::manrope;
  s.size = emphasised ? 15 : 13.5;
  s.weight = 800;
  s.lineHeight = 1.3;
  s.color = color;
  s.tabular = true;
  return s;
}

constexpr int rowGap = 12;

int rowPadY(bool emphasised) { return emphasised ? 12 : 9; }

}  // namespace

MoneyRow::MoneyRow(const QString& label, const QString& amount, QColor amountColor, bool emphasised,
                   QWidget* parent)
    : QWidget(parent),
      label_(new AppText(label, rowLabelStyle(emphasised), this)),
      amount_(new AppText(amount + QStringLiteral(" so'm"), rowAmountStyle(emphasised, amountColor), this)),
      emphasised_(emphasised) {
  label_->setMaxLines(3);
  amount_->setMaxLines(2);
  amount_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The texts can wrap, so the row's height depends on the width it is given.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

void MoneyRow::setAmount(const QString& amount, QColor amountColor) {
  amount_->setText(amount + QStringLiteral(" so'm"));
  amount_->setStyle(rowAmountStyle(emphasised_, amountColor));
  // Placed here directly because a new text may leave the row's size unchanged, and then no
  // resizeEvent would follow.
  place(width(), true);
  updateGeometry();
}

void MoneyRow::setLabel(const QString& label) {
  label_->setText(label);
  place(width(), true);
  updateGeometry();
}

// The amount takes its natural width up to two thirds of the row, and the label gets the rest
// after the gap. In a plain row 300 wide with an amount of 90, the label gets 300 - 90 - 12 = 198.
// If the label is 36 high and the amount 18, the amount sits at y = 9 + 9 = 18 and the row needs
// 36 + 18 = 54. With apply false nothing moves, so size queries can use it.
int MoneyRow::place(int width, bool apply) const {
  const int pad = rowPadY(emphasised_);
  // The lower bound of 1 keeps the widths positive when the row has no width yet.
  const int maxAmount = std::max(1, width * 2 / 3);
  const int amountW = std::min(maxAmount, amount_->sizeHint().width());
  const int labelW = std::max(1, width - amountW - rowGap);
  const int lh = label_->heightForWidth(labelW);
  const int ah = amount_->heightForWidth(amountW);
  const int inner = std::max(lh, ah);
  if (apply) {
    label_->setGeometry(0, pad + (inner - lh) / 2, labelW, lh);
    amount_->setGeometry(width - amountW, pad + (inner - ah) / 2, amountW, ah);
  }
  return inner + 2 * pad;
}

int MoneyRow::heightForWidth(int w) const { return place(w, false); }

QSize MoneyRow::sizeHint() const {
  // The two thirds limit still applies at this width: a label of 100 and an amount of 300 give
  // 412, where the amount is held to 274.
  const int w = label_->sizeHint().width() + rowGap + amount_->sizeHint().width();
  return {w, place(w, false)};
}

void MoneyRow::resizeEvent(QResizeEvent*) { place(width(), true); }

bool MoneyRow::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    place(width(), true);
    updateGeometry();
  }
  return QWidget::event(e);
}

void MoneyRow::paintEvent(QPaintEvent*) {
  if (emphasised_) return;
  QPainter p(this);
  p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
  // Half a pixel up centres the one-pixel line on the widget's last row of pixels.
  p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// ---------------------------------------------------------------- overdue chip

OverdueChip::OverdueChip(qint64 count, QWidget* parent) : QWidget(parent), count_(count) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(overdueText(count));
}

void OverdueChip::setCount(qint64 count) {
  count_ = count;
  setAccessibleName(overdueText(count));
  updateGeometry();
  update();
}

// Tabular here and in paintEvent alike, so the measured and drawn digits have the same widths.
QSize OverdueChip::sizeHint() const { return pillSize(this, text(), pillStyle(11.5, Qt::black, true)); }

void OverdueChip::paintEvent(QPaintEvent*) {
  const ChipPalette pal = overduePalette(count_);
  paintPill(this, pal, text(), pillStyle(11.5, pal.foreground, true));
}

bool OverdueChip::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) updateGeometry();
  return QWidget::event(e);
}

// ---------------------------------------------------------------- choice slot

ChoiceSlot::ChoiceSlot(std::vector<ChoicePills::Option> options, QVariant value,
                       std::function<void(const QVariant&)> onChanged, bool enabled, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), value_(std::move(value)), onChanged_(std::move(onChanged)),
      enabled_(enabled) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // The tap lands after the owner may have changed this slot, so it goes through a guard.
  QPointer<ChoiceSlot> self(this);
  // The pointer is tested when the tap arrives and again when the queued call runs, as the slot
  // may be destroyed in between.
  pills_ = new ChoicePills(options_, value_, [self](const QVariant& v) {
    if (self) QMetaObject::invokeMethod(self, [self, v] { if (self) self->pick(v); }, Qt::QueuedConnection);
  }, true, this);
  lay->addWidget(pills_);
  pills_->setEnabled(enabled_);
}

// The pills stay: the chosen one keeps its focus, its ring and its place in
// the Tab order; only the selection moves.
void ChoiceSlot::setValue(const QVariant& value) {
  // Does not call onChanged_, so an owner can set a value from its own data without being notified
  // back.
  if (value == value_) return;
  value_ = value;
  pills_->setValue(value_);
}

// Disabled pills look the same, do nothing and cannot take the focus.
void ChoiceSlot::setPillsEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  pills_->setEnabled(enabled_);
}

void ChoiceSlot::pick(const QVariant& value) {
  // Checked again at this point because the slot may have been disabled while a tap was waiting in
  // the queue.
  if (!enabled_) return;
  // The value is stored before the owner is told, so value() is already current inside the
  // callback. Picking the value already selected moves nothing but still calls onChanged_.
  setValue(value);
  if (onChanged_) onChanged_(value);
}
