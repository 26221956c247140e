// Small pieces the branch-admin sections share: the text style helper, a
// button maker, a list child with space under it,
// the "To'lovlarga o'tish →" link and the status chip of a student state.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/models/holat.h"
#include "state/async_value.h"
#include "state/provider_scope.h"
#include "state/same_result.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/wrap_row.h"

namespace desk {

AppTextStyle text(double size, int weight, QRgb color, bool tabular = false);
AppTextStyle heading(double size, int weight, QRgb color, bool tabular = false);
AppButton* button(const QString& label, std::function<void()> onPressed, AppButtonKind kind, bool compact = false,
                  bool expand = false, char16_t icon = 0);
// A stretched column of children `gap` apart.
QWidget* column(std::vector<QWidget*> children, int gap);
// A list child with `below` px under it (the section list adds no gaps).
QWidget* spaced(QWidget* child, int below);
QWidget* gap(int height);
// Scrolls the modal body that holds `shown` (a dialog's notice) until it is in
// view, once its layout has settled: a refusal at the foot of a tall sheet is seen.
void revealInDialog(QWidget* shown);
// The admin tables' plain cell text (13.5, ink).
AppTextStyle cell();

// The chip kind of a student's state.
StatusChipKind chipOf(OquvchiHolati status);

AppTextField* textField(const QString& hint, int maxLength, bool obscure, FieldValidator validator);
// A plain input with its hint, keyboard and length limit (none: unlimited).
AppTextField* inputField(const QString& hint, AppKeyboard keyboard, std::optional<int> maxLength);

// The block under a form that follows one list provider: its error view
// (retry), the pieces of its value, or a 220-high placeholder card, fading
// up one step after the form.
LazyItem listBlock(bool failed, const QString& errorText, std::function<void()> retry,
                   std::function<std::vector<LazyItem>()> parts, bool hasValue);
template <class T>
LazyItem listBlock(const state::AsyncValue<T>& v, std::function<void()> retry,
                   std::function<std::vector<LazyItem>(const T&)> parts) {
  const T* value = v.valueOrNull();
  return listBlock(v.hasError(), v.errorText(), std::move(retry),
                   [value, parts] { return parts(*value); }, value != nullptr);
}

using state::sameResult;

// A section's list piece while its page has no value: the error view with its
// retry, or a placeholder card `loadingHeight` high. False, adding nothing,
// once the page is there.
template <class T>
bool pageStateItem(std::vector<LazyItem>& items, const state::AsyncValue<T>& page, std::function<void()> retry,
                   int loadingHeight) {
  if (page.hasError()) {
    const QString message = page.errorText();
    items.push_back(LazyItem::widget([message, retry] { return StateView::error(message, retry); }));
    return true;
  }
  if (page.valueOrNull()) return false;
  items.push_back(LazyItem::widget([loadingHeight] { return new SkeletonCard(loadingHeight); }));
  return true;
}

// Sets a section list's children; focus inside a rebuilt piece (not inside
// `keep`) is let go while the list is rebuilt and given back after.
void setListChildren(LazyListView* list, std::vector<LazyItem> items, QWidget* keep);

// The list of a section with a create form: the form card fading up first,
// then the block that follows the page's list provider, whose retry
// invalidates that provider; the value's pieces come from the page's parts.
template <class Page, class T>
void setFormAndList(Page* page, LazyListView* list, QWidget* formCard, const state::AsyncValue<T>& value,
                    const state::FutureProvider<T>& provider, std::vector<LazyItem> (Page::*parts)(const T&)) {
  QPointer<Page> self(page);
  const state::FutureProvider<T>* source = &provider;
  std::vector<LazyItem> items{LazyItem::fadeUp(LazyItem::adopt(formCard), {}, 10)};
  items.push_back(listBlock<T>(
      value,
      [self, source] {
        if (state::Container* c = self ? state::ProviderScope::containerOf(self) : nullptr) c->invalidate(*source);
      },
      [self, parts](const T& v) { return self ? (self.data()->*parts)(v) : std::vector<LazyItem>{}; }));
  setListChildren(list, std::move(items), formCard);
}

}  // namespace desk

// "To'lovlarga o'tish →": brand text in a focusable, tappable pill; at
// least minHeight high, at the left.
class PaymentsLink : public QWidget {
  Q_OBJECT
 public:
  PaymentsLink(std::function<void()> onTap, int minHeight, QMargins padding, QWidget* parent = nullptr);
  void tap();

 private:
  std::function<void()> onTap_;
};
