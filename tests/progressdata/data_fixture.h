// A signed-in client against the local server, a real offline store in a
// temporary folder and a provider container wired to both.
#pragma once

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/offline_store.h"
#include "await_task.h"
#include "local_server.h"
#include "state/state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>
#include <ostream>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class DataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Signs in one of the demo accounts: "student", "teacher", "mentor", "admin".
    void signIn(const QString& who);
    // Offline through the development switch; back online at once (the
    // service's own probe would only say so later).
    void setOffline(bool offline);
    // The device's local time as the repositories see it.
    void setDeviceTime(const QDate& d, const QTime& t);
    // Every push of the outbox fails, so queued entries stay queued when the
    // client comes back online.
    void holdOutbox() { server->fault({{"method", "POST"}, {"path", "/sync/push"}, {"status", 503}, {"body", QJsonObject{}}}); }
    // A 503 (or another status) answer to the next request of method and path.
    void failNext(const QString& method, const QString& path, int status, const QJsonObject& body = {{"message", "x"}});
    void answerNext(const QString& method, const QString& path, const QJsonObject& body) { failNext(method, path, 200, body); }

    static LocalServer* server;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<OfflineStore> store;
    std::unique_ptr<state::Container> container;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SessionStore> sessions_;
    BoolNotifier force_;
    std::optional<QDateTime> deviceNow_;
};

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join(" | ").toStdString() << "]"; }

// The body a logged request carried, as an object (key order aside: the
// client's JSON objects keep no order of their own).
inline QJsonObject loggedBody(const QJsonArray& log) {
    return QJsonDocument::fromJson(log.last().toObject()["body"].toString().toUtf8()).object();
}

// The ApiException a task failed with; none when it succeeded. Other
// failures pass on.
template <class T>
std::optional<ApiException> apiErrorOf(QCoro::Task<T> task) {
    try {
        (void)awaitTask(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    return std::nullopt;
}
