#include "widgets/kit_accessible.h"

#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>

#include "widgets/app_button.h"

namespace {

constexpr const char* kRoleProperty = "_zarvek_accessible_role";

class KitControl : public QAccessibleWidget {
 public:
  KitControl(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QWidget* w = widget();
    const QVariant selected = w->property("selected");
    const QVariant checked = w->property("checked");
    if (selected.isValid()) {
      s.selectable = true;
      s.selected = selected.toBool();
    }
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
    }
    // A control that cannot act is "unavailable" to a reader; a button without
    // an action (or busy) stays enabled as a widget but cannot act.
    if (!w->isEnabled()) s.disabled = true;
    if (const auto* b = qobject_cast<const AppButton*>(w); b && b->isDisabled()) s.disabled = true;
    return s;
  }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  const QVariant role = w->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new KitControl(w, QAccessible::Role(role.toInt()));
}

}  // namespace

namespace KitAccessible {

void mark(QWidget* w, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
  w->setProperty(kRoleProperty, int(role));
}

}  // namespace KitAccessible
