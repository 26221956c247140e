#include "screens/login/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoginScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Kirish"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
