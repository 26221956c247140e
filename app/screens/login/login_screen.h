// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class LoginScreen : public QWidget {
public:
    explicit LoginScreen(QWidget* parent = nullptr);
};
