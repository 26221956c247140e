#include "widgets/retire.h"
#include "widgets/focus_keeper.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

namespace {

constexpr char kRetiring[] = "zarvekRetiring";

// The layout item of w, searched through nested layouts.
bool takeFrom(QLayout* layout, QWidget* w) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) {
      delete layout->takeAt(i);
      return true;
    }
    if (QLayout* inner = item->layout(); inner && takeFrom(inner, w)) return true;
  }
  return false;
}

}  // namespace

namespace AppRetire {

void later(QWidget* w) {
  if (!w || retiring(w)) return;
  AppFocus::installKeeper();
  w->setProperty(kRetiring, true);
  // hide() would hand the focus to the next widget in the chain, and a list
  // would scroll to it: it is cleared here, and the focus keeper gives it to
  // the retired control's successor once the new build stands.
  if (QWidget* f = QApplication::focusWidget(); f && (f == w || w->isAncestorOf(f))) f->clearFocus();
  w->hide();
  if (QWidget* parent = w->parentWidget(); parent && parent->layout()) takeFrom(parent->layout(), w);
  w->deleteLater();
}

void clear(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) later(w);
    if (QLayout* inner = item->layout()) clear(inner);
    delete item;  // a nested layout is its own item
  }
}

void replaceScrolled(QScrollArea* area, QWidget* next) {
  if (QWidget* old = area->widget(); old && old != next) {
    area->takeWidget();
    // Back under the area at once: the rest of a handler inside it still
    // finds the window, the theme and the providers above.
    old->setParent(area);
    later(old);
  }
  if (next) area->setWidget(next);
}

bool retiring(const QObject* w) { return w && w->property(kRetiring).toBool(); }

}  // namespace AppRetire
