// "Boshqaruv": the chosen month of the branch at a glance. Under the month
// switcher, four key figures, then the payment reminders (the first five
// unpaid students; a tap goes to payments) beside the month's income,
// expense and profit. The overview and the unpaid list fail on their own:
// an unpaid failure stays inside the reminders card.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>

#include "core/models/finance_models.h"
#include "state/consumer_widget.h"

class LazyListView;
class PeriodSwitcher;
class Refreshable;

// Rules of the figures.
// Whether a decimal text reads as a number (QString::toDouble's ok flag).
std::optional<double> readNumber(const QString& text);
// "O'RTACHA FOIZ" is green from 100 up, red otherwise (also when unreadable).
QRgb averagePercentColour(const QString& avgPercent);
// "Foyda" is red below 0, ink otherwise (also when unreadable).
QRgb profitColour(const QString& profit);
// The overdue text of a reminder and its colour.
QString overdueLabel(const PaymentRow& row);
QRgb overdueColour(qint64 overdueDays);

// The two cards of the dashboard: side by side from a width of 800, else
// stacked, 18 apart.
class DashboardCards : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSideBySideWidth = 800;
  DashboardCards(QWidget* reminders, QWidget* finance, QWidget* parent = nullptr);
  bool sideBySide() const { return sideBySideAt(width()); }
  static bool sideBySideAt(int width) { return width >= kSideBySideWidth; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int place(int width, bool apply) const;
  QWidget* reminders_;
  QWidget* finance_;
};

class DashboardSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit DashboardSection(std::function<void()> openPayments, QWidget* parent = nullptr);
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }
  PeriodSwitcher* switcher() const { return switcher_; }

 protected:
  void build() override;

 private:
  std::function<void()> openPayments_;
  PeriodSwitcher* switcher_;
  QWidget* switcherBox_;
  LazyListView* list_;
  Refreshable* refresh_;
};
