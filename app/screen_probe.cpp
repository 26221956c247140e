#include "screen_probe.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

#include "widgets/app_button.h"
#include "widgets/app_dialog.h"
#include "widgets/app_switch.h"
#include "widgets/app_text.h"
#include "widgets/desk_shell.h"
#include "widgets/focus_ring.h"
#include "widgets/form_fields.h"
#include "widgets/nav_chrome.h"
#include "widgets/page_states.h"
#include "widgets/panels.h"
#include "widgets/refreshable.h"

namespace {

QString clean(QString s) {
  s.replace(QLatin1Char('\t'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

QString textOf(const QWidget* w) {
  if (auto* t = qobject_cast<const AppText*>(w)) return t->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  // A masked field gives only its mask: a password never reaches the file.
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    return e->echoMode() == QLineEdit::Normal ? e->text() : e->displayText();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return {};
}

// The first text shown inside w: the label of a row or tile that has no name of its own.
QString firstText(const QWidget* w, int depth = 0) {
  if (depth > 8) return {};
  for (QObject* o : w->children()) {
    auto* c = qobject_cast<const QWidget*>(o);
    if (!c || !c->isVisibleTo(w)) continue;
    const QString t = textOf(c);
    if (!t.trimmed().isEmpty()) return t.left(40);
    const QString deeper = firstText(c, depth + 1);
    if (!deeper.isEmpty()) return deeper;
  }
  return {};
}

template <typename T>
const T* above(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (auto* t = qobject_cast<const T*>(p)) return t;
  return nullptr;
}

int kitRole(const QWidget* w) {
  const QVariant r = w->property("_zarvek_accessible_role");
  return r.isValid() ? r.toInt() : -1;
}

bool busy(const QWidget* w) {
  if (auto* b = qobject_cast<const AppButton*>(w)) return b->options().busy;
  if (auto* r = qobject_cast<const Refreshable*>(w)) return r->refreshing();
  return qobject_cast<const Skeleton*>(w) || qobject_cast<const SkeletonParagraph*>(w) ||
         qobject_cast<const SkeletonIdentity*>(w) || qobject_cast<const SkeletonCard*>(w);
}

QString windowKind(const QWidget* w) {
  switch (w->windowType()) {
    case Qt::Popup: return QStringLiteral("popup");
    case Qt::ToolTip: return QStringLiteral("tooltip");
    case Qt::Dialog: return QStringLiteral("dialog");
    case Qt::Tool: return QStringLiteral("tool");
    case Qt::SplashScreen: return QStringLiteral("splash");
    case Qt::Window: return QStringLiteral("window");
    default: return QStringLiteral("other");
  }
}

// A face inside a ring or a button is that control, not one of its own.
bool insideControl(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    if (auto* r = qobject_cast<const FocusRing*>(p); r && r->focusPolicy() != Qt::NoFocus) return true;
    if (auto* t = qobject_cast<const TapControl*>(p); t && t->tappable()) return true;
    if (qobject_cast<const AppButton*>(p) || qobject_cast<const QAbstractButton*>(p)) return true;
  }
  return false;
}

// What a user can do with w, for a test that drives every control: button, nav, tab, pill, switch,
// dropdown, date (a part of a date field), text, list (scrolls), row (a tappable row or tile),
// overlay (a modal's barrier), skeleton (a loading placeholder); empty for anything else.
// Found through Qt's base classes and the kit's own, never by class name (many kit classes have none).
QString kindOf(const QWidget* w, QStringList& detail) {
  if (auto* b = qobject_cast<const AppButton*>(w)) {
    if (b->isDisabled() && !b->options().busy) detail << QStringLiteral("inert");
    return QStringLiteral("button");
  }
  if (auto* c = qobject_cast<const QComboBox*>(w)) {
    detail << QStringLiteral("items=%1").arg(c->count()) << QStringLiteral("current=%1").arg(c->currentIndex());
    auto* dd = qobject_cast<const AppDropdown*>(c->parentWidget());
    auto* cal = dd ? qobject_cast<const CalendarDateField*>(dd->parentWidget()) : nullptr;
    if (cal) {
      detail << (dd == cal->day() ? QStringLiteral("part=day") : dd == cal->month() ? QStringLiteral("part=month")
                                                                                     : QStringLiteral("part=year"));
      return QStringLiteral("date");
    }
    return QStringLiteral("dropdown");
  }
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    if (qobject_cast<const QComboBox*>(w->parentWidget())) return {};
    detail << QStringLiteral("len=%1").arg(e->text().size());
    if (e->echoMode() != QLineEdit::Normal) detail << QStringLiteral("masked");
    if (e->isReadOnly()) detail << QStringLiteral("readonly");
    if (e->inputMethodHints() & (Qt::ImhDigitsOnly | Qt::ImhDialableCharactersOnly)) detail << QStringLiteral("digits");
    if (e->maxLength() < 32767) detail << QStringLiteral("max=%1").arg(e->maxLength());
    return QStringLiteral("text");
  }
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) {
    detail << QStringLiteral("len=%1").arg(t->toPlainText().size());
    return t->isReadOnly() ? QString() : QStringLiteral("text");
  }
  if (auto* t = qobject_cast<const QTextEdit*>(w)) {
    detail << QStringLiteral("len=%1").arg(t->toPlainText().size());
    return t->isReadOnly() ? QString() : QStringLiteral("text");
  }
  if (qobject_cast<const NavTile*>(w) || qobject_cast<const NavRailDestination*>(w))
    return qobject_cast<const TapControl*>(w)->tappable() ? QStringLiteral("nav") : QString();
  if (qobject_cast<const AppSwitch*>(w)) return QStringLiteral("switch");
  if (auto* t = qobject_cast<const TapControl*>(w)) return t->tappable() ? QStringLiteral("button") : QString();
  if (auto* r = qobject_cast<const FocusRing*>(w)) {
    if (r->focusPolicy() == Qt::NoFocus) return {};
    if (above<AppBottomTabBar>(w)) return QStringLiteral("nav");
    return w->property("kitPill").toBool() ? QStringLiteral("pill") : QStringLiteral("button");
  }
  if (kitRole(w) == int(QAccessible::PageTab)) return QStringLiteral("tab");
  if (qobject_cast<const QAbstractButton*>(w)) return QStringLiteral("button");
  if (auto* ov = qobject_cast<const AppModalOverlay*>(w)) {
    static const char* forms[] = {"dialog", "sheet", "drawer", "sidePanel"};
    detail << QStringLiteral("form=") + QLatin1String(forms[int(ov->form())]);
    return QStringLiteral("overlay");
  }
  if (qobject_cast<const QAbstractItemView*>(w) && w->window()->windowType() == Qt::Popup) return {};
  if (qobject_cast<const QAbstractScrollArea*>(w)) return QStringLiteral("list");
  if (busy(w)) return QStringLiteral("skeleton");
  // Rows, cards and tiles that answer a tap show the pointing hand.
  if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor && !insideControl(w)) {
    const QString label = firstText(w);
    if (!label.isEmpty()) detail << QStringLiteral("label=") + clean(label);
    return QStringLiteral("row");
  }
  return {};
}

// The label over a field, else its hint: the same field whatever has been typed into it.
QString fieldLabel(const QWidget* w) {
  if (auto* lf = above<LabeledField>(w)) return lf->label()->text()->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->placeholderText();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->placeholderText();
  return {};
}

// A control Tab can reach: it takes the focus by Tab and is enabled. The root view is a mere holder, so it is
// marked as such, and the keyboard checks tell a focus on it from one on a control.
bool tabStop(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->isWindow() &&
         w->objectName() != QLatin1String("engineView") && !qobject_cast<const QAbstractScrollArea*>(w);
}

QString flags(const QWidget* w, const QWidget* focus, const QWidget* modal) {
  QStringList f;
  if (w == focus) f << QStringLiteral("focus");
  if (tabStop(w)) f << QStringLiteral("tabstop");
  if (w->objectName() == QLatin1String("engineView")) f << QStringLiteral("root");
  if (w->isWindow()) f << QStringLiteral("window");
  if (w->isWindow() && w->isActiveWindow()) f << QStringLiteral("active");
  if (!w->isEnabled()) f << QStringLiteral("disabled");
  // In the topmost modal (dialog, sheet, drawer, side panel), or in a popup window (an opened dropdown).
  if (modal && (w == modal || modal->isAncestorOf(w))) f << QStringLiteral("modal");
  if (w->window()->windowType() == Qt::Popup) f << QStringLiteral("popup");
  if (busy(w)) f << QStringLiteral("busy");
  // A desk page's title: which page is shown, at every width.
  if (auto* h = qobject_cast<const DeskPageHeader*>(w->parentWidget()); h && h->title() == w)
    f << QStringLiteral("heading");
  // The navigation chrome around every page (panel, rail, bar, the menu buttons): the same on each page.
  if (qobject_cast<const NavIconButton*>(w) || qobject_cast<const NavChrome*>(w) || above<NavChrome>(w) ||
      above<SideNav>(w) || above<AppNavRail>(w) || above<AppBottomTabBar>(w))
    f << QStringLiteral("chrome");
  auto* tile = qobject_cast<const NavTile*>(w);
  auto* dest = qobject_cast<const NavRailDestination*>(w);
  if (w->property("selected").toBool() || (tile && tile->selected()) || (dest && dest->selected()))
    f << QStringLiteral("selected");
  return f.join(QLatin1Char(','));
}

QString line(const QString& cls, const QString& object, const QString& name, const QString& text, const QRect& r,
             const QString& flags, const QString& kind, const QStringList& detail) {
  // Joined, not formatted: a shown text may itself hold "%1".
  const QChar tab = QLatin1Char('\t');
  return cls + tab + clean(object) + tab + clean(name) + tab + clean(text) + tab + QString::number(r.x()) +
         QLatin1Char(' ') + QString::number(r.y()) + QLatin1Char(' ') + QString::number(r.width()) +
         QLatin1Char(' ') + QString::number(r.height()) + tab + flags + tab + kind + tab +
         clean(detail.join(QLatin1Char(' '))) + QLatin1Char('\n');
}

// The rows of an opened list (a dropdown's menu) that are on screen, one line each.
void writeItems(const QAbstractItemView* view, const QString& flagText, QByteArray& data) {
  const QAbstractItemModel* m = view->model();
  if (!m) return;
  const QRect port = view->viewport()->rect();
  const QModelIndex current = view->currentIndex();
  const auto* list = qobject_cast<const QListView*>(view);
  const int column = list ? list->modelColumn() : 0;
  for (int row = 0; row < m->rowCount(view->rootIndex()); ++row) {
    const QModelIndex i = m->index(row, column, view->rootIndex());
    const QRect r = view->visualRect(i).intersected(port);
    if (r.height() < 4) continue;
    QString f = flagText;
    if (i == current) f += QStringLiteral(",current");
    data += line(QStringLiteral("@item"), {}, {}, m->data(i, Qt::DisplayRole).toString(),
                 r.translated(view->viewport()->mapToGlobal(QPoint(0, 0))), f, QStringLiteral("item"),
                 {QStringLiteral("row=%1").arg(row)})
                .toUtf8();
  }
}

// One line per visible widget: class, object name, accessible name, text, the part of it on screen (global
// x y w h), flags (focus, window, active, disabled, modal, popup, busy, selected, chrome, heading), what kind of
// control it is and details of it (a date field's part, a dropdown's items, a window's kind and title, ...).
// An opened menu's rows follow as "@item" lines.
void write(const QString& dir) {
  QSaveFile out(dir + QStringLiteral("/widgets.tsv"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QByteArray data;
  const QWidget* focus = QApplication::focusWidget();
  QByteArray items;
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isVisible()) continue;
    // An opened menu's list is covered by its own viewport: its rows are listed whatever its own part.
    if (auto* view = qobject_cast<const QAbstractItemView*>(w); view && w->window()->windowType() == Qt::Popup)
      writeItems(view, QStringLiteral("popup"), items);
    QRect part = w->isWindow() ? w->rect() : w->visibleRegion().boundingRect();
    if (part.isEmpty()) continue;
    part.translate(w->mapToGlobal(QPoint(0, 0)));
    const QWidget* modal = AppModal::top(w->window());
    QStringList detail;
    QString kind = kindOf(w, detail);
    if (kind == QStringLiteral("text") || kind == QStringLiteral("dropdown") || kind == QStringLiteral("date"))
      detail << QStringLiteral("label=") + fieldLabel(w);
    if (w->isWindow()) detail << QStringLiteral("type=") + windowKind(w) << QStringLiteral("title=") + w->windowTitle();
    // First: a label or title, last, keeps its spaces.
    detail.prepend(QStringLiteral("id=%1").arg(quintptr(w), 0, 16));
    const QString f = flags(w, focus, modal);
    data += line(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName(), textOf(w),
                 part, f, kind, detail)
                .toUtf8();
  }
  out.write(data + items);
  out.commit();
}

// The line of one widget with its whole rectangle on the screen (also the part scrolled out of view).
QByteArray whole(const QWidget* w, const QWidget* focus) {
  QStringList detail;
  const QString kind = kindOf(w, detail);
  detail.prepend(QStringLiteral("id=%1").arg(quintptr(w), 0, 16));
  if (kind == QStringLiteral("text") || kind == QStringLiteral("dropdown") || kind == QStringLiteral("date"))
    detail << QStringLiteral("label=") + fieldLabel(w);
  const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
  return line(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->accessibleName(), textOf(w), r,
              flags(w, focus, AppModal::top(w->window())), kind, detail)
      .toUtf8();
}

// The keyboard rounds ask only where the focus is, after every key: the widget that has it and the one that had
// it at the last answer, each with its whole rectangle now (so two places compare in one scroll position).
// Nothing at all when no widget has the focus.
void writeFocus(const QString& dir) {
  static QPointer<QWidget> last;
  QSaveFile out(dir + QStringLiteral("/focus.tsv"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QWidget* focus = QApplication::focusWidget();
  QByteArray data;
  if (focus) data += "now\t" + whole(focus, focus);
  if (last && last != focus && last->isVisible()) data += "before\t" + whole(last, focus);
  last = focus;
  out.write(data);
  out.commit();
}

}  // namespace

namespace ScreenProbe {

void installFromEnvironment() {
  const QString dir = qEnvironmentVariable("ZARVEK_SCREEN_PROBE");
  if (dir.isEmpty() || !QDir(dir).exists()) return;
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [dir] {
    const QString askFocus = dir + QStringLiteral("/ask-focus");
    if (QFile::exists(askFocus)) {
      writeFocus(dir);
      QFile::remove(askFocus);
    }
    const QString ask = dir + QStringLiteral("/ask");
    if (!QFile::exists(ask)) return;
    write(dir);
    QFile::remove(ask);
  });
  timer->start(20);  // the keyboard rounds ask after every key
}

}  // namespace ScreenProbe
