// Small pieces the branch-admin sections share: the text style helper, a
// button maker, a list child with space under it,
// the "To'lovlarga o'tish →" link and the status chip of a student state.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/models/holat.h"
#include "state/async_value.h"
#include "state/same_result.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/form_fields.h"
#include "widgets/lazy_list.h"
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

// Sets a section list's children; focus inside a rebuilt piece (not inside
// `keep`) is let go while the list is rebuilt and given back after.
void setListChildren(LazyListView* list, std::vector<LazyItem> items, QWidget* keep);

}  // namespace desk

// The two notices above a form's button: the server's refusal (danger) and
// what was created (success), each closable; hidden while they have no text.
class FormNotices : public QWidget {
  Q_OBJECT
 public:
  FormNotices(std::function<void()> closeError, std::function<void()> closeCreated, QWidget* parent = nullptr);
  void setTexts(const std::optional<QString>& error, const std::optional<QString>& created);
  NoticeBox* errorBox() const { return error_; }
  NoticeBox* createdBox() const { return created_; }

 private:
  NoticeBox* error_;
  NoticeBox* created_;
  QWidget* errorHolder_;
  QWidget* createdHolder_;
};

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
