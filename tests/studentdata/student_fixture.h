// One local server for the whole program; per test a fresh offline store in a
// temporary folder, a real ApiClient, a connectivity service whose offline
// switch the test turns, and the root container over them.
#pragma once

#include "data_test_support.h"
#include "local_server.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/offline_store_provider.h"
#include "core/connectivity_service.h"
#include "core/force_offline.h"
#include "core/json_fields.h"
#include "core/offline_store.h"
#include "core/student_offline.h"
#include "state/state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

QString describe(const Outcome& o);

inline constexpr DemoUser kStation{"+998900000006", "station123"};

class StudentDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Signs in through the API client and forgets the log of it.
    void signIn(const DemoUser& user);
    void goOffline();
    void goOnline();
    void clearLog() { server().clearLog(); }
    // Requests of method and path since the last clearLog().
    QJsonArray requests(const QString& method, const QString& path) { return server().logOf(method, path); }
    // API requests since the last clearLog(), the connectivity probe left out.
    int requestCount();
    // The JSON body of the only request of method and path.
    QJsonObject onlyBody(const QString& method, const QString& path);
    void fault(const QJsonObject& f) { server().fault(f); }

    // The offline side as the repositories see it, from the container.
    std::shared_ptr<StudentOffline> offline();
    void putStep(qint64 stepId, const QJsonObject& record);
    static LocalServer& server();
    // The root container's overrides over this test's client and switch, with store.
    std::vector<state::Override> overrides(std::shared_ptr<OfflineStore> withStore);

    QTemporaryDir dir;
    MemorySessionStore sessions;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<OfflineStore> store;
    BoolNotifier forceOffline;
    ConnectivityService* connectivity = nullptr;  // the container's
    std::unique_ptr<state::Container> container;
};

// A downloaded practice question.
QJsonObject practiceQuestion(const QString& id, const std::optional<QString>& vocabId, const QStringList& options,
                             const QString& correct, qint64 stepId = 7, const QString& type = "EN_TO_UZ");
// A downloaded step record whose questions are n questions over cards vocabulary cards.
QJsonObject downloadedStep(qint64 stepId, int questions, int cards, const QString& title = "Yuklab olingan");
