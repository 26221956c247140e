#include "screens/super_admin/super_admin_screen.h"

#include <QLabel>
#include <QVBoxLayout>

SuperAdminScreen::SuperAdminScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Super admin"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
