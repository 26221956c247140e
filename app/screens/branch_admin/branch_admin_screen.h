// The branch admin's workspace at "/filial-admin": the staff desk "FILIAL
// ADMINI" of six sections. The desk watches the month's unpaid list and the
// red list for its two badges while it is shown, whatever section is open,
// posts the jumps to payments that the dashboard and the red list ask for,
// and holds the staff accounts' running actions, so that a new password
// reaches the admin even when the row or the staff page went meanwhile.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <QCoro/QCoroTask>
#include <map>
#include <optional>

#include "core/models/people_models.h"
#include "widgets/desk_shell.h"
#include "state/consumer_widget.h"


enum class StaffAction { reset, toggle };

// The running close/restore and new-password actions, by account id. They
// belong to the desk page: a rebuilt row reads its state from here, and the
// new password's dialog opens over the window when the answer comes.
class StaffActions : public QObject {
  Q_OBJECT
 public:
  explicit StaffActions(QWidget* page);

  std::optional<StaffAction> running(const QString& accountId) const;
  // Asks, then closes or restores the account; refusals go to a snack bar.
  void toggle(const StaffUser& user);
  // Asks, then makes a new password and shows it once.
  void reset(const StaffUser& user);

 signals:
  void changed();

 private:
  QCoro::Task<void> toggleActive(StaffUser user);
  QCoro::Task<void> resetPassword(StaffUser user);
  QCoro::Task<bool> confirm(StaffUser user, QString body, QString confirmLabel, QString title);
  void setRunning(const QString& id, std::optional<StaffAction> action);
  void showNotice(const QString& text);
  // Whether the session the action started in is still the signed-in one.
  bool sameSession(const QString& userId) const;
  QString sessionUserId() const;

  QPointer<QWidget> page_;
  std::map<QString, StaffAction> running_;
};

class BranchAdminScreen : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit BranchAdminScreen(QWidget* parent = nullptr);
  DeskShell* desk() const { return desk_; }
  SectionJumpChannel* jumps() const { return jumps_; }
  StaffActions* staffActions() const { return actions_; }
  // Shows "To'lovlar va blok".
  void openPayments();
  // The badge counts as shown.
  qint64 unpaidCount() const { return unpaid_; }
  qint64 redListCount() const { return red_; }

 protected:
  void build() override;

 private:
  std::vector<DeskSection> sections() const;

  SectionJumpChannel* jumps_;
  StaffActions* actions_;
  DeskShell* desk_;
  qint64 unpaid_ = 0;
  qint64 red_ = 0;
};

// The badge text of a count: none below 1.
std::optional<QString> deskBadge(qint64 count);
