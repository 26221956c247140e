// Form fields of the login page and the desks' forms: the label line, a
// labelled field with a hint, the outlined text input, the Uzbek phone input
// with its formatter, a dropdown, single-choice pills and the day-month-year
// picker. Text lives in the fields' own line edits, choices in the caller.
// A field's validator runs only when its form validates (validateAll) and its
// message stays until the next validation, or until the form clears it.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "theme/app_theme.h"

class AppText;
class FieldLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

using FieldValidator = std::function<std::optional<QString>(const QString&)>;

class FieldLabel : public QWidget {
  Q_OBJECT
 public:
  explicit FieldLabel(const QString& label, bool required = false, QWidget* parent = nullptr);
  static AppTextStyle style();
  AppText* text() const { return text_; }
  AppText* mark() const { return mark_; }
  // This is the visible label of field: the field is named by it, and it is
  // the label for what takes the focus there.
  void labels(QWidget* field);

 private:
  AppText* text_;
  AppText* mark_ = nullptr;
};

class LabeledField : public QWidget {
  Q_OBJECT
 public:
  // hint: none for no hint line; an empty text keeps the line (and its gap).
  LabeledField(const QString& label, QWidget* field, bool required = false,
               std::optional<QString> hint = std::nullopt, QWidget* parent = nullptr);
  AppText* hintText() const { return hint_; }
  FieldLabel* label() const { return label_; }

 private:
  FieldLabel* label_;
  AppText* hint_ = nullptr;
};

// The outlined, filled input box: white, radius 12, 1-px line border, 2-px
// brand border with focus, danger borders with an error; the error message
// is drawn under the box. Optional prefix text, leading icon and trailing widget.
// The hint shows while the field is empty and wraps to at most two lines
// (cut with an ellipsis); a second line makes the box taller, the typed line
// staying where the first one is.
class AppInput : public QWidget {
  Q_OBJECT
 public:
  explicit AppInput(QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QString text() const;
  void setText(const QString& text);
  void setHint(const QString& hint);
  void setPrefix(const QString& prefix, const AppTextStyle& style);
  void setLeadingIcon(char16_t icon, QColor color);
  void setTrailing(QWidget* trailing);
  void setValidator(FieldValidator v) { validator_ = std::move(v); }
  void setEnabledField(bool enabled);
  // What a reader calls the field: its visible label.
  void setFieldName(const QString& name);
  // The typed text's style; it is kept through text scale changes.
  void setEditStyle(const AppTextStyle& style);

  // Runs the validator and shows (or clears) its message; true when valid.
  bool validate();
  // Takes the message away, as when other values have been put in.
  void clearError();
  std::optional<QString> errorText() const { return error_; }
  AppText* errorLine() const { return errorLine_; }
  AppText* hintLine() const { return hint_; }
  QColor borderColor() const;
  double borderWidth() const;

 signals:
  void submitted();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;
  // Typed text, prefix and box height at the context's text scale.
  void applyTextScale();
  // The hint over the typed line's place, and the box as tall as it needs.
  void placeHint();

  AppTextStyle editStyle_;
  AppText* prefixText_ = nullptr;
  AppTextStyle prefixStyle_;
  QLineEdit* edit_;
  AppText* errorLine_;
  AppText* hint_;
  int hintExtra_ = 0;  // the height of the hint's second line, when it has one
  QWidget* box_;
  QWidget* prefixSlot_ = nullptr;
  QWidget* trailing_ = nullptr;
  FieldValidator validator_;
  std::optional<QString> error_;
  friend class AppInputBox;
};

enum class AppKeyboard { text, number, phone };

class AppTextField : public AppInput {
  Q_OBJECT
 public:
  struct Options {
    QString hint;
    bool enabled = true;
    FieldValidator validator;
    AppKeyboard keyboardType = AppKeyboard::text;
    std::optional<int> maxLength;
    bool obscure = false;
  };
  explicit AppTextField(Options options, QWidget* parent = nullptr);
};

// The multi-line input: the input box's frame (optionally on a pale brand
// tint) around a plain-text editor that grows with its text from minLines to
// maxLines lines at the current width, then scrolls. Not validated.
class AppTextArea : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString hint;
    int minLines = 2;
    int maxLines = 5;
    bool tinted = false;
    bool enabled = true;
  };
  explicit AppTextArea(Options options, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return edit_; }
  void setFieldName(const QString& name);
  QString text() const;
  void setText(const QString& text);
  void setEnabledField(bool enabled);
  // Lines the box is sized for now (minLines..maxLines).
  int shownLines() const { return lines_; }
  bool tinted() const { return options_.tinted; }
  QColor borderColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void textChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void regrow();
  int heightFor(int lines) const;
  Options options_;
  QPlainTextEdit* edit_;
  int lines_ = 0;
};

// Nine national digits shown as "90 123 45 67" behind a fixed "+998".
namespace UzPhoneFormatter {
// The formatted national part of any typed or pasted text. A full
// international number (twelve digits or more starting 998) loses its
// country code first, so a pasted "+998 90 123 45 67" stays that number.
QString format(const QString& text);
}  // namespace UzPhoneFormatter

class PhoneField : public AppInput {
  Q_OBJECT
 public:
  struct Options {
    bool enabled = true;
    bool autofocus = false;
    std::function<void()> onSubmitted;
  };
  explicit PhoneField(Options options, QWidget* parent = nullptr);
  PhoneField(QWidget* parent = nullptr) : PhoneField(Options{}, parent) {}

  // "+998" followed by the digits of text.
  static QString wire(const QString& text);
  static std::optional<QString> check(const QString& text);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void reformat();
  bool autofocus_;
  bool autofocused_ = false;
};

// A dropdown over (value, label) items. A value that is not among the items
// shows no selection and is left as it is until the user chooses. Its items,
// value and density change in place, so a choice handler may change them.
// The opened menu is the kit's: white, corners of radius 12, the brand tint
// under the current item, under its field or above it, inside the screen.
class AppDropdown : public QWidget {
  Q_OBJECT
 public:
  struct Item {
    QVariant value;
    QString label;
    // A label drawn unlike the others (a grey "none" choice); else matnUslubi.
    std::optional<AppTextStyle> style = std::nullopt;
  };
  AppDropdown(std::vector<Item> items, QVariant value, std::function<void(const QVariant&)> onChanged,
              bool enabled = true, bool dense = false, QWidget* parent = nullptr);

  static AppTextStyle matnUslubi();
  // The width that shows the widest label uncut, decoration included.
  static double kerakEni(const QWidget* context, const QStringList& labels, bool dense);
  static double bezakEni(const QWidget* context, bool dense);
  // The box's height at the context's text scale.
  static int boxHeight(const QWidget* context, bool dense);

  // Where the opened menu goes (global coordinates): under the field when the
  // list fits there, else above it when it fits there, else on the roomier
  // side as tall as that room (the list scrolls); always inside the screen.
  static QRect menuGeometry(const QRect& field, QSize wanted, const QRect& screen);

  void setValue(const QVariant& value);
  // What a reader calls the dropdown (its label); its value is the chosen label.
  void setFieldName(const QString& name);
  // New items (the old rows are rewritten, never the combo box) and a value.
  void setItems(std::vector<Item> items, const QVariant& value);
  void setDense(bool dense);
  QVariant value() const { return value_; }
  bool dense() const { return dense_; }
  const std::vector<Item>& items() const { return items_; }
  QComboBox* combo() const { return combo_; }
  bool focused() const;
  QColor borderColor() const;
  double borderWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFonts();
  void showChosenInList();
  std::vector<Item> items_;
  QVariant value_;
  std::function<void(const QVariant&)> onChanged_;
  bool dense_;
  QComboBox* combo_;
};

class ChoicePills : public QWidget {
  Q_OBJECT
 public:
  struct Option {
    QVariant value;
    QString label;
  };
  ChoicePills(std::vector<Option> options, QVariant value, std::function<void(const QVariant&)> onChanged,
              bool enabled = true, QWidget* parent = nullptr);
  std::vector<QWidget*> pills() const { return pills_; }
  // Moves the selection; the pills stay.
  void setValue(const QVariant& value);
  QVariant value() const { return value_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  int place(int width, bool apply) const;
  std::vector<QWidget*> pills_;
  std::vector<QVariant> values_;
  QVariant value_;
};

// Whether slots with these flex factors, 6 px apart, each get their needed width.
bool dateRowFits(const std::vector<double>& widths, const std::vector<double>& flex, double maxWidth);

namespace CalendarRules {
// The date a choice gives: the day clamped to its month, never after today.
QDate emitDate(const QDate& value, std::optional<int> year, std::optional<int> month, std::optional<int> day,
           const QDate& today);
enum class Layout { row, column, pairThenYear };
Layout layoutFor(const std::vector<double>& needed, bool dense, double maxWidth);
}  // namespace CalendarRules

// The three parts are made once and updated in place: a choice is handled
// inside the chosen part's own signal, so nothing there may delete it.
class CalendarDateField : public QWidget {
  Q_OBJECT
 public:
  CalendarDateField(QDate value, std::function<void(const QDate&)> onChanged, bool enabled = true,
                    int yearsBack = 3, QWidget* parent = nullptr);
  void setValue(const QDate& value);
  // The parts are read as the label and "kun", "oy", "yil".
  void setFieldName(const QString& name);
  QDate value() const { return value_; }
  AppDropdown* day() const { return day_; }
  AppDropdown* month() const { return month_; }
  AppDropdown* year() const { return year_; }
  CalendarRules::Layout layoutMode() const { return mode_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  // Picks, as the quick pills do.
  void pickToday();
  void pickYesterday();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  // Brings the parts' items and values to value_.
  void sync();
  void choose(std::optional<int> y, std::optional<int> m, std::optional<int> d);
  int place(int width, bool apply);

  QDate value_;
  QDate today_;
  std::function<void(const QDate&)> onChanged_;
  bool enabled_;
  int yearsBack_;
  bool dense_ = false;
  AppDropdown* day_ = nullptr;
  AppDropdown* month_ = nullptr;
  AppDropdown* year_ = nullptr;
  QWidget* quick_ = nullptr;
  CalendarRules::Layout mode_ = CalendarRules::Layout::row;
};

// Runs every field's validator below root (all of them, so every message shows).
bool validateAll(QWidget* root);
