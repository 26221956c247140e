#include "screens/teacher/teacher_screen.h"

#include <QLabel>
#include <QVBoxLayout>

TeacherScreen::TeacherScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TeacherScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Teacher"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
