/*
 * Builds the form controls: labels, a one-line input with hint and error line, a growing text
 * area, a phone field, a dropdown with its own menu, choice pills and a day-month-year date field.
 * The input, the text area and the dropdown wrap a Qt editor without a background and paint the
 * rounded frame themselves, watching the editor through an event filter so that the frame follows
 * its focus. Sizes and fonts are worked out again when an app context event brings another text
 * scale or window class. A pick in a dropdown or the date field is stored first and reported to
 * the handler last, while a pill tap is only reported and its owner moves the selection with
 * setValue. Calling setValue on these three changes what is shown without calling the handler.
 */
#include "widgets/form_fields.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyledItemDelegate>
#include <QtGui/QTextBlock>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/app_clock.h"
#include "core/formatting.h"
#include "theme/app_colors.h"
#include "theme/app_context.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_motion.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/kit_accessible.h"
#include "widgets/motion.h"
#include "widgets/retire.h"

namespace {

// Base style of typed text. Its size of 15 is also written into the box height sums (15 × 1.65 for
// a line) in applyTextScale and boxHeight, so a new size here has to be carried over there or the
// text no longer sits evenly in its box.
AppTextStyle inputStyle(bool tabular = false) {
  AppTextStyle s = AppTheme::light().text.bodyLarge.ui();
  s.size = 15;
  s.color = QColor::fromRgba(AppColors::ink);
  s.tabular = tabular;
  return s;
}

// A null widget counts as the unscaled 1.0, so text can be measured before there is a widget to
// ask.
double scaleOf(const QWidget* w) { return w ? AppContext::of(w).textScale : 1.0; }

// Swallows clicks on a control that does nothing: the focus ring passes a click
// it forwarded and saw ignored back to itself, so the click must end here.
class MouseSink : public QObject {
 public:
  using QObject::QObject;
  // Returning true ends the event here, before the watched widget or a filter installed earlier
  // sees it. Other events go through, which matters on a disabled Pill: its face is painted by the
  // pill's own filter on the same widget.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: e->accept(); return true;
      default: return false;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- labels

AppTextStyle FieldLabel::style() {
  AppTextStyle s = AppTheme::light().text.labelSmall;
  s.size = 11;
  s.weight = 800;
  s.letterSpacing = 0.6;
  s.color = QColor::fromRgba(AppColors::faintText);
  return s;
}

FieldLabel::FieldLabel(const QString& label, bool required, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  text_ = new AppText(label, style(), this);
  // Without a mark the text takes the whole row. With one it keeps its own width, so that the star
  // stands right after it and the stretch at the end takes up the rest.
  row->addWidget(text_, required ? 0 : 1);
  if (required) {
    AppTextStyle red = style();
    red.color = QColor::fromRgba(AppColors::danger);
    mark_ = new AppText(QStringLiteral("*"), red, this);
    mark_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(mark_, 0, Qt::AlignTop);
    row->addStretch(1);
  }
}

// Hands the label's text to the control inside the field that takes the keyboard, since that is
// what a screen reader lands on; for a date field this is the day's combo. Phone and text fields
// come in through the AppInput branch they inherit. A widget of another kind gets the label as its
// name only if it has none yet. The field must not be null.
void FieldLabel::labels(QWidget* field) {
  const QString label = text_->text();
  QWidget* target = field;
  if (auto* in = qobject_cast<AppInput*>(field)) {
    in->setFieldName(label);
    target = in->lineEdit();
  } else if (auto* area = qobject_cast<AppTextArea*>(field)) {
    area->setFieldName(label);
    target = area->editor();
  } else if (auto* dd = qobject_cast<AppDropdown*>(field)) {
    dd->setFieldName(label);
    target = dd->combo();
  } else if (auto* date = qobject_cast<CalendarDateField*>(field)) {
    date->setFieldName(label);
    target = date->day()->combo();
  } else if (field->accessibleName().isEmpty()) {
    field->setAccessibleName(label);
  }
  KitAccessible::labelFor(text_, target);
}

// The layout makes the field a child of this widget, which then owns it. Without a hint no hint
// line is made at all; an empty hint still makes one, but with no minimum height.
LabeledField::LabeledField(const QString& label, QWidget* field, bool required, std::optional<QString> hint,
                           QWidget* parent)
    : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  label_ = new FieldLabel(label, required, this);
  col->addWidget(label_);
  col->addWidget(field);
  label_->labels(field);
  if (hint) {
    AppTextStyle s = AppTheme::light().text.bodyMedium;
    s.size = 11.5;
    s.color = QColor::fromRgba(AppColors::faintText);
    hint_ = new AppText(*hint, s, this);
    hint_->setMinimumHeight(hint->isEmpty() ? 0 : 1);
    col->addWidget(hint_);
  }
}

// ---------------------------------------------------------------- input box

AppInput::AppInput(QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // The box has no frame of its own: paintEvent draws one around its geometry on the AppInput
  // underneath. A change of focus or error therefore needs update() on the AppInput, not on the
  // box.
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("inputBox"));
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(16, 0, 10, 0);
  row->setSpacing(0);
  edit_ = new QLineEdit(box_);
  edit_->setFrame(false);
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, QColor::fromRgba(AppColors::ink));
  // The field draws its hint itself (it may wrap); the line edit keeps the
  // text for assistive tools only.
  pal.setColor(QPalette::PlaceholderText, Qt::transparent);
  edit_->setPalette(pal);
  editStyle_ = inputStyle();
  edit_->setFont(AppFonts::font(editStyle_, 1.0));
  // The filter serves two ends: the frame is repainted when the focus comes or goes, and the hint,
  // which is in no layout, is moved whenever the line edit moves or changes size.
  edit_->installEventFilter(this);
  row->addWidget(edit_, 1);
  hint_ = new AppText(QString(), editStyle_, box_);
  hint_->setObjectName(QStringLiteral("inputHint"));
  hint_->setMaxLines(2);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint_->hide();
  hint_->lower();  // under the line edit, which paints no background
  KitAccessible::decoration(hint_);  // the field's description says it
  // textChanged fires for typing and for setText alike, so the hint also goes away when the text
  // is set from code.
  connect(edit_, &QLineEdit::textChanged, this, [this] { placeHint(); });
  box_->setMinimumHeight(53);  // 14 + 15 × 1.65 + 14
  // A click anywhere in the box (beside the typed line too) is a click into the field.
  // Not a focus proxy: Tab would then pass over the field.
  box_->installEventFilter(this);
  col->addWidget(box_);
  AppTextStyle es = AppTheme::light().text.bodyMedium;
  es.size = 12;
  es.color = QColor::fromRgba(AppColors::danger);
  errorLine_ = new AppText(QString(), es, this);
  errorLine_->hide();
  col->addWidget(errorLine_);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::returnPressed, this, &AppInput::submitted);
  setProperty("zarvekValidated", true);
}

QString AppInput::text() const { return edit_->text(); }
void AppInput::setText(const QString& text) { edit_->setText(text); }
// The hint copies editStyle_ as it is at this call and changes only the colour. A subclass with
// its own style must set it first, as PhoneField does, or hint and typed text would differ in
// look.
void AppInput::setHint(const QString& hint) {
  edit_->setPlaceholderText(hint);
  AppTextStyle st = editStyle_;
  st.color = QColor::fromRgba(AppColors::faintText);
  hint_->setStyle(st);
  hint_->setText(hint);
  placeHint();
}

// Lays the hint over the line edit and makes room for a second line. The hint is measured once at
// a width of 1 << 20, which gives its height on one line, and once at the real width; the
// difference is the extra room. With 25 for one line and 50 when wrapped, the box grows by 25. The
// extra depends on the hint and not on the typed text, so the box keeps its height when typing
// starts.
void AppInput::placeHint() {
  // QLineEdit draws its text 2 px in from its edges.
  const QRect e = edit_->geometry();
  const int w = std::max(1, e.width() - 4);
  int extra = 0, oneLine = 0, h = 0;
  if (!hint_->text().isEmpty()) {
    oneLine = hint_->heightForWidth(1 << 20);
    h = hint_->heightForWidth(w);
    extra = std::max(0, h - oneLine);
  }
  // New margins move the line edit, and its Move or Resize event calls this method again. By then
  // the extra is unchanged, so this test ends the round trip.
  if (extra != hintExtra_) {
    hintExtra_ = extra;
    auto* row = static_cast<QHBoxLayout*>(box_->layout());
    QMargins m = row->contentsMargins();
    m.setBottom(extra);  // the typed line stays in the first line's place
    row->setContentsMargins(m);
    applyTextScale();
  }
  // Hint and line edit are both children of the box and share its coordinates. The first hint line
  // is centred on the line edit and a second one runs on below, into the bottom margin set above.
  hint_->setGeometry(e.x() + 2, e.y() + (e.height() - oneLine) / 2, w, h);
  hint_->setVisible(!hint_->text().isEmpty() && edit_->text().isEmpty());
}

// Puts a fixed text in front of the typed line; text() and the validator do not see it. The former
// prefix is retired first. Text and style are kept because applyTextScale has to measure the width
// again at another scale. Prefix and leading icon both go in at position 0 and both set the left
// margin, so the one set last stands leftmost and decides the margin.
void AppInput::setPrefix(const QString& prefix, const AppTextStyle& style) {
  AppRetire::later(prefixSlot_);
  auto* holder = new QWidget(box_);
  auto* lay = new QHBoxLayout(holder);
  lay->setContentsMargins(0, 0, 10, 0);  // 14 before comes from the row's padding trim below
  auto* t = new AppText(prefix, style, holder);
  t->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  KitAccessible::decoration(t);  // a fixed part of the value, not an item of its own
  prefixText_ = t;
  prefixStyle_ = style;
  // Rounded up, plus one pixel, so that a fraction lost in the measuring does not cut the last
  // character.
  t->setMinimumWidth(int(std::ceil(AppText::measure(prefix, style, scaleOf(this)))) + 1);
  lay->addWidget(t, 0, Qt::AlignVCenter);
  auto* row = static_cast<QHBoxLayout*>(box_->layout());
  row->insertWidget(0, holder);
  QMargins m = row->contentsMargins();
  m.setLeft(14);
  row->setContentsMargins(m);
  prefixSlot_ = holder;
}

// The icon is a character of the icon font shown as label text, which is why its colour is set
// through the palette's WindowText. With no prefix the line edit begins 12 + 32 = 44 px from the
// left edge of the box.
void AppInput::setLeadingIcon(char16_t icon, QColor color) {
  auto* l = new QLabel(QString(QChar(icon)), box_);
  l->setObjectName(QStringLiteral("leadingIcon"));
  l->setFont(AppIcons::font(20));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->setForegroundRole(QPalette::WindowText);
  l->setFixedWidth(32);
  auto* row = static_cast<QHBoxLayout*>(box_->layout());
  row->insertWidget(0, l);
  QMargins m = row->contentsMargins();
  m.setLeft(12);
  row->setContentsMargins(m);
}

// The box takes over the new widget through its layout, and null just removes the old one. The
// field's enabled state is not applied here: setEnabledField reaches the widget that is in place
// when it is called, so set the trailing widget first.
void AppInput::setTrailing(QWidget* trailing) {
  AppRetire::later(trailing_);  // it may be the control that asked
  trailing_ = trailing;
  if (trailing) static_cast<QHBoxLayout*>(box_->layout())->addWidget(trailing, 0, Qt::AlignVCenter);
}

// Disables the editor and the trailing widget, not the AppInput itself. The click handling in
// eventFilter asks the editor for the same reason.
void AppInput::setEnabledField(bool enabled) {
  edit_->setEnabled(enabled);
  if (trailing_) trailing_->setEnabled(enabled);
  update();
}

void AppInput::setFieldName(const QString& name) { edit_->setAccessibleName(name); }

// A field without a validator is valid. The result is kept in error_, where borderColor reads it,
// and stays until the next validate or clearError; editing the text runs neither of them here.
bool AppInput::validate() {
  error_ = validator_ ? validator_(edit_->text()) : std::nullopt;
  errorLine_->setText(error_.value_or(QString()));
  errorLine_->setVisible(error_.has_value());
  // The message is the field's description while it shows (else the hint).
  edit_->setAccessibleDescription(error_.value_or(QString()));
  update();
  return !error_;
}

void AppInput::clearError() {
  error_.reset();
  edit_->setAccessibleDescription(QString());
  errorLine_->setText(QString());
  errorLine_->hide();
  update();
}

// An error outranks the focus: a focused field with an error stays red, and only the wider line of
// borderWidth shows that it has the focus.
QColor AppInput::borderColor() const {
  const bool focus = edit_->hasFocus();
  if (error_) return QColor::fromRgba(AppColors::danger);
  return QColor::fromRgba(focus ? AppColors::brand : AppColors::line);
}

double AppInput::borderWidth() const { return edit_->hasFocus() ? 2 : 1; }

void AppInput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = borderWidth();
  // A pen draws half its width on either side of the path. Moving the path in by w / 2 (1 px for
  // the focused width of 2) keeps the whole line inside the box, where it is not clipped.
  const QRectF r = QRectF(box_->geometry()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  p.setPen(QPen(borderColor(), w));
  p.setBrush(QColor::fromRgba(AppColors::surface));
  p.drawRoundedRect(r, 12, 12);
}

// Watches the box and the line edit. The press on the box is passed on after the focus has moved,
// because the base class's answer is returned and the event is not taken.
bool AppInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::MouseButtonPress && edit_->isEnabled())
    edit_->setFocus(Qt::MouseFocusReason);
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  if (watched == edit_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) placeHint();
  return QWidget::eventFilter(watched, event);
}

// The constructor sets its fonts at scale 1.0, so the real scale comes in here: when the widget is
// polished, when it gets another parent, and when the context reports a change. The hint is placed
// last because it depends on the sizes set before it.
bool AppInput::event(QEvent* e) {
  if (e->type() == AppContext::eventType() || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) {
    applyTextScale();
    placeHint();
  }
  return QWidget::event(e);
}

void AppInput::setEditStyle(const AppTextStyle& style) {
  editStyle_ = style;
  applyTextScale();
}

// Brings font, box height and prefix width to the current scale. At 1.0 the height is 28 + 24.75 =
// 52.75, rounded up to the 53 set in the constructor; at 1.5 it is 28 + 37.125, so 66. The room
// for a wrapped hint is added on top, so placeHint has to store hintExtra_ before it calls this.
void AppInput::applyTextScale() {
  const double scale = scaleOf(this);
  const QFont f = AppFonts::font(editStyle_, scale);
  if (edit_->font() != f) edit_->setFont(f);
  box_->setMinimumHeight(int(std::ceil(28 + 15 * 1.65 * scale)) + hintExtra_);  // 14 + line + 14
  if (prefixText_)
    prefixText_->setMinimumWidth(int(std::ceil(AppText::measure(prefixText_->text(), prefixStyle_, scale))) + 1);
}

bool validateAll(QWidget* root) {
  bool ok = true;
  // validate() stands before the && on purpose: with the operands swapped, the first bad field
  // would stop the later ones from being checked and from showing their messages. The search goes
  // through all levels below root and finds subclasses of AppInput too, but not root itself.
  for (AppInput* f : root->findChildren<AppInput*>()) ok = f->validate() && ok;
  return ok;
}

// ---------------------------------------------------------------- text field

AppTextField::AppTextField(Options options, QWidget* parent) : AppInput(parent) {
  setHint(options.hint);
  setValidator(std::move(options.validator));
  // With no maxLength the line edit keeps Qt's own limit. The number keyboard below is only a hint
  // to the input method; it does not turn away letters from a hardware keyboard, so the validator
  // has to check for them.
  if (options.maxLength) edit_->setMaxLength(*options.maxLength);
  if (options.obscure) edit_->setEchoMode(QLineEdit::Password);
  if (options.keyboardType == AppKeyboard::number) edit_->setInputMethodHints(Qt::ImhDigitsOnly);
  setEnabledField(options.enabled);
}

// ---------------------------------------------------------------- text area

namespace {
// Used both for the layout margins and in heightFor. The two must agree, or the area comes out
// taller or shorter than its lines.
constexpr int kAreaPadV = 12;
constexpr int kAreaPadH = 14;
}  // namespace

AppTextArea::AppTextArea(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  // regrow passes both limits to std::clamp, which needs the lower one not to exceed the upper.
  // With minLines 5 and maxLines 3, maxLines becomes 5; a minLines of 0 becomes 1.
  options_.minLines = std::max(1, options_.minLines);
  options_.maxLines = std::max(options_.minLines, options_.maxLines);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(kAreaPadH, kAreaPadV, kAreaPadH - 4, kAreaPadV);
  edit_ = new QPlainTextEdit(this);
  edit_->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next field as it does elsewhere in a form, instead of putting a tab
  // character in the text.
  edit_->setTabChangesFocus(true);
  edit_->setPlaceholderText(options_.hint);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->document()->setDocumentMargin(2);
  QPalette pal = edit_->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, QColor::fromRgba(AppColors::ink));
  pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(AppColors::faintText));
  edit_->setPalette(pal);
  edit_->viewport()->setAutoFillBackground(false);
  edit_->setFont(AppFonts::font(inputStyle(), 1.0));
  edit_->installEventFilter(this);
  lay->addWidget(edit_);
  setFocusProxy(edit_);
  // The height is fixed by regrow from the number of lines, so a layout may stretch the area
  // sideways only.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height is brought up to date before the signal goes out, so a listener that looks at the
  // layout finds the new size.
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    regrow();
    emit textChanged();
  });
  setEnabledField(options_.enabled);
  regrow();
}

QString AppTextArea::text() const { return edit_->toPlainText(); }
void AppTextArea::setText(const QString& text) {
  // setPlainText resets the cursor and the undo history and sends textChanged. Skipping it for
  // equal text lets a handler hand back the same text while the user is typing.
  if (text != edit_->toPlainText()) edit_->setPlainText(text);
}

void AppTextArea::setFieldName(const QString& name) { edit_->setAccessibleName(name); }

void AppTextArea::setEnabledField(bool enabled) {
  edit_->setEnabled(enabled);
  update();
}

QColor AppTextArea::borderColor() const {
  if (edit_->hasFocus()) return QColor::fromRgba(AppColors::brand);
  return QColor::fromRgba(AppColors::line);
}

// Outer height for a number of text lines: the lines, the document's margin twice, the padding
// twice and 2 px more. With a line spacing of 18, three lines make 54 + 4 + 24 + 2 = 84.
int AppTextArea::heightFor(int lines) const {
  const double line = QFontMetricsF(edit_->font()).lineSpacing();
  return int(std::ceil(lines * line + 2 * edit_->document()->documentMargin())) + 2 * kAreaPadV + 2;
}

// Fits the height to the text. The lines of each paragraph are found from its laid-out height
// divided by the line spacing, rounded so that a small surplus does not count as a line: 55 / 18
// gives 3. The total is held between minLines and maxLines, and the scroll bar is allowed only
// beyond maxLines. Seven lines with a maximum of five show five and a scroll bar.
void AppTextArea::regrow() {
  // Wrapped lines at the editor's current width; before it has one, one a paragraph.
  QTextDocument* doc = edit_->document();
  const double line = QFontMetricsF(edit_->font()).lineSpacing();
  int count = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const double h = doc->documentLayout()->blockBoundingRect(b).height();
    count += std::max(1, int(std::lround(h / line)));
  }
  const int lines = std::clamp(count, options_.minLines, options_.maxLines);
  edit_->setVerticalScrollBarPolicy(count > options_.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Setting the height causes a resize, which calls regrow again. Once lines and height both fit,
  // this return ends the cycle. The height is compared as well because a new font changes it while
  // the line count stays the same.
  if (lines == lines_ && height() == heightFor(lines)) return;
  lines_ = lines;
  setFixedHeight(heightFor(lines));
  updateGeometry();
}

QSize AppTextArea::sizeHint() const { return {240, heightFor(lines_)}; }
QSize AppTextArea::minimumSizeHint() const { return {80, heightFor(lines_)}; }

void AppTextArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = edit_->hasFocus() ? 2 : 1;
  const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  p.setPen(QPen(borderColor(), w));
  p.setBrush(QColor::fromRgba(options_.tinted ? AppColors::brandWash : AppColors::surface));
  p.drawRoundedRect(r, 12, 12);
}

// Another width wraps the text differently, so the lines have to be counted again.
void AppTextArea::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  regrow();
}

bool AppTextArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  if (watched == edit_ && event->type() == QEvent::Resize) regrow();
  return QWidget::eventFilter(watched, event);
}

bool AppTextArea::event(QEvent* e) {
  if (e->type() == AppContext::eventType() || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) {
    const QFont f = AppFonts::font(inputStyle(), scaleOf(this));
    if (edit_->font() != f) edit_->setFont(f);
    regrow();
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- phone

namespace UzPhoneFormatter {
// Groups up to nine digits as 2-3-2-2. Other characters are dropped, and so are digits outside
// ASCII, which isDigit alone would let through. "+998 90 123 45 67" has twelve digits, loses the
// leading 998 and becomes "90 123 45 67". The code is removed only from twelve digits up, because
// a local number may begin the same way: 998123456 stays whole and becomes "99 812 34 56".
QString format(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) digits.append(c);
  // A pasted full number: the country code is the fixed prefix, not the number.
  if (digits.size() >= 12 && digits.startsWith(QLatin1String("998"))) digits.remove(0, 3);
  digits.truncate(9);
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    if (i == 2 || i == 5 || i == 7) out.append(QLatin1Char(' '));
    out.append(digits[i]);
  }
  return out;
}
}  // namespace UzPhoneFormatter

// Puts the country code before the digits of the field: "90 123 45 67" becomes "+998901234567". It
// neither counts the digits nor looks for a country code already in the text, so it expects text
// that format has shaped and check has accepted; empty text gives just "+998".
QString PhoneField::wire(const QString& text) {
  QString out = QStringLiteral("+998");
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) out.append(c);
  return out;
}

// Fits the validator's signature: nullopt means valid, otherwise the message to show. Spaces do
// not count, so the grouped text passes with its nine digits. An empty field and a wrong number of
// digits have separate messages.
std::optional<QString> PhoneField::check(const QString& text) {
  int n = 0;
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) ++n;
  if (n == 0) return QStringLiteral("Telefon raqamini kiriting");
  if (n == 9) return std::nullopt;
  return QStringLiteral("9 ta raqam kerak (90 123 45 67)");
}

PhoneField::PhoneField(Options options, QWidget* parent) : AppInput(parent), autofocus_(options.autofocus) {
  setObjectName(QStringLiteral("PhoneField"));
  // Set before setHint, which copies this style for the hint, and before the prefix is measured.
  editStyle_ = inputStyle(true);
  edit_->setFont(AppFonts::font(editStyle_, 1.0));
  edit_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  setHint(QStringLiteral("90 000 00 00"));
  AppTextStyle prefix = inputStyle(true);
  prefix.weight = 800;
  prefix.color = QColor::fromRgba(AppColors::mutedText);
  setPrefix(QStringLiteral("+998"), prefix);
  setValidator(&PhoneField::check);
  // textEdited comes from the user's edits only. With textChanged, the setText in reformat would
  // call reformat again.
  connect(edit_, &QLineEdit::textEdited, this, [this] { reformat(); });
  if (options.onSubmitted) connect(this, &AppInput::submitted, this, std::move(options.onSubmitted));
  setEnabledField(options.enabled);
}

// Runs after each edit by the user and replaces the text only when grouping changes it. The cursor
// is set to the end afterwards, because it has to clear a space that was just put in: the third
// digit turns "901" into "90 1".
void PhoneField::reformat() {
  const QString formatted = UzPhoneFormatter::format(edit_->text());
  if (formatted != edit_->text()) edit_->setText(formatted);
  edit_->setCursorPosition(int(formatted.size()));
}

void PhoneField::showEvent(QShowEvent* e) {
  AppInput::showEvent(e);
  // Takes the focus on the first show only. A page that is hidden and shown again leaves the focus
  // where the user had it.
  if (autofocus_ && !autofocused_) {
    autofocused_ = true;
    edit_->setFocus(Qt::OtherFocusReason);
  }
}

// ---------------------------------------------------------------- dropdown

AppTextStyle AppDropdown::matnUslubi() {
  // Style of an item that brings none of its own. The button, the menu rows and the width
  // measuring all use it, so that labels are measured in the style they are drawn in.
  AppTextStyle s = AppTheme::light().text.bodyLarge.ui();
  s.size = 15;
  s.color = QColor::fromRgba(AppColors::ink);
  return s;
}

// The part of a dropdown's width its label cannot use: the left padding plus the 44 px arrow zone,
// so 10 + 44 = 54 when dense and 16 + 44 = 60 otherwise. KitCombo::paintEvent has the same
// numbers; change both together or labels get cut in boxes thought wide enough.
double AppDropdown::bezakEni(const QWidget*, bool dense) {
  // The light theme pads inputs 16 on the left.
  return dense ? 54 : 44 + 16;
}

// Smallest width that shows all these labels uncut. A widest label of 70 needs 124 when dense and
// 130 otherwise; with no labels only the padding and arrow zone remain.
double AppDropdown::kerakEni(const QWidget* context, const QStringList& labels, bool dense) {
  const double scale = scaleOf(context);
  double widest = 0;
  for (const QString& l : labels) widest = std::max(widest, AppText::measure(l, matnUslubi(), scale));
  return widest + bezakEni(context, dense);
}

namespace {

constexpr int kMenuInset = 6;   // white margin inside the menu's rounded edge
constexpr int kMenuGap = 4;     // between the field and its menu
constexpr int kMenuRows = 12;   // rows shown before the list scrolls (a year's months)

// The combo's menu as a plain list that opens next to its field, framed by
// the kit: not the style's menu that covers the field with the current item.
class KitComboStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of the style it wraps. A new one is therefore created by name;
  // wrapping the application's own style object would take that away from the application.
  KitComboStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  // Popup and native popup are off so that the menu is an ordinary list that placeMenu can move
  // and paint. Mouse tracking makes the row under the pointer the current one.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    switch (hint) {
      case SH_ComboBox_Popup: return 0;
      case SH_ComboBox_ListMouseTracking: return 1;
      case SH_ComboBox_PopupFrameStyle: return QFrame::NoFrame;
      case SH_ComboBox_UseNativePopup: return 0;
      default: return QProxyStyle::styleHint(hint, option, widget, ret);
    }
  }
  static KitComboStyle* shared() {
    // QWidget::setStyle does not take ownership, so one style serves all combos and belongs to the
    // application object. The QPointer turns null when that object deletes it, and the next call
    // then makes a new one.
    static QPointer<KitComboStyle> one;
    if (!one) {
      one = new KitComboStyle;
      one->setParent(qApp);
    }
    return one;
  }
};

// At least 44 px on a compact window and 40 otherwise, more when the text needs it: a text height
// of 30 gives 46. MenuRow and placeMenu both use this value, which makes the menu exactly as tall
// as the rows it is meant to show.
int menuRowHeight(const QWidget* context) {
  const QFontMetricsF fm(AppFonts::font(AppDropdown::matnUslubi(), scaleOf(context)));
  return std::max(AppContext::of(context).isCompact() ? 44 : 40, int(std::ceil(fm.height())) + 16);
}

// One row of the opened menu: the label in its item's style, on the brand
// tint (in brand) while it is the current row.
class MenuRow : public QStyledItemDelegate {
 public:
  MenuRow(QWidget* context, QObject* parent) : QStyledItemDelegate(parent), context_(context) {}
  // As wide as its label: the list stretches every row to its own width.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const QFont f = fontOf(index);
    // The 20 is the 10 px that paint leaves free on either side; placeMenu adds the same 20 to its
    // width.
    const int w = int(std::ceil(QFontMetricsF(f).horizontalAdvance(index.data(Qt::DisplayRole).toString()))) + 20;
    return {w, menuRowHeight(context_)};
  }
  // An item's own text colour is used while its row is not the current one; the current row is
  // always in brand, even for an item with a colour. The tint is drawn 1 px in at top and bottom,
  // which leaves 2 px between neighbouring rows.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool current = option.state & QStyle::State_Selected;
    if (current) {
      p->setPen(Qt::NoPen);
      p->setBrush(QColor::fromRgba(AppColors::brandTint));
      p->drawRoundedRect(QRectF(option.rect).adjusted(0, 1, 0, -1), 8, 8);
    }
    const QFont f = fontOf(index);
    const QVariant fg = index.data(Qt::ForegroundRole);
    QColor c = fg.canConvert<QBrush>() ? fg.value<QBrush>().color() : QColor::fromRgba(AppColors::ink);
    if (current) c = QColor::fromRgba(AppColors::brand);
    p->setFont(f);
    p->setPen(c);
    const QRectF r = QRectF(option.rect).adjusted(10, 0, -10, 0);
    const QString label = QFontMetricsF(f).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width());
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p->restore();
  }

 private:
  // The item's own style (a grey "none" choice), else matnUslubi.
  QFont fontOf(const QModelIndex& index) const {
    // The font stored by applyFonts already has the text scale in it, while the fallback has to be
    // scaled here.
    const QVariant font = index.data(Qt::FontRole);
    return font.canConvert<QFont>() ? font.value<QFont>() : AppFonts::font(AppDropdown::matnUslubi(), scaleOf(context_));
  }
  QWidget* context_;
};

// The dropdown's button: the chosen label in its item's style, cut with an
// ellipsis, and the kit's arrow; the box around it is the dropdown's. The
// wheel is left to the page so scrolling past a dropdown never changes it.
// Its menu is white with corners of radius 12, placed by menuGeometry.
class KitCombo : public QComboBox {
 public:
  KitCombo(AppDropdown* owner, QWidget* parent) : QComboBox(parent), owner_(owner) {
    // A QComboBox takes the focus from the mouse wheel by default; StrongFocus leaves it to clicks
    // and Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setStyle(KitComboStyle::shared());
    setMaxVisibleItems(kMenuRows);
    setItemDelegate(new MenuRow(this, this));
    QAbstractItemView* list = view();
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // By pixel: scrolled by whole rows, a list whose room is not a whole number
    // of rows ends with an empty band under its last row.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list's parent is the popup container Qt builds for the combo. Its class is private to
    // Qt, so it cannot be subclassed; its Show and Paint events are caught through the filter
    // instead.
    menu_ = list->parentWidget();
    menu_->installEventFilter(this);
  }

  void showPopup() override {
    // The rows' height follows the window class and the text scale: laid out again when it changed.
    const int rowH = menuRowHeight(this);
    if (rowH != rowHeight_) {
      rowHeight_ = rowH;
      view()->doItemsLayout();
    }
    // The base class gives the menu a place of its own, so placeMenu follows to put it next to the
    // field. The scroll comes last because which rows are visible depends on the final height.
    // rowHeight_ starts at 0, so the first opening always lays the rows out.
    QComboBox::showPopup();
    placeMenu();
    view()->scrollTo(view()->currentIndex(), QAbstractItemView::EnsureVisible);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != menu_) return QComboBox::eventFilter(watched, e);
    switch (e->type()) {
      case QEvent::Show: placeMenu(); break;  // before it is mapped, so it never shows elsewhere
      // Returning true replaces the container's own painting. The radius of 12 has to match
      // menuShape, whose mask cuts the corners off.
      case QEvent::Paint: {
        QPainter p(menu_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::line), 1));
        p.setBrush(QColor::fromRgba(AppColors::surface));
        p.drawRoundedRect(QRectF(menu_->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        return true;
      }
      default: break;
    }
    return QComboBox::eventFilter(watched, e);
  }

  void wheelEvent(QWheelEvent* e) override { e->ignore(); }

  // Keys as on a desktop dropdown: Enter, Space, Alt+Down (or F4) open the
  // list; the arrows, Home, End, the page keys and a typed letter open it too,
  // on the current row (a letter moves to the first row it starts), so the
  // value never changes out of sight. The open list takes the arrows, Enter
  // chooses, Escape closes it and keeps the value.
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    // Keys on the number pad carry a modifier of their own; without it, its arrows and Enter count
    // like the main ones.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool opens = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space || k == Qt::Key_F4 ||
                       k == Qt::Key_Select || ((k == Qt::Key_Down || k == Qt::Key_Up) && (mods & Qt::AltModifier));
    // Shift is allowed here, but Ctrl, Alt and Meta are not. Alt with Up or Down still opens the
    // list through the test above.
    const bool moves = (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Home || k == Qt::Key_End ||
                        k == Qt::Key_PageUp || k == Qt::Key_PageDown) && !(mods & ~Qt::ShiftModifier);
    const QString typed = e->text();
    // With Ctrl, Alt or Meta the key may be a shortcut and is left to the base class. Space is not
    // a letter or number and opens the list through the first test.
    const bool letter = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && typed.size() == 1 &&
                        typed.at(0).isLetterOrNumber();
    if ((opens && !e->isAutoRepeat()) || moves || letter) {
      e->accept();
      // An empty dropdown takes the key but opens nothing.
      if (count() == 0) return;
      showPopup();
      // The search comes after showPopup so that it moves the current row in the open list, where
      // the user sees it, and does not choose a value.
      if (letter) view()->keyboardSearch(typed);
      return;
    }
    if (opens) {  // a held key opens once
      e->accept();
      return;
    }
    QComboBox::keyPressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double left = owner_->dense() ? 10 : 16;
    const double arrowZone = 44;
    const int i = currentIndex();
    // With index -1, when no item has the stored value, the label is left out and only the arrow
    // is drawn. Label and style come from the owner's items, not from the combo's model.
    if (i >= 0 && i < int(owner_->items().size())) {
      const AppDropdown::Item& it = owner_->items()[size_t(i)];
      const AppTextStyle st = it.style.value_or(AppDropdown::matnUslubi());
      const QFont f = AppFonts::font(st, scaleOf(this));
      // The item's own colour comes before ink, but a disabled dropdown is drawn faint whatever
      // its item says.
      QColor c = st.color.value_or(QColor::fromRgba(AppColors::ink));
      if (!isEnabled()) c = QColor::fromRgba(AppColors::faintText);
      p.setFont(f);
      p.setPen(c);
      // The label gets what padding and arrow zone leave: 200 px wide and not dense, that is 200 -
      // 16 - 44 = 140. The limit of 0 keeps a very narrow box from giving a negative width.
      const QRectF r(left, 0, std::max(0.0, width() - left - arrowZone), height());
      const QString shown = QFontMetricsF(f).elidedText(it.label, Qt::ElideRight, r.width());
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // A chevron pointing down, centred in the trailing zone.
    const QPointF c(width() - arrowZone / 2, height() / 2.0);
    QPen pen(QColor::fromRgba(isEnabled() ? AppColors::mutedText : AppColors::faintText), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF pts[3] = {c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)};
    p.drawPolyline(pts, 3);
  }

 private:
  static QPainterPath menuShape(QSize size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 12, 12);
    return path;
  }

  // As wide as the field (wider when a label needs it), as tall as its rows
  // up to kMenuRows, next to the field and inside its screen.
  void placeMenu() {
    QAbstractItemView* list = view();
    const int rows = std::min(count(), kMenuRows);
    const int rowH = menuRowHeight(this);
    double widest = 0;
    for (const AppDropdown::Item& it : owner_->items())
      widest = std::max(widest, AppText::measure(it.label, it.style.value_or(AppDropdown::matnUslubi()), scaleOf(this)));
    // The scroll bar takes width away from the rows, so it is added when there are more rows than
    // fit. A widest label of 130.4 needs 131 + 20 + 12 = 163 without it.
    const int bar = count() > kMenuRows ? list->verticalScrollBar()->sizeHint().width() : 0;
    const int needW = int(std::ceil(widest)) + 20 + 2 * kMenuInset + bar;
    // Measured from the dropdown and not from the combo, because the frame the menu lines up with
    // is drawn on the dropdown.
    const QRect field(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
    // No screen is found when the field's centre lies outside all of them. The widget's own screen
    // is used then, and failing that a wide area around the field, so that menuGeometry always
    // gets a rectangle.
    QScreen* screen = QGuiApplication::screenAt(field.center());
    if (!screen) screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : field.adjusted(-4000, -4000, 4000, 4000);
    const QSize wanted(std::max(field.width(), needW), rows * rowH + 2 * kMenuInset);
    if (menu_->layout()) menu_->layout()->setContentsMargins(kMenuInset, kMenuInset, kMenuInset, kMenuInset);
    const QRect place = AppDropdown::menuGeometry(field, wanted, room);
    if (menu_->geometry() != place) menu_->setGeometry(place);
    // After the resize: the container clears its mask whenever it is resized.
    menu_->setMask(QRegion(menuShape(menu_->size()).toFillPolygon().toPolygon()));
  }

  AppDropdown* owner_;
  QWidget* menu_;
  int rowHeight_ = 0;
};
}  // namespace

// Chooses the menu's place from numbers alone, in global coordinates. Below the field comes first,
// then above, and if neither holds the full height, the larger side with the height cut to it. On
// a screen 1000 high, a field at 700 with height 50 leaves 246 below; a menu of 400 goes above, at
// 700 - 4 - 400 = 296.
QRect AppDropdown::menuGeometry(const QRect& field, QSize wanted, const QRect& screen) {
  const int w = std::min(wanted.width(), screen.width());
  // The width has been limited to the screen's, so the clamp's upper bound is never left of the
  // lower one. Edges are summed from position and size because QRect::right() and bottom() are one
  // less than that.
  const int x = std::clamp(field.left(), screen.left(), screen.left() + screen.width() - w);
  const int under = field.top() + field.height() + kMenuGap;
  const int roomBelow = screen.top() + screen.height() - under;
  const int roomAbove = field.top() - kMenuGap - screen.top();
  int h = wanted.height();
  bool below = true;
  if (h <= roomBelow) {
    below = true;
  } else if (h <= roomAbove) {
    below = false;
  } else {
    below = roomBelow >= roomAbove;
    h = below ? roomBelow : roomAbove;
  }
  // A field at the very edge (scrolled half out): still a few rows, inside the screen.
  h = std::min(std::max(h, std::min(wanted.height(), 120)), screen.height());
  // The minimum height can exceed the room on the chosen side, and staying on the screen then
  // matters more than keeping clear of the field. On a screen 200 high, a field at 80 with height
  // 40 leaves 76 on both sides; the menu gets 120 and moves from 124 up to 80, over the field.
  const int y = below ? under : field.top() - kMenuGap - h;
  return {x, std::clamp(y, screen.top(), screen.top() + screen.height() - h), w, h};
}

AppDropdown::AppDropdown(std::vector<Item> items, QVariant value, std::function<void(const QVariant&)> onChanged,
                         bool enabled, bool dense, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), onChanged_(std::move(onChanged)), dense_(dense) {
  combo_ = new KitCombo(this, this);
  KitAccessible::mark(combo_, QAccessible::ComboBox);
  combo_->setFrame(false);
  // Together with a minimum of one character this keeps long labels from widening the form; they
  // are cut with an ellipsis instead. Callers that need the full label ask kerakEni.
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo_->setMinimumContentsLength(1);
  for (const Item& it : items_) combo_->addItem(it.label, it.value);
  // The opened menu on white; its rows draw the brand tint under the current one.
  QPalette menu = combo_->view()->palette();
  menu.setColor(QPalette::Base, Qt::white);
  menu.setColor(QPalette::Window, Qt::white);
  menu.setColor(QPalette::Text, QColor::fromRgba(AppColors::ink));
  menu.setColor(QPalette::Highlight, QColor::fromRgba(AppColors::brandTint));
  menu.setColor(QPalette::HighlightedText, QColor::fromRgba(AppColors::brand));
  combo_->view()->setPalette(menu);
  applyFonts();
  combo_->installEventFilter(this);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(combo_);
  setMinimumHeight(dense ? 48 : 53);
  setEnabled(enabled);
  setValue(value);
  // activated is sent for the user's choices, also when the same row is chosen again, and not for
  // setCurrentIndex. That is why setValue can run without reaching the handler. The new value is
  // stored before the handler is called.
  connect(combo_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (i < 0 || i >= int(items_.size())) return;
    value_ = items_[size_t(i)].value;
    showChosenInList();
    // A copy: the handler may set new items or a new value.
    const QVariant chosen = value_;
    if (onChanged_) onChanged_(chosen);
  });
}

void AppDropdown::setItems(std::vector<Item> items, const QVariant& value) {
  // Rows are rewritten and added or dropped at the end: the combo box and its
  // menu stay, so this is safe from inside the combo's own signal.
  const int keep = std::min(int(items.size()), combo_->count());
  for (int i = 0; i < keep; ++i) {
    combo_->setItemText(i, items[size_t(i)].label);
    combo_->setItemData(i, items[size_t(i)].value, Qt::UserRole);
    // Style and colour of the row's former item are wiped here, because applyFonts writes these
    // roles only for items that have a style. Otherwise a plain item would inherit the look of the
    // one it replaces.
    combo_->setItemData(i, QVariant(), Qt::FontRole);
    combo_->setItemData(i, QVariant(), Qt::ForegroundRole);
  }
  while (combo_->count() > int(items.size())) combo_->removeItem(combo_->count() - 1);
  for (size_t i = size_t(keep); i < items.size(); ++i) combo_->addItem(items[i].label, items[i].value);
  // applyFonts and setValue both read items_, so the new list has to be in place before they run.
  items_ = std::move(items);
  applyFonts();
  setValue(value);
  combo_->update();
}

void AppDropdown::setDense(bool dense) {
  // CalendarDateField passes a density on from its layout code, so an unchanged one ends here
  // without touching the minimum height.
  if (dense == dense_) return;
  dense_ = dense;
  setMinimumHeight(boxHeight(this, dense_));
  combo_->update();
}

// Writes the scaled fonts and the colours into the model, where MenuRow picks them up. Rows
// without a style are left empty and use matnUslubi. Has to run again after a change of items or
// text scale.
void AppDropdown::applyFonts() {
  const double scale = scaleOf(this);
  const QFont f = AppFonts::font(matnUslubi(), scale);
  if (combo_->font() != f) combo_->setFont(f);
  // The opened menu draws each item in its own style too.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].style) continue;
    combo_->setItemData(int(i), AppFonts::font(*items_[i].style, scale), Qt::FontRole);
    if (items_[i].style->color) combo_->setItemData(int(i), QBrush(*items_[i].style->color), Qt::ForegroundRole);
  }
}

void AppDropdown::setFieldName(const QString& name) { combo_->setAccessibleName(name); }

// The list keeps the chosen row selected while closed too: a reader says the
// dropdown's value from its list's selected item.
void AppDropdown::showChosenInList() {
  QAbstractItemView* v = combo_->view();
  const int i = combo_->currentIndex();
  if (!v || !v->selectionModel()) return;
  if (i < 0) v->selectionModel()->clearSelection();
  else v->selectionModel()->select(combo_->model()->index(i, 0), QItemSelectionModel::ClearAndSelect);
}

// With no match the index becomes -1 and the button shows no label, but value_ still holds what
// was asked for. If several items share the value, the last of them is shown.
void AppDropdown::setValue(const QVariant& value) {
  value_ = value;
  int found = -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].value == value) found = int(i);
  combo_->setCurrentIndex(found);
  showChosenInList();
}

bool AppDropdown::focused() const { return combo_->hasFocus(); }
QColor AppDropdown::borderColor() const { return QColor::fromRgba(focused() ? AppColors::brand : AppColors::line); }
double AppDropdown::borderWidth() const { return focused() ? 2 : 1; }

bool AppDropdown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == combo_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

// Height of the box at the current text scale. At 1.0 this is 23 + 24.75, so 48 when dense, and 53
// otherwise, the same as an AppInput, so both line up in a row. CalendarDateField uses it for its
// three parts.
int AppDropdown::boxHeight(const QWidget* context, bool dense) {
  return int(std::ceil((dense ? 23 : 28) + 15 * 1.65 * scaleOf(context)));
}

bool AppDropdown::event(QEvent* e) {
  if (e->type() == AppContext::eventType() || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) {
    applyFonts();
    setMinimumHeight(boxHeight(this, dense_));
  }
  return QWidget::event(e);
}

QSize AppDropdown::sizeHint() const { return {120, minimumHeight()}; }
QSize AppDropdown::minimumSizeHint() const { return {40, minimumHeight()}; }

void AppDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = borderWidth();
  p.setPen(QPen(borderColor(), w));
  p.setBrush(QColor::fromRgba(AppColors::surface));
  p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
}

// ---------------------------------------------------------------- pills

namespace {
// One choice pill. Its size follows the window class and the text scale, and
// its selection can move without a rebuild (the colours cross-fade in 150 ms).
class Pill : public QWidget {
 public:
  Pill(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), label_(label), selected_(selected), shade_(new AppAnimation(this, selected ? 1 : 0)) {
    setProperty("selected", selected);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    face_ = new QWidget;
    // The face is wrapped twice: PressScale for the press effect, FocusRing for focus, keyboard
    // and accessibility. The ring is the pill's child in the layout.
    ring_ = new FocusRing(new PressScale(face_, onTap, 0.96), this);
    // Before anything asks for its accessible interface, which is then kept.
    // One item: a choice button, checked and selected as the pill is.
    KitAccessible::mark(ring_, QAccessible::Button);
    ring_->setProperty("kitPill", true);
    ring_->setBorderRadius(999);
    ring_->setOnActivate(onTap);
    ring_->setCanRequestFocus(bool(onTap));
    ring_->setSemanticLabel(label);
    ring_->setProperty("selected", selected);
    ring_->setProperty("checked", selected);
    lay->addWidget(ring_);
    face_->installEventFilter(this);
    // Installed after the pill's own filter, and Qt asks the latest filter first. Clicks therefore
    // end in the sink, while Paint events still reach the pill.
    if (!onTap) face_->installEventFilter(new MouseSink(face_));
    shade_->onFrame = [this] { face_->update(); };
    resizeFace();
  }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setProperty("selected", selected);
    ring_->setProperty("selected", selected);
    ring_->setProperty("checked", selected);
    const bool still = AppContext::of(this).reduceMotion;
    // With reduced motion the change takes 0 ms. The animation moves shade_, and its onFrame
    // repaints the face.
    shade_->animateTo(selected ? 1 : 0, still ? 0 : 150, AppMotion::kitCurve());
    face_->update();
    // The flags in this event say which states have changed, not their new values, so both are
    // true when the pill is deselected as well.
    QAccessible::State st;
    st.selected = true;
    st.checked = true;
    QAccessibleStateChangeEvent ev(ring_, st);
    QAccessible::updateAccessibility(&ev);
  }
  QWidget* face() const { return face_; }
  AppTextStyle style() const {
    AppTextStyle s = AppTheme::light().text.bodyMedium.ui();
    s.size = 12.5;
    s.weight = 800;
    s.color = QColor::fromRgba(selected_ ? AppColors::white : AppColors::mutedText);
    return s;
  }
  bool event(QEvent* e) override {
    if (e->type() == AppContext::eventType() || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
      resizeFace();
    return QWidget::event(e);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == face_ && e->type() == QEvent::Paint) {
      QPainter p(face_);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      // Both colours follow the animated value and not selected_: 0 is page with muted text, 1 is
      // brand with white text, and a half-done change shows the mix. Were the text taken from
      // style(), it would jump while the background still fades.
      const double v = shade_->value();
      p.setBrush(mix(QColor::fromRgba(AppColors::page), QColor::fromRgba(AppColors::brand), v));
      const QRectF r = face_->rect();
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
      p.setFont(AppFonts::font(style(), AppContext::of(this).textScale));
      p.setPen(mix(QColor::fromRgba(AppColors::mutedText), QColor::fromRgba(AppColors::white), v));
      p.drawText(r, Qt::AlignCenter, label_);
      return true;
    }
    return QWidget::eventFilter(o, e);
  }

 private:
  // Linear mix per channel, alpha included: from 0.2 to 0.6 at t = 0.5 gives 0.4.
  static QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
  }
  // Height 44 on a compact window and 38 otherwise (more when the text needs it),
  // as wide as the label plus 14 on each side.
  void resizeFace() {
    const AppContextData c = AppContext::of(this);
    const QFontMetricsF fm(AppFonts::font(style(), c.textScale));
    const int h = std::max(c.isCompact() ? 44 : 38, int(std::ceil(fm.height())) + 8);
    const QSize want(int(std::ceil(fm.horizontalAdvance(label_))) + 28, h);
    // The same size again is not an event for the layout. After a real change, the parent is told
    // that its size hint is out of date, since ChoicePills places its pills by hand.
    if (face_->minimumSize() == want && face_->maximumSize() == want) return;
    face_->setFixedSize(want);
    if (parentWidget()) parentWidget()->updateGeometry();
  }

  QString label_;
  bool selected_;
  AppAnimation* shade_;
  QWidget* face_;
  FocusRing* ring_;
};
}  // namespace

ChoicePills::ChoicePills(std::vector<Option> options, QVariant value, std::function<void(const QVariant&)> onChanged,
                         bool enabled, QWidget* parent)
    : QWidget(parent), value_(value) {
  for (const Option& o : options) {
    std::function<void()> tap;
    // The handler and the option's value are copied into the closure, which outlives the
    // constructor's arguments. A tap does not move the selection; the owner does that with
    // setValue. When disabled or without a handler, tap stays empty and the pill takes neither
    // clicks nor focus.
    if (enabled && onChanged) tap = [onChanged, v = o.value] { onChanged(v); };
    auto* pill = new Pill(o.label, o.value == value, tap, this);
    // pills_ and values_ are matched by index and must grow together.
    pills_.push_back(pill);
    values_.push_back(o.value);
  }
}

void ChoicePills::setValue(const QVariant& value) {
  value_ = value;
  for (size_t i = 0; i < pills_.size(); ++i) static_cast<Pill*>(pills_[i])->setSelected(values_[i] == value);
}

// Fills rows from left to right with gaps of 6. Measuring and placing share this loop, so the
// height reported is the height used. Three pills of 90 × 38 in a width of 200 start at 0 and 96,
// and the third, which would end at 282, goes to the next row at y = 44.
int ChoicePills::place(int width, bool apply) const {
  int x = 0, y = 0, rowH = 0;
  for (QWidget* p : pills_) {
    const QSize s = p->sizeHint();
    // x > 0 keeps a pill wider than the whole row from leaving an empty row before it: the first
    // pill of a row is placed whatever its width.
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += rowH + 6;
      rowH = 0;
    }
    if (apply) p->setGeometry(x, y, s.width(), s.height());
    x += s.width() + 6;
    rowH = std::max(rowH, s.height());
  }
  return y + rowH;
}

int ChoicePills::heightForWidth(int w) const { return place(w, false); }
// Asks for one row with all pills. The sum has a gap too many at its end, which is taken off the
// width; without pills the result is 0 by 0.
QSize ChoicePills::sizeHint() const {
  int w = 0;
  for (QWidget* p : pills_) w += p->sizeHint().width() + 6;
  return {std::max(0, w - 6), place(std::max(1, w), false)};
}
void ChoicePills::resizeEvent(QResizeEvent*) { place(width(), true); }
bool ChoicePills::event(QEvent* e) {
  // A pill changed its size (window class, text scale): place them again.
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

// ---------------------------------------------------------------- dates

namespace {
// A quick-date pill: a 44-px touch area holding a fully rounded pill, 44 high on
// a compact window and 28 otherwise, as wide as its label plus 14 on each side.
// Its size follows the window class and the text scale.
class QuickDateFace : public QWidget {
 public:
  explicit QuickDateFace(const QString& label) : label_(label) { setObjectName(QStringLiteral("quickDate")); }
  static AppTextStyle style() {
    AppTextStyle s = AppTheme::light().text.labelSmall;
    s.size = 11.5;
    s.letterSpacing = 0;
    s.color = QColor::fromRgba(AppColors::brand);
    return s;
  }
  double pillHeight() const { return AppContext::of(this).isCompact() ? 44 : 28; }
  QSize sizeHint() const override {
    const double scale = AppContext::of(this).textScale;
    const double w = AppText::measure(label_, style(), scale) + 28;
    return {int(std::ceil(w)), std::max(44, int(std::ceil(QFontMetricsF(AppFonts::font(style(), scale)).height())) + 8)};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == AppContext::eventType()) {
      updateGeometry();
      update();
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill is centred in the taller touch area: 28 high in 44 begins at y = 8.
    const double h = std::min<double>(pillHeight(), height());
    const QRectF pill(0, (height() - h) / 2, width(), h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::brandTint));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(AppFonts::font(style(), AppContext::of(this).textScale));
    p.setPen(*style().color);
    p.drawText(pill, Qt::AlignCenter, label_);
  }

 private:
  QString label_;
};
}  // namespace

// Tells whether each part's needed width fits in its share of the row after the gaps of 6. At 400
// with flex 1, 2, 1 there are 388 to share, so the slots are 97, 194 and 97, and needs of 80, 120
// and 100 fail on the last. A need of NaN is skipped, a missing one counts as 0, and no parts at
// all always fit.
bool dateRowFits(const std::vector<double>& widths, const std::vector<double>& flex, double maxWidth) {
  const size_t n = flex.size();
  if (n == 0) return true;
  double sum = 0;
  for (double f : flex) sum += f;
  const double space = maxWidth - double(n - 1) * 6;
  for (size_t i = 0; i < n; ++i) {
    const double need = i < widths.size() ? widths[i] : 0;
    if (std::isnan(need)) continue;
    const double slot = flex[i] * space / sum;
    // Written as a negated >= so that a NaN slot, which compares false with everything, counts as
    // not fitting.
    if (!(slot >= need)) return false;
  }
  return true;
}

namespace CalendarRules {

// Puts the changed part into the present date and corrects the result. 31 January with month 2
// chosen becomes the last day of February, and a date after today becomes today. The value must be
// a valid date: without a real month the day count is 0, and the clamp's bounds would be the wrong
// way round.
QDate emitDate(const QDate& value, std::optional<int> year, std::optional<int> month, std::optional<int> day,
               const QDate& today) {
  const int y = year.value_or(value.year());
  const int m = month.value_or(value.month());
  const int d = day.value_or(value.day());
  const int last = QDate(y, m, 1).daysInMonth();
  QDate out(y, m, std::clamp(d, 1, last));
  if (out > today) out = today;
  return out;
}

// Prefers one row, then day and month side by side with the year below, then one column. With
// needs of 80, 120 and 100 in the dense shares 4, 6, 5, a width of 300 gives the day only 76.8, so
// the row fails; the pair needs 206 and fits. At 200 it is a column. An unknown width (NaN) gives
// a column too. The shares must be the same as in CalendarDateField::place.
Layout layoutFor(const std::vector<double>& needed, bool dense, double maxWidth) {
  const std::vector<double> flex = dense ? std::vector<double>{4, 6, 5} : std::vector<double>{1, 2, 1};
  if (!std::isnan(maxWidth) && dateRowFits(needed, flex, maxWidth)) return Layout::row;
  if (std::isnan(maxWidth) || maxWidth < 6 + needed[0] + needed[1]) return Layout::column;
  return Layout::pairThenYear;
}

}  // namespace CalendarRules

CalendarDateField::CalendarDateField(QDate value, std::function<void(const QDate&)> onChanged, bool enabled,
                                     int yearsBack, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), enabled_(enabled), yearsBack_(yearsBack) {
  // Read once, so that the quick pills, the latest date allowed and the list of years all go by
  // the same day.
  today_ = tashkentToday().date();
  quick_ = new QWidget(this);
  auto* row = new QHBoxLayout(quick_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto quickPill = [&](const QString& label, std::function<void()> tap) {
    auto* face = new QuickDateFace(label);
    if (!enabled_) face->installEventFilter(new MouseSink(face));
    auto* ring = new FocusRing(new PressScale(face, enabled_ ? tap : std::function<void()>{}), quick_);
    KitAccessible::mark(ring, QAccessible::Button);
    ring->setBorderRadius(999);
    if (enabled_) ring->setOnActivate(tap);
    ring->setCanRequestFocus(enabled_);
    ring->setSemanticLabel(label);
    row->addWidget(ring);
  };
  quickPill(QStringLiteral("Bugun"), [this] { pickToday(); });
  quickPill(QStringLiteral("Kecha"), [this] { pickYesterday(); });
  row->addStretch(1);
  // Makes the handler for one dropdown: 0 is the day, 1 the month, 2 the year. The number decides
  // which argument of choose is filled; the two left empty keep their present value.
  auto pick = [this](int which) {
    return [this, which](const QVariant& v) {
      if (!v.isValid()) return;
      const int n = v.toInt();
      if (which == 0) choose(std::nullopt, std::nullopt, n);
      if (which == 1) choose(std::nullopt, n, std::nullopt);
      if (which == 2) choose(n, std::nullopt, std::nullopt);
    };
  };
  std::vector<AppDropdown::Item> months, years;
  for (int i = 1; i <= 12; ++i) months.push_back({i, monthName(i)});
  // From this year backwards, both ends included: a yearsBack_ of 2 offers three years.
  for (int i = 0; i <= yearsBack_; ++i) years.push_back({today_.year() - i, QString::number(today_.year() - i)});
  // Begins without items. sync at the end of the constructor sees that the count differs from the
  // month's days and fills it.
  day_ = new AppDropdown({}, QVariant(), pick(0), enabled_, dense_, this);
  month_ = new AppDropdown(months, QVariant(), pick(1), enabled_, dense_, this);
  year_ = new AppDropdown(years, QVariant(), pick(2), enabled_, dense_, this);
  setFieldName(QString());
  sync();
}

// Gives each part a spoken name of its own. The label, if any, goes before it: with "Date" the day
// is read as "Date, kun", without one as "kun".
void CalendarDateField::setFieldName(const QString& name) {
  const QString lead = name.isEmpty() ? QString() : name + QStringLiteral(", ");
  day_->setFieldName(lead + QStringLiteral("kun"));
  month_->setFieldName(lead + QStringLiteral("oy"));
  year_->setFieldName(lead + QStringLiteral("yil"));
}

// The handler is called last, after value and dropdowns have been updated. A handler that answers
// with setValue and another date therefore has the final word. pickYesterday and choose keep to
// the same order.
void CalendarDateField::pickToday() {
  value_ = today_;
  sync();
  if (onChanged_) onChanged_(today_);
}

void CalendarDateField::pickYesterday() {
  const QDate d = today_.addDays(-1);
  value_ = d;
  sync();
  if (onChanged_) onChanged_(d);
}

// Shows the given date as it is; the limit to today is applied in choose and not here.
void CalendarDateField::setValue(const QDate& value) {
  value_ = value;
  sync();
}

// Where the picks from the three dropdowns meet. The handler gets the corrected date, which can
// differ from the pick in more than one part. sync may rewrite the day list while that dropdown is
// still sending its signal, which works because setItems keeps the combo.
void CalendarDateField::choose(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
  const QDate out = CalendarRules::emitDate(value_, y, m, d, today_);
  value_ = out;
  sync();
  if (onChanged_) onChanged_(out);
}

void CalendarDateField::sync() {
  // The day list is rebuilt only when the month's length differs. From a month of 31 days to one
  // of 28, three rows are dropped at the end; between two months of equal length the rows stay and
  // just the choice moves.
  if (day_->items().size() != size_t(value_.daysInMonth())) {
    std::vector<AppDropdown::Item> days;
    for (int i = 1; i <= value_.daysInMonth(); ++i) days.push_back({i, QString::number(i)});
    day_->setItems(std::move(days), value_.day());
  } else {
    day_->setValue(value_.day());
  }
  month_->setValue(value_.month());
  // A year outside the offered ones shows this year; the value stays until a choice.
  const bool offered = value_.year() <= today_.year() && value_.year() >= today_.year() - yearsBack_;
  year_->setValue(offered ? value_.year() : today_.year());
  // The day list's width need follows the month's length.
  updateGeometry();
  place(width(), true);
}

// Measures and, with apply, places the parts; the return value is the total height. Without apply
// nothing in the widget may change, because heightForWidth calls this from a const method. New
// code that writes a member or moves a child has to stay behind apply.
int CalendarDateField::place(int width, bool apply) {
  const bool dense = width < 420;
  if (apply && dense != dense_) {
    dense_ = dense;
    for (AppDropdown* d : {day_, month_, year_}) d->setDense(dense);
  }
  auto labelsOf = [](int from, int to, bool months) {
    QStringList l;
    for (int i = from; i <= to; ++i) l << (months ? monthName(i) : QString::number(i));
    return l;
  };
  // Measured with the density this width would have, not with dense_, which can still hold the
  // former one while only measuring. The day labels end at the present month's length.
  const std::vector<double> needed{
      AppDropdown::kerakEni(this, labelsOf(1, value_.daysInMonth(), false), dense),
      AppDropdown::kerakEni(this, labelsOf(1, 12, true), dense),
      AppDropdown::kerakEni(this, labelsOf(today_.year() - yearsBack_, today_.year(), false), dense)};
  const auto mode = CalendarRules::layoutFor(needed, dense, width);
  // As tall as the parts' text needs: larger text makes taller boxes.
  const int h = AppDropdown::boxHeight(this, dense);
  int y = 0;
  // y is captured by reference, so a part lands at the height reached when set is called. A very
  // narrow widget gives width 0, not a negative one.
  auto set = [&](AppDropdown* d, int x, int w) {
    if (apply && d) d->setGeometry(x, y, std::max(0, w), h);
  };
  if (mode == CalendarRules::Layout::row) {
    const std::vector<double> flex = dense ? std::vector<double>{4, 6, 5} : std::vector<double>{1, 2, 1};
    // The 12 is the two gaps of 6. At 400 (dense) 388 are shared as 4, 6, 5: the day gets 103, the
    // month 155, and the year takes the remaining 130, including what the rounding cut off.
    const double space = width - 12, sum = flex[0] + flex[1] + flex[2];
    const int w0 = int(space * flex[0] / sum), w1 = int(space * flex[1] / sum);
    set(day_, 0, w0);
    set(month_, w0 + 6, w1);
    set(year_, w0 + w1 + 12, width - (w0 + w1 + 12));
    y += h;
  } else if (mode == CalendarRules::Layout::column) {
    for (AppDropdown* d : {day_, month_, year_}) {
      set(d, 0, width);
      y += h + 6;
    }
    // Takes back the gap after the last part; the one before the quick pills is added below for
    // all three layouts.
    y -= 6;
  } else {
    // The pair is divided by need and not by fixed shares. With needs of 80 and 120 in a width of
    // 300, the day gets 294 × 80 / 200 = 117 and the month the other 177.
    const double a = std::ceil(needed[0]), b = std::ceil(needed[1]);
    const int w0 = int((width - 6) * a / (a + b));
    set(day_, 0, w0);
    set(month_, w0 + 6, width - w0 - 6);
    y += h + 6;
    set(year_, 0, width);
    y += h;
  }
  if (apply) mode_ = mode;
  y += 6;
  const int qh = quick_->sizeHint().height();
  if (apply) quick_->setGeometry(0, y, width, qh);
  return y + qh;
}

bool CalendarDateField::event(QEvent* e) {
  // A new text scale: the parts' heights and needed widths change.
  if (e->type() == AppContext::eventType() || e->type() == QEvent::Polish) {
    updateGeometry();
    place(width(), true);
  }
  return QWidget::event(e);
}

// The cast drops const only to reach place, which leaves the widget unchanged when apply is false.
int CalendarDateField::heightForWidth(int w) const { return const_cast<CalendarDateField*>(this)->place(w, false); }
// 420 is the narrowest width that is not laid out dense.
QSize CalendarDateField::sizeHint() const { return {420, heightForWidth(420)}; }
void CalendarDateField::resizeEvent(QResizeEvent*) { place(width(), true); }
