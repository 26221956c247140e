/*
 * Reads and writes test files, polls with a deadline and builds services over a Sandbox.
 * makeService replaces the process exit, and the swap start unless realSpawn is set, with closures
 * that fill a Recorded, so a test reads what would have run.
 */
#include "updater_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tried before the deadline, so it runs at least once even with a timeout of
    // 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(50);
    }
    return true;
}

QByteArray pendingJson(const QString& version, const QString& dir) {
    return "{\"version\":\"" + version.toUtf8() + "\",\"dir\":\"" + dir.toUtf8() + "\"}";
}

Sandbox::Sandbox() { QDir().mkpath(prog()); }

std::unique_ptr<UpdateService> makeService(const Sandbox& box, const QString& baseUrl,
                                           std::shared_ptr<Recorded> rec, bool realSpawn, qint64 pid) {
    UpdateService::Options o;
    o.baseUrl = baseUrl;
    o.updatesDir = box.updates();
    o.programFile = box.program();
    o.pid = pid;
    o.manifestTimeoutMs = 5000;
    o.downloadStallMs = 1000;
    o.copyRetries = 0;
    // Without a caller's record the closures still need one; they share ownership of it.
    if (!rec) rec = std::make_shared<Recorded>();
    if (!realSpawn) {
        o.startDetached = [rec](const QString& program, const QStringList& args) {
            rec->program = program;
            rec->arguments = args;
            ++rec->starts;
            return true;
        };
    }
    o.exitProcess = [rec](int code) { rec->exitCode = code; };
    return std::make_unique<UpdateService>(o);
}
