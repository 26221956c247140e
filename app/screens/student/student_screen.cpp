#include "screens/student/student_screen.h"

#include <QLabel>
#include <QVBoxLayout>

StudentScreen::StudentScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StudentScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("O'quvchi"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
