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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("ZARVEK_API_BASE=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + dataHome.toStdString());
    env.push_back("XDG_CONFIG_HOME=" + dataHome.toStdString() + "/config");
    // Nothing answers there: the start never waits for a server.
    env.push_back("ZARVEK_API_BASE=http://127.0.0.1:9/test/api");
    if (!getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(mode), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, args, envp.data()) != 0) {
        perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Start s;
    s.ms = double(timer.nsecsElapsed()) / 1e6;
    s.peakMiB = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "a %s start failed\n", mode);
        std::exit(1);
    }
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    {
        const QByteArray target = QFile::encodeName(full);
        char* args[] = {const_cast<char*>(exe.constData()), const_cast<char*>("--write"), const_cast<char*>(target.constData()), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, args, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "cannot write the full store\n");
            return 1;
        }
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
    const double bare = median(kinds[0].ms), emptyMs = median(kinds[1].ms), fullMs = median(kinds[2].ms);
    printf("file: %.1f MB, %d starts of each, medians\n", double(QFile(full).size()) / 1e6, rounds);
    for (const Kind& k : kinds)
        printf("%-16s %7.1f ms  %5.2fx bare  peak %5.1f MiB\n", k.name, median(k.ms), median(k.ms) / bare, median(k.peak));
    printf("full store / empty store: %.2fx\n", fullMs / emptyMs);
    return 0;
}
