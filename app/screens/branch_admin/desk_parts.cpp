/*
 * Makes the shared widgets, text styles and list pieces of the admin sections. Most helpers return
 * a new widget without a parent, which the caller must put in a layout or list. Two helpers deal
 * with timing instead: revealInDialog waits for the event loop before scrolling, and
 * setListChildren takes focus away before the list changes and returns it after the next layout.
 * PaymentsLink joins its press and focus handling in one tap().
 */
#include "screens/branch_admin/desk_parts.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "theme/app_colors.h"
#include "widgets/app_text.h"
#include "widgets/focus_ring.h"
#include "widgets/motion.h"
#include "widgets/page_states.h"

namespace desk {

AppTextStyle text(double size, int weight, QRgb color, bool tabular) {
  AppTextStyle s;
  s.family = AppFamily::manrope;
  s.size = size;
  s.weight = weight;
  s.lineHeight = 1.3;
  s.color = QColor::fromRgba(color);
  s.tabular = tabular;
  return s;
}

// Starts from text(), so headings share its line height and differ only in the font family.
AppTextStyle heading(double size, int weight, QRgb color, bool tabular) {
  AppTextStyle s = text(size, weight, color, tabular);
  s.family = AppFamily::sora;
  return s;
}

AppTextStyle cell() { return text(13.5, 600, AppColors::ink); }

AppButton* button(const QString& label, std::function<void()> onPressed, AppButtonKind kind, bool compact,
                  bool expand, char16_t icon) {
  AppButton::Options o;
  o.label = label;
  o.onPressed = std::move(onPressed);
  o.kind = kind;
  o.compact = compact;
  o.expand = expand;
  o.icon = icon;
  return new AppButton(o);
}

void revealInDialog(QWidget* shown) {
  QPointer<QWidget> target(shown);
  // The zero timer fires once control is back in the event loop, after the caller has finished its
  // changes. With shown as context, the call is dropped if that widget is destroyed first.
  QTimer::singleShot(0, shown, [target] {
    if (!target) return;
    // Climbs to the nearest scroll area only, and does nothing if there is none. The 8 keeps a
    // small vertical margin around the widget.
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        area->ensureWidgetVisible(target, 0, 8);
        return;
      }
  });
}

QWidget* column(std::vector<QWidget*> children, int gap) {
  auto* w = new QWidget;
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(gap);
  for (QWidget* c : children) lay->addWidget(c);
  return w;
}

QWidget* spaced(QWidget* child, int below) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, below);
  l->setSpacing(0);
  l->addWidget(child);
  return w;
}

QWidget* gap(int height) {
  auto* w = new QWidget;
  w->setFixedHeight(height);
  return w;
}

StatusChipKind chipOf(OquvchiHolati status) {
  switch (status) {
    case OquvchiHolati::examTalab: return StatusChipKind::examTalab;
    case OquvchiHolati::examQulfi: return StatusChipKind::examQulfi;
    case OquvchiHolati::qizilRoyxat: return StatusChipKind::qizilRoyxat;
    case OquvchiHolati::bloklangan: return StatusChipKind::bloklangan;
    // Leaves the switch for the shared return below, which also serves a value outside the listed
    // cases.
    case OquvchiHolati::ochiq: break;
  }
  return StatusChipKind::ochiq;
}

AppTextField* inputField(const QString& hint, AppKeyboard keyboard, std::optional<int> maxLength) {
  AppTextField::Options o;
  o.hint = hint;
  o.keyboardType = keyboard;
  o.maxLength = maxLength;
  return new AppTextField(o);
}

AppTextField* textField(const QString& hint, int maxLength, bool obscure, FieldValidator validator) {
  AppTextField::Options o;
  o.hint = hint;
  o.maxLength = maxLength;
  o.obscure = obscure;
  o.validator = std::move(validator);
  return new AppTextField(o);
}

// A failure wins over a held value. parts() is called at once, and only when hasValue is true: the
// template overload's closure dereferences the value pointer there, which would be null otherwise.
LazyItem listBlock(bool failed, const QString& errorText, std::function<void()> retry,
                   std::function<std::vector<LazyItem>()> parts, bool hasValue) {
  LazyItem block;
  if (failed)
    block = LazyItem::widget([errorText, retry] { return StateView::error(errorText, retry); });
  else if (hasValue)
    block = LazyItem(std::make_shared<LazyColumn>(parts()));
  else
    block = LazyItem::widget([] { return new SkeletonCard(220); });
  return LazyItem::fadeUp(block, FadeUp::stagger(1), 8);
}

void setListChildren(LazyListView* list, std::vector<LazyItem> items, QWidget* keep) {
  QPointer<QWidget> refocus;
  // Only focus inside the list and outside keep matters. A field within keep, such as the form
  // being typed in, is left alone because that piece isn't rebuilt.
  if (QWidget* f = QApplication::focusWidget(); f && list->isAncestorOf(f) && !(keep && keep->isAncestorOf(f))) {
    refocus = f;
    f->clearFocus();
  }
  list->setChildren(std::move(items));
  if (refocus)
    QObject::connect(list, &LazyListView::laidOut, refocus, [refocus] {
      if (refocus && refocus->isVisible()) refocus->setFocus(Qt::OtherFocusReason);
    }, Qt::SingleShotConnection);
}

}  // namespace desk

// ---------------------------------------------------------------- payments link

PaymentsLink::PaymentsLink(std::function<void()> onTap, int minHeight, QMargins padding, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("paymentsLink"));
  auto* label = new AppText(QStringLiteral("To'lovlarga o'tish →"), desk::text(12.5, 800, AppColors::brand));
  auto* pad = new QWidget;
  auto* pl = new QHBoxLayout(pad);
  pl->setContentsMargins(padding);
  pl->addWidget(label);
  pad->setMinimumHeight(minHeight);
  // A press and the ring's activation both end in tap(), so mouse and keyboard behave alike.
  auto* press = new PressScale(pad, [this] { tap(); }, 0.97);
  auto* ring = new FocusRing(press);
  ring->setBorderRadius(10);
  ring->setOnActivate([this] { tap(); });
  ring->setSemanticLabel(QStringLiteral("To'lovlarga o'tish"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(ring);
  // Takes the spare width, so the focus ring stays as wide as the text.
  lay->addStretch();
}

void PaymentsLink::tap() {
  // An empty callback is allowed and makes the link do nothing.
  if (onTap_) onTap_();
}
