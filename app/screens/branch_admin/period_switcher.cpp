/*
 * Shows the chosen finance month in a bar with arrows, a label and a jump back to the current
 * month, and opens a dialog with a year field and twelve month cells. The chosen month lives in
 * financePeriodProvider, where an empty value stands for the current month: taps write to the
 * provider, and build() reads it back to redraw the bar. The functions in PeriodRules hold the
 * decisions and keep no state of their own, so the bar and the picker share them. Both widgets lay
 * out their children by hand in a place() function that can either measure or apply.
 */
#include "screens/branch_admin/period_switcher.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/app_clock.h"
#include "core/finance_providers.h"
#include "core/formatting.h"
#include "core/offline_service.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_responsive.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/motion.h"

// ---------------------------------------------------------------- rules

namespace PeriodRules {

// Prefers the server's title, but only from an overview that belongs to the chosen month;
// otherwise a chosen month shows its bare key. With nothing chosen, an overview kept from another
// month is ignored, and the dash stands in until a fitting one arrives.
QString label(const std::optional<FinancePeriod>& selected, const std::optional<KeptOverview>& overview) {
  QString text;
  if (!selected) {
    if (overview && !overview->selection) text = overview->period.title;
  } else if (overview && overview->period.key == selected->key) {
    text = overview->period.title;
  } else {
    text = selected->key;
  }
  return text.isEmpty() ? QStringLiteral("—") : text;
}

// The month that stepping starts from. An empty result means it is not known yet: shift() then
// does nothing, while pick() falls back to today's date.
std::optional<FinancePeriod> base(const std::optional<FinancePeriod>& selected,
                                  const std::optional<KeptOverview>& overview) {
  if (selected) return selected;
  // An overview kept from another month is not the current one.
  if (overview && !overview->selection) return overview->period;
  return std::nullopt;
}

namespace {
QString keyOf(const QDate& day) { return FinancePeriod::of(day.year(), day.month()).key; }
}  // namespace

bool isCurrent(const std::optional<FinancePeriod>& selected, const QDate& today) {
  return !selected || selected->key == keyOf(today);
}

// Turns the current month into an empty selection, so that it follows the calendar instead of
// staying pinned. Picking May during May stores nothing, and on 1 June the same empty value means
// June.
std::optional<FinancePeriod> stored(const FinancePeriod& period, const QDate& today) {
  if (period.year == today.year() && period.month == today.month()) return std::nullopt;
  return period;
}

// The 30 is the three gaps of 10 between four columns. With a smallest cell of 64, a width of 286
// gives exactly 64 per cell and four columns; 285 gives 63.75 and falls back to three.
int monthColumns(double width, double minCell) { return (width - 30) / 4 >= minCell ? 4 : 3; }

// Allows the current year and the 20 before it: with 2024 as the current year, 2030 becomes 2024
// and 1990 becomes 2004.
int clampYear(int year, int currentYear) { return std::clamp(year, currentYear - 20, currentYear); }

// Half-typed years such as "202" give no value, so the grid stays put while the user types. The
// result is not clamped.
std::optional<int> typedYear(const QString& text) {
  bool ok = false;
  const int year = text.trimmed().toInt(&ok);
  if (!ok || year <= 999) return std::nullopt;
  return year;
}

}  // namespace PeriodRules

// ---------------------------------------------------------------- private parts

namespace {

// The current-month checks and the picker's upper limit all start from this day, so they agree on
// when a month turns.
QDate today() { return tashkentToday().date(); }

AppTextStyle textStyle(double size, int weight, QRgb color, AppFamily family = AppFamily::manrope,
                       bool tabular = false) {
  AppTextStyle s;
  s.family = family;
  s.size = size;
  s.weight = weight;
  s.color = QColor::fromRgba(color);
  s.tabular = tabular;
  return s;
}

// A face painted by a function, pressed through PressScale and reached with
// the keyboard through the FocusRing around it.
class Face : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const Face&)>;
  Face(Paint paint, QWidget* parent = nullptr) : QWidget(parent), paint_(std::move(paint)) {}
  // Written by setTap() to match whether there is a handler; the arrow painter and nextEnabled()
  // read it.
  bool on = true;
  bool selected = false;
  QString text;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_(p, *this);
  }

 private:
  // Runs on every repaint, so whatever it captures must outlive the face. The month cells capture
  // the picker, which owns them.
  Paint paint_;
};

// The ring holds the press, which holds the face. The widgets keep just the ring and reach the
// inner parts through it.
struct Tap {
  FocusRing* ring;
  PressScale* press;
  Face* face;
};

// The result does nothing when pressed until setTap() gives it a handler.
Tap makeTap(Face* face, const QString& semantic, double radius, QWidget* parent) {
  auto* press = new PressScale(face, {}, 0.96);
  auto* ring = new FocusRing(press, parent);
  ring->setBorderRadius(radius);
  ring->setSemanticLabel(semantic);
  ring->setToolTip(semantic);
  face->setToolTip(semantic);
  return {ring, press, face};
}

// Pointer and keyboard get the same handler, so they cannot disagree. An empty one also takes away
// keyboard focus and turns the face off. The casts are unchecked: the ring must come from
// makeTap().
void setTap(FocusRing* ring, std::function<void()> tap) {
  auto* press = static_cast<PressScale*>(ring->child());
  press->setOnTap(tap);
  ring->setOnActivate(tap);
  ring->setCanRequestFocus(bool(tap));
  auto* face = static_cast<Face*>(press->findChild<Face*>());
  if (face) {
    face->on = bool(tap);
    face->update();
  }
}

Face* faceOf(FocusRing* ring) { return ring->child()->findChild<Face*>(); }

// The 48 by 48 arrow: white, thin border, dark icon or grey when disabled.
Face* arrowFace(char16_t icon) {
  auto* f = new Face([icon](QPainter& p, const Face& self) {
    // The half-pixel inset centres the 1-pixel border on the outermost pixels, so it stays sharp
    // and is not cut at the widget's edge.
    const QRectF r = QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
    p.setBrush(QColor::fromRgba(AppColors::white));
    p.drawRoundedRect(r, 12, 12);
    p.setFont(AppIcons::font(22));
    p.setPen(QColor::fromRgba(self.on ? AppColors::ink : AppColors::faintText));
    AppTextPaint::drawIn(p, self.rect(), Qt::AlignCenter, QString(QChar(icon)));
  });
  f->setFixedSize(48, 48);
  return f;
}

Tap makeArrow(char16_t icon, const QString& tooltip, QWidget* parent) {
  Tap t = makeTap(arrowFace(icon), tooltip, 12, parent);
  return t;
}

constexpr int kRing = 5;  // FocusRing margin on each side
constexpr int kBody = 48;
// Equals two ring margins (5 + 5), so the rings of neighbouring bodies touch without overlapping.
// Change it together with kRing.
constexpr int kGap = 10;

}  // namespace

// ---------------------------------------------------------------- picker

PeriodPicker::PeriodPicker(int initialYear, int initialMonth, int currentYear, int currentMonth,
                           std::function<void(int, int)> picked, QWidget* parent)
    : QWidget(parent),
      initialYear_(initialYear),
      initialMonth_(initialMonth),
      currentYear_(currentYear),
      currentMonth_(currentMonth),
      picked_(std::move(picked)),
      year_(initialYear) {
  prevRing_ = makeArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi yil"), this).ring;
  nextRing_ = makeArrow(AppIcons::chevronRight, QStringLiteral("Keyingi yil"), this).ring;
  yearField_ = new AppTextField({.hint = QString(),
                                 .enabled = true,
                                 .validator = {},
                                 .keyboardType = AppKeyboard::number,
                                 .maxLength = std::nullopt,
                                 .obscure = false});
  yearField_->setText(QString::number(initialYear));
  QLineEdit* edit = yearField_->lineEdit();
  edit->setAlignment(Qt::AlignCenter);
  // The field's own style, so a text scale change keeps the heading font.
  yearField_->setEditStyle(textStyle(16, 700, AppColors::ink, AppFamily::sora, true));
  yearBox_ = new LabeledField(QStringLiteral("Yil"), yearField_, false, std::nullopt, this);
  // textEdited fires for the user's typing but not for setText(), so setYear() can rewrite the
  // field without coming back into typed().
  connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) { typed(t); });
  connect(yearField_, &AppInput::submitted, this, [this] { submitted(); });

  for (int m = 1; m <= 12; ++m) {
    auto* face = new Face([this, m](QPainter& p, const Face& self) {
      // Asked at paint time, so after a change of year a repaint is enough to recolour the cell.
      const bool sel = monthSelected(m);
      const bool on = monthEnabled(m);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(sel ? AppColors::brand : AppColors::page));
      p.drawRoundedRect(QRectF(self.rect()), 12, 12);
      p.setPen(QColor::fromRgba(sel ? AppColors::white : on ? AppColors::ink : AppColors::faintText));
      p.setFont(AppFonts::font(textStyle(12.5, 700, AppColors::ink), AppContext::of(&self).textScale));
      AppTextPaint::drawIn(p, self.rect(), Qt::AlignCenter | Qt::TextSingleLine, monthName(m));
    });
    Tap t = makeTap(face, monthName(m), 12, this);
    cells_.push_back(t.ring);
  }
  // Comes after the loop because it sets the handlers of both arrows and all twelve cells.
  refresh();
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

bool PeriodPicker::nextYearEnabled() const { return year_ < currentYear_; }

// With May 2024 as the current month, June 2024 is off and May is on; every month of 2023 is on
// and every month of 2025 is off.
bool PeriodPicker::monthEnabled(int month) const {
  const bool future = year_ > currentYear_ || (year_ == currentYear_ && month > currentMonth_);
  return !future;
}

// Marks the month the dialog opened with, so browsing to another year shows no selected cell.
bool PeriodPicker::monthSelected(int month) const { return month == initialMonth_ && year_ == initialYear_; }

// Must follow every change of year_, since the handlers and colours depend on it. The previous
// arrow stays on even at the lowest year, where clampYear() simply keeps that year.
void PeriodPicker::refresh() {
  setTap(prevRing_, [this] { setYear(year_ - 1); });
  setTap(nextRing_, nextYearEnabled() ? std::function<void()>([this] { setYear(year_ + 1); })
                                      : std::function<void()>());
  for (int m = 1; m <= 12; ++m) {
    auto* ring = static_cast<FocusRing*>(cells_[size_t(m - 1)]);
    setTap(ring, monthEnabled(m) ? std::function<void()>([this, m] { pickMonth(m); }) : std::function<void()>());
    ring->setProperty("selected", monthSelected(m));
    faceOf(ring)->update();
  }
}

void PeriodPicker::setYear(int year) {
  year_ = PeriodRules::clampYear(year, currentYear_);
  const QString text = QString::number(year_);
  // An unchanged text is left alone, so the cursor does not jump.
  if (yearField_->text() != text) {
    yearField_->setText(text);
    yearField_->lineEdit()->setCursorPosition(int(text.size()));
  }
  refresh();
}

void PeriodPicker::typed(const QString& text) {
  if (const auto year = PeriodRules::typedYear(text)) {
    // Neither clamped nor written back, so the user can go on typing. With 2024 as the current
    // year, typing 2030 turns all months off until submitting brings the field back to 2024.
    year_ = *year;
    refresh();
  }
}

void PeriodPicker::submitted() {
  bool ok = false;
  const int year = yearField_->text().trimmed().toInt(&ok);
  // Text that is not a number is replaced by the last good year; a number out of range moves to
  // the nearest limit.
  setYear(ok ? year : year_);
}

void PeriodPicker::pickMonth(int month) {
  if (!monthEnabled(month)) return;
  bool ok = false;
  const int typedYear = yearField_->text().trimmed().toInt(&ok);
  const int year = PeriodRules::clampYear(ok ? typedYear : year_, currentYear_);
  // Only reports the choice; closing the dialog is left to the callback.
  if (picked_) picked_(year, month);
}

// Returns the full height for the width. With apply false it changes nothing, so measuring and
// real layout share the same sums.
int PeriodPicker::place(int width, bool apply) {
  const int ringBody = kBody + 2 * kRing;
  // The year row: arrows at the ends, the field between them.
  const int fieldW = std::max(60, width - 2 * ringBody);
  const int fieldH = yearBox_->heightForWidth(fieldW);
  const int rowH = std::max(ringBody, fieldH);
  if (apply) {
    // The arrows sit on the row's bottom edge, so a field taller than 58 leaves the spare space
    // above them.
    prevRing_->setGeometry(0, rowH - ringBody, ringBody, ringBody);
    yearBox_->setGeometry(ringBody, 0, fieldW, fieldH);
    nextRing_->setGeometry(width - ringBody, rowH - ringBody, ringBody, ringBody);
  }
  int y = rowH + 14;
  // The grid: cells 10 apart; the rings' margins make up that gap.
  const int cols = PeriodRules::monthColumns(width, scaledWidth(this, 64));
  if (apply) columns_ = cols;
  const double cellW = (width - (cols - 1) * kGap) / double(cols);
  for (int i = 0; i < 12; ++i) {
    const int c = i % cols, r = i / cols;
    if (apply) {
      // Each start is rounded from the exact position, so errors do not add up. At width 380 with
      // four columns a cell is 87.5 wide and the columns start at 0, 98, 195 and 293.
      const int x = int(std::round(c * (cellW + kGap)));
      const int w = int(std::round(cellW));
      cells_[size_t(i)]->setGeometry(x - kRing, y + r * (kBody + kGap) - kRing, w + 2 * kRing, kBody + 2 * kRing);
    }
  }
  // Rounds up: four columns give 15 / 4 = 3 rows, three give 14 / 3 = 4. The last kRing added
  // below makes room for the bottom row's ring margin.
  const int rows = (12 + cols - 1) / cols;
  return y + rows * kBody + (rows - 1) * kGap + kRing;
}

// The const_cast holds because place() writes no member and moves no child when apply is false.
int PeriodPicker::heightForWidth(int w) const { return const_cast<PeriodPicker*>(this)->place(w, false); }

QSize PeriodPicker::sizeHint() const { return {380, heightForWidth(380)}; }

void PeriodPicker::resizeEvent(QResizeEvent*) {
  place(width(), true);
  for (QWidget* c : cells_) faceOf(static_cast<FocusRing*>(c))->update();
}

// ---------------------------------------------------------------- switcher

PeriodSwitcher::PeriodSwitcher(QWidget* trailing, QWidget* parent)
    : state::ConsumerWidget(parent), trailing_(trailing) {
  prevRing_ = makeArrow(AppIcons::chevronLeft, QStringLiteral("Oldingi oy"), this).ring;
  nextRing_ = makeArrow(AppIcons::chevronRight, QStringLiteral("Keyingi oy"), this).ring;
  labelFace_ = new Face([](QPainter& p, const Face& self) {
    p.setFont(AppFonts::font(textStyle(16, 700, AppColors::ink, AppFamily::sora, true),
                             AppContext::of(&self).textScale));
    p.setPen(QColor::fromRgba(AppColors::ink));
    const QString shown = p.fontMetrics().elidedText(self.text, Qt::ElideRight, self.width());
    AppTextPaint::drawIn(p, self.rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
  });
  labelFace_->setMinimumHeight(kBody);
  labelRing_ = makeTap(static_cast<Face*>(labelFace_), QStringLiteral("Davrni tanlang"), 12, this).ring;
  setTap(labelRing_, [this] { openPicker(); });
  auto* current = new Face([](QPainter& p, const Face& self) {
    p.setFont(AppFonts::font(textStyle(14, 800, AppColors::brand), AppContext::of(&self).textScale));
    p.setPen(QColor::fromRgba(AppColors::brand));
    AppTextPaint::drawIn(p, self.rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Joriy oy"));
  });
  current->setMinimumHeight(kBody);
  currentRing_ = makeTap(current, QStringLiteral("Joriy oy"), 12, this).ring;
  setTap(currentRing_, [this] { toCurrent(); });
  // Set once, as going back has no limit here. The next arrow depends on the current month, so
  // build() sets its handler.
  setTap(prevRing_, [this] { shift(-1); });
  if (trailing_) {
    trailing_->setParent(this);
    // The bar has no QLayout, so it must notice by itself when the trailing view appears, hides or
    // wants another size.
    trailing_->installEventFilter(this);
  }
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

PeriodSwitcher::~PeriodSwitcher() {
  // The trailing view goes with the children; its hide must not lay out a
  // bar whose parts are already gone.
  if (trailing_) trailing_->removeEventFilter(this);
  trailing_ = nullptr;
}

void PeriodSwitcher::build() {
  selected_ = watch(financePeriodProvider);
  const state::AsyncValue<BranchOverview> overview = watch(branchOverviewProvider);
  // While loading or after an error without a value, the last overview stays. It is stored with
  // the selection it was read under, which lets PeriodRules tell whether it fits the month now
  // chosen.
  if (const BranchOverview* o = overview.valueOrNull()) kept_ = PeriodRules::KeptOverview{selected_, o->period};

  auto* face = static_cast<Face*>(labelFace_);
  face->text = PeriodRules::label(selected_, kept_);
  face->setAccessibleName(face->text);
  face->update();
  const bool current = PeriodRules::isCurrent(selected_, today());
  setTap(nextRing_, current ? std::function<void()>() : std::function<void()>([this] { shift(1); }));
  // Must come before place(), which gives the button room only when it is not hidden. The direct
  // call to place() is needed because an unchanged bar size brings no resize event.
  currentRing_->setVisible(!current);
  place(width(), true);
  updateGeometry();
}

QString PeriodSwitcher::labelText() const { return static_cast<Face*>(labelFace_)->text; }

bool PeriodSwitcher::nextEnabled() const { return faceOf(nextRing_)->on; }

// isHidden() rather than isVisible(), which would also be false while the bar itself is not on
// screen.
bool PeriodSwitcher::currentShown() const { return !currentRing_->isHidden(); }

// Stepping forward from last month lands on the current one, which stored() turns into empty, so
// the provider is reset rather than set.
void PeriodSwitcher::applyPeriod(const FinancePeriod& period) {
  auto& notifier = container().read(financePeriodProvider.notifier());
  const std::optional<FinancePeriod> value = PeriodRules::stored(period, today());
  if (value)
    notifier.setPeriod(value);
  else
    notifier.reset();
}

// Only the sign of delta counts: the step is one month either way. The current-month check is
// repeated here with the date at the time of the tap.
void PeriodSwitcher::shift(int delta) {
  const std::optional<FinancePeriod> from = PeriodRules::base(selected_, kept_);
  if (!from) return;
  if (delta > 0 && PeriodRules::isCurrent(selected_, today())) return;
  applyPeriod(delta < 0 ? from->previous() : from->next());
}

void PeriodSwitcher::toCurrent() { container().read(financePeriodProvider.notifier()).reset(); }

void PeriodSwitcher::openPicker() {
  // Keeps a second tap from opening another dialog over the first.
  if (picking_) return;
  runDetached(pick(), "period picker");
}

QCoro::Task<void> PeriodSwitcher::pick() {
  // The bar may be destroyed while the dialog is open. The coroutine's locals survive that but the
  // members do not, so self is checked before any member is touched again.
  QPointer<PeriodSwitcher> self(this);
  const QDate day = today();
  const std::optional<FinancePeriod> from = PeriodRules::base(selected_, kept_);
  const int year = from ? int(from->year) : day.year();
  const int month = from ? int(from->month) : day.month();
  picking_ = true;
  using Picked = std::pair<int, int>;
  auto dialog = showAppDialog<Picked>(this, [year, month, day](AppModalCloser<Picked> closer) -> QWidget* {
    auto* picker = new PeriodPicker(year, month, day.year(), day.month(), [closer](int y, int m) {
      // A pick that arrives after the dialog has closed is dropped.
      if (closer.isOpen()) closer.close({y, m});
    });
    return new AppDialogShell(QStringLiteral("Davrni tanlang"), QString(), picker, {}, 420);
  });
  const std::optional<Picked> picked = co_await std::move(dialog);
  if (!self) co_return;
  picking_ = false;
  // An empty result means the dialog closed without a pick, and the period stays as it was.
  if (picked) applyPeriod(FinancePeriod::ym(picked->first, picked->second));
}

int PeriodSwitcher::place(int width, bool apply) {
  const double scaled600 = scaledWidth(this, 600);
  const bool wide = width >= scaled600;
  if (apply) wide_ = wide;
  const int ring = kBody + 2 * kRing;  // 58: bodies stand 10 apart
  const bool current = !currentRing_->isHidden();
  // Text width rounded up so it is not cut, plus 12 on each side and the ring margins; zero while
  // the button is hidden, so the label takes that room.
  const int currentW = current ? int(std::ceil(AppText::measure(QStringLiteral("Joriy oy"), textStyle(14, 800, AppColors::brand), AppContext::of(this).textScale))) + 24 + 2 * kRing : 0;
  const bool hasTrailing = trailing_ && !trailing_->isHidden();
  const QSize th = hasTrailing ? trailing_->sizeHint() : QSize();

  // On a narrow bar the label takes what is left. At width 380 without the current-month button
  // that is 380 - 116 - 10 = 254; with its ring it is 264, and the two arrows of 58 fill up the
  // 380.
  int labelW;
  if (wide)
    labelW = int(std::round(scaledWidth(this, 156)));
  else
    labelW = std::max(40, width - 2 * ring - currentW - 2 * kRing);
  int x = 0;
  if (apply) {
    prevRing_->setGeometry(x, 0, ring, ring);
    x += ring;
    labelRing_->setGeometry(x, 0, labelW + 2 * kRing, ring);
    x += labelW + 2 * kRing;
    nextRing_->setGeometry(x, 0, ring, ring);
    x += ring;
    if (current) currentRing_->setGeometry(x, 0, currentW, ring);
  }
  int height = ring;
  if (hasTrailing) {
    if (wide) {
      if (apply) trailing_->setGeometry(width - th.width() - kRing, (ring - th.height()) / 2, th.width(), th.height());
      height = std::max(height, th.height());
    } else {
      const int tw = std::min(th.width(), std::max(0, width - 2 * kRing));
      // The width may have been cut to fit, so the height is asked again for the width really
      // given.
      const int th2 = trailing_->hasHeightForWidth() ? trailing_->heightForWidth(tw) : th.height();
      // The bodies end at 53, inside rings of 58, so starting at 63 leaves the usual gap of 10.
      if (apply) trailing_->setGeometry(kRing, ring - kRing + kGap, tw, th2);
      height = ring - kRing + kGap + th2;
    }
  }
  return height;
}

int PeriodSwitcher::heightForWidth(int w) const { return const_cast<PeriodSwitcher*>(this)->place(w, false); }

QSize PeriodSwitcher::sizeHint() const {
  const int w = std::max(width(), 320);
  return {w, heightForWidth(w)};
}

void PeriodSwitcher::resizeEvent(QResizeEvent*) { place(width(), true); }

// Only reacts to the trailing view's events and never consumes them. updateGeometry() is needed as
// well as place(), since the bar's own height may change.
bool PeriodSwitcher::eventFilter(QObject* watched, QEvent* event) {
  if (trailing_ && watched == trailing_) {
    switch (event->type()) {
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::LayoutRequest:
        place(width(), true);
        updateGeometry();
        break;
      default: break;
    }
  }
  return state::ConsumerWidget::eventFilter(watched, event);
}
