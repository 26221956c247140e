// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class SuperAdminScreen : public QWidget {
public:
    explicit SuperAdminScreen(QWidget* parent = nullptr);
};
