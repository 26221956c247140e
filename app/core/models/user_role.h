// The account roles with their wire strings and the labels shown under a user's name.
#pragma once

#include <QString>

enum class UserRole { superAdmin, branchAdmin, teacher, mentor, student, examStation };

namespace userRole {
QString wire(UserRole r);
QString label(UserRole r);
// Exact match, letter case counts; any other text reads as student.
UserRole fromWire(const QString& text);
}  // namespace userRole
