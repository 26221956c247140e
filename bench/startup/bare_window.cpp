// The yardstick of the start-up benchmark: a bare Qt Widgets window of the
// main window's size and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zarvek akademiyasi"));
    window.resize(1360, 860);
    window.show();
    return app.exec();
}
