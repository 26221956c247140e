// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class MentorScreen : public QWidget {
public:
    explicit MentorScreen(QWidget* parent = nullptr);
};
