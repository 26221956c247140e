#include "theme/app_context.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <vector>

namespace {
// Scopes by host. Every paint asks for the context, so the lookup up the
// tree must be a hash probe per ancestor, not a dynamic property read.
QHash<const QWidget*, AppScope*>& scopes() {
  static auto* map = new QHash<const QWidget*, AppScope*>;  // outlives every widget
  return *map;
}
}  // namespace

AppScope::AppScope(QWidget* host) : QObject(host), host_(host) {
  scopes().insert(host, this);
  // A window's resize changes every window class below it.
  if (host->isWindow()) host->installEventFilter(this);
}

AppScope::~AppScope() { scopes().remove(host_); }

AppScope* AppScope::find(const QWidget* host) {
  if (!host) return nullptr;
  return scopes().value(host, nullptr);
}

AppScope* AppScope::of(QWidget* host) {
  if (AppScope* s = find(host)) return s;
  return new AppScope(host);
}

void AppScope::setTheme(const AppTheme& theme) {
  theme_ = theme;
  changed();
}

void AppScope::setTextScale(double scale) {
  textScale_ = std::clamp(scale, 0.85, 2.0);
  changed();
}

void AppScope::setWindowSize(QSizeF size) {
  windowSize_ = size;
  changed();
}

void AppScope::setKeyboardInset(double inset) {
  keyboardInset_ = inset;
  changed();
}

void AppScope::setOnDark(bool dark) {
  onDark_ = dark;
  changed();
}

void AppScope::setReduceMotion(bool reduce) {
  reduceMotion_ = reduce;
  changed();
}

void AppScope::clearReduceMotion() {
  reduceMotion_.reset();
  changed();
}

void AppScope::changed() { AppContext::notifyTree(host_); }

bool AppScope::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize && !windowSize_) changed();
  return QObject::eventFilter(watched, event);
}

namespace AppContext {

QEvent::Type eventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void notifyTree(QWidget* root) {
  if (!root) return;
  QEvent ev(eventType());
  QCoreApplication::sendEvent(root, &ev);
  // A widget may rebuild its children on the event: those it deleted get none.
  const auto found = root->findChildren<QWidget*>();
  std::vector<QPointer<QWidget>> children(found.begin(), found.end());
  for (const QPointer<QWidget>& w : children) {
    if (!w) continue;
    QEvent e(eventType());
    QCoreApplication::sendEvent(w, &e);
  }
}

bool platformReduceMotion() {
#ifdef Q_OS_WIN
  // The Windows theme fills the UI effects from the desktop's animation
  // settings; effects switched off there mean "no animations".
  return !QApplication::isEffectEnabled(Qt::UI_General);
#else
  // Other desktops do not tell it through Qt: animations run.
  return false;
#endif
}

AppContextData of(const QWidget* widget) {
  AppContextData d;
  d.reduceMotion = platformReduceMotion();
  bool haveTheme = false, haveScale = false, haveSize = false, haveInset = false,
       haveDark = false, haveMotion = false;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const AppScope* s = AppScope::find(w);
    if (!s) continue;
    if (!haveTheme && s->theme()) { d.theme = *s->theme(); haveTheme = true; }
    if (!haveScale && s->textScale()) { d.textScale = *s->textScale(); haveScale = true; }
    if (!haveSize && s->windowSize()) { d.windowSize = *s->windowSize(); haveSize = true; }
    if (!haveInset && s->keyboardInset()) { d.keyboardInset = *s->keyboardInset(); haveInset = true; }
    if (!haveDark && s->onDark()) { d.onDark = *s->onDark(); haveDark = true; }
    if (!haveMotion && s->reduceMotion()) { d.reduceMotion = *s->reduceMotion(); haveMotion = true; }
  }
  if (!haveDark) d.onDark = d.theme.dark;
  if (!haveSize && widget) {
    QWidget* win = const_cast<QWidget*>(widget)->window();
    // The window's scope forwards its resizes to everything below it.
    if (!AppScope::find(win)) AppScope::of(win);
    d.windowSize = QSizeF(win->size());
  }
  return d;
}

double textScaleOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (const AppScope* s = AppScope::find(w); s && s->textScale()) return *s->textScale();
  }
  return 1.0;
}

}  // namespace AppContext
