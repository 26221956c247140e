// The dialog that changes a student's teacher, mentor, team lead and
// team-lead mode, and the two controls it shares with the enrolment form:
// the dropdown of people ("Biriktirilmagan" first) and the team-lead switch.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/people_models.h"
#include "widgets/app_dialog.h"
#include "widgets/app_switch.h"

class AppButton;
class AppDropdown;
class AppText;
class NoticeBox;

// A dropdown of people whose first item, "Biriktirilmagan", is none. An id
// that none of the options has shows as "Biriktirilmagan" but is kept: it
// changes only when the user chooses.
class RefDropdown : public QWidget {
  Q_OBJECT
 public:
  RefDropdown(std::optional<QString> selected, QList<NamedRef> options,
              std::function<void(std::optional<QString>)> onChanged, bool enabled = true, QWidget* parent = nullptr);
  std::optional<QString> selected() const { return selected_; }
  // What the dropdown shows: the selected id when it is offered, else none.
  std::optional<QString> shown() const;
  AppDropdown* dropdown() const { return dropdown_; }
  // Chooses as the user does (none: "Biriktirilmagan").
  void choose(std::optional<QString> id);

 private:
  std::optional<QString> selected_;
  QList<NamedRef> options_;
  std::function<void(std::optional<QString>)> onChanged_;
  AppDropdown* dropdown_;
};

// The team-lead mode: "Yoqilgan" or "O'chirilgan".
class TeamLeadSwitch : public AppSwitch {
  Q_OBJECT
 public:
  TeamLeadSwitch(bool value, std::function<void(bool)> onChanged, bool enabled = true, QWidget* parent = nullptr);
};

class AssignDialog : public QWidget {
  Q_OBJECT
 public:
  AssignDialog(StudentRow student, AssignableOptions options, AppModalCloser<bool> closer, QWidget* parent = nullptr);

  std::optional<QString> teacherId() const { return teacherId_; }
  std::optional<QString> mentorId() const { return mentorId_; }
  std::optional<QString> teamLeadId() const { return teamLeadId_; }
  bool isTeamLead() const { return isTeamLead_; }
  bool saving() const { return saving_; }
  const QString& studentId() const { return student_.id; }
  std::optional<QString> errorText() const { return error_; }
  RefDropdown* teacherField() const { return teacher_; }
  RefDropdown* mentorField() const { return mentor_; }
  RefDropdown* teamLeadField() const { return teamLead_; }
  TeamLeadSwitch* modeField() const { return mode_; }
  // "Saqlash" as pressed.
  void save();

 private:
  QCoro::Task<void> saveNow();
  void restyle();

  StudentRow student_;
  AppModalCloser<bool> closer_;
  std::optional<QString> teacherId_, mentorId_, teamLeadId_;
  bool isTeamLead_;
  bool saving_ = false;
  std::optional<QString> error_;
  RefDropdown* teacher_;
  RefDropdown* mentor_;
  RefDropdown* teamLead_;
  TeamLeadSwitch* mode_;
  QWidget* errorHolder_;
  NoticeBox* errorBox_;
  AppButton* cancel_;
  AppButton* saveButton_;
};
