// "O'quvchi qabul qilish": the form that enrols a student with password,
// grade, arrival date, teacher, mentor and team lead, and under it the
// branch's students, each of whom can be reassigned in AssignDialog.
#pragma once

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/people_models.h"
#include "state/consumer_widget.h"

class AppButton;
class AppDropdown;
class AppTextField;
class CalendarDateField;
class CreateForm;
class LazyItem;
class LazyListView;
class PhoneField;
class Refreshable;
class RefDropdown;
class TeamLeadSwitch;

// The form's checks: a full name of at least 3 characters, a password of at
// least 8, both once surrounding blanks are trimmed.
std::optional<QString> fullNameError(const QString& text);
std::optional<QString> passwordError(const QString& text);
// "F.I.SH", "TELEFON RAQAM" and "PAROL": the fields of every account form,
// with the checks above and the phone field's own.
struct AccountFields {
  AppTextField* name = nullptr;
  PhoneField* phone = nullptr;
  AppTextField* password = nullptr;
  static AccountFields make();
  void clear() const;
};
// The success notice of an enrolment.
QString enrolledText(const StudentRow& student);
// The small line under a student's name: phone, else login, else none.
std::optional<QString> studentSubtitle(const StudentRow& student);

class EnrollSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit EnrollSection(QWidget* parent = nullptr);

  // The form's parts.
  AppTextField* nameField() const { return account_.name; }
  PhoneField* phoneField() const { return account_.phone; }
  AppTextField* passwordField() const { return account_.password; }
  AppDropdown* gradeField() const { return grade_; }
  CalendarDateField* dateField() const { return date_; }
  RefDropdown* teacherField() const { return teacher_; }
  RefDropdown* mentorField() const { return mentor_; }
  RefDropdown* teamLeadField() const { return teamLead_; }
  TeamLeadSwitch* modeField() const { return mode_; }
  CreateForm* createForm() const { return form_; }
  AppButton* submitButton() const;
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }

  int grade() const { return gradeValue_; }
  QDate arrival() const { return arrival_; }
  std::optional<QString> teacherId() const { return teacherId_; }
  std::optional<QString> mentorId() const { return mentorId_; }
  std::optional<QString> teamLeadId() const { return teamLeadId_; }
  bool teamLeadMode() const { return teamLeadMode_; }
  bool busy() const;
  std::optional<QString> errorText() const;
  std::optional<QString> createdText() const;

  void setGrade(int grade);
  void submit();
  // Opens the dialog of a student's row.
  void openAssign(const StudentRow& student);

 protected:
  void build() override;

 private:
  QCoro::Task<void> assign(StudentRow student, AssignableOptions options);
  CreateForm* form();
  void rebuildRefs();
  void clearForm();
  void setControlsEnabled(bool on);
  void relist();
  std::vector<LazyItem> tableParts(const Paged<StudentRow>& page);

  AccountFields account_;
  AppDropdown* grade_;
  CalendarDateField* date_;
  QWidget* teacherSlot_;
  QWidget* mentorSlot_;
  QWidget* teamLeadSlot_;
  RefDropdown* teacher_ = nullptr;
  RefDropdown* mentor_ = nullptr;
  RefDropdown* teamLead_ = nullptr;
  TeamLeadSwitch* mode_;
  CreateForm* form_ = nullptr;
  QWidget* formCard_;
  LazyListView* list_;
  Refreshable* refresh_;

  int gradeValue_ = 5;
  QDate arrival_;
  std::optional<QString> teacherId_, mentorId_, teamLeadId_;
  bool teamLeadMode_ = false;
  AssignableOptions options_;
  state::AsyncValue<Paged<StudentRow>> students_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<Paged<StudentRow>>> listed_;
};
