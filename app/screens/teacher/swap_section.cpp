/*
 * Holds one body widget in a column without margins and replaces it whole, carrying the keyboard
 * focus from the old body to the new one. A section builds its widget and passes it to
 * swapContent(); each resize calls relayout(false), which lets the section decide whether to swap
 * again.
 */
#include "screens/teacher/swap_section.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "widgets/focus_handover.h"
#include "widgets/focus_keeper.h"

SwapSection::SwapSection(const QString& name, QWidget* parent) : state::ConsumerWidget(parent) {
  setObjectName(name);
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

void SwapSection::swapContent(QWidget* next) {
  QWidget* f = QApplication::focusWidget();
  const bool focused = f && isAncestorOf(f);
  // A name left by handOverTo() wins over the focused control's own, and this swap uses it up even
  // when the focus is elsewhere.
  const QString name = handOverTo_.value_or(focused ? f->objectName() : QString());
  handOverTo_.reset();
  bool ring = false;
  if (focused) FocusHandover::release(this, &ring);
  if (content_) {
    lay_->removeWidget(content_);
    content_->hide();
    // Deleted later, since the swap may have been started by a control inside the old body.
    content_->deleteLater();
  }
  content_ = next;
  lay_->addWidget(content_);
  if (!focused) return;
  QPointer<QWidget> body(next);
  const QString kind = name.section(QLatin1Char(':'), 0, 0);
  FocusHandover::giveOnceBuilt(this, [body, name, kind]() -> QWidget* {
    if (!body || name.isEmpty()) return nullptr;
    QWidget* sameKind = nullptr;
    for (QWidget* w : body->findChildren<QWidget*>()) {
      if (!AppFocus::isControl(w)) continue;
      if (w->objectName() == name) return w;
      // The first control of the same kind is kept as a fallback: for "approve:7" that is one
      // starting with "approve:". A name without ':' has none.
      if (!sameKind && name.contains(QLatin1Char(':')) && w->objectName().startsWith(kind + QLatin1Char(':')))
        sameKind = w;
    }
    return sameKind;
  }, ring);
}

void SwapSection::resizeEvent(QResizeEvent* e) {
  state::ConsumerWidget::resizeEvent(e);
  relayout(false);
}
