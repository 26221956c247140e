#include "screens/teacher/swap_section.h"

#include <QtWidgets/QVBoxLayout>

SwapSection::SwapSection(const QString& name, QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(name);
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

void SwapSection::swapContent(QWidget* next) {
  if (content_) {
    lay_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  lay_->addWidget(content_);
}

void SwapSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  relayout(false);
}
