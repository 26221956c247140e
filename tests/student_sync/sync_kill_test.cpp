// The outbox across a killed program. The built zarvek program runs as a child
// process on the offscreen platform with its own data folder; the session it
// restores sits in the real key ring of this private D-Bus session (stored
// here through the same plugin), and its outbox is the real store on files,
// filled here before it starts. The local server takes the push and holds its
// answer (one body byte every ten minutes); the program is killed with SIGKILL
// and started again.
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "await_task.h"
#include "core/auth_session.h"
#include "core/offline_store.h"
#include "core/secure_store.h"
#include "core/token_storage.h"
#include "engine/binary_messenger.h"
#include "local_server.h"
#include "secure_storage/secure_storage.h"
#include "server_suite.h"
#include "support/handler_lifetimes.h"

namespace {

const QString kStudent = QStringLiteral("u-student");

QJsonObject post(const QString& url, const QJsonObject& body) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
  delete reply;
  return out;
}

// What an earlier run left: the student signed in, kept in the key ring.
void storeSession(const LocalServer& server) {
  const QJsonObject answer = post(server.apiBase() + "/auth/login",
                                  {{"phone", "+998900000005"}, {"password", "student123"}, {"deviceLabel", "test"}});
  ASSERT_TRUE(answer.contains("accessToken")) << QJsonDocument(answer).toJson().toStdString();
  engine::MessagePipe pipe;
  SecureStoragePlugin plugin(pipe.hostEnd());
  SecureStore kv(&pipe.appEnd());
  TokenStorage storage(kv);
  awaitTask(storage.save(AuthSession::fromJson(answer)));
  ASSERT_TRUE(awaitTask(storage.read()).has_value()) << "the key ring keeps the session";
}

QStringList queueKeys(const QString& supportDir) {
  std::shared_ptr<OfflineStore> store = awaitTask(OfflineStore::open(supportDir));
  QStringList keys;
  for (const auto& [key, item] : awaitTask(store->queueItems(kStudent))) keys << key;
  return keys;
}

struct Child {
  QProcess process;
  Child(const LocalServer& server, const QString& dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZARVEK_API_BASE", server.apiBase());
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("ZARVEK_AUDIO_SINK", "null");
    env.insert("ZARVEK_STT_INPUT", "none");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ZARVEK_PROGRAM), {});
    EXPECT_TRUE(process.waitForStarted());
  }
  void killHard() {
    process.kill();  // SIGKILL: no chance to finish anything
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  }
  QString output() { return QString::fromUtf8(process.readAll()); }
};

class StudentSyncKill : public ServerSuite {};

int pushes(LocalServer& s) { return int(s.control("GET", "/sync").value("items").toArray().size()); }

QStringList taken(LocalServer& s, const char* list, const char* field) {
  QStringList out;
  for (const QJsonValue& v : s.control("GET", "/sync").value("taken").toObject().value(list).toArray())
    out << v.toObject().value(field).toVariant().toString();
  return out;
}

}  // namespace

TEST_F(StudentSyncKill, APushWhoseAnswerNeverCameIsSentAgainAndTakenOnce) {
  LocalServer& s = server();
  s.reset();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString supportDir = home.filePath("zarvek");  // the program's application-data folder
  storeSession(s);
  {
    std::shared_ptr<OfflineStore> store = awaitTask(OfflineStore::open(supportDir));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (const char* id : {"c-1", "c-2"})
      awaitTask(store->putQueueItem(kStudent, QStringLiteral("journal:") + id,
                                    {{"type", "journal"}, {"clientId", id}, {"logDate", today}, {"hour", 9},
                                     {"text", QStringLiteral("Yozuv ") + id}, {"isDone", false}}));
    awaitTask(store->putQueueItem(kStudent, "practice:p-1",
                                  {{"type", "practice"}, {"clientId", "p-1"}, {"stepId", 12}, {"totalQuestions", 10},
                                   {"correctCount", 8}}));
    awaitTask(store->putQueueItem(kStudent, "video:12",
                                  {{"type", "video"}, {"stepId", 12}, {"watchCount", 2}, {"offlineCount", 2}}));
    awaitTask(store->putQueueItem(kStudent, "vocab:12", {{"type", "vocab"}, {"stepId", 12}, {"seenCards", 3}}));
  }
  const QStringList queued = queueKeys(supportDir);
  ASSERT_EQ(queued.size(), 5);

  // First run: the push is taken, its answer held; then SIGKILL.
  s.control("POST", "/wire", {{"method", "POST"}, {"path", "/sync/push"}, {"kind", "trickle"},
                              {"intervalMs", 600000}, {"times", 1}});
  {
    Child first(s, home.path());
    const bool pushed = QTest::qWaitFor([&] { return pushes(s) == 1; }, 90000);
    if (!pushed) ADD_FAILURE() << "no push from the program:\n" << first.output().toStdString();
    first.killHard();
    ASSERT_TRUE(pushed);
  }
  EXPECT_EQ(queueKeys(supportDir), queued) << "nothing queued is lost with the answer";
  EXPECT_EQ(taken(s, "journal", "clientId"), (QStringList{"c-1", "c-2"}));

  // Second run: the same outbox goes again; the server answers as before and
  // takes nothing twice; the device then lets go of what was sent.
  s.clearLog();
  {
    Child second(s, home.path());
    const bool done = QTest::qWaitFor([&] { return !s.logOf("GET", "/offline/packages").isEmpty(); }, 90000);
    if (!done) ADD_FAILURE() << "the program did not go on after its push:\n" << second.output().toStdString();
    ASSERT_EQ(s.logOf("POST", "/sync/push").size(), 1);
    second.killHard();
    ASSERT_TRUE(done);
  }
  EXPECT_EQ(pushes(s), 2) << "the repeat arrived";
  EXPECT_EQ(taken(s, "journal", "clientId"), (QStringList{"c-1", "c-2"}));
  EXPECT_EQ(taken(s, "practices", "clientId"), QStringList{"p-1"});
  EXPECT_EQ(taken(s, "videoWatches", "watchCount"), QStringList{"2"});
  EXPECT_EQ(taken(s, "vocabCards", "seenCards"), QStringList{"3"});
  EXPECT_TRUE(queueKeys(supportDir).isEmpty()) << "the answered push emptied the outbox";
}

// The server side alone: a repeat with the same client ids and counts is
// answered as the first and takes nothing; a higher count is taken.
TEST_F(StudentSyncKill, TheServerTakesEachClientIdOnce) {
  LocalServer& s = server();
  s.reset();
  const QJsonObject login = post(s.apiBase() + "/auth/login",
                                 {{"phone", "+998900000005"}, {"password", "student123"}, {"deviceLabel", "test"}});
  const QString token = login.value("accessToken").toString();
  ASSERT_FALSE(token.isEmpty());
  auto push = [&](const QJsonObject& body) {
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(s.apiBase() + "/sync/push")};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return std::pair{status, out};
  };
  const QJsonObject body{
      {"deviceId", "d-1"},
      {"journal", QJsonArray{QJsonObject{{"clientId", "c-9"}, {"logDate", "2026-12-16"}, {"hour", 10},
                                         {"text", "Bir"}, {"isDone", false}}}},
      {"videoWatches", QJsonArray{QJsonObject{{"stepId", 12}, {"watchCount", 3}, {"offlineCount", 3}}}},
      {"vocabCards", QJsonArray{QJsonObject{{"stepId", 12}, {"seenCards", 4}}}},
      {"practices", QJsonArray{QJsonObject{{"clientId", "p-9"}, {"stepId", 12}, {"totalQuestions", 5},
                                           {"correctCount", 5}}}}};
  const auto first = push(body);
  const auto again = push(body);
  EXPECT_EQ(first.first, 200);
  EXPECT_EQ(again, first) << "a repeat is answered as the first";
  EXPECT_EQ(taken(s, "journal", "clientId"), QStringList{"c-9"});
  EXPECT_EQ(taken(s, "practices", "clientId"), QStringList{"p-9"});
  EXPECT_EQ(taken(s, "videoWatches", "watchCount"), QStringList{"3"});
  EXPECT_EQ(taken(s, "vocabCards", "seenCards"), QStringList{"4"});

  // More views and cards on the same step are new; a lower count is not.
  QJsonObject more = body;
  more["videoWatches"] = QJsonArray{QJsonObject{{"stepId", 12}, {"watchCount", 5}, {"offlineCount", 5}}};
  more["vocabCards"] = QJsonArray{QJsonObject{{"stepId", 12}, {"seenCards", 2}}};
  EXPECT_EQ(push(more).first, 200);
  EXPECT_EQ(taken(s, "videoWatches", "watchCount"), (QStringList{"3", "5"}));
  EXPECT_EQ(taken(s, "vocabCards", "seenCards"), QStringList{"4"});
  EXPECT_EQ(taken(s, "journal", "clientId"), QStringList{"c-9"});

  // Bad input: a clear Uzbek refusal, nothing taken.
  const auto bad = push(QJsonObject{{"journal", QJsonArray{}}});
  EXPECT_EQ(bad.first, 400);
  EXPECT_EQ(bad.second.value("message").toString(), "Sinxronlash ma'lumoti noto'g'ri");
}

int main(int argc, char** argv) {
  WatchedApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
