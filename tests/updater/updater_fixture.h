// Shared pieces of the updater tests: the local server, throwaway folders and
// a service whose swap start and process exit are recorded.
#pragma once

#include "core/update_service.h"
#include "await_task.h"
#include "local_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
// Polls the event loop until done() or about timeoutMs passed; answers done().
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
// The exact bytes of a pending manifest.
QByteArray pendingJson(const QString& version, const QString& dir);

struct Recorded {
    QString program;
    QStringList arguments;
    int starts = 0;
    int exitCode = -1;
};

// A temporary root holding "updates" and the program folder "prog".
struct Sandbox {
    QTemporaryDir root;
    QString updates() const { return root.filePath("updates"); }
    QString prog() const { return root.filePath("prog"); }
    QString program() const { return root.filePath("prog/zarvek"); }
    Sandbox();
};

// A service in the sandbox; startDetached and exit are recorded unless realSpawn.
std::unique_ptr<UpdateService> makeService(const Sandbox& box, const QString& baseUrl,
                                           std::shared_ptr<Recorded> rec = nullptr, bool realSpawn = false,
                                           qint64 pid = 0);
