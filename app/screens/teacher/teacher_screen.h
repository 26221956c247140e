// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class TeacherScreen : public QWidget {
public:
    explicit TeacherScreen(QWidget* parent = nullptr);
};
