// Stands in for the application module: reports what the host gave it and
// what its window looks like once shown, then closes that window. Lines go to
// standard output, prefixed so the test can pick them out.
#include "engine/app_host.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <cstdio>

namespace {

void report(const QString& line) {
    std::fputs(("REPORT " + line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->windowTitle().isEmpty()) return w;
    return nullptr;
}

QString rect(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* window, QWidget* root) : QObject(qApp), window_(window), root_(root) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_ && e->type() == QEvent::Show && window_) {
            window_->removeEventFilter(this);
            // Looked at from the event loop once the show is done, then closed.
            QMetaObject::invokeMethod(qApp, [w = window_, r = root_]() { reportAndClose(w, r); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

    static void reportAndClose(QPointer<QWidget> window, QPointer<QWidget> root) {
        if (!window) return;
        report("SHOWN title=" + window->windowTitle() + " frame=" + rect(window->frameGeometry()) +
               " min=" + QString("%1x%2").arg(window->minimumWidth()).arg(window->minimumHeight()) +
               " rootFillsClient=" + (root && root->geometry() == window->rect() ? "1" : "0") +
               " icon=" + (window->windowIcon().pixmap(32).isNull() ? "0" : "1"));
        const qreal dpr = window->devicePixelRatioF();
        const QRect f = window->frameGeometry();
        report(QString("SCALE %1 physical=%2x%3 origin=%4,%5")
                   .arg(dpr)
                   .arg(qRound(f.width() * dpr))
                   .arg(qRound(f.height() * dpr))
                   .arg(qRound(f.x() * dpr))
                   .arg(qRound(f.y() * dpr)));
        window->close();
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> root_;
};

}  // namespace

extern "C" Q_DECL_EXPORT void engine_app_main(engine::AppHost* host) {
    QJsonArray args;
    for (const auto& a : host->arguments()) args.append(QString::fromStdString(a));
    report("ARGS " + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));

    if (qEnvironmentVariable("HOST_TEST_MODE") == "exit") {
        // With a root already given: its pending frame must not reveal the window.
        QWidget* window = mainWindow();
        if (window) window->installEventFilter(new ShowWatcher(window, nullptr));
        host->runApp(std::make_unique<QLabel>("bye"));
        host->exit(7);
        return;
    }
    QWidget* window = mainWindow();
    report(QString("VISIBLE_AT_ENTRY %1").arg(window && window->isVisible()));
    auto root = std::make_unique<QLabel>("salom");
    QWidget* rootPtr = root.get();
    if (window) window->installEventFilter(new ShowWatcher(window, rootPtr));
    host->runApp(std::move(root));
    report(QString("VISIBLE_AFTER_RUNAPP %1").arg(window && window->isVisible()));
}
