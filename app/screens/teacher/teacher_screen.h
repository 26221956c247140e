// The teacher's desk at "/teacher": the approval queue, the teacher's
// students and the exam results, in a light desk shell without badges.
#pragma once

#include "widgets/desk_shell.h"

class TeacherScreen : public DeskShell {
  Q_OBJECT
 public:
  explicit TeacherScreen(QWidget* parent = nullptr);
};
