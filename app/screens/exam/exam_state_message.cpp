#include "screens/exam/exam_state_message.h"

#include <QtWidgets/QVBoxLayout>

#include "widgets/page_states.h"

ExamStateMessage::ExamStateMessage(Options options, QWidget* parent) : QWidget(parent) {
  // No message text; the button only with both a label and an action.
  const bool action = options.actionLabel.has_value() && bool(options.onAction);
  view_ = StateView::empty(options.icon, options.title, action ? options.actionLabel : std::nullopt,
                           action ? options.onAction : std::function<void()>(), options.dark, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(view_);
}
