/*
 * Runs student data tests against a local server shared by the suite, with a new store, client and
 * provider container for each test. SetUp resets the server first, then builds the container over
 * the client and store, and last routes the client's reachability reports into the container's
 * ConnectivityService. That service therefore hears both real request outcomes and the
 * forceOffline switch. Assertions about traffic read the server's log, so a test clears the log
 * before the step it wants to measure.
 */
#include "student_fixture.h"

#include "core/api_client_provider.h"
#include "core/offline_store_provider.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {
LocalServer* gServer = nullptr;
}

QString describe(const Outcome& o) {
    if (o.ok) return "ok";
    if (o.formatError) return "format error: " + o.message;
    // A missing status prints as -1, as in "ApiException -1: timeout". The message is filled in
    // last, so a "%1" inside it stays as it is.
    return QStringLiteral("ApiException %1: %2").arg(o.apiStatus.value_or(-1)).arg(o.message);
}

LocalServer& StudentDataTest::server() { return *gServer; }

void StudentDataTest::SetUpTestSuite() {
    gServer = new LocalServer;
    ASSERT_TRUE(gServer->start()) << "zarvek-server did not start";
}

void StudentDataTest::TearDownTestSuite() {
    delete gServer;
    gServer = nullptr;
}

void StudentDataTest::SetUp() {
    ASSERT_NE(gServer, nullptr);
    gServer->reset();
    ASSERT_TRUE(dir.isValid());
    store = awaitTask(OfflineStore::open(dir.path()));
    api = std::make_shared<ApiClient>(sessions);
    api->setBaseUrl(gServer->apiBase());
    container = std::make_unique<state::Container>(overrides(store));
    connectivity = &container->read(connectivityProvider.notifier());
    // The callback keeps a bare pointer to a service the container owns, so TearDown empties it
    // when the container goes.
    api->setOnReachability([c = connectivity](bool up) { up ? c->reportSuccess() : c->reportFailure(); });
}

std::vector<state::Override> StudentDataTest::overrides(std::shared_ptr<OfflineStore> withStore) {
    const QString base = gServer->apiBase();
    // The service keeps this address, so no container built from these overrides may outlive the
    // fixture.
    BoolNotifier* force = &forceOffline;
    return {apiClientProvider.overrideWithValue(api), offlineStoreProvider.overrideWithValue(withStore),
            // A long probe interval: only the test turns the connection.
            connectivityProvider.overrideWith(
                [base, force] { return std::make_unique<ConnectivityService>(base, 3'600'000, force); })};
}

void StudentDataTest::TearDown() {
    container.reset();
    api->setOnReachability({});
}

void StudentDataTest::signIn(const DemoUser& user) {
    ::signIn(*api, user);
    clearLog();
}

void StudentDataTest::goOffline() {
    forceOffline.setValue(true);
    ASSERT_FALSE(connectivity->isOnline());
}

void StudentDataTest::goOnline() {
    forceOffline.setValue(false);
    // Probes are too far apart to wait for, so the success is reported by hand.
    connectivity->reportSuccess();
    ASSERT_TRUE(connectivity->isOnline());
}

QJsonObject StudentDataTest::onlyBody(const QString& method, const QString& path) {
    const QJsonArray calls = requests(method, path);
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // result. No request gives an empty object; with several, the first body is still parsed.
    EXPECT_EQ(calls.size(), 1) << method.toStdString() << " " << path.toStdString();
    if (calls.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(calls.first()["body"].toString().toUtf8());
    EXPECT_TRUE(doc.isObject()) << "body is no JSON object: " << calls.first()["body"].toString().toStdString();
    return doc.object();
}

int StudentDataTest::requestCount() {
    int n = 0;
    for (const QJsonValue& e : server().log()) n += e["path"].toString() != "/health";
    return n;
}

std::shared_ptr<StudentOffline> StudentDataTest::offline() { return container->read(studentOfflineProvider); }

void StudentDataTest::putStep(qint64 stepId, const QJsonObject& record) { awaitTask(store->putStep(int(stepId), record)); }

QJsonObject practiceQuestion(const QString& id, const std::optional<QString>& vocabId, const QStringList& options,
                             const QString& correct, qint64 stepId, const QString& type) {
    QJsonObject q{{"id", id},
                  {"options", QJsonArray::fromStringList(options)},
                  {"correctAnswer", correct},
                  {"stepId", stepId},
                  {"type", type},
                  {"prompt", "\"" + correct + "\" tarjimasi"},
                  {"speakText", correct}};
    // Without a card the key is absent, not null.
    if (vocabId) q.insert("vocabId", *vocabId);
    return q;
}

QJsonObject downloadedStep(qint64 stepId, int questions, int cards, const QString& title) {
    QJsonArray list;
    for (int i = 0; i < questions; ++i) {
        // Questions go round the cards: 5 questions over 2 cards use cards 0, 1, 0, 1, 0. With any
        // questions, cards must not be 0. The right answer is the first option.
        const int card = i % cards;
        const QString right = QStringLiteral("javob%1").arg(card);
        list.append(practiceQuestion(QStringLiteral("q-%1-%2").arg(stepId).arg(i), QStringLiteral("card-%1").arg(card),
                                     {right, "boshqa1", "boshqa2", "boshqa3"}, right, stepId));
    }
    return QJsonObject{{"id", stepId},
                       {"kind", "LESSON"},
                       {"title", title},
                       {"videos", QJsonArray{QJsonObject{{"id", QStringLiteral("vid-%1").arg(stepId)},
                                                         {"url", "https://media.zarvek.uz/v/1.mp4"}}}},
                       {"vocabulary", QJsonArray{QJsonObject{{"id", "card-0"}, {"en", "apple"}, {"uz", "olma"}}}},
                       {"practiceQuestions", list}};
}
