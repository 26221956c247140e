/*
 * Holds one local server in a lazily built static; wireFault starts it too, and a call after
 * stopWireServer builds a new one.
 */
#include "wire_support.h"

#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
std::unique_ptr<LocalServer>& slot() {
    static std::unique_ptr<LocalServer> s;
    return s;
}
}  // namespace

LocalServer& wireServer() {
    if (!slot()) {
        slot() = std::make_unique<LocalServer>();
        if (!slot()->start()) ADD_FAILURE() << "zarvek-server did not start";
    }
    return *slot();
}

void stopWireServer() { slot().reset(); }

QJsonObject wireFault(const QJsonObject& fault) { return wireServer().control("POST", "/wire", fault); }

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Tested before the deadline, so done() is asked at least once even when timeoutMs is 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}
