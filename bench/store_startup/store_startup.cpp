// Time to the first visible window: the real window, engine and application
// module with a full offline store (the file bench/docdb builds) and with an
// empty one, and a bare Qt window of the same size. Every start is a fresh
// process; the parent measures from spawning it to its exit, which the child
// takes the moment its first top-level window is shown. Peak memory is the
// child's maximum resident size.
//
//   store_startup [rounds]          the comparison, rounds starts of each (default 9)
//   store_startup --child bare|app  one start (used by the comparison)
//   store_startup --write <file>    writes the full store (in a child, so that
//                                   the parent's memory stays out of the peaks)
#include "child_start.h"
#include "engine_project.h"
#include "engine_window.h"
#include "full_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 1360;
constexpr int kHeight = 860;

// Ends the process as soon as a top-level window is shown.
class FirstShow : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            std::_Exit(0);
        return false;
    }
};

int child(int argc, char** argv, bool bare) {
    QApplication::setApplicationName("zarvek");
    QApplication::setOrganizationDomain("uz.zarvek");
    QApplication::setApplicationVersion(ZARVEK_APP_VERSION);
    QApplication app(argc, argv);
    FirstShow first;
    app.installEventFilter(&first);
    if (bare) {
        QWidget window;
        window.resize(kWidth, kHeight);
        window.show();
        return app.exec();
    }
    EngineProject project("data");
    EngineWindow window(project);
    if (!window.Open(QStringLiteral("Zarvek akademiyasi"), Win32Window::Point(10, 10), Win32Window::Size(kWidth, kHeight)))
        return 1;
    return app.exec();
}

struct Start {
    double ms = 0;
    double peakMiB = 0;
};

// One start of this program as a child in the given data folder.
Start spawn(const char* self, const char* mode, const QString& dataHome) {
    std::vector<std::string> env = child_start::environment({
        "XDG_DATA_HOME=" + dataHome.toStdString(),
        "XDG_CONFIG_HOME=" + dataHome.toStdString() + "/config",
        // Nothing answers there: the start never waits for a server.
        "ZARVEK_API_BASE=http://127.0.0.1:9/test/api",
    });
    if (!getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    const child_start::Exit e = child_start::run(self, {self, "--child", mode}, env, 120000);
    if (!e.exited || e.code != 0) {
        fprintf(stderr, "a %s start failed\n", mode);
        std::exit(1);
    }
    return Start{e.ms, e.peakMiB};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child")
        return child(argc, argv, std::string(argv[2]) == "bare");
    if (argc == 3 && std::string(argv[1]) == "--write") {
        full_store::write(QFile::decodeName(argv[2]));
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString self = QFile::decodeName(argv[0]);

    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/store-startup-XXXXXX"));
    const QString full = dir.filePath(QStringLiteral("full.db"));
    const QByteArray exe = QFile::encodeName(self);
    const child_start::Exit written = child_start::run(exe.toStdString(), {exe.toStdString(), "--write", QFile::encodeName(full).toStdString()},
                                                       child_start::environment({}), 600000);
    if (!written.exited || written.code != 0) {
        fprintf(stderr, "cannot write the full store\n");
        return 1;
    }
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString fullHome = dir.filePath(QStringLiteral("full"));
    const QString storeDir = fullHome + QStringLiteral("/zarvek/zarvek_offline");
    QDir().mkpath(storeDir);
    QDir().mkpath(empty);

    struct Kind {
        const char* name;
        const char* mode;
        QString home;
        std::vector<double> ms, peak;
    };
    std::vector<Kind> kinds{{"bare Qt window", "bare", empty, {}, {}},
                            {"empty store", "app", empty, {}, {}},
                            {"full store", "app", fullHome, {}, {}}};
    // One unmeasured start of each warms the disk cache and the font cache.
    for (int round = -1; round < rounds; ++round) {
        for (Kind& k : kinds) {
            if (k.home == fullHome) {
                // A fresh copy of the full file, as the last run left it in place.
                QFile::remove(storeDir + QStringLiteral("/zarvek_offline.db"));
                QFile::remove(storeDir + QStringLiteral("/zarvek_offline.db.lock"));
                QFile::copy(full, storeDir + QStringLiteral("/zarvek_offline.db"));
            } else {
                QDir(k.home + QStringLiteral("/zarvek")).removeRecursively();
            }
            const Start s = spawn(exe.constData(), k.mode, k.home);
            if (round >= 0) {
                k.ms.push_back(s.ms);
                k.peak.push_back(s.peakMiB);
            }
        }
    }
    const double bare = child_start::median(kinds[0].ms);
    const double emptyMs = child_start::median(kinds[1].ms), fullMs = child_start::median(kinds[2].ms);
    printf("file: %.1f MB, %d starts of each, medians\n", double(QFile(full).size()) / 1e6, rounds);
    for (const Kind& k : kinds)
        printf("%-16s %7.1f ms  %5.2fx bare  peak %5.1f MiB\n", k.name, child_start::median(k.ms),
               child_start::median(k.ms) / bare, child_start::median(k.peak));
    printf("full store / empty store: %.2fx\n", fullMs / emptyMs);
    return 0;
}
