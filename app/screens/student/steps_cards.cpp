/*
 * Builds and paints the pieces of a student's step page: the gradient header band, its loading
 * skeleton, the cards, and the sheet showing a past step. The header is long-lived and takes new
 * values through setters, while the step cards read a StepContent in their constructors and are
 * replaced when it changes. Child texts, pills and buttons sit in layouts, and paintEvent draws
 * what lies behind them. The past-step sheet alone watches a provider and rebuilds its scrolled
 * body from the provider's state. Paddings and arrangements that depend on the window are
 * recomputed on resize.
 */
#include "screens/student/steps_cards.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/api_exception.h"
#include "screens/student/steps_section.h"
#include "screens/student/student_notifications.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/wrap_row.h"
#include "widgets/retire.h"

namespace {

// fromRgba() keeps the alpha byte, while the plain QColor(QRgb) constructor drops it and makes the
// colour opaque. The half-faded header texts (0xD9FFFFFF) depend on this.
QColor rgba(QRgb c) { return QColor::fromRgba(c); }

constexpr QRgb kOrange = 0xFFF28118;
constexpr QRgb kViolet = 0xFF5B0EC7;
constexpr QRgb kLilac = 0xFFEFE6FD;
constexpr QRgb kDevFill = 0xFFFDEEDC;
constexpr QRgb kDevAccent = 0xFFD96D0A;
constexpr QRgb kPaleOrange = 0xFFFFF4E8;

// Must be called from the widget's own paintEvent, since it opens a painter on it. The half-pixel
// inset puts the 1 px pen on pixel centres, so the border is sharp and its outer half is not
// clipped at the widget's edge.
void whiteCard(QWidget* w, QRgb fill = AppColors::white, QRgb border = AppColors::line) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(rgba(border), 1));
  p.setBrush(rgba(fill));
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// A rounded label in its own colours.
class Pill : public QWidget {
 public:
  Pill(const QString& text, QRgb fg, QRgb bg, QWidget* parent = nullptr) : QWidget(parent), bg_(bg) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(10, 4, 10, 4);
    text_ = new AppText(text, stepsText(12, 800, fg), this);
    l->addWidget(text_);
    // Maximum lets the pill shrink but not grow past its size hint, so a row with spare width
    // leaves it hugging its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }
  // The width is the measured text rounded up, plus the two 10 px margins and one spare pixel: a
  // text 40.2 wide gives 41 + 21 = 62. Measuring uses the current text scale, so the pill grows
  // with enlarged text. The 8 added to the height are the 4 px margins above and below.
  QSize sizeHint() const override {
    const double w = AppText::measure(text_->text(), text_->style(), AppContext::of(this).textScale);
    return {int(std::ceil(w)) + 21, text_->sizeHint().height() + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(bg_));
    // A radius of half the height turns both ends into half circles whatever the text scale makes
    // the height.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }

 private:
  QRgb bg_;
  AppText* text_;
};

// A glyph of the icon font at a size and colour.
class Glyph : public QWidget {
 public:
  Glyph(char16_t icon, double size, QRgb colour, QWidget* parent = nullptr)
      : QWidget(parent), icon_(icon), size_(size), colour_(colour) {
    setFixedSize(int(size), int(size));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(AppIcons::font(size_));
    p.setPen(rgba(colour_));
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(icon_)));
  }

 private:
  char16_t icon_;
  double size_;
  QRgb colour_;
};

// Returns a label without a parent; the layout it is added to gives it one.
QLabel* selectableText(const QString& text, const AppTextStyle& style) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  // Plain text is forced because QLabel otherwise guesses the format, and a text containing
  // something like a tag would be rendered as markup instead of shown as written.
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  l->setFont(AppFonts::font(style));
  QPalette pal = l->palette();
  // The style's colour is dereferenced here, so the style passed in must have one set; stepsText()
  // always sets it.
  pal.setColor(QPalette::WindowText, *style.color);
  l->setPalette(pal);
  l->setObjectName(QStringLiteral("specialText"));
  return l;
}

}  // namespace

// Colours are ARGB, so the top byte matters: 0xD9FFFFFF is white at 217/255, about 85 %, and a
// value with a zero top byte would draw nothing.
AppTextStyle stepsText(double size, int weight, QRgb colour) {
  AppTextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = rgba(colour);
  return s;
}

// ---------------------------------------------------------------- header

StepsHeader::StepsHeader(std::function<void(int)> onStep, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stepsHeader"));
  layout_ = new QVBoxLayout(this);
  layout_->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addSpacing(42 + 12);  // the initials circle is painted here
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  phase_ = new AppText(QString(), stepsText(13, 600, 0xD9FFFFFF));
  phase_->setObjectName(QStringLiteral("stepsPhase"));
  step_ = new AppText(QString(), stepsText(20, 800, AppColors::white).display());
  step_->setObjectName(QStringLiteral("stepsStep"));
  lines->addWidget(phase_);
  lines->addWidget(step_);
  row->addLayout(lines, 1);
  // The number and its caption share this box, so hiding the box removes both together.
  percentBox_ = new QWidget;
  auto* pl = new QVBoxLayout(percentBox_);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(2);
  percent_ = new AppText(QString(), stepsText(20, 800, AppColors::white).display());
  percent_->setObjectName(QStringLiteral("stepsPercent"));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  auto* mine = new AppText(QStringLiteral("foizim"), stepsText(12, 600, 0xD9FFFFFF));
  mine->setAlignment(Qt::AlignRight | Qt::AlignTop);
  pl->addWidget(percent_);
  pl->addWidget(mine);
  // A minimum width keeps the column from changing size between short values such as 5% and 43%,
  // which would shift the texts beside it.
  percentBox_->setMinimumWidth(64);
  row->addWidget(percentBox_);
  row->addWidget(new NotificationBell(NotificationBellTone::brand), 0, Qt::AlignVCenter);
  layout_->addLayout(row);
  strip_ = new StepStrip(std::move(onStep), {}, QString());
  layout_->addWidget(strip_);
  // Sets the first margins now; resizeEvent() corrects them once the header has its real place in
  // the window.
  sidePadding();
}

// Uses the same 14 or 22 px sides and 16 px top and bottom as StepsSkeleton::place(). Keep the two
// in step, or the header jumps when the page takes the skeleton's place.
void StepsHeader::sidePadding() {
  const int side = AppResponsive::isNarrowPhone(this) ? 14 : 22;
  layout_->setContentsMargins(side, 16, side, 16);
}

void StepsHeader::setValues(const QString& initials, const MyCurrentStep& page, std::vector<StepStripEntry> entries) {
  setInitials(initials);
  phase_->setText(page.phase.title + QStringLiteral(" bosqichi"));
  step_->setText(QStringLiteral("Qadam ") + QString::number(page.currentStep));
  // Without a percent the old text stays in percent_, but it is out of sight and percentText()
  // returns none because it checks the box first.
  percentBox_->setVisible(page.percent.has_value());
  if (page.percent) percent_->setText(trimPercent(*page.percent) + QStringLiteral("%"));
  strip_->setExamLabel(page.strip.examLabel);
  strip_->setEntries(std::move(entries));
}

// The initials are painted rather than held by a child widget, so a change needs an explicit
// update(); an equal value skips the repaint.
void StepsHeader::setInitials(const QString& initials) {
  if (initials == initials_) return;
  initials_ = initials;
  update();
}

QString StepsHeader::phaseText() const { return phase_->text(); }
QString StepsHeader::stepText() const { return step_->text(); }
std::optional<QString> StepsHeader::percentText() const {
  // isHidden() looks at the box's own flag. isVisible() would also be false while an ancestor is
  // hidden, and the percent would seem to be missing then.
  if (percentBox_->isHidden()) return std::nullopt;
  return percent_->text();
}

void StepsHeader::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  sidePadding();
}

namespace {
void paintBand(QWidget* w) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient runs from the top left to the bottom right corner, so its angle follows the
  // band's proportions.
  QLinearGradient g(0, 0, w->width(), w->height());
  g.setColorAt(0, rgba(AppColors::brand));
  g.setColorAt(1, rgba(AppColors::brandDeep));
  p.fillRect(w->rect(), g);
}
}  // namespace

void StepsHeader::paintEvent(QPaintEvent*) {
  // paintBand() opens and ends its own painter before the next one begins, because a widget can
  // have only one active painter at a time.
  paintBand(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QMargins m = layout_->contentsMargins();
  // Centres the 42 px circle on the two text lines. If they span 56 px, it starts (56 - 42) / 2 =
  // 7 px below the top of the phase line; if they span less than 42, the maximum makes the offset
  // 0 instead of moving the circle up.
  const int rowH = std::max(step_->geometry().bottom() - phase_->geometry().top(), 42);
  const QRectF circle(m.left(), phase_->geometry().top() + (rowH - 42) / 2.0, 42, 42);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 46));
  p.drawEllipse(circle);
  p.setPen(Qt::white);
  // This text is drawn directly, so the text scale has to be passed to the font here.
  p.setFont(AppFonts::font(stepsText(15, 800, AppColors::white).display(), AppContext::of(this).textScale));
  p.drawText(circle, Qt::AlignCenter, initials_);
}

// ---------------------------------------------------------------- skeleton

StepsSkeleton::StepsSkeleton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stepsSkeleton"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  band_ = new QWidget;
  band_->setObjectName(QStringLiteral("stepsSkeletonBand"));
  bandLayout_ = new QVBoxLayout(band_);
  bandLayout_->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto bar = [](double height, std::optional<double> factor = std::nullopt) {
    Skeleton::Options o;
    o.height = height;
    o.onDark = true;
    o.widthFactor = factor;
    return new Skeleton(o);
  };
  Skeleton::Options round;
  round.circle = true;
  round.width = 42;
  round.height = 42;
  round.onDark = true;
  row->addWidget(new Skeleton(round));
  // One-space lines in the real header's styles give the band its height;
  // the bar lies over them instead of adding a line of its own.
  auto* lines = new QGridLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setVerticalSpacing(2);
  lines->addWidget(new AppText(QStringLiteral(" "), stepsText(13, 600, 0xD9FFFFFF)), 0, 0);
  lines->addWidget(new AppText(QStringLiteral(" "), stepsText(20, 800, AppColors::white).display()), 1, 0);
  lines->addWidget(bar(14, 0.45), 0, 0, 2, 1, Qt::AlignVCenter);
  row->addLayout(lines, 1);
  auto* pct = new QVBoxLayout;
  pct->setSpacing(2);
  pct->addWidget(new AppText(QStringLiteral(" "), stepsText(20, 800, AppColors::white).display()));
  pct->addWidget(new AppText(QStringLiteral(" "), stepsText(12, 600, 0xD9FFFFFF)));
  row->addLayout(pct);
  row->addWidget(new NotificationBell(NotificationBellTone::brand), 0, Qt::AlignVCenter);
  bandLayout_->addLayout(row);
  bandLayout_->addWidget(bar(40));
  col->addWidget(band_);
  auto* cards = new QWidget;
  cardsLayout_ = new QVBoxLayout(cards);
  cardsLayout_->setSpacing(0);
  col->addWidget(cards);
  col->addStretch(1);
  // cards_ is still null, so this first call always builds the cards, using whatever width the
  // widget has before it is laid out. A later resize swaps them if that choice was wrong.
  place();
}

void StepsSkeleton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

// As the page: paddings by the window, the cards side by side on a list at
// least 840 wide. Known only once the skeleton stands in the page.
void StepsSkeleton::place() {
  const int side = AppResponsive::isNarrowPhone(this) ? 14 : 22;
  bandLayout_->setContentsMargins(side, 16, side, 16);
  // Same padding call as the real card list in StepsSection::rebuildCards(), so the placeholders
  // stand where the cards will appear. The bottom is 0 because nothing follows them but the
  // stretch.
  const QMarginsF pad = appPadding(this, false, 14);
  cardsLayout_->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), 0);
  // The same limit as StepsSection::listWide(). If only one of them changed, the columns would
  // rearrange at the moment the content arrives.
  const bool wide = width() >= 840;
  // Margins above are refreshed on every call, but the cards are rebuilt only when the width
  // crosses the limit: going from 900 to 860 keeps them, going from 860 to 800 replaces them.
  if (cards_ && wide == sideBySide_) return;
  sideBySide_ = wide;
  if (cards_) {
    cardsLayout_->removeWidget(cards_);
    // Deletion is deferred because this can run inside a resize event. Hiding the old cards first
    // keeps them from showing next to the new ones until then.
    cards_->hide();
    cards_->deleteLater();
  }
  if (wide) {
    cards_ = new AppTwoPane(new SkeletonCard(210), new SkeletonCard(180), 22);
  } else {
    cards_ = new QWidget;
    auto* l = new QVBoxLayout(cards_);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    l->addWidget(new SkeletonCard(210));
    l->addWidget(new SkeletonCard(180));
  }
  cards_->setObjectName(QStringLiteral("stepsSkeletonCards"));
  cardsLayout_->addWidget(cards_);
}

void StepsSkeleton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The band has no fill of its own, so the gradient painted here by its parent shows through
  // beneath the bars. The colours and direction match paintBand().
  QLinearGradient g(0, 0, width(), band_->height());
  g.setColorAt(0, rgba(AppColors::brand));
  g.setColorAt(1, rgba(AppColors::brandDeep));
  p.fillRect(band_->geometry(), g);
}

// ---------------------------------------------------------------- step head

StepHeadCard::StepHeadCard(const StepContent& step, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stepHead"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(10);
  title_ = new AppText(stepTitle(step), stepsText(18, 800, AppColors::ink).display());
  title_->setObjectName(QStringLiteral("stepTitle"));
  col->addWidget(title_);
  // The row is created only when it has at least one pill; an empty one would still add the
  // column's 10 px spacing.
  if (step.kindLabel || step.reviewLabel) {
    std::vector<QWidget*> pills;
    if (step.kindLabel) pills.push_back(new Pill(*step.kindLabel, AppColors::white, kOrange));
    if (step.reviewLabel) pills.push_back(new Pill(*step.reviewLabel, kViolet, kLilac));
    auto* row = new WrapRow(std::move(pills), 8, 8);
    row->setObjectName(QStringLiteral("stepPills"));
    col->addWidget(row);
  }
  // A blank instruction (the server sends "" for some steps) is no instruction.
  if (step.instruction && !step.instruction->trimmed().isEmpty()) {
    auto* ins = new AppText(*step.instruction, stepsText(14, 500, AppColors::mutedText));
    ins->setObjectName(QStringLiteral("stepInstruction"));
    col->addWidget(ins);
  }
}

QString StepHeadCard::titleText() const { return title_->text(); }

void StepHeadCard::paintEvent(QPaintEvent*) { whiteCard(this); }

// ---------------------------------------------------------------- special text

SpecialTextCard::SpecialTextCard(const StepContent& step, QWidget* parent)
    : QWidget(parent), development_(step.isDevelopment()) {
  setObjectName(QStringLiteral("specialTextCard"));
  // The accent colours both the icon and the kind label. The flag is taken from the step once, and
  // paintEvent() reads the same flag for the background, so the two cannot disagree.
  const QRgb accent = development_ ? kDevAccent : kViolet;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(18, 16, 18, 16);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new Glyph(development_ ? AppIcons::psychology : AppIcons::recordVoiceOver, 20, accent));
  head->addWidget(new AppText(step.kindLabel.value_or(QString()), stepsText(13, 800, accent)), 1);
  col->addLayout(head);
  // The development text wins when both texts are set, and with neither the card is blank. Both
  // places that create this card, PastStepSheet::build() and StepsSection::rebuildCards(), first
  // check that one of the two exists.
  const QString text = step.developmentText ? *step.developmentText : step.monologueText.value_or(QString());
  col->addWidget(selectableText(text, stepsText(15, 500, AppColors::ink)));
}

void SpecialTextCard::paintEvent(QPaintEvent*) {
  // The border takes the fill's colour, so the card shows no outline, unlike the white cards.
  whiteCard(this, development_ ? kDevFill : kLilac, development_ ? kDevFill : kLilac);
}

// ---------------------------------------------------------------- practice

PracticeRow::PracticeRow(std::function<void()> onStart, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("practiceRow"));
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(18, 16, 18, 16);
  outer_->setSpacing(12);
  row_ = new QHBoxLayout;
  row_->setSpacing(12);
  row_->addWidget(new Glyph(AppIcons::checklist, 24, AppColors::brand), 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addStretch(1);  // centred beside the icon with or without the count
  lines->addWidget(new AppText(QStringLiteral("Mashq testi"), stepsText(15, 800, AppColors::ink)));
  count_ = new AppText(QString(), stepsText(13, 600, AppColors::mutedText));
  count_->setObjectName(QStringLiteral("practiceCount"));
  // Hidden until StepsSection::syncCards() reports at least one attempt; the stretches around the
  // lines then keep the title centred on its own.
  count_->hide();
  lines->addWidget(count_);
  lines->addStretch(1);
  row_->addLayout(lines, 1);
  outer_->addLayout(row_);
  AppButton::Options o;
  o.label = QStringLiteral("Boshlash");
  o.onPressed = std::move(onStart);
  o.kind = AppButtonKind::soft;
  auto* b = new AppButton(o);
  b->setObjectName(QStringLiteral("practiceStart"));
  b->setMinimumHeight(48);
  start_ = b;
  startHolder_ = nullptr;
  // The button starts inside the row, which matches under_ being false, so the arrange() that
  // follows moves it only on a narrow phone.
  row_->addWidget(start_, 0, Qt::AlignVCenter);
  arrange();
}

// Moves the one existing button between the two layouts instead of making a second, so its
// callback, name and pointer stay valid.
void PracticeRow::arrange() {
  const bool under = AppResponsive::isNarrowPhone(this);
  // Moving the button changes this widget's layout and can bring another resize. Storing the new
  // state before touching the layouts makes such a nested call return here.
  if (under == under_) return;
  under_ = under;
  // On a narrow phone the button stands under the row at full width.
  if (under) {
    row_->removeWidget(start_);
    outer_->addWidget(start_);
    // start_ is declared as a QWidget, but the constructor only ever stores an AppButton in it,
    // which is what makes this cast valid.
    static_cast<AppButton*>(start_)->setExpand(true);
  } else {
    outer_->removeWidget(start_);
    row_->addWidget(start_, 0, Qt::AlignVCenter);
    static_cast<AppButton*>(start_)->setExpand(false);
  }
}

void PracticeRow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  arrange();
}

bool PracticeRow::event(QEvent* e) {
  // The narrow-phone answer comes from the app context, which can change without this row being
  // resized. The event still goes on to the base class.
  if (e->type() == AppContext::eventType()) arrange();
  return QWidget::event(e);
}

void PracticeRow::paintEvent(QPaintEvent*) { whiteCard(this); }

// ---------------------------------------------------------------- next step

NextStepBanner::NextStepBanner(qint64 nextStep, const std::optional<QString>& kindLabel, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("nextStepBanner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 14, 18, 14);
  row->setSpacing(10);
  row->addWidget(new AppText(QStringLiteral("Teacher tasdig'i"), stepsText(14, 700, AppColors::ink)));
  row->addWidget(new Glyph(AppIcons::arrowForward, 18, kDevAccent));
  auto* next = new AppText(QString::number(nextStep) + QStringLiteral("-qadam"), stepsText(14, 800, AppColors::ink));
  next->setObjectName(QStringLiteral("nextStep"));
  row->addWidget(next);
  if (kindLabel) row->addWidget(new Pill(*kindLabel, AppColors::white, kOrange));
  // Takes up the spare width so that the texts and the pill stay together on the left.
  row->addStretch(1);
}

void NextStepBanner::paintEvent(QPaintEvent*) { whiteCard(this, kPaleOrange, 0xFFFBE0C2); }

// ---------------------------------------------------------------- past step

PastStepSheet::PastStepSheet(qint64 step, AppModalForm form, QWidget* parent)
    : state::ConsumerWidget(parent), step_(step), form_(form) {
  setObjectName(QStringLiteral("pastStepSheet"));
  // Only the empty scroll area is made here; build() puts the content into it.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both the viewport and the scroll area must stay unfilled, or their square background would
  // cover the rounded corners drawn in paintEvent().
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
}

QString PastStepSheet::vocabularyHeading() const { return heading_; }

// Makes a complete new body for the state the provider is in, then decides at the end whether to
// use it. Errors are tested before values, so an error is shown even if the state also holds a
// value.
void PastStepSheet::build() {
  const state::AsyncValue<StepContent> v = watch(pastStepProvider(step_));
  QString key;
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(body);
  const QMarginsF pad = appPadding(this, false, 22);
  col->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
  col->setSpacing(14);
  // Cleared on every pass, so vocabularyHeading() and wordLines() do not report words from an
  // earlier answer during loading or after an error.
  heading_.clear();
  wordLines_ = 0;
  if (v.hasError()) {
    QString message = v.errorText();
    try {
      // Rethrowing is how the stored exception's type is found out: an ApiException supplies its
      // own message, and anything else keeps the general text set above.
      std::rethrow_exception(v.error());
    } catch (const ApiException& e) {
      message = e.message();
    } catch (...) {
    }
    key = QStringLiteral("error:") + message;
    // The retry callback belongs to a widget that may outlive a direct pointer's validity, hence
    // the QPointer. Invalidating the provider for this step leads back to build() through the
    // watch.
    QPointer<PastStepSheet> self(this);
    const qint64 step = step_;
    col->addWidget(StateView::error(message, [self, step] {
      if (self) self->container().invalidate(pastStepProvider(step));
    }));
  } else if (v.hasValue()) {
    const StepContent& s = v.value();
    key = QStringLiteral("data");
    col->addWidget(new StepHeadCard(s));
    if (s.developmentText || s.monologueText) col->addWidget(new SpecialTextCard(s));
    if (!s.vocabulary.isEmpty()) {
      // Three words give "Lug'at (3)". Without words the heading stays empty and no section is
      // added.
      heading_ = QStringLiteral("Lug'at (") + QString::number(s.vocabulary.size()) + QStringLiteral(")");
      auto* h = new AppText(heading_, stepsText(16, 800, AppColors::ink).display());
      h->setObjectName(QStringLiteral("pastVocabHeading"));
      col->addWidget(h);
      for (const VocabCard& c : s.vocabulary) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        // Equal stretch gives the word and its translation half the line each, so the columns line
        // up from one line to the next.
        line->addWidget(new AppText(c.en, stepsText(14, 800, AppColors::ink)), 1);
        auto* uz = new AppText(c.uz, stepsText(14, 500, AppColors::mutedText));
        uz->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(uz, 1);
        col->addLayout(line);
        ++wordLines_;
      }
    }
  } else {
    key = QStringLiteral("loading");
    col->addWidget(new SkeletonParagraph(6));
  }
  col->addStretch(1);
  // An unchanged loading or error state keeps the body already on show and drops the new one,
  // which was never parented and can be deleted at once. Data is always replaced, because its key
  // says nothing about the content and a changed step would go unnoticed.
  if (key == key_ && body_ && key != QStringLiteral("data")) {
    delete body;
    return;
  }
  key_ = key;
  AppRetire::replaceScrolled(scroll_, body);
  // QScrollArea::setWidget() turns background filling on for its widget, so it has to be switched
  // off again after the body is handed over.
  body->setAutoFillBackground(false);
  body_ = body;
  // A dialog follows its content's height.
  if (auto* ov = qobject_cast<AppModalOverlay*>(parentWidget())) ov->contentChanged();
}

// Before the first build there is no body to ask, so a provisional 200 is returned. A bottom sheet
// adds 24 px for its handle strip: a body 400 high gives 424.
int PastStepSheet::heightForWidth(int w) const {
  if (!body_) return 200;
  const int top = form_ == AppModalForm::sheet ? 24 : 0;
  return top + (body_->hasHeightForWidth() ? body_->heightForWidth(w) : body_->sizeHint().height());
}

void PastStepSheet::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  // Must equal the offset in heightForWidth(); otherwise the body gets less room than was asked
  // for and scrolls needlessly, or leaves a gap.
  const int top = form_ == AppModalForm::sheet ? 24 : 0;
  // The side panel keeps clear of the system insets except on its left.
  scroll_->setGeometry(0, top, width(), height() - top);
}

void PastStepSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  if (form_ == AppModalForm::sidePanel) {
    p.fillRect(r, Qt::white);
    return;
  }
  if (form_ == AppModalForm::dialog) {
    // The 1 px border is made of two fills: a line-coloured shape with radius 16 and a white one
    // inset by 1 with radius 15, which keeps the corners concentric.
    p.setBrush(rgba(AppColors::line));
    p.drawRoundedRect(r, 16, 16);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 15, 15);
    return;
  }
  QPainterPath path;
  // The shape reaches 24 px below the widget, more than the 18 px radius, so its lower corners are
  // cut off and only the top ones look rounded.
  path.addRoundedRect(r.adjusted(0, 0, 0, 24), 18, 18);
  p.setBrush(Qt::white);
  p.drawPath(path);
  p.setBrush(rgba(AppColors::line));
  // The handle is 4 px high with 10 px above and below, which fills the 24 px strip left free by
  // resizeEvent(). In a sheet 360 wide it starts at (360 - 44) / 2 = 158.
  p.drawRoundedRect(QRectF((r.width() - 44) / 2, 10, 44, 4), 2, 2);
}
