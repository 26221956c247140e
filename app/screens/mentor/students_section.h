// "Barcha o'quvchilarim" of the mentor desk: the teacher's students section
// itself; the server scopes the list to the mentor by the session.
#pragma once

#include "screens/teacher/students_section.h"

using MentorStudentsSection = TeacherStudentsSection;
