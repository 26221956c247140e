/*
 * Answers the host's start-up calls with fixed results, or from /proc/self/status.
 */
#include "process_platform.h"

#include <QFile>

namespace platform {

bool AttachParentConsole() { return true; }

bool IsDebuggerPresent() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        // The value follows the ten characters of the key; "0" means no tracer, so 4321 gives
        // true.
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed() != "0";
    }
    return false;
}

bool AllocateConsole() { return false; }

void InitializeApartment() {}
void UninitializeApartment() {}

}  // namespace platform
