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
class LazyItem;
class LazyListView;
class FormNotices;
class PhoneField;
class Refreshable;
class RefDropdown;
class TeamLeadSwitch;

// The form's checks: a full name of at least 3 characters, a password of at
// least 8, both once surrounding blanks are trimmed.
std::optional<QString> fullNameError(const QString& text);
std::optional<QString> passwordError(const QString& text);
// The success notice of an enrolment.
QString enrolledText(const StudentRow& student);
// The small line under a student's name: phone, else login, else none.
std::optional<QString> studentSubtitle(const StudentRow& student);

class EnrollSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  explicit EnrollSection(QWidget* parent = nullptr);

  // The form's parts.
  AppTextField* nameField() const { return name_; }
  PhoneField* phoneField() const { return phone_; }
  AppTextField* passwordField() const { return password_; }
  AppDropdown* gradeField() const { return grade_; }
  CalendarDateField* dateField() const { return date_; }
  RefDropdown* teacherField() const { return teacher_; }
  RefDropdown* mentorField() const { return mentor_; }
  RefDropdown* teamLeadField() const { return teamLead_; }
  TeamLeadSwitch* modeField() const { return mode_; }
  AppButton* submitButton() const { return submitButton_; }
  LazyListView* list() const { return list_; }
  Refreshable* refreshable() const { return refresh_; }

  int grade() const { return gradeValue_; }
  QDate arrival() const { return arrival_; }
  std::optional<QString> teacherId() const { return teacherId_; }
  std::optional<QString> mentorId() const { return mentorId_; }
  std::optional<QString> teamLeadId() const { return teamLeadId_; }
  bool teamLeadMode() const { return teamLeadMode_; }
  bool busy() const { return busy_; }
  std::optional<QString> errorText() const { return error_; }
  std::optional<QString> createdText() const;

  void setGrade(int grade);
  void submit();
  // Opens the dialog of a student's row.
  void openAssign(const StudentRow& student);

 protected:
  void build() override;

 private:
  QCoro::Task<void> enrol();
  QCoro::Task<void> assign(StudentRow student, AssignableOptions options);
  QWidget* form();
  void rebuildRefs();
  void restyle();
  void relist();
  std::vector<LazyItem> tableParts(const Paged<StudentRow>& page);

  AppTextField* name_;
  PhoneField* phone_;
  AppTextField* password_;
  AppDropdown* grade_;
  CalendarDateField* date_;
  QWidget* teacherSlot_;
  QWidget* mentorSlot_;
  QWidget* teamLeadSlot_;
  RefDropdown* teacher_ = nullptr;
  RefDropdown* mentor_ = nullptr;
  RefDropdown* teamLead_ = nullptr;
  TeamLeadSwitch* mode_;
  QWidget* fields_;
  FormNotices* notices_;
  AppButton* submitButton_;
  QWidget* formCard_;
  LazyListView* list_;
  Refreshable* refresh_;

  int gradeValue_ = 5;
  QDate arrival_;
  std::optional<QString> teacherId_, mentorId_, teamLeadId_;
  bool teamLeadMode_ = false;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<StudentRow> created_;
  AssignableOptions options_;
  state::AsyncValue<Paged<StudentRow>> students_;
  // What the list shows now: a refresh that starts keeps the same rows.
  std::optional<state::AsyncValue<Paged<StudentRow>>> listed_;
};
