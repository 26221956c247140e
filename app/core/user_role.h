// The role of an account: its order, the server's wire text and the title shown to people.
#pragma once

#include <QString>
#include <array>

enum class UserRole { superAdmin, branchAdmin, teacher, mentor, student, examStation };

namespace user_role {
// The six roles in their order.
const std::array<UserRole, 6>& all();
// The text the server sends ("SUPER_ADMIN", ...).
QString wire(UserRole role);
// The role as it is named to people ("Super admin · markaz", ...).
QString label(UserRole role);
// The role whose wire text equals the text exactly; any other text is student.
UserRole fromWire(const QString& text);
}  // namespace user_role
