#include "screens/branch_admin/branch_admin_screen.h"

#include <QLabel>
#include <QVBoxLayout>

BranchAdminScreen::BranchAdminScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BranchAdminScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Filial admini"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
