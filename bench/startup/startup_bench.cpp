// The whole program's start against a bare Qt window of the same size, each
// start a fresh process, the kinds taken in turn round after round: the bare
// window, the real zarvek program signed out (login page), and zarvek with the
// saved session of each role (its landing page after the restore). The frame
// probe preloaded into every child notes the first frame of the page painted
// into the shown window, holds the page, then notes the peak and the idle
// resident size and ends the child.
//
//   startup_bench [rounds] [hold ms]    default 5 rounds, 10000 ms on each page
//
// A second yardstick, the bare window with one label, shows what Qt's fonts
// alone cost a window.
//
// For a profile: ZARVEK_BENCH_ONLY names the kinds to start (a comma-separated
// list of their names, as in the table), ZARVEK_BENCH_WRAP a command the
// program is started under ("perf record -g -o /tmp/p.data --"); "%r" in it is
// the round and "%k" the kind's number. ZARVEK_BENCH_PROGRAMS, a
// comma-separated list of other builds of the program, starts each of them
// beside the built one for every kind, in turn in the same rounds (the row's
// name then ends in the program's number).
//
// Run it inside a private key ring: bash scripts/with-keyring.sh build/startup_bench
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "child_start.h"
#include "core/api_client.h"
#include "core/secure_store.h"
#include "core/token_storage.h"
#include "data_test_support.h"
#include "engine/binary_messenger.h"
#include "local_server.h"
#include "secure_storage/secure_storage.h"

namespace {

struct Kind {
    std::string name;
    std::string program;
    const char* page;              // the probe's page; "" for any window
    std::optional<DemoUser> user;  // whose session is saved before the start
    std::vector<double> ms, cpu, peak, idle;
};

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int holdMs = argc > 2 ? std::max(0, atoi(argv[2])) : 10000;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        fprintf(stderr, "no session bus: run it through scripts/with-keyring.sh\n");

    LocalServer server;
    if (!server.start()) {
        fprintf(stderr, "the local server did not start\n");
        return 1;
    }
    // The session goes into the key ring as the program itself writes it: the
    // secure store over the secure-storage plugin.
    engine::MessagePipe pipe;
    SecureStoragePlugin plugin(pipe.hostEnd());
    SecureStore store(&pipe.appEnd());
    TokenStorage sessions(store);
    ApiClient api(sessions);
    api.setBaseUrl(server.apiBase());

    std::vector<Kind> kinds{
        {"bare Qt window", STARTUP_BARE_WINDOW, "", std::nullopt, {}, {}, {}, {}},
        {"Qt window with one label", STARTUP_LABEL_WINDOW, "", std::nullopt, {}, {}, {}, {}},
        {"login page", ZARVEK_PROGRAM, "LoginScreen", std::nullopt, {}, {}, {}, {}},
        {"super admin", ZARVEK_PROGRAM, "SuperAdminScreen", kSuperAdmin, {}, {}, {}, {}},
        {"branch admin", ZARVEK_PROGRAM, "BranchAdminScreen", kBranchAdmin, {}, {}, {}, {}},
        {"teacher", ZARVEK_PROGRAM, "TeacherScreen", kTeacher, {}, {}, {}, {}},
        {"mentor", ZARVEK_PROGRAM, "MentorScreen", kMentor, {}, {}, {}, {}},
        {"student", ZARVEK_PROGRAM, "StudentScreen", kStudent, {}, {}, {}, {}},
        {"exam station", ZARVEK_PROGRAM, "ExamStationScreen", DemoUser{"+998900000006", "station123"}, {}, {}, {}, {}},
    };

    const QStringList only = qEnvironmentVariable("ZARVEK_BENCH_ONLY").split(u',', Qt::SkipEmptyParts);
    const QString wrap = qEnvironmentVariable("ZARVEK_BENCH_WRAP");

    // Other builds of the program, each kind started with every one in turn.
    const QStringList others = qEnvironmentVariable("ZARVEK_BENCH_PROGRAMS").split(u',', Qt::SkipEmptyParts);
    if (!others.isEmpty()) {
        std::vector<Kind> all{kinds[0], kinds[1]};  // the yardsticks once
        for (size_t k = 2; k < kinds.size(); ++k)
            for (int p = 0; p <= others.size(); ++p) {
                Kind kind = kinds[k];
                if (p > 0) kind.program = others[p - 1].toStdString();
                kind.name += " [" + std::to_string(p) + "]";
                all.push_back(kind);
            }
        kinds = std::move(all);
    }

    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/startup-bench-XXXXXX"));
    const QByteArray loadBefore = loadAverage();
    // One unmeasured round warms the disk and font caches and leaves each
    // kind's data folder as a second start finds it.
    for (int round = -1; round < rounds; ++round) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            Kind& kind = kinds[k];
            if (!only.isEmpty() && !only.contains(QString::fromStdString(kind.name).section(QStringLiteral(" ["), 0, 0)))
                continue;
            if (kind.user) {
                // A fresh sign-in each time: the saved tokens are never stale.
                signIn(api, *kind.user);
            } else if (kind.program != STARTUP_BARE_WINDOW && kind.program != STARTUP_LABEL_WINDOW) {
                awaitTask(sessions.clear());
            }
            const QString home = dir.filePath(QString::number(k));
            QDir().mkpath(home);
            const QString out = dir.filePath(QStringLiteral("probe-%1").arg(k));
            QFile::remove(out);
            std::vector<std::string> env = child_start::environment({
                "LD_PRELOAD=" STARTUP_PROBE,
                "ZARVEK_PROBE_OUT=" + out.toStdString(),
                std::string("ZARVEK_PROBE_PAGE=") + kind.page,
                "ZARVEK_PROBE_HOLD_MS=" + std::to_string(holdMs),
                "ZARVEK_API_BASE=" + server.apiBase().toStdString(),
                "XDG_DATA_HOME=" + home.toStdString(),
                "XDG_CONFIG_HOME=" + home.toStdString() + "/config",
                "XDG_CACHE_HOME=" + home.toStdString() + "/cache",
                "QT_LOGGING_RULES=*.debug=false",
            });
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
            std::vector<std::string> args;
            for (const QString& a : QString(wrap).replace(QStringLiteral("%r"), QString::number(round))
                                        .replace(QStringLiteral("%k"), QString::number(k))
                                        .split(u' ', Qt::SkipEmptyParts))
                args.push_back(a.toStdString());
            args.push_back(kind.program);
            const std::string program = args.front().find('/') == std::string::npos
                                            ? QStandardPaths::findExecutable(QString::fromStdString(args.front())).toStdString()
                                            : args.front();
            const child_start::Exit e = child_start::run(program, args, env, holdMs + 60000);
            QFile f(out);
            const QList<QByteArray> parts = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split(' ') : QList<QByteArray>{};
            if (!e.exited || e.code != 0 || parts.size() != 4) {
                fprintf(stderr, "%s: the page's first frame never came (exit %d)\n", kind.name.c_str(), e.code);
                return 1;
            }
            if (round < 0) continue;
            kind.ms.push_back(double(parts[0].toLongLong() - e.spawnedNs) / 1e6);
            kind.cpu.push_back(parts[1].toDouble() / 1e6);
            kind.peak.push_back(parts[2].toDouble() / 1024.0);
            kind.idle.push_back(parts[3].toDouble() / 1024.0);
        }
    }
    const double bareMs = child_start::median(kinds[0].ms), barePeak = child_start::median(kinds[0].peak);
    const double bareCpu = child_start::median(kinds[0].cpu);
    printf("%d starts of each, medians; %u cores; load average %s before, %s after\n\n", rounds,
           std::thread::hardware_concurrency(), loadBefore.constData(), loadAverage().constData());
    printf("| Page | First frame | × bare | CPU until then | CPU × bare | Peak | Idle after %d s | Idle × bare peak |\n"
           "|---|---|---|---|---|---|---|---|\n",
           holdMs / 1000);
    for (const Kind& k : kinds) {
        if (k.ms.empty()) continue;
        const double ms = child_start::median(k.ms), idle = child_start::median(k.idle);
        const double cpu = child_start::median(k.cpu);
        printf("| %s | %.0f ms | %.2f | %.0f ms | %.1f | %.1f MiB | %.1f MiB | %.2f |\n", k.name.c_str(), ms, ms / bareMs, cpu,
               cpu / bareCpu, child_start::median(k.peak), idle, idle / barePeak);
    }
    return 0;
}
