/*
 * Writes a snapshot of the visible widgets to a text file whenever another process asks for one
 * through the file system. installFromEnvironment() starts a timer that looks for a file named
 * "ask" in the given directory; when it is there, write() replaces widgets.tsv and the request is
 * then removed. Whoever asks creates "ask", waits until it is gone and then reads the result.
 */
#include "core/screen_probe.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include "widgets/app_text.h"

namespace {

// Tab and line feed separate the columns and rows of the file, so inside a value they become
// spaces: "Save\nnow" is written as "Save now".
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

QString flags(const QWidget* w, const QWidget* focus) {
  QStringList f;
  if (w == focus) f << QStringLiteral("focus");
  if (w->isWindow()) f << QStringLiteral("window");
  // isActiveWindow() is also true for the children of the active window, hence the test for a
  // window first. An enabled active window without focus gives "window,active".
  if (w->isWindow() && w->isActiveWindow()) f << QStringLiteral("active");
  if (!w->isEnabled()) f << QStringLiteral("disabled");
  return f.join(QLatin1Char(','));
}

// One line per visible widget: class, object name, accessible name, text,
// the part of it on screen (global x y w h), flags (focus, window, active, disabled).
void write(const QString& dir) {
  // QSaveFile fills a temporary file and puts it in place on commit(), so a reader sees the old
  // snapshot or the new one, not half of one.
  QSaveFile out(dir + QStringLiteral("/widgets.tsv"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QByteArray data;
  const QWidget* focus = QApplication::focusWidget();
  for (QWidget* w : QApplication::allWidgets()) {
    if (!w->isVisible()) continue;
    // isVisible() also holds for a child that is scrolled away or covered; its visible region is
    // then empty and the next line skips it.
    QRect part = w->isWindow() ? w->rect() : w->visibleRegion().boundingRect();
    if (part.isEmpty()) continue;
    // The rectangle is still relative to the widget: x 5 in a widget whose corner is at global x
    // 100 becomes 105.
    part.translate(w->mapToGlobal(QPoint(0, 0)));
    const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5 %6 %7 %8\t%9\n")
                             .arg(QString::fromLatin1(w->metaObject()->className()), clean(w->objectName()),
                                  clean(w->accessibleName()), clean(textOf(w)))
                             .arg(part.x())
                             .arg(part.y())
                             .arg(part.width())
                             .arg(part.height())
                             .arg(flags(w, focus));
    data += line.toUtf8();
  }
  out.write(data);
  out.commit();
}

}  // namespace

namespace ScreenProbe {

void installFromEnvironment() {
  const QString dir = qEnvironmentVariable("ZARVEK_SCREEN_PROBE");
  // The empty test is needed by itself, because QDir("") means the current directory, which
  // exists.
  if (dir.isEmpty() || !QDir(dir).exists()) return;
  // Owned by qApp, so the application object has to exist before this call.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, qApp, [dir] {
    const QString ask = dir + QStringLiteral("/ask");
    if (!QFile::exists(ask)) return;
    write(dir);
    // Removed only after write() has returned; the other order would announce a snapshot not yet
    // written.
    QFile::remove(ask);
  });
  timer->start(100);
}

}  // namespace ScreenProbe
