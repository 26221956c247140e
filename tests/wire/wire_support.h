// Shared pieces of the wire tests: one local server for the whole program and
// the faults it serves below HTTP.
#pragma once

#include "local_server.h"

#include <QJsonObject>
#include <QString>
#include <functional>

// The server of this test program, started on first use.
LocalServer& wireServer();
// Stops it while the application object still exists.
void stopWireServer();
// Sets a fault below HTTP (POST /__control/wire); answers the control's reply.
QJsonObject wireFault(const QJsonObject& fault);
// Polls the event loop until done() or timeoutMs passed; answers done().
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);
