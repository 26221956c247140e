// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class StudentScreen : public QWidget {
public:
    explicit StudentScreen(QWidget* parent = nullptr);
};
