#include "screens/branch_admin/branch_admin_screen.h"

#include <QVBoxLayout>

#include "screens/branch_admin/expenses_section.h"
#include "screens/branch_admin/payments_section.h"
#include "widgets/desk_shell.h"

namespace {
// Material code points of "payments" and "receipt_long".
constexpr char16_t kPaymentsIcon = 0xef63;
constexpr char16_t kExpensesIcon = 0xef6e;
}  // namespace

BranchAdminScreen::BranchAdminScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BranchAdminScreen"));
    std::vector<DeskSection> sections{
        {SideNavItem{QStringLiteral("To'lovlar va blok"), kPaymentsIcon, std::nullopt, SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new PaymentsSection); }},
        {SideNavItem{QStringLiteral("Chiqimlar"), kExpensesIcon, std::nullopt, SideNavBadgeTone::accent},
         [] { return static_cast<QWidget*>(new ExpensesSection); }},
    };
    desk_ = new DeskShell(QStringLiteral("FILIAL ADMINI"), std::move(sections), false, nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(desk_);
}
