#include "screens/mentor/mentor_screen.h"

#include <QLabel>
#include <QVBoxLayout>

MentorScreen::MentorScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MentorScreen"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Mentor"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
