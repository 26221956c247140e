/*
 * Draws and arranges the building blocks of a page: status pills, cards, a temporary password
 * card, notices, figure cards and their grid, page panes, a logo and segmented tabs. Several
 * widgets place their children by hand through one routine run in two modes: it returns the height
 * for a width, and with apply set it also moves the children, so measuring and placing cannot
 * drift apart. Text scale and window class are read from the app context at the time of use, and
 * several widgets lay themselves out again on its change event. Painting then relies on the
 * geometry the placing left behind.
 */
#include "widgets/panels.h"

#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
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
#include "theme/app_responsive.h"
#include "widgets/app_button.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"
#include "widgets/layout_rows.h"
#include "widgets/motion.h"
#include "widgets/snack_bar.h"

namespace {

// The colour is read with its alpha, so 0 means fully transparent. Callers that pass 0 must set
// the colour afterwards, as chipStyle and kpiValue do.
AppTextStyle ui(double size, int weight, QRgb color, double spacing = 0, std::optional<double> height = {}) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.letterSpacing = spacing;
  s.lineHeight = height;
  s.color = QColor::fromRgba(color);
  return s;
}

QLabel* iconLabel(char16_t icon, QColor color, QWidget* parent) {
  auto* l = new QLabel(QString(QChar(icon)), parent);
  l->setFont(AppIcons::font(20));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->setForegroundRole(QPalette::WindowText);  // whatever surface it lands on
  // Fixed at 20 x 20, which the placing in TemporaryPasswordCard counts on.
  l->setFixedSize(20, 20);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Read from the context on each call and not stored, so the next measure or paint follows a
// changed scale.
double scaleOf(const QWidget* w) { return AppContext::of(w).textScale; }

}  // namespace

// ---------------------------------------------------------------- chips

StatusChipKind chipFromName(const QString& name) {
  // Names are compared exactly, case included. A name that is not listed, an empty one among them,
  // falls through to qulf, which is why qulf itself has no entry. The table is static, so it is
  // built once.
  static const std::vector<std::pair<QString, StatusChipKind>> names{
      {"OCHIQ", StatusChipKind::ochiq},           {"TEACHER_TASDIQLADI", StatusChipKind::teacherTasdiqladi},
      {"EXAM_TALAB", StatusChipKind::examTalab},  {"EXAM_QULFI", StatusChipKind::examQulfi},
      {"OTDI", StatusChipKind::otdi},             {"YIQILDI", StatusChipKind::yiqildi},
      {"QIZIL_ROYXAT", StatusChipKind::qizilRoyxat}, {"BLOKLANGAN", StatusChipKind::bloklangan}};
  for (const auto& [n, k] : names)
    if (n == name) return k;
  return StatusChipKind::qulf;
}

QString chipText(StatusChipKind kind) {
  switch (kind) {
    case StatusChipKind::qulf: return QStringLiteral("QULF");
    case StatusChipKind::ochiq: return QStringLiteral("OCHIQ");
    case StatusChipKind::teacherTasdiqladi: return QStringLiteral("Teacher tasdiqladi");
    case StatusChipKind::examTalab: return QStringLiteral("EXAM TALAB");
    case StatusChipKind::examQulfi: return QStringLiteral("EXAM QULFI");
    case StatusChipKind::otdi: return QStringLiteral("O'TDI");
    case StatusChipKind::yiqildi: return QStringLiteral("YIQILDI");
    case StatusChipKind::qizilRoyxat: return QStringLiteral("Qizil ro'yxat");
    case StatusChipKind::bloklangan: return QStringLiteral("BLOKLANGAN");
  }
  // A value outside the enum gives a null string, and the chip is then just its padding wide.
  return {};
}

ChipPalette chipPalette(StatusChipKind kind) {
  auto c = [](QRgb b, QRgb f) { return ChipPalette{QColor::fromRgba(b), QColor::fromRgba(f)}; };
  switch (kind) {
    case StatusChipKind::qulf: return c(AppColors::page, AppColors::faintText);
    case StatusChipKind::ochiq: return c(AppColors::brandTint, AppColors::brand);
    // Kinds that share a colour pair are told apart by their text alone.
    case StatusChipKind::teacherTasdiqladi:
    case StatusChipKind::otdi: return c(0xFFE9F7F1, AppColors::success);
    case StatusChipKind::yiqildi:
    case StatusChipKind::qizilRoyxat: return c(0xFFFCE9EA, AppColors::danger);
    case StatusChipKind::examTalab:
    case StatusChipKind::examQulfi:
    case StatusChipKind::bloklangan: return c(AppColors::ink, AppColors::white);
  }
  return c(AppColors::page, AppColors::faintText);
}

ChipPalette noticePalette(NoticeTone tone) {
  switch (tone) {
    case NoticeTone::info: return {QColor::fromRgba(AppColors::brandTint), QColor::fromRgba(AppColors::brand)};
    case NoticeTone::success: return {QColor::fromRgba(0xFFE9F7F1), QColor::fromRgba(AppColors::success)};
    case NoticeTone::danger: return {QColor::fromRgba(0xFFFCE9EA), QColor::fromRgba(AppColors::danger)};
  }
  return {};
}

namespace {
void paintPill(QWidget* w, QColor bg, QColor fg, const QString& text, const AppTextStyle& st) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  const QRectF r = w->rect();
  // A radius of half the height gives round ends at any text scale.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(fg);
  p.setFont(AppFonts::font(st, scaleOf(w)));
  // The 12 px on each side are the 24 that both sizeHint methods add to the measured text; change
  // them together.
  AppTextPaint::drawIn(p, r.adjusted(12, 0, -12, 0), Qt::AlignCenter, text);
}
// The tabular flag changes digit widths, so a chip must measure and paint with the same value:
// StatusChip uses false for both, MetaChip true.
AppTextStyle chipStyle(QColor fg, bool tabular) {
  AppTextStyle s = ui(11, 800, 0, 0, 1.2);
  s.color = fg;
  s.tabular = tabular;
  return s;
}
}  // namespace

StatusChip::StatusChip(StatusChipKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  KitAccessible::mark(this, QAccessible::StaticText);
  // The pill's text is painted and not a child label, so the accessible name is what carries it to
  // a screen reader.
  setAccessibleName(QStringLiteral("Holat: ") + chipText(kind));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
QSize StatusChip::sizeHint() const {
  // Layouts ask often: the context is looked up once.
  const double s = scaleOf(this);
  // Black is a filler here: colour has no effect on the width.
  const double w = AppText::measure(chipText(kind_), chipStyle(Qt::black, false), s);
  // At scale 1 a text 40.3 wide gives 41 + 24 = 65 by 14 + 8 = 22; at scale 1.5 the height is 20 +
  // 8 = 28. Rounding up keeps the last glyph from being cut.
  return {int(std::ceil(w)) + 24, int(std::ceil(11 * 1.2 * s)) + 8};
}
void StatusChip::paintEvent(QPaintEvent*) {
  const ChipPalette pal = chipPalette(kind_);
  paintPill(this, pal.background, pal.foreground, chipText(kind_), chipStyle(pal.foreground, false));
}

MetaChip::MetaChip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  KitAccessible::mark(this, QAccessible::StaticText);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
QSize MetaChip::sizeHint() const {
  const double s = scaleOf(this);
  const double w = AppText::measure(text_, chipStyle(Qt::black, true), s);
  return {int(std::ceil(w)) + 24, int(std::ceil(11 * 1.2 * s)) + 8};
}
void MetaChip::paintEvent(QPaintEvent*) {
  paintPill(this, QColor::fromRgba(AppColors::page), QColor::fromRgba(AppColors::mutedText), text_,
            chipStyle(QColor::fromRgba(AppColors::mutedText), true));
}

// ---------------------------------------------------------------- panel card

PanelCard::PanelCard(Options options, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  // An explicit padding replaces the default on all four sides.
  col->setContentsMargins(options.padding.value_or(QMargins(18, 18, 18, 18)));
  col->setSpacing(0);
  // One of the three is enough for a header. With a trailing widget alone, the lead column is
  // still made but stays empty; with none, the 14 px gap goes as well.
  if (options.eyebrow || options.title || options.trailing) {
    auto* lead = new QWidget;
    auto* lc = new QVBoxLayout(lead);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    if (options.eyebrow) lc->addWidget(new AppText(*options.eyebrow, ui(11, 800, AppColors::faintText, 0.6), lead));
    // The gap belongs between the two texts, so a lone eyebrow or title gets none.
    if (options.eyebrow && options.title) lc->addSpacing(2);
    if (options.title) {
      // No colour of its own: the surface's default text colour, the muted one.
      AppTextStyle t = ui(16, 700, AppColors::mutedText, 0, 1.25);
      t.family = AppFamily::sora;
      lc->addWidget(new AppText(*options.title, t, lead));
    }
    header_ = new HeaderRow(lead, options.trailing, this);
    col->addWidget(header_);
    col->addSpacing(14);
  }
  // The layout makes the child a child of the card, which then owns it.
  if (options.child) col->addWidget(options.child);
}

void paintCardFrame(QWidget* w, const QColor& fill, const QColor& border) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  // An invalid border colour stands for the standard line colour.
  p.setPen(QPen(border.isValid() ? border : QColor::fromRgba(AppColors::line), 1));
  p.setBrush(fill);
  // Moves the 1 px border onto whole pixels, so its sides stay sharp.
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void PanelCard::paintEvent(QPaintEvent*) { paintCardFrame(this); }

// ---------------------------------------------------------------- form footer

FormFooter::FormFooter(AppButton* button, QWidget* parent) : HandPlaced(parent), button_(button) {
  // The footer takes over the button, which may have been made under another parent.
  button_->setParent(this);
}
// Asked anew at each placing, so the button changes between full width and natural width with the
// window class.
bool FormFooter::stretched() const { return AppContext::of(this).isCompact(); }
// As tall as the button at its current size; as wide as it, when not stretched.
QSize FormFooter::sizeHint() const { return button_->sizeHint(); }
// A minimum width of 0 lets a form become narrower than the button's natural width; the height is
// still kept.
QSize FormFooter::minimumSizeHint() const { return QSize(0, button_->sizeHint().height()); }
void FormFooter::placeChildren() {
  const QSize s = button_->sizeHint();
  if (stretched())
    button_->setGeometry(0, 0, width(), s.height());
  else
    button_->setGeometry(width() - s.width(), 0, s.width(), s.height());
}

// ---------------------------------------------------------------- temporary password

namespace {
constexpr char16_t kCopyIcon = 0xe14d;  // Material "content_copy"
constexpr QRgb kPasswordCardFill = 0xFFE9F7F1;
constexpr int kPad = 14;
constexpr int kInnerPadX = 14, kInnerPadY = 10;
}  // namespace

// Creates the children without placing them; place does that once a width is known. The
// height-for-width flag is needed because the texts may wrap and there is no layout to report it.
TemporaryPasswordCard::TemporaryPasswordCard(const QString& login, const QString& password, const QString& title,
                                             QWidget* parent)
    : QWidget(parent) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  icon_ = iconLabel(AppIcons::checkCircle, QColor::fromRgba(AppColors::success), this);
  title_ = new AppText(title, ui(13.5, 800, AppColors::success), this);
  login_ = new AppText(QStringLiteral("Kirish: ") + login, ui(12, 600, AppColors::mutedText), this);
  // No colour of its own in the design: the surface's default text colour.
  AppTextStyle pw = ui(18, 700, AppColors::mutedText, 1.0, 48.0 / 18.0);
  pw.family = AppFamily::sora;
  pw.tabular = true;
  password_ = new AppText(password, pw, this);
  // Selecting the text by hand stays possible beside the copy button.
  password_->setSelectable(true);
  AppButton::Options o;
  o.label = QStringLiteral("Nusxalash");
  o.kind = AppButtonKind::soft;
  o.icon = kCopyIcon;
  // The button's compact size is the opposite of a compact window: small beside the texts in a
  // wide window, normal below them in a narrow one. Without a parent the window class cannot be
  // asked yet, so the small size is assumed and event corrects it later.
  o.compact = !(parent && AppContext::of(parent).isCompact());
  o.onPressed = [this] { copy(); };
  copy_ = new AppButton(o, this);
  note_ = new AppText(QStringLiteral("Faqat hozir ko'rinadi"), ui(11.5, 600, AppColors::mutedText), this);
}

// Puts the password text on the clipboard first, so the copy succeeds even when no notice can be
// shown. The notice then needs a visible card and a host, which is installed on the window if none
// is found.
void TemporaryPasswordCard::copy() {
  QGuiApplication::clipboard()->setText(password_->text());
  // The clipboard call is synchronous here; the card is still shown after it.
  if (!isVisible()) return;
  SnackBarHost* host = SnackBarHost::find(this);
  if (!host && window()) host = SnackBarHost::install(window());
  if (!host) return;
  // An earlier notice is taken down first, so a second press shows the new one in its place.
  host->hideNotice();
  host->showNotice(QStringLiteral("Parol nusxalandi"), QColor::fromRgba(AppColors::ink), Qt::white, 4000);
}

// Walks down the card with y: title row, inner box, note. At width 380 the inner width is 352, the
// title gets 322 after the icon and its gap, and the box leaves 324 for its content. Passing apply
// as false moves nothing, so heightForWidth can call it for any width; the max calls keep very
// narrow widths at 1 or more.
int TemporaryPasswordCard::place(int width, bool apply) const {
  const bool compact = AppContext::of(this).isCompact();
  const int inner = std::max(1, width - 2 * kPad);
  int y = kPad;
  // At least the icon's 20 px. The 30 is the icon plus a 10 px gap.
  const int titleH = std::max(20, title_->heightForWidth(std::max(1, inner - 30)));
  if (apply) {
    icon_->setGeometry(kPad, y + (titleH - 20) / 2, 20, 20);
    title_->setGeometry(kPad + 30, y, std::max(1, inner - 30), titleH);
  }
  y += titleH + 10;
  // The white inner box.
  const int boxW = std::max(1, inner - 2 * kInnerPadX);
  const QSize button = copy_->sizeHint();
  // In a wide window the button stands beside the texts: with a 120 px button, 324 - 120 - 10
  // leaves 194 for them. In a compact one they get the full box width.
  const int textW = compact ? boxW : std::max(1, boxW - button.width() - 10);
  const int loginH = login_->heightForWidth(textW);
  const int pwH = password_->heightForWidth(textW);
  const int textsH = loginH + 2 + pwH;
  int boxH;
  if (compact) {
    // Texts 66 high and a button of 44 give 10 + 66 + 10 + 44 + 10 = 140.
    boxH = kInnerPadY + textsH + 10 + button.height() + kInnerPadY;
    if (apply) {
      login_->setGeometry(kPad + kInnerPadX, y + kInnerPadY, textW, loginH);
      password_->setGeometry(kPad + kInnerPadX, y + kInnerPadY + loginH + 2, textW, pwH);
      copy_->setGeometry(kPad + kInnerPadX, y + kInnerPadY + textsH + 10, boxW, button.height());
    }
  } else {
    // The taller of the texts and the button sets the row, and the other is centred in it. Texts
    // of 66 beside a button of 44 give a box of 10 + 66 + 10 = 86.
    const int rowH = std::max(textsH, button.height());
    boxH = kInnerPadY + rowH + kInnerPadY;
    if (apply) {
      const int ty = y + kInnerPadY + (rowH - textsH) / 2;
      login_->setGeometry(kPad + kInnerPadX, ty, textW, loginH);
      password_->setGeometry(kPad + kInnerPadX, ty + loginH + 2, textW, pwH);
      copy_->setGeometry(kPad + kInnerPadX + textW + 10, y + kInnerPadY + (rowH - button.height()) / 2,
                         button.width(), button.height());
    }
  }
  // The 10 px gaps above and below the box are repeated in paintEvent, which finds the box again
  // from its neighbours.
  y += boxH + 10;
  const int noteH = note_->heightForWidth(inner);
  if (apply) note_->setGeometry(kPad, y, inner, noteH);
  y += noteH + kPad;
  return y;
}

int TemporaryPasswordCard::heightForWidth(int w) const { return place(w, false); }
QSize TemporaryPasswordCard::sizeHint() const { return {380, heightForWidth(380)}; }
// The single place where a new size moves the children; the card has no layout to do so.
void TemporaryPasswordCard::resizeEvent(QResizeEvent*) { place(width(), true); }

bool TemporaryPasswordCard::event(QEvent* e) {
  // The constructor may run before the card has its final parent, so a new parent and polishing
  // lead to the same check as a changed context.
  if (e->type() == AppContext::eventType() || e->type() == QEvent::ParentChange || e->type() == QEvent::Polish) {
    // The button moves under the texts on a compact window, at its normal size.
    const bool compact = AppContext::of(this).isCompact();
    // Equal values mean the button is out of step, since its compact flag should be the opposite
    // of the window's. In step, it is left alone.
    if (copy_->options().compact == compact) copy_->setCompact(!compact);
    updateGeometry();
    // The card may keep its size, and then no resize event would come to move the button.
    place(width(), true);
  }
  return QWidget::event(e);
}

void TemporaryPasswordCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kPasswordCardFill));
  p.drawRoundedRect(QRectF(rect()), 16, 16);
  // The inner box spans from under the title to above the note.
  const QRect top = title_->geometry();
  const QRect note = note_->geometry();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1; the 10 is the gap from
  // place. A title at 14 with height 20 has its bottom at 33, so the box starts at 44. A note at
  // 140 then makes it 140 - 10 - 44 = 86 high, the height place worked out.
  const QRectF inner(kPad, std::max(icon_->geometry().bottom(), top.bottom()) + 1 + 10, width() - 2 * kPad,
                     note.top() - 10 - (std::max(icon_->geometry().bottom(), top.bottom()) + 1 + 10));
  p.setBrush(Qt::white);
  p.drawRoundedRect(inner, 10, 10);
}

// ---------------------------------------------------------------- notice box

NoticeBox::NoticeBox(const QString& text, NoticeTone tone, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  const ChipPalette pal = noticePalette(tone);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(10);
  const char16_t icon = tone == NoticeTone::info      ? AppIcons::info
                        : tone == NoticeTone::success ? AppIcons::checkCircle
                                                      : AppIcons::errorOutline;
  KitAccessible::alert(this);  // a live region: announced as it shows and as its text changes
  row->addWidget(iconLabel(icon, pal.foreground, this), 0, Qt::AlignTop);
  AppTextStyle st = ui(12.5, 700, 0, 0, 1.5);
  st.color = pal.foreground;
  text_ = new AppText(text, st, this);
  KitAccessible::decoration(text_);  // the box says it
  row->addWidget(text_, 1, Qt::AlignTop);
  // Without a handler there is no close button, and close_ is not set here.
  if (onClose) {
    auto* x = iconLabel(AppIcons::close, pal.foreground, nullptr);
    // A click closes as well as Enter and Space.
    auto* ring = new FocusRing(new PressScale(x, onClose, 0.96), this);
    ring->setBorderRadius(999);
    ring->setOnActivate(onClose);
    ring->setSemanticLabel(QStringLiteral("Yopish"));
    ring->setToolTip(QStringLiteral("Yopish"));
    close_ = ring;
    row->addWidget(ring, 0, Qt::AlignTop);
  }
  setAccessibleName(text);
}

void NoticeBox::setText(const QString& text) {
  // The same text again is ignored, so a screen reader does not repeat an unchanged notice.
  if (text == text_->text()) return;
  text_->setText(text);
  // Set before the announcement, so whatever reads the name then finds the new text.
  setAccessibleName(text);
  KitAccessible::announce(this);
}
QString NoticeBox::text() const { return text_->text(); }

void NoticeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(noticePalette(tone_).background);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---------------------------------------------------------------- KPI

namespace {
// The label and caption styles are given to child texts; the value's style is used for painting,
// since the card draws the value itself to be able to shrink it.
AppTextStyle kpiLabel() { return ui(11.5, 800, AppColors::faintText, 0.5, 1.5); }
AppTextStyle kpiValue(QColor c) {
  AppTextStyle s = ui(24, 800, 0, 0, 1.15);
  s.family = AppFamily::sora;
  s.tabular = true;
  s.color = c;
  return s;
}
AppTextStyle kpiCaption(QColor c) {
  AppTextStyle s = ui(12, 600, 0, 0, 1.5);
  s.color = c;
  return s;
}
constexpr int kKpiPadX = 16, kKpiTop = 14;
}  // namespace

// The label and the optional caption become child texts, while the value is drawn in paintEvent.
// The accessible name therefore has to contain the value, or a screen reader would miss it.
KpiCard::KpiCard(const QString& label, const QString& value, std::optional<QString> caption,
                 std::optional<QColor> valueColor, std::optional<QColor> captionColor, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      caption_(std::move(caption)),
      valueColor_(valueColor.value_or(QColor::fromRgba(AppColors::brand))),
      captionColor_(captionColor.value_or(QColor::fromRgba(AppColors::mutedText))) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setAccessibleName(label + QStringLiteral(": ") + value);
  labelText_ = new AppText(label_, kpiLabel(), this);
  KitAccessible::decoration(labelText_);  // the card says "label: value"
  if (caption_) captionText_ = new AppText(*caption_, kpiCaption(captionColor_), this);
}

// The factor by which the value shrinks to stay on one line. A card 200 wide has 168 of room, so a
// value 210 wide gives 0.8. It never enlarges, and an empty value gives 1, which also avoids a
// division by zero.
double KpiCard::valueFit() const {
  const double room = width() - 2 * kKpiPadX;
  const double natural = AppText::measure(value_, kpiValue(valueColor_), scaleOf(this));
  if (natural <= 0 || room >= natural) return 1.0;
  return std::max(0.0, room / natural);
}

// Places the label and caption and keeps a gap for the painted value between them. At scale 1, a
// label of 17 and a caption of 18 give 14 + 17 + 4 + 27.6 + 4 + 18 + 14 = 98.6, rounded up to 99.
int KpiCard::place(int width, bool apply) const {
  const double s = scaleOf(this);
  const int inner = std::max(1, width - 2 * kKpiPadX);
  double y = kKpiTop;
  const int lh = labelText_->heightForWidth(inner);
  if (apply) labelText_->setGeometry(kKpiPadX, int(y), inner, lh);
  // The 4 px gap and the value's height of 24 * 1.15 * scale appear again in paintEvent; they must
  // stay equal, or the value would run into the caption.
  y += lh + 4 + 24 * 1.15 * s;
  if (captionText_) {
    y += 4;
    const int ch = captionText_->heightForWidth(inner);
    if (apply) captionText_->setGeometry(kKpiPadX, int(std::round(y)), inner, ch);
    y += ch;
  }
  return int(std::ceil(y + kKpiTop));
}

int KpiCard::heightForWidth(int w) const {
  // On compact windows a card is at least 92 high, with or without a caption.
  const int minH = AppContext::of(this).isCompact() ? 92 : 0;
  return std::max(minH, place(w, false));
}
QSize KpiCard::sizeHint() const { return {200, heightForWidth(200)}; }
void KpiCard::resizeEvent(QResizeEvent*) { place(width(), true); }

bool KpiCard::event(QEvent* e) {
  if (e->type() == AppContext::eventType() || e->type() == QEvent::ParentChange) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

void KpiCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const double s = scaleOf(this);
  const double x = kKpiPadX;
  // The + 1 turns QRect's last inner row into the edge below the label, and the 4 is the gap from
  // place.
  const double y = labelText_->geometry().bottom() + 1 + 4;
  const double fit = valueFit();
  const double vh = 24 * 1.15 * s;
  // The origin moves to the left end of the value's middle line, so the scaling below shrinks the
  // text towards that point: it stays left aligned and vertically centred.
  p.translate(x, y + vh / 2);
  p.scale(fit, fit);
  p.setPen(valueColor_);
  p.setFont(AppFonts::font(kpiValue(valueColor_), s));
  // The very wide rectangle keeps the text from being cut at the card's width; fitting is left to
  // the scale.
  p.drawText(QRectF(0, -vh / 2, 1e6, vh), Qt::AlignLeft | Qt::AlignVCenter, value_);
}

namespace {
// The height a child takes at a width: its height for that width, or, for a
// child of fixed height (a skeleton box), its size hint; never below its minimum.
int hfw(QWidget* w, int width) {
  // The minimum is applied last, so a widget with a fixed height keeps it even if its hint is
  // smaller.
  const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  return std::max(h, w->minimumHeight());
}
}  // namespace

// Compact windows use the caller's count, at least 1, so the grid never divides by zero. Others
// get 4 columns when a quarter of the width less 42 reaches the scaled minimum, else 2: if that
// minimum is 140, 602 gives (602 - 42) / 4 = 140 and 4 columns, while 600 gives 139.5 and 2.
int kpiColumns(const AppContextData& c, double width, int compactColumns) {
  if (c.isCompact()) return std::max(1, compactColumns);
  return (width - 42) / 4 >= scaledWidth(c, 140) ? 4 : 2;
}

// Takes the widgets over as children in the given order, which is also the reading order of the
// grid. The pointers are used without a check and must not be null.
KpiGrid::KpiGrid(std::vector<QWidget*> items, double spacing, int compactColumns, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), spacing_(spacing), compactColumns_(compactColumns) {
  for (QWidget* w : items_) w->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int KpiGrid::columns() const { return kpiColumns(AppContext::of(this), width(), compactColumns_); }

int KpiGrid::place(int width, bool apply) const {
  if (items_.empty()) return 0;
  const AppContextData c = AppContext::of(this);
  const int cols = kpiColumns(c, width, compactColumns_);
  // With 2 columns and a spacing of 14, a width of 600 gives (600 - 14) / 2 = 293 for each item.
  const double itemW = (width - (cols - 1) * spacing_) / cols;
  double y = 0;
  for (size_t start = 0; start < items_.size(); start += size_t(cols)) {
    // The last row may be short: five items in 2 columns make rows of 2, 2 and 1, and the single
    // item keeps the normal column width.
    const size_t end = std::min(items_.size(), start + size_t(cols));
    int rowH = 0;
    // Heights are measured for the same truncated width the item is given below, so wrapped text
    // gets the height it asked for.
    for (size_t i = start; i < end; ++i) rowH = std::max(rowH, hfw(items_[i], int(itemW)));
    for (size_t i = start; i < end; ++i) {
      const double x = double(i - start) * (itemW + spacing_);
      // Compact windows wrap at each card's own height; wider rows share the tallest.
      const int h = c.isCompact() ? hfw(items_[i], int(itemW)) : rowH;
      if (apply) items_[i]->setGeometry(int(std::round(x)), int(std::round(y)), int(itemW), h);
    }
    // The next row starts below the tallest item on compact windows too, so cards of unequal
    // height do not overlap.
    y += rowH + spacing_;
  }
  // The loop adds a spacing after the last row as well; it is taken off here.
  return int(std::ceil(y - spacing_));
}

int KpiGrid::heightForWidth(int w) const { return place(w, false); }
QSize KpiGrid::sizeHint() const { return items_.empty() ? QSize(0, 0) : QSize(600, place(600, false)); }
void KpiGrid::resizeEvent(QResizeEvent*) { place(width(), true); }
bool KpiGrid::event(QEvent* e) {
  if (e->type() == AppContext::eventType()) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- panes

AppPane::AppPane(QWidget* child, double maxWidth, QWidget* parent) : QWidget(parent), child_(child), maxWidth_(maxWidth) {
  // The pane becomes the child's parent and places it by hand; the child must not be null.
  child_->setParent(this);
}
int AppPane::heightForWidth(int w) const {
  // Measured at the capped width, the same one resizeEvent gives the child.
  const int cw = int(std::min<double>(w, maxWidth_));
  return child_->hasHeightForWidth() ? child_->heightForWidth(cw) : child_->sizeHint().height();
}
QSize AppPane::sizeHint() const { return {int(std::min<double>(child_->sizeHint().width(), maxWidth_)), heightForWidth(int(maxWidth_))}; }
void AppPane::resizeEvent(QResizeEvent*) {
  const int cw = int(std::min<double>(width(), maxWidth_));
  // Centred across and as tall as the pane: with a maximum of 720, a pane 1000 wide puts the child
  // at 140.
  child_->setGeometry((width() - cw) / 2, 0, cw, height());
}

AppTwoPane::AppTwoPane(QWidget* primary, QWidget* secondary, double gap, QWidget* parent)
    : QWidget(parent), primary_(primary), secondary_(secondary), gap_(gap) {
  primary_->setParent(this);
  secondary_->setParent(this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}
// Of the window classes, just the expanded one puts the panes next to each other; the others stack
// them.
bool AppTwoPane::sideBySide() const { return AppContext::of(this).windowClass() == AppWindowClass::expanded; }
int AppTwoPane::place(int width, bool apply) const {
  if (sideBySide()) {
    const double room = width - gap_;
    // A 3 to 2 split after the gap: a width of 1016 with a gap of 16 leaves 1000, so the primary
    // gets 600 and the secondary 400, starting at 616. The secondary takes what remains, so
    // rounding does not make the two overlap.
    const int a = int(room * 3 / 5), b = int(room - a);
    if (apply) {
      primary_->setGeometry(0, 0, a, hfw(primary_, a));
      secondary_->setGeometry(int(a + gap_), 0, b, hfw(secondary_, b));
    }
    // Each pane keeps its own height, and the taller one sets the total.
    return std::max(hfw(primary_, a), hfw(secondary_, b));
  }
  const int h1 = hfw(primary_, width), h2 = hfw(secondary_, width);
  if (apply) {
    primary_->setGeometry(0, 0, width, h1);
    secondary_->setGeometry(0, int(h1 + gap_), width, h2);
  }
  return int(h1 + gap_ + h2);
}
int AppTwoPane::heightForWidth(int w) const { return place(w, false); }
QSize AppTwoPane::sizeHint() const { return {800, place(800, false)}; }
void AppTwoPane::resizeEvent(QResizeEvent*) { place(width(), true); }
bool AppTwoPane::event(QEvent* e) {
  // A pane whose size hint changed (a card that built itself) is placed again.
  if (e->type() == AppContext::eventType() || e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- logo

QString AppLogo::assetPath() { return QStringLiteral(":/assets/images/logo.png"); }

AppLogo::AppLogo(double size, QWidget* fallback, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  const double dpr = devicePixelRatioF();
  QImageReader reader(assetPath(), "png");
  // A PNG: no image plugin is loaded to ask whether it reads one (each would
  // be opened, with its libraries, on every start).
  reader.setAutoDetectImageFormat(false);
  const QSize natural = reader.size();
  // Decodes at device pixels, read once here: size 40 on a 1.5 screen is decoded 60 wide, and a
  // 512 x 256 picture then becomes 60 x 30. The height is kept at 1 or more for very flat
  // pictures.
  const int decodeW = int(std::ceil(dpr * size));
  if (natural.isValid() && natural.width() > 0)
    reader.setScaledSize(QSize(decodeW, std::max(1, natural.height() * decodeW / natural.width())));
  image_ = reader.read();
  if (fallback) {
    // Owned either way: placed when the image failed, else dropped.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(fallback, 0, Qt::AlignCenter);
    // Shown just when decoding failed; paintEvent draws nothing in that case, so the two do not
    // cover each other.
    fallback->setVisible(image_.isNull());
  }
  setAccessibleName(QStringLiteral("Zarvek"));
}

void AppLogo::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(0, 0, size_, size_), image_);
}

// ---------------------------------------------------------------- segmented tabs

namespace {
AppTextStyle segmentStyle(bool selected) {
  return ui(12.5, 800, selected ? AppColors::white : AppColors::mutedText);
}

// One segment of the tabs. Its fill runs from 0 to 1 and drives both the pill's opacity and the
// text colour, while selected_ changes at once. A tap or key calls onTap_ and does not select; the
// selection arrives from outside through setSelected.
class SegmentButton : public QWidget {
 public:
  SegmentButton(const QString& label, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), label_(label), onTap_(std::move(onTap)), fill_(new AppAnimation(this, 0)), ring_(this) {
    KitAccessible::mark(this, QAccessible::PageTab);
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    fill_->onFrame = [this] { update(); };
    setProperty("selected", false);
  }
  void setSelected(bool s) {
    // Nothing to do when the state matches and the fill is already at, or on its way to, the right
    // end. Calling again during the movement therefore does not restart it.
    if (s == selected_ && fill_->target() == (s ? 1 : 0)) return;
    selected_ = s;
    setProperty("selected", s);
    // The selection moves in 200 ms; at once when motion is reduced.
    fill_->animateTo(s ? 1 : 0, AppContext::of(this).reduceMotion ? 0 : 200, AppMotion::kitCurve());
    update();
  }
  // As built: no movement.
  void setSelectedNow(bool s) {
    selected_ = s;
    setProperty("selected", s);
    // Used while the tabs are being built, so the first selection does not slide in.
    fill_->jumpTo(s ? 1 : 0);
    update();
  }
  bool selected() const { return selected_; }
  double fill() const { return fill_->value(); }
  bool ringShown() const { return ring_.focused(); }
  // The selected style differs in colour alone, so one measurement serves both states. The 32 is
  // 16 px on each side, and segmentsFit uses the same number.
  double naturalWidth() const { return AppText::measure(label_, segmentStyle(false), scaleOf(this)) + 32; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill is 38 high in a widget of 48, so the clickable area reaches 5 px beyond it above
    // and below.
    const QRectF pill(0, 5, width(), 38);
    const double v = fill_->value();
    if (v > 0) {
      QColor brand = QColor::fromRgba(AppColors::brand);
      brand.setAlphaF(float(v));
      p.setPen(Qt::NoPen);
      p.setBrush(brand);
      p.drawRoundedRect(pill, 19, 19);
    }
    // The text turns white halfway through the fade, when the pill is dark enough behind it.
    p.setPen(*segmentStyle(v >= 0.5).color);
    p.setFont(AppFonts::font(segmentStyle(v >= 0.5), scaleOf(this)));
    p.drawText(pill, Qt::AlignCenter, label_);
    ring_.paint(p, QRectF(rect()).adjusted(0, 2, 0, -2), 12, false);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release inside the segment, so a press can be taken back by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    // Auto-repeat is ignored, so a held key taps once.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !e->isAutoRepeat() && onTap_) {
      onTap_();
      return e->accept();
    }
    // Left and right move between the segments of the track.
    if (k == Qt::Key_Left || k == Qt::Key_Right) {
      const auto sibs = parentWidget() ? parentWidget()->findChildren<SegmentButton*>(Qt::FindDirectChildrenOnly)
                                       : QList<SegmentButton*>{};
      // Moves the focus without changing the selection; Enter or Space then selects. At either end
      // the focus stays where it is, and the key is still consumed.
      const qsizetype i = sibs.indexOf(this) + (k == Qt::Key_Right ? 1 : -1);
      if (i >= 0 && i < sibs.size()) sibs[i]->setFocus(Qt::TabFocusReason);
      return e->accept();
    }
    QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    // The ring is for keyboard focus, not for a click.
    ring_.setFocused(e->reason() != Qt::MouseFocusReason);
    QWidget::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    ring_.setFocused(false);
    QWidget::focusOutEvent(e);
  }

 private:
  QString label_;
  std::function<void()> onTap_;
  bool selected_ = false;
  AppAnimation* fill_;
  FocusRingPainter ring_;
};
}  // namespace

// Checks whether equal shares are wide enough for each label. With a width of 400 and three labels
// the share is 392 / 3 = 130.7, so a label of 98 fits (130) and one of 100 does not (132). An
// empty list is refused before the division.
bool segmentsFit(const QStringList& labels, double width, double textScale) {
  if (labels.isEmpty() || !std::isfinite(width)) return false;
  const double share = (width - 8) / labels.size();
  for (const QString& l : labels)
    if (share < AppText::measure(l, segmentStyle(false), textScale) + 32) return false;
  return true;
}

SegmentedTabs::SegmentedTabs(std::vector<Segment> segments, QVariant value, std::function<void(const QVariant&)> onChanged,
                             QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), value_(std::move(value)), onChanged_(std::move(onChanged)) {
  for (const Segment& s : segments_) {
    // A tap just reports the segment's value, even if it is already selected. value_ and the
    // highlight stay as they are until the owner calls setValue. The value is captured by copy, so
    // the handler does not depend on the loop variable.
    auto* b = new SegmentButton(s.label, [this, v = s.value] {
      if (onChanged_) onChanged_(v);
    }, this);
    b->setSelectedNow(s.value == value_);
    // Kept in the order of segments_, since setValue pairs the two lists by index.
    segs_.push_back(b);
  }
  setFixedHeight(50);
}

// Tells whether the segments share the full track. If not, they keep their natural widths and can
// be scrolled; compact windows always use that form.
bool SegmentedTabs::filled() const {
  const AppContextData c = AppContext::of(this);
  if (c.isCompact()) return false;
  QStringList labels;
  for (const Segment& s : segments_) labels << s.label;
  return segmentsFit(labels, width(), c.textScale);
}

void SegmentedTabs::setValue(const QVariant& value) {
  value_ = value;
  // A value that matches no segment leaves none selected. setValue does not call onChanged_, so an
  // owner may call it from that handler without a loop.
  for (size_t i = 0; i < segs_.size(); ++i) static_cast<SegmentButton*>(segs_[i])->setSelected(segments_[i].value == value);
}

QSize SegmentedTabs::sizeHint() const {
  // The 8 is the 4 px inset at both ends of the track, which place and segmentsFit count as well.
  double w = 8;
  for (QWidget* s : segs_) w += static_cast<SegmentButton*>(s)->naturalWidth();
  return {int(std::ceil(w)), 50};
}

void SegmentedTabs::place() {
  const bool fill = filled();
  // The scroll offset shifts the row left, but is ignored while the segments fill the track.
  double x = 4 - (fill ? 0 : scroll_);
  const double share = segs_.empty() ? 0 : (width() - 8) / double(segs_.size());
  for (QWidget* s : segs_) {
    const double w = fill ? share : static_cast<SegmentButton*>(s)->naturalWidth();
    // Positions are rounded from the running sum in double, so rounding errors do not add up along
    // the row.
    s->setGeometry(int(std::round(x)), 1, int(std::round(w)), 48);
    x += w;
  }
}

void SegmentedTabs::resizeEvent(QResizeEvent*) {
  const int overflow = std::max(0, sizeHint().width() - width());
  // After the track grows, an old offset could leave a hole at the right. With 500 of content in
  // 380 the limit is 120; at 450 it drops to 50.
  scroll_ = std::clamp(scroll_, 0, overflow);
  place();
}

void SegmentedTabs::wheelEvent(QWheelEvent* e) {
  // With nothing to scroll, the base class gets the event, so a surrounding scroll area can use
  // the wheel.
  if (filled()) return QWidget::wheelEvent(e);
  const int overflow = std::max(0, sizeHint().width() - width());
  // A sideways wheel movement wins; otherwise the vertical one scrolls the row.
  const int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
  // A usual wheel step of 120 moves the row by 60 px.
  scroll_ = std::clamp(scroll_ - delta / 2, 0, overflow);  // clamped at both ends
  place();
}

bool SegmentedTabs::event(QEvent* e) {
  // A changed text scale or window class alters widths without a resize, so the segments are
  // placed again here.
  if (e->type() == AppContext::eventType()) place();
  return QWidget::event(e);
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
  p.setBrush(QColor::fromRgba(AppColors::page));
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
