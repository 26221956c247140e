// Small money displays shared by the finance pages and other workspaces: the
// payment status pill, the round initials avatar, the label-and-sum row of a
// finance card and the pill that counts a month's unpaid students. Each one
// paints itself; setters rebind new data without recreating the widget.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

#include "core/models/finance_models.h"
#include "widgets/form_fields.h"
#include "widgets/panels.h"

class AppText;

// Pill colours of a payment status (background, text).
ChipPalette paymentStatusPalette(PaymentStatusKind kind);
// Avatar colours (circle, letters) by the first UTF-16 unit of the name as
// given, untrimmed; an empty name takes the first pair.
ChipPalette avatarPalette(const QString& name);
// "Muddati o'tgan: 3"; green when nobody is overdue, red otherwise.
QString overdueText(qint64 count);
ChipPalette overduePalette(qint64 count);

// The check of a typed sum before anything is sent: empty after cleanSum
// "Summa kiritilmagan", a leading "-" "Summa manfiy bo'lmasin", anything but
// a plain decimal after cleaning "Summa noto'g'ri"; none when it may go.
std::optional<QString> sumError(const QString& typed);
// A stored amount as the sum field shows it: grouped digits, and the
// fraction only when it is not zero ("290322.58" -> "290 322.58").
QString sumInputText(const QString& amount);

class PaymentStatusChip : public QWidget {
  Q_OBJECT
 public:
  PaymentStatusChip(PaymentStatusKind kind, const QString& label, QWidget* parent = nullptr);
  void setStatus(PaymentStatusKind kind, const QString& label);
  PaymentStatusKind kind() const { return kind_; }
  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  PaymentStatusKind kind_;
  QString label_;
};

class InitialsAvatar : public QWidget {
  Q_OBJECT
 public:
  InitialsAvatar(const QString& name, double size, QWidget* parent = nullptr);
  void setName(const QString& name);
  QString name() const { return name_; }
  QString initials() const;
  double diameter() const { return size_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString name_;
  QString initials_;
  double size_;
};

class MoneyRow : public QWidget {
  Q_OBJECT
 public:
  // The amount is already formatted; the row appends " so'm".
  MoneyRow(const QString& label, const QString& amount, QColor amountColor, bool emphasised = false,
           QWidget* parent = nullptr);
  void setAmount(const QString& amount, QColor amountColor);
  void setLabel(const QString& label);
  bool emphasised() const { return emphasised_; }
  AppText* labelText() const { return label_; }
  AppText* amountText() const { return amount_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  // Places the two texts at a width; returns the height they need.
  int place(int width, bool apply) const;
  AppText* label_;
  AppText* amount_;
  bool emphasised_;
};

class OverdueChip : public QWidget {
  Q_OBJECT
 public:
  explicit OverdueChip(qint64 count, QWidget* parent = nullptr);
  void setCount(qint64 count);
  qint64 count() const { return count_; }
  QString text() const { return overdueText(count_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  qint64 count_;
};

// Single-choice pills that follow their own selection: a pick moves it in
// place (the pills stay, with the focus), then tells the owner.
class ChoiceSlot : public QWidget {
  Q_OBJECT
 public:
  ChoiceSlot(std::vector<ChoicePills::Option> options, QVariant value,
             std::function<void(const QVariant&)> onChanged, bool enabled = true, QWidget* parent = nullptr);
  void setValue(const QVariant& value);
  void setPillsEnabled(bool enabled);
  QVariant value() const { return value_; }
  ChoicePills* pills() const { return pills_; }
  // Picks as a tap on the pill of that value does.
  void pick(const QVariant& value);

 private:
  std::vector<ChoicePills::Option> options_;
  QVariant value_;
  std::function<void(const QVariant&)> onChanged_;
  bool enabled_;
  ChoicePills* pills_ = nullptr;
};
