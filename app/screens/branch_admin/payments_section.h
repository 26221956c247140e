// "To'lovlar va blok": every student of the branch with the selected month's
// payment, and the admin's actions on a row: receive a payment (lifting a
// block in the same step when the server offers it), correct one, block or
// unblock. One busy row at a time; notices show the latest action's outcome;
// every completed action refetches all money queries of the branch.
#pragma once

#include <QtCore/QSet>

#include "core/action_guard.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/finance_models.h"
#include "state/consumer_widget.h"

class AppText;
class LazyListView;
class NoticeBox;
class OverdueChip;
class PeriodSwitcher;
class Refreshable;

// What the receive or edit dialog hands back: the cleaned sum, the method
// code and the trimmed note.
struct PaymentInput {
  QString amount;
  QString method;
  QString note;
};

// The three methods, in their pill order.
struct PaymentMethod {
  const char* code;
  const char* label;
};
inline constexpr PaymentMethod kPaymentMethods[] = {{"CASH", "Naqd"}, {"CARD", "Karta"}, {"TRANSFER", "O'tkazma"}};

class PaymentsSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit PaymentsSection(QWidget* parent = nullptr);

  PeriodSwitcher* switcher() const { return switcher_; }
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }
  std::optional<QString> errorText() const { return error_; }
  std::optional<QString> successText() const { return success_; }
  std::optional<QString> busyStudent() const { return busy_; }
  // The row actions, as the buttons start them.
  void receive(const PaymentRow& row);
  void edit(const PaymentRow& row);
  void toggleBlock(const PaymentRow& row);

 protected:
  void build() override;

 private:
  using Action = std::function<QCoro::Task<void>()>;
  // onFailure may tell a failure its own way; false leaves it to the danger notice.
  QCoro::Task<bool> run(QString studentId, Action action,
                        std::function<bool(const ActionFailure&)> onFailure = nullptr);
  QCoro::Task<void> receivePayment(PaymentRow row, PaymentsPage page);
  QCoro::Task<void> editPayment(PaymentRow row, PaymentsPage page);
  QCoro::Task<void> blockOrUnblock(PaymentRow row);
  void setError(std::optional<QString> text);
  void setSuccess(std::optional<QString> text);
  void relist();

  PeriodSwitcher* switcher_;
  OverdueChip* overdue_;
  AppText* headline_;
  QWidget* headlineBox_;
  QWidget* errorHolder_;
  QWidget* successHolder_;
  NoticeBox* errorBox_;
  NoticeBox* successBox_;
  LazyListView* list_;
  Refreshable* refresh_;
  state::AsyncValue<PaymentsPage> page_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<PaymentsPage>> listed_;
  std::optional<QString> error_;
  std::optional<QString> success_;
  std::optional<QString> busy_;
  // Payments (student id and month key) sent with no answer head back: the
  // next one first looks whether the server holds it.
  QSet<QString> unsure_;
};
