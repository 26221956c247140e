#include "widgets/kit_accessible.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include "widgets/app_button.h"
#include "widgets/focus_ring.h"

namespace {

constexpr const char* kRoleProperty = "_zarvek_accessible_role";
constexpr const char* kDecoration = "_zarvek_a11y_decoration";
constexpr const char* kModal = "_zarvek_a11y_modal";
constexpr const char* kLabelFor = "_zarvek_a11y_label_for";
constexpr const char* kLabelledBy = "_zarvek_a11y_labelled_by";
constexpr const char* kSelected = "_zarvek_a11y_selected";
constexpr const char* kPage = "_zarvek_a11y_page";

// The name of the page or section w is in (w's own when it is one).
QString pageName(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant name = w->property(kPage);
    if (name.isValid()) return name.toString();
    if (w->isWindow()) break;
  }
  return {};
}

QWidget* linked(const QWidget* w, const char* property) {
  return qobject_cast<QWidget*>(w->property(property).value<QObject*>());
}

bool isModal(const QWidget* w) { return w->property(kModal).toBool(); }

// One glyph of the icon font: read as a private-use character, it says nothing.
bool isIconGlyph(const QWidget* w) {
  const auto* l = qobject_cast<const QLabel*>(w);
  if (!l) return false;
  const QString t = l->text();
  return t.size() == 1 && t[0].unicode() >= 0xE000 && t[0].unicode() <= 0xF8FF;
}

class KitControl : public QAccessibleWidget {
 public:
  KitControl(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

  QString text(QAccessible::Text t) const override {
    const QWidget* w = widget();
    if (w->property(kDecoration).toBool()) return QString();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      // Named by its label; what it holds is its value (and its name when it has no label).
      if (t == QAccessible::Value) return combo->currentText();
      if (t == QAccessible::Name && w->accessibleName().isEmpty()) return combo->currentText();
    }
    // A scrolling pane that takes the focus (for its keys) is never a nameless stop:
    // it carries its page's name (its window's title outside any page) unless it
    // has a name of its own.
    if (t == QAccessible::Name && role() == QAccessible::Pane && w->accessibleName().isEmpty() &&
        w->focusPolicy() != Qt::NoFocus) {
      const QString page = pageName(w);
      return page.isEmpty() ? w->window()->windowTitle() : page;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QWidget* w = widget();
    if (w->property(kDecoration).toBool()) {
      s.invisible = true;
      return s;
    }
    for (const char* name : {"selected", kSelected}) {
      const QVariant v = w->property(name);
      if (!v.isValid()) continue;
      s.selectable = true;
      s.selected = v.toBool();
    }
    const QVariant checked = w->property("checked");
    const QVariant shownSelected = w->property(kSelected);
    if (checked.isValid() || shownSelected.isValid()) {
      s.checkable = true;
      s.checked = checked.isValid() ? checked.toBool() : shownSelected.toBool();
    }
    // A control that cannot act is "unavailable" to a reader; a button without
    // an action (or busy) stays enabled as a widget but cannot act.
    if (!w->isEnabled()) s.disabled = true;
    if (w->property("kitInactive").toBool()) s.disabled = true;
    if (const auto* b = qobject_cast<const AppButton*>(w); b && b->isDisabled()) s.disabled = true;
    if (const auto* r = qobject_cast<const FocusRing*>(w);
        r && role() == QAccessible::Button && !r->activatable() && r->focusPolicy() == Qt::NoFocus)
      s.disabled = true;
    if (isModal(w)) s.modal = true;
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      s.expandable = true;
      s.expanded = combo->view() && combo->view()->isVisible();
      s.hasPopup = true;
    }
    return s;
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto rels = QAccessibleWidget::relations(match);
    const QWidget* w = widget();
    if (match & QAccessible::Labelled) {
      if (QWidget* f = linked(w, kLabelFor))
        if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(f)) rels.append({i, QAccessible::Labelled});
    }
    if (match & QAccessible::Label) {
      if (QWidget* l = linked(w, kLabelledBy))
        if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(l)) rels.append({i, QAccessible::Label});
    }
    return rels;
  }

  // A window holding an open modal lists only the top one; a dropdown its list.
  int childCount() const override {
    if (shownChild()) return 1;
    return QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    if (QObject* only = shownChild()) return index == 0 ? QAccessible::queryAccessibleInterface(only) : nullptr;
    return QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (QObject* only = shownChild()) return child && child->object() == only ? 0 : -1;
    return QAccessibleWidget::indexOfChild(child);
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    const QAccessible::Role r = role();
    if ((r == QAccessible::Button || r == QAccessible::PageTab || r == QAccessible::CheckBox ||
         r == QAccessible::RadioButton) && !state().disabled)
      names.prepend(pressAction());
    if (qobject_cast<const QComboBox*>(widget())) names.prepend(showMenuAction());
    return names;
  }
  void doAction(const QString& name) override {
    QWidget* w = widget();
    if (name == showMenuAction()) {
      if (auto* combo = qobject_cast<QComboBox*>(w)) combo->showPopup();
      return;
    }
    if (name == pressAction()) {
      // As the keyboard presses it: every kit control answers Space.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QPointer<QWidget> alive(w);
      QApplication::sendEvent(w, &press);
      if (alive) QApplication::sendEvent(w, &release);
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  QObject* shownChild() const {
    const QWidget* w = widget();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->view();
    if (w->isWindow()) {
      const QObjectList& kids = w->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* k = qobject_cast<QWidget*>(*it);
        if (k && isModal(k) && k->isVisible()) return k;
      }
    }
    return nullptr;
  }
};

class Decoration : public KitControl {
 public:
  explicit Decoration(QWidget* w) : KitControl(w, QAccessible::Graphic) {}
  QString text(QAccessible::Text) const override { return QString(); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (w->property(kDecoration).toBool() || isIconGlyph(w)) return new Decoration(w);
  const QVariant role = w->property(kRoleProperty);
  // Every scroll area of the program is a pane (it takes the focus for its keys).
  if (!role.isValid() && qobject_cast<QScrollArea*>(w)) return new KitControl(w, QAccessible::Pane);
  if (!role.isValid()) return nullptr;
  return new KitControl(w, QAccessible::Role(role.toInt()));
}

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

// An interface made before the widget was marked (a name set while a reader
// listens makes one) is of the wrong kind: it goes, and the next ask makes ours.
void renew(QWidget* w, QAccessible::Role role) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  if (i && i->role() != role) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

}  // namespace

namespace KitAccessible {

void mark(QWidget* w, QAccessible::Role role) {
  install();
  const QVariant was = w->property(kRoleProperty);
  w->setProperty(kRoleProperty, int(role));
  if (!was.isValid() || was.toInt() != int(role)) renew(w, role);
}

bool marked(const QWidget* w) { return w->property(kRoleProperty).isValid(); }

void button(QWidget* w, const QString& label) {
  mark(w, QAccessible::Button);
  w->setAccessibleName(label);
}

void decoration(QWidget* w) {
  install();
  if (w->property(kDecoration).toBool()) return;
  w->setProperty(kDecoration, true);
  renew(w, QAccessible::Graphic);
}

void labelFor(QWidget* label, QWidget* field) {
  if (!label->property(kRoleProperty).isValid()) mark(label, QAccessible::StaticText);
  label->setProperty(kLabelFor, QVariant::fromValue<QObject*>(field));
  field->setProperty(kLabelledBy, QVariant::fromValue<QObject*>(label));
}

void alert(QWidget* w) { mark(w, QAccessible::Notification); }

void announce(QWidget* w) {
  if (!QAccessible::isActive() || !w->isVisible()) return;
  // A reader speaks an alert as it comes to show: a new text shows it again.
  QAccessibleEvent shown(w, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  QAccessibleEvent alerted(w, QAccessible::Alert);
  QAccessible::updateAccessibility(&alerted);
}

void modal(QWidget* overlay, const QString& title) {
  overlay->setProperty(kModal, true);
  mark(overlay, QAccessible::Dialog);
  overlay->setAccessibleName(title);
  if (QWidget* host = overlay->parentWidget()) window(host);
}

void window(QWidget* w) {
  if (w->property(kRoleProperty).isValid()) return;
  mark(w, QAccessible::Window);
}

void page(QWidget* w, const QString& name) {
  if (!w || w->property(kPage).toString() == name) return;
  w->setProperty(kPage, name);
  if (!QAccessible::isActive()) return;
  // Panes already read say the new name.
  for (QAbstractScrollArea* pane : w->findChildren<QAbstractScrollArea*>())
    if (pane->accessibleName().isEmpty() && pane->focusPolicy() != Qt::NoFocus)
      if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(pane); i && i->role() == QAccessible::Pane) {
        QAccessibleEvent changed(pane, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
      }
}

void heading(QWidget* w) { mark(w, QAccessible::Heading); }

QWidget* paintedPart(QWidget* owner, QAccessible::Role role, const QString& objectName) {
  auto* part = new QWidget(owner);
  part->setObjectName(objectName);
  part->setAttribute(Qt::WA_TransparentForMouseEvents);
  part->setFocusPolicy(Qt::NoFocus);
  mark(part, role);
  return part;
}

QString spokenText(const QWidget* w) {
  // Hidden on purpose; a part not shown yet (a row being built) still counts.
  const bool hidden = w && w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
  if (!w || hidden || w->property(kDecoration).toBool() || isIconGlyph(w)) return {};
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  QStringList parts;
  for (QObject* o : w->children()) {
    const auto* c = qobject_cast<const QWidget*>(o);
    if (!c || c->isWindow() || (c->focusPolicy() & Qt::TabFocus)) continue;
    const QString t = spokenText(c).trimmed();
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace KitAccessible
