// The page shown on its route; a constant page until its workspace lands.
#pragma once

#include <QWidget>

class ExamStationScreen : public QWidget {
public:
    explicit ExamStationScreen(QWidget* parent = nullptr);
};
