// "Xodimlar": the form that creates teacher, mentor and exam-station
// accounts, and the table of the branch's staff, active and closed. A row
// closes or restores its account and gives it a new password; those actions
// run in the desk's StaffActions, so they outlive a reload of the table.
#pragma once

#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/people_models.h"
#include "state/consumer_widget.h"

class AppButton;
class AppTextField;
class ChoiceSlot;
class LazyItem;
class LazyListView;
class FormNotices;
class PhoneField;
class Refreshable;
class StaffActions;

// The roles a branch admin manages, in the form's order.
struct StaffRoleOption {
  const char* value;
  const char* label;
};
inline constexpr StaffRoleOption kStaffRoles[] = {
    {"TEACHER", "Teacher"}, {"MENTOR", "Mentor"}, {"EXAM_STATION", "EXAM stansiya"}};

bool canManageStaff(const StaffUser& user);
// The person cell's colour by role.
QRgb staffRoleColour(UserRole role);
// "12 o'quvchi", or "—" without a count.
QString assignedText(const StaffUser& user);
// The body of the closing question.
QString closeQuestion(const StaffUser& user);

class StaffSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit StaffSection(StaffActions* actions, QWidget* parent = nullptr);

  AppTextField* nameField() const { return name_; }
  PhoneField* phoneField() const { return phone_; }
  AppTextField* passwordField() const { return password_; }
  ChoiceSlot* roleField() const { return roles_; }
  AppButton* submitButton() const { return submitButton_; }
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }
  QString role() const { return role_; }
  bool busy() const { return busy_; }
  std::optional<QString> errorText() const { return error_; }
  std::optional<QString> createdText() const;
  void setRole(const QString& role);
  void submit();

 protected:
  void build() override;

 private:
  QCoro::Task<void> create();
  QWidget* form();
  void restyle();
  void relist();
  std::vector<LazyItem> tableParts(const Paged<StaffUser>& page);

  StaffActions* actions_;
  AppTextField* name_;
  PhoneField* phone_;
  AppTextField* password_;
  ChoiceSlot* roles_;
  FormNotices* notices_;
  AppButton* submitButton_;
  QWidget* formCard_;
  LazyListView* list_;
  Refreshable* refresh_;

  QString role_ = QStringLiteral("TEACHER");
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<StaffUser> created_;
  state::AsyncValue<Paged<StaffUser>> staff_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<Paged<StaffUser>>> listed_;
};
