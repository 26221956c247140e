#include "widgets/updates_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace updates_guard {

namespace {

// Off only for the moment: off without being switched off itself, under a
// parent whose updates are on.
bool isTransient(const QWidget* parent) {
    if (!parent || parent->updatesEnabled() || parent->testAttribute(Qt::WA_ForceUpdatesDisabled)) return false;
    return parent->isWindow() || (parent->parentWidget() && parent->parentWidget()->updatesEnabled());
}

void enableUnder(QWidget* w) {
    w->setAttribute(Qt::WA_UpdatesDisabled, false);
    for (QObject* o : w->children()) {
        if (!o->isWidgetType()) continue;
        auto* c = static_cast<QWidget*>(o);
        if (!c->isWindow() && !c->testAttribute(Qt::WA_ForceUpdatesDisabled) && !c->updatesEnabled()) enableUnder(c);
    }
}

class Guard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Qt sends ParentChange after the child has taken its parent's state.
        if (e->type() != QEvent::ParentChange || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow() || w->updatesEnabled() || w->testAttribute(Qt::WA_ForceUpdatesDisabled)) return false;
        if (isTransient(w->parentWidget())) enableUnder(w);
        return false;
    }
};

}  // namespace

void install() {
    static Guard* guard = nullptr;
    if (guard || !QCoreApplication::instance()) return;
    guard = new Guard(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(guard);
}

}  // namespace updates_guard
