// The month bar on top of the branch admin's money pages and its year-and-
// month picker. The selected month lives in financePeriodProvider (none is the
// current Tashkent month); the bar only reads and writes it, and every money
// query follows. The bar keeps the period of the last overview it got, since
// the overview starts empty again at a month change.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/models/finance_models.h"
#include "state/consumer_widget.h"

class AppTextField;
class FocusRing;

namespace PeriodRules {

// What the bar shows: the overview's title when it is of the selected month
// (or of the current month with none selected), else the selected month's
// key, else "—".
struct KeptOverview {
  std::optional<FinancePeriod> selection;  // what was selected when it came
  FinancePeriod period;
};
QString label(const std::optional<FinancePeriod>& selected, const std::optional<KeptOverview>& overview);
// The month an arrow moves from: the selection, or the current month's overview.
std::optional<FinancePeriod> base(const std::optional<FinancePeriod>& selected,
                                  const std::optional<KeptOverview>& overview);
bool isCurrent(const std::optional<FinancePeriod>& selected, const QDate& today);
// The value to store for a month: none for the current one.
std::optional<FinancePeriod> stored(const FinancePeriod& period, const QDate& today);
// Month grid columns at a width: 4 when (width - 30) / 4 reaches the cell minimum.
int monthColumns(double width, double minCell);
int clampYear(int year, int currentYear);
// A year typed so far, taken at once when above 999; none changes nothing.
std::optional<int> typedYear(const QString& text);

}  // namespace PeriodRules

// The year field, its arrows and the twelve month cells. Months after the
// current one are greyed; a tap picks (year clamped) and closes the modal.
class PeriodPicker : public QWidget {
  Q_OBJECT
 public:
  PeriodPicker(int initialYear, int initialMonth, int currentYear, int currentMonth,
               std::function<void(int year, int month)> picked, QWidget* parent = nullptr);

  int year() const { return year_; }
  AppTextField* yearField() const { return yearField_; }
  FocusRing* previousYear() const { return prevRing_; }
  FocusRing* nextYear() const { return nextRing_; }
  bool nextYearEnabled() const;
  // The month cells, January first.
  std::vector<QWidget*> monthCells() const { return cells_; }
  bool monthEnabled(int month) const;
  bool monthSelected(int month) const;
  int columns() const { return columns_; }  // as last laid out
  void setYear(int year);
  void pickMonth(int month);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int place(int width, bool apply);
  void typed(const QString& text);
  void submitted();
  void refresh();

  const int initialYear_, initialMonth_, currentYear_, currentMonth_;
  std::function<void(int, int)> picked_;
  int year_;
  AppTextField* yearField_;
  QWidget* yearBox_;
  FocusRing* prevRing_;
  FocusRing* nextRing_;
  std::vector<QWidget*> cells_;
  int columns_ = 4;
};

class PeriodSwitcher : public state::ConsumerWidget {
  Q_OBJECT
 public:
  // The trailing view (owned) stands at the right end, or under the bar when
  // narrow; hiding it takes it out of the layout.
  explicit PeriodSwitcher(QWidget* trailing = nullptr, QWidget* parent = nullptr);
  ~PeriodSwitcher() override;

  QString labelText() const;
  FocusRing* previousMonth() const { return prevRing_; }
  FocusRing* nextMonth() const { return nextRing_; }
  FocusRing* periodLabel() const { return labelRing_; }
  FocusRing* currentMonth() const { return currentRing_; }
  bool nextEnabled() const;
  bool currentShown() const;
  bool wide() const { return wide_; }
  QWidget* trailing() const { return trailing_; }

  void shift(int delta);
  void toCurrent();
  void openPicker();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<void> pick();
  void applyPeriod(const FinancePeriod& period);
  int place(int width, bool apply);

  std::optional<FinancePeriod> selected_;
  std::optional<PeriodRules::KeptOverview> kept_;
  FocusRing* prevRing_;
  FocusRing* nextRing_;
  FocusRing* labelRing_;
  FocusRing* currentRing_;
  QWidget* labelFace_;
  QWidget* trailing_;
  bool wide_ = true;
  bool picking_ = false;
};
