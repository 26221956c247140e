// "Chiqimlar": the selected month's expenses of the branch (total, breakdown
// by category, the records with edit and delete) under a form that records a
// new one: a salary to a member of staff, rent, equipment, utilities or other.
// Every completed change refetches all money queries of the branch.
#pragma once

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/finance_models.h"
#include "core/models/people_models.h"
#include "state/consumer_widget.h"

namespace desk {
class RowAnchor;
}

class AppButton;
class AppDropdown;
class AppText;
class AppTextField;
class CalendarDateField;
class ChoiceSlot;
class CreateForm;
class LazyListView;
class PeriodSwitcher;
class Refreshable;

struct ExpenseCategory {
  const char* code;
  const char* label;
  QRgb background;
  QRgb foreground;
};
// The five categories in their pill order; any other code reads as the last.
extern const ExpenseCategory kExpenseCategories[5];
const ExpenseCategory& expenseCategory(const QString& code);
// "12.5%": two decimals, trailing zeros and a bare point dropped.
QString shareText(double share);
// The branch's staff that can be paid: every account but students, in order.
QList<StaffUser> payableStaff(const QList<StaffUser>& staff);

// What the edit dialog hands back.
struct ExpenseEdit {
  QString category;
  QString amount;
  std::optional<QString> employeeId;  // salary only
  std::optional<QString> note;        // other categories only
};

class ExpensesSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit ExpensesSection(QWidget* parent = nullptr);

  PeriodSwitcher* switcher() const { return switcher_; }
  LazyListView* list() const { return list_; }
  AppTextField* amountField() const { return amount_; }
  AppTextField* noteField() const { return note_; }
  AppDropdown* employeeDropdown() const { return employee_; }
  CalendarDateField* dateField() const { return date_; }
  ChoiceSlot* categoryPills() const { return categories_; }
  CreateForm* createForm() const { return form_; }
  AppButton* addButton() const;
  QString category() const { return category_; }
  std::optional<QString> employeeId() const { return employeeId_; }
  QDate date() const { return day_; }
  bool busy() const;
  std::optional<QString> errorText() const;
  std::optional<QString> successText() const;

  void setCategory(const QString& code);
  void setEmployee(const std::optional<QString>& id);
  void submit();
  void editExpense(const ExpenseRow& row);
  void deleteExpense(const ExpenseRow& row);

 protected:
  void build() override;

 private:
  QCoro::Task<void> edit(ExpenseRow row);
  QCoro::Task<void> remove(ExpenseRow row);
  void rebuildForm();
  void setControlsEnabled(bool on);
  void relist();
  void setError(std::optional<QString> t);
  void setSuccess(std::optional<QString> t);

  PeriodSwitcher* switcher_;
  QWidget* totalBadge_;
  AppText* totalLabel_;
  AppText* totalSum_;
  CreateForm* form_;
  QWidget* formBody_;
  AppTextField* amount_;
  AppTextField* note_;
  CalendarDateField* date_;
  ChoiceSlot* categories_ = nullptr;
  AppDropdown* employee_ = nullptr;
  LazyListView* list_;
  desk::RowAnchor* anchor_;
  Refreshable* refresh_;

  state::AsyncValue<ExpensesPage> page_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<ExpensesPage>> listed_;
  QList<StaffUser> staff_;
  QString category_ = QStringLiteral("SALARY");
  std::optional<QString> employeeId_;
  QDate day_;
};
