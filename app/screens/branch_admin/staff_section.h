// "Xodimlar": the form that creates teacher, mentor and exam-station
// accounts, and the table of the branch's staff, active and closed. A row
// closes or restores its account and gives it a new password; those actions
// run in the desk's StaffActions, so they outlive a reload of the table.
#pragma once

#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/people_models.h"
#include "screens/branch_admin/enroll_section.h"  // the account fields
#include "state/consumer_widget.h"

class AppButton;
class AppTextField;
class ChoiceSlot;
class CreateForm;
class LazyItem;
class LazyListView;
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

  AppTextField* nameField() const { return account_.name; }
  PhoneField* phoneField() const { return account_.phone; }
  AppTextField* passwordField() const { return account_.password; }
  ChoiceSlot* roleField() const { return roles_; }
  CreateForm* createForm() const { return form_; }
  AppButton* submitButton() const;
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }
  QString role() const { return role_; }
  bool busy() const;
  std::optional<QString> errorText() const;
  std::optional<QString> createdText() const;
  void setRole(const QString& role);
  void submit();

 protected:
  void build() override;

 private:
  CreateForm* form();
  void relist();
  std::vector<LazyItem> tableParts(const Paged<StaffUser>& page);

  StaffActions* actions_;
  AccountFields account_;
  ChoiceSlot* roles_;
  CreateForm* form_;
  QWidget* formCard_;
  LazyListView* list_;
  Refreshable* refresh_;

  QString role_ = QStringLiteral("TEACHER");
  state::AsyncValue<Paged<StaffUser>> staff_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<Paged<StaffUser>>> listed_;
};
