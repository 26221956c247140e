// The yardsticks of the start-up benchmark: a bare Qt Widgets window of the
// main window's size and nothing else, and (built with STARTUP_ONE_LABEL) the
// same window with one line of text, which is what Qt's font system costs a
// window before any page of its own.
#include <QApplication>
#include <QWidget>
#ifdef STARTUP_ONE_LABEL
#include <QLabel>
#include <QVBoxLayout>
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zarvek akademiyasi"));
#ifdef STARTUP_ONE_LABEL
    (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Zarvek akademiyasi")), 0, Qt::AlignCenter);
#endif
    window.resize(1360, 860);
    window.show();
    return app.exec();
}
