/*
 * Describes the desk as a table of sections, each a navigation item paired with a function that
 * creates its widget, and hands the table to DeskShell, which the screen only names.
 */
#include "screens/teacher/teacher_screen.h"

#include "screens/teacher/exam_results_section.h"
#include "screens/teacher/queue_section.h"
#include "screens/teacher/students_section.h"

namespace {

constexpr char16_t kChecklistIcon = 0xe6b1;  // Material "checklist"
constexpr char16_t kGroupIcon = 0xe7ef;      // Material "group"
constexpr char16_t kFactCheckIcon = 0xf0c5;  // Material "fact_check"

SideNavItem item(const char* label, char16_t icon) {
  SideNavItem i;
  i.label = QString::fromUtf8(label);
  i.icon = icon;
  return i;
}

std::vector<DeskSection> teacherSections() {
  // The functions create nothing while the table is built; each call returns a new section without
  // a parent, so the caller must give it an owner.
  return {
      {item("Tasdiqlash navbati", kChecklistIcon), [] { return new TeacherQueueSection; }},
      {item("O'quvchilarim", kGroupIcon), [] { return new TeacherStudentsSection; }},
      {item("Exam natijalari", kFactCheckIcon), [] { return new TeacherExamResultsSection; }},
  };
}

}  // namespace

TeacherScreen::TeacherScreen(QWidget* parent)
    : DeskShell(QStringLiteral("TEACHER"), teacherSections(), false, nullptr, parent) {
  setObjectName(QStringLiteral("TeacherScreen"));
}
