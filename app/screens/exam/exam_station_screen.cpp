#include "screens/exam/exam_station_screen.h"

#include <QLabel>
#include <QVBoxLayout>

ExamStationScreen::ExamStationScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ExamStationScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("EXAM stansiya"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
