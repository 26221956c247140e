// Stands in for the program at start-up: applies a pending update the way the
// real start-up does (the swap script restarts this very file), notes the
// answer in $ZARVEK_PROBE_LOG and ends.
#include "core/update_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {
QCoro::Task<void> run() {
    UpdateService::Options o;
    o.copyRetries = 0;  // a failing copy fails at once
    UpdateService updates(o);
    auto t = updates.applyPendingAtStartup();
    const bool swapping = co_await std::move(t);
    QFile log(qEnvironmentVariable("ZARVEK_PROBE_LOG"));
    if (log.open(QIODevice::Append)) log.write(swapping ? "start 1\n" : "start 0\n");
    log.close();
    QCoreApplication::exit(0);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, []() { run(); });
    return app.exec();
}
