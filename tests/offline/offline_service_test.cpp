// The offline service against the local server over real HTTP on 127.0.0.1,
// with its store and media folder in a temporary folder.
#include "offline_support.h"
#include "server_suite.h"

#include "core/json_fields.h"
#include "core/offline_media.h"
#include "core/offline_package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <set>

namespace {

// Runs OfflineService against the local server and judges it by what it leaves behind: the
// server's request log, the store, the media folder and its own state. Each test of the fixture
// starts from a fresh signed-in OfflineWorld, shapes the server with configure and faults, awaits
// the service's coroutines and then reads those traces. Several table tests call SetUp again for
// each row so that rows do not affect each other. Tests outside the fixture cover media file
// names, package rows and detached tasks, which need no server.
class OfflineTest : public ServerSuite {
protected:
    void SetUp() override {
        server().reset();
        world = std::make_unique<OfflineWorld>(server());
        world->signIn();
        // Whatever the sign-in logged is cleared, so that the tests can compare exact request
        // counts.
        server().control("DELETE", "/log");
    }
    void TearDown() override { world.reset(); }

    void configure(const QJsonObject& o) { server().control("POST", "/offline", o); }
    QStringList manifestQueries() {
        QStringList out;
        for (const QJsonValue& v : server().logOf("GET", "/offline/manifest")) out << v["rawQuery"].toString();
        return out;
    }
    int mediaRequests() {
        int n = 0;
        for (const QJsonValue& v : server().log())
            if (v["path"].toString().startsWith("/offline/media/")) ++n;
        return n;
    }
    // Sorted by name, so a test can compare it with a literal list. Partial files are not filtered
    // out: a leftover .part would show up as an extra entry.
    QStringList mediaFiles() {
        return QDir(world->store->mediaDir()).entryList(QDir::Files, QDir::Name);
    }
    // The test server's files are longer than mediaBytes by a fixed amount: 44 bytes for .wav, the
    // size of a plain WAV header, and 28 for the others. A payload of 16 thus gives 60 and 44
    // bytes.
    static qint64 expectedSize(const QString& name, int payload) {
        return name.endsWith(".wav") ? 44 + payload : 28 + payload;
    }

    std::unique_ptr<OfflineWorld> world;
};

// ---- pure parts ----

TEST(OfflineMedia, FileNamesStayInTheMediaFolder) {
    struct Row {
        const char* name;
        QString kind;
        qint64 step;
        QString id;
        QString url;
        QString file;
    };
    // The name is the kind in lower case, the step, the percent-encoded id and the extension of
    // the URL's path. An extension is kept up to 6 characters with its dot, so .abcde stays and
    // .abcdef becomes .bin, as does one with a separator or blank. Dots, slashes, backslashes and
    // colons in an id are encoded, so an id cannot add a folder level.
    const QList<Row> rows{
        {"the example", "VIDEO", 12, "a7", "http://h/m/lesson.mp4", "video_12_a7.mp4"},
        {"audio kind in lower case", "AUDIO", 3, "w1", "http://h/x/w.wav", "audio_3_w1.wav"},
        {"no extension", "VIDEO", 1, "a", "http://h/a/b", "video_1_a.bin"},
        {"a 7-character piece", "VIDEO", 1, "a", "http://h/a/b.abcdef", "video_1_a.bin"},
        {"6 characters are fine", "VIDEO", 1, "a", "http://h/a/b.abcde", "video_1_a.abcde"},
        {"url that does not parse", "VIDEO", 1, "a", "http://[::1", "video_1_a.bin"},
        {"dot only in a folder", "VIDEO", 1, "a", "http://h/a.mp4/b", "video_1_a.bin"},
        {"extension with a separator", "VIDEO", 1, "a", "http://h/a/b.m%5Cp", "video_1_a.bin"},
        {"extension with a blank", "VIDEO", 1, "a", "http://h/a/b.m%20p", "video_1_a.bin"},
        {"query is not the path", "VIDEO", 1, "a", "http://h/a/b.mp4?x=.exe", "video_1_a.mp4"},
        {"id climbing out", "VIDEO", 1, "../../evil", "http://h/a.mp4", "video_1_%2E%2E%2F%2E%2E%2Fevil.mp4"},
        {"id with a backslash", "AUDIO", 2, "a\\b", "http://h/a.wav", "audio_2_a%5Cb.wav"},
        {"id with a colon", "AUDIO", 2, "C:x", "http://h/a.wav", "audio_2_C%3Ax.wav"},
    };
    QTemporaryDir dir;
    for (const Row& r : rows) {
        const QString path = offline_media::fileName(dir.path(), r.kind, r.step, r.id, r.url);
        EXPECT_EQ(QFileInfo(path).fileName(), r.file) << r.name;
        EXPECT_TRUE(offline_media::insideMediaDir(dir.path(), path)) << r.name << ": " << path.toStdString();
    }
    // This path starts with the folder's own path and leaves it through the .. part, so comparing
    // prefixes would not be enough to refuse it.
    EXPECT_FALSE(offline_media::insideMediaDir(dir.path(), dir.path() + "/../x.mp4"));
    EXPECT_FALSE(offline_media::insideMediaDir(dir.path(), "/etc/passwd"));
}

TEST(OfflinePackages, RowsAndProgress) {
    const auto row = OfflinePackageRow::fromJson({});
    EXPECT_EQ(row.kind, "VIDEO");
    EXPECT_EQ(row.fromStep, 1);
    EXPECT_EQ(row.toStep, 1);
    EXPECT_EQ(row.status, "YUKLANMOQDA");
    EXPECT_FALSE(row.sizeBytes.has_value());
    const QJsonObject full{{"kind", "AUDIO"}, {"fromStep", 1},        {"toStep", 40},        {"title", "Lug'at"},
                           {"status", "TAYYOR"}, {"statusLabel", "Tayyor"}, {"sizeBytes", "1024"}, {"downloadedAt", "x"}};
    EXPECT_EQ(OfflinePackageRow::fromJson(full).toJson(), full);
    // Types are strict in opposite ways: sizeBytes has to be a string, as in the full row above,
    // and fromStep a number. Neither is converted.
    EXPECT_THROW(OfflinePackageRow::fromJson({{"sizeBytes", 1024}}), FormatError);
    EXPECT_THROW(OfflinePackageRow::fromJson({{"fromStep", "1"}}), FormatError);

    struct Row {
        int done, total, percent;
    };
    // Percentages are rounded, halves upwards: 1 of 8 is 12.5 and gives 13, 2 of 3 gives 67. A
    // total of 0 counts as finished, so no division by zero can arise.
    for (const Row& r : QList<Row>{{0, 0, 100}, {1, 3, 33}, {2, 3, 67}, {1, 2, 50}, {1, 8, 13}, {0, 5, 0}})
        EXPECT_EQ((DownloadProgress{"x", r.done, r.total}.percent()), r.percent) << r.done << "/" << r.total;
    EXPECT_EQ(DownloadProgress::of("VIDEO", 0, 1).label, "Video darslar");
    EXPECT_EQ(DownloadProgress::of("AUDIO", 0, 1).label, "Lug'at audiolari");
}

// ---- packages against the server ----

TEST_F(OfflineTest, ChunkPlan) {
    struct Row {
        const char* name;
        int unlocked, from, to;
        QStringList queries;  // "" is the head
    };
    // The first request is the head, without a query. Steps are then fetched in chunks of 100, the
    // last one cut at the unlocked step. If the window starts at 1, the head stands in for steps 1
    // to 100, so 250 steps need 101 to 200 and 201 to 250; from 5 it does not, and 1 to 100 is
    // requested too.
    const QList<Row> rows{
        {"250 steps, window from 1: head reused", 250, 1, 10,
         {"", "fromStep=101&toStep=200", "fromStep=201&toStep=250"}},
        {"250 steps, window from 5: first chunk fetched", 250, 5, 10,
         {"", "fromStep=1&toStep=100", "fromStep=101&toStep=200", "fromStep=201&toStep=250"}},
        {"100 steps: the head alone", 100, 1, 10, {""}},
        {"nothing unlocked: no chunk", 0, 1, 10, {""}},
    };
    for (const Row& r : rows) {
        SetUp();
        configure({{"unlockedThrough", r.unlocked}, {"fromStep", r.from}, {"toStep", r.to}, {"mediaBytes", 16}});
        awaitTask(world->service->ensureFresh(true));
        EXPECT_EQ(manifestQueries(), r.queries) << r.name;
        const QList<int> ids = awaitTask(world->store->cachedStepIds());
        EXPECT_EQ(ids.size(), r.unlocked) << r.name;
        if (r.unlocked > 0) {
            EXPECT_EQ(ids.last(), r.unlocked) << r.name;
        }
        // Videos only of the window, audio of every unlocked step.
        const auto videos = awaitTask(world->store->assetsOfKind("VIDEO"));
        const auto audios = awaitTask(world->store->assetsOfKind("AUDIO"));
        const int window = std::max(0, std::min(r.to, r.unlocked) - r.from + 1);
        EXPECT_EQ(videos.size(), window) << r.name;
        // The expected number stops at the end of the window but does not leave out the steps
        // before its start: for the window 5 to 10 it is 10 audio files against 6 videos.
        EXPECT_EQ(audios.size(), std::min(r.unlocked, r.to)) << r.name;
        // Reports: two "YUKLANMOQDA" then two "TAYYOR" with sizes.
        const QJsonArray puts = server().logOf("PUT", "/offline/packages");
        ASSERT_EQ(puts.size(), 4) << r.name;
        // The third report is the first finished one and carries the size of the videos: 10 files
        // of 44 bytes give 440. Here sizeBytes is a JSON number, whereas OfflinePackageRow reads
        // it as a string.
        const QJsonObject last = QJsonDocument::fromJson(puts[2]["body"].toString().toUtf8()).object();
        EXPECT_EQ(last["status"].toString(), "TAYYOR") << r.name;
        EXPECT_EQ(last["sizeBytes"].toInteger(), window * (28 + 16)) << r.name;
        EXPECT_FALSE(world->service->refreshing());
        EXPECT_FALSE(world->service->progress().has_value());
    }
}

TEST_F(OfflineTest, DownloadDecision) {
    auto pkg = [](const char* kind, const char* status) {
        return QJsonObject{{"kind", kind}, {"fromStep", 1}, {"toStep", 10}, {"status", status}};
    };
    struct Row {
        const char* name;
        QJsonArray packages;
        bool contentCached;
        bool force;
        bool downloads;
    };
    // A run downloads nothing when it is not forced, a VIDEO and an AUDIO row are both ready, no
    // row is in another state and a step is cached. Missing just one of these is enough: in the
    // fifth row an outdated second VIDEO row outweighs the ready one.
    const QList<Row> rows{
        {"both ready, content cached", {pkg("VIDEO", "TAYYOR"), pkg("AUDIO", "TAYYOR")}, true, false, false},
        {"both ready but forced", {pkg("VIDEO", "TAYYOR"), pkg("AUDIO", "TAYYOR")}, true, true, true},
        {"no audio row", {pkg("VIDEO", "TAYYOR")}, true, false, true},
        {"audio still downloading", {pkg("VIDEO", "TAYYOR"), pkg("AUDIO", "YUKLANMOQDA")}, true, false, true},
        {"one outdated", {pkg("VIDEO", "TAYYOR"), pkg("AUDIO", "TAYYOR"), pkg("VIDEO", "ESKIRGAN")}, true, false, true},
        {"ready but no content on disk", {pkg("VIDEO", "TAYYOR"), pkg("AUDIO", "TAYYOR")}, false, false, true},
        {"empty list", {}, true, false, true},
    };
    for (const Row& r : rows) {
        SetUp();
        configure({{"userId", "u-student"}, {"packages", r.packages}, {"mediaBytes", 8}});
        if (r.contentCached) awaitTask(world->store->putStep(1, {{"id", 1}}));
        awaitTask(world->service->ensureFresh(r.force));
        EXPECT_EQ(server().logOf("GET", "/offline/packages").size(), r.downloads ? 2 : 1) << r.name;
        EXPECT_EQ(!manifestQueries().isEmpty(), r.downloads) << r.name;
        EXPECT_EQ(world->service->packages().isEmpty(), r.packages.isEmpty() && !r.downloads) << r.name;
        const auto cached = awaitTask(world->store->state("u-student", "resp_packages"));
        EXPECT_TRUE(cached.has_value()) << r.name;
    }
}

TEST_F(OfflineTest, FreshnessThrottleOnTheMonotonicClock) {
    configure({{"mediaBytes", 8}});
    // Time comes from world->clockMs, which the test moves by hand, so the limits can be hit to
    // the millisecond.
    awaitTask(world->service->ensureFresh());
    const auto firstRefresh = world->service->lastRefresh();
    ASSERT_TRUE(firstRefresh.has_value());
    struct Row {
        const char* name;
        qint64 advanceMs;
        bool force;
        int newListCalls;
    };
    // The rows share one service and clock, so their order matters. The clock stands 299,999 ms
    // after the first run when the forced run starts the window anew; the last row, 300,000 ms
    // later, is the first one let through unforced. It reads the list once because the packages
    // are ready by then; the forced run downloads and reads it twice.
    const QList<Row> rows{
        {"at once: throttled", 0, false, 0},
        {"299.999 s later: throttled", 299'999, false, 0},
        {"forced inside the window", 0, true, 2},
        {"300 s after the forced run", 300'000, false, 1},
    };
    for (const Row& r : rows) {
        server().control("DELETE", "/log");
        world->clockMs += r.advanceMs;
        awaitTask(world->service->ensureFresh(r.force));
        EXPECT_EQ(server().logOf("GET", "/offline/packages").size(), r.newListCalls) << r.name;
    }
    // A server error leaves lastRefresh as it was and the run ends quietly.
    world->clockMs += 400'000;
    // The clock has just moved past the 300 s window, otherwise the run would be throttled and
    // never meet the fault.
    const auto before = world->service->lastRefresh();
    server().fault({{"path", "/offline/packages"}, {"kind", "answer"}, {"status", 500}, {"times", 1}});
    EXPECT_NO_THROW(awaitTask(world->service->ensureFresh()));
    EXPECT_EQ(world->service->lastRefresh(), before);
    EXPECT_FALSE(world->service->refreshing());
}

TEST_F(OfflineTest, BrokenDownloadsLeaveOnlyCompleteFiles) {
    const int payload = 64 * 1024;
    configure({{"unlockedThrough", 4}, {"fromStep", 1}, {"toStep", 4}, {"mediaBytes", payload}});
    const QString media = world->store->mediaDir();
    // Leftovers of an earlier, killed run: a partial file and an empty final file.
    {
        QFile part(media + "/video_2_v2.mp4.part");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("half a video");
        QFile empty(media + "/audio_1_a1.wav");
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // Three ways to fail are covered with this and the next two faults: a body cut short, a 500
    // and a 404. The HTML bodies matter, as an error page must not end up saved as a media file.
    server().fault({{"path", "/offline/media/lesson-3.mp4"}, {"kind", "truncate"}, {"times", 1}});
    server().fault({{"path", "/offline/media/words-2.wav"}, {"kind", "answer"}, {"status", 500},
                    {"rawBody", "<html>Server xatosi</html>"}, {"times", 1}});
    server().fault({{"path", "/offline/media/lesson-4.mp4"}, {"kind", "answer"}, {"status", 404},
                    {"rawBody", "<html>Topilmadi</html>"}, {"times", 1}});
    // Qt repeats a GET once when a reused connection closes before any answer.
    server().fault({{"path", "/offline/media/words-4.wav"}, {"kind", "close"}});
    awaitTask(world->service->ensureFresh(true));

    auto check = [&](const char* when, const QStringList& expected) {
        EXPECT_EQ(mediaFiles(), expected) << when;
        for (const QString& f : mediaFiles())
            EXPECT_EQ(QFileInfo(media + "/" + f).size(), expectedSize(f, payload)) << when << ": " << f.toStdString();
    };
    // Missing are videos 3 and 4 and audios 2 and 4. Audio 1 is present at full size, so the empty
    // leftover was not taken for a finished file, and the partial video 2 was replaced by a whole
    // one.
    check("after the broken run",
          {"audio_1_a1.wav", "audio_3_a3.wav", "video_1_v1.mp4", "video_2_v2.mp4"});
    const auto videos = awaitTask(world->store->assetsOfKind("VIDEO"));
    EXPECT_EQ(videos.size(), 2) << "no record for a file that did not arrive";
    const QJsonArray puts = server().logOf("PUT", "/offline/packages");
    ASSERT_EQ(puts.size(), 4);
    // The reported size counts what arrived, not what was planned: 2 * (28 + 65536) = 131128
    // bytes.
    EXPECT_EQ(QJsonDocument::fromJson(puts[2]["body"].toString().toUtf8()).object()["sizeBytes"].toInteger(),
              2 * expectedSize("x.mp4", payload));

    server().control("DELETE", "/log");
    // The fault on words-4.wav has no times entry and would still apply; the log is emptied so
    // that the count below covers the rerun alone.
    server().control("DELETE", "/faults");
    awaitTask(world->service->ensureFresh(true));
    check("after the rerun", {"audio_1_a1.wav", "audio_2_a2.wav", "audio_3_a3.wav", "audio_4_a4.wav",
                              "video_1_v1.mp4", "video_2_v2.mp4", "video_3_v3.mp4", "video_4_v4.mp4"});
    EXPECT_EQ(mediaRequests(), 4) << "complete files are not fetched again";
    EXPECT_EQ(awaitTask(world->service->localVideoPath(3)), media + "/video_3_v3.mp4");
}

TEST_F(OfflineTest, WindowMovesAndDeletionStaysInTheMediaFolder) {
    configure({{"unlockedThrough", 6}, {"fromStep", 1}, {"toStep", 3}, {"mediaBytes", 8}});
    awaitTask(world->service->ensureFresh(true));
    // A record that points outside the media folder (a tampered file, say).
    QTemporaryDir outside;
    const QString victim = outside.filePath("keep.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // Steps 1 and 2 fall out of the window when it moves to 4 to 6, so the clean-up comes across
    // both false records. The second path begins inside the media folder and climbs out of it with
    // .. parts.
    awaitTask(world->store->putAsset("evil", {{"kind", "VIDEO"}, {"stepId", 1}, {"path", victim}, {"url", "x"}}));
    awaitTask(world->store->putAsset("evil2", {{"kind", "VIDEO"}, {"stepId", 2},
                                               {"path", world->store->mediaDir() + "/../../keep.txt"}, {"url", "x"}}));
    configure({{"fromStep", 4}, {"toStep", 6}});
    awaitTask(world->service->ensureFresh(true));
    EXPECT_TRUE(QFileInfo::exists(victim)) << "a file outside the media folder was deleted";
    QStringList videos;
    for (const QString& f : mediaFiles())
        if (f.startsWith("video_")) videos << f;
    EXPECT_EQ(videos, (QStringList{"video_4_v4.mp4", "video_5_v5.mp4", "video_6_v6.mp4"}));
    EXPECT_EQ(awaitTask(world->store->assetsOfKind("VIDEO")).size(), 3);
    EXPECT_FALSE(awaitTask(world->service->localVideoPath(1)).has_value());
}

TEST_F(OfflineTest, BadManifestFailsTheRunAfterResettingState) {
    server().fault({{"path", "/offline/manifest"}, {"kind", "answer"}, {"status", 200},
                    {"body", QJsonObject{{"fromStep", "1"}}}, {"times", 1}});
    // A string in place of the number makes the answer unreadable, and this error does reach the
    // caller, unlike a 500 on the package list, which ends a run quietly. The running flag and
    // progress still have to be cleared on that path, or the service would look busy from then on.
    EXPECT_THROW(awaitTask(world->service->ensureFresh(true)), FormatError);
    EXPECT_FALSE(world->service->refreshing());
    EXPECT_FALSE(world->service->progress().has_value());
}

// ---- outbox and push ----

TEST_F(OfflineTest, OfflineScenarioPushesOnReturn) {
    OfflineService& s = *world->service;
    // The server goes away: a call fails to connect, the client reports it.
    world->gate.shut();
    EXPECT_THROW(awaitTask(guardNetwork(world->api->get("/auth/me"))), ApiException);
    ASSERT_EQ(world->connectivity->state(), NetState::offline);
    EXPECT_FALSE(awaitTask(s.syncNow())) << "no push while offline";

    const QJsonObject row = awaitTask(s.queueJournalEntry(7, "2026-12-16", "Ingliz tili"));
    EXPECT_EQ(row["timeLabel"].toString(), "07:00");
    EXPECT_EQ(row["date"].toString(), "2026-12-16");
    // The arguments are correct answers, step and total questions, in that order, as the pushed
    // body below shows: 4 of 5 at step 3.
    awaitTask(s.queuePractice(4, 3, 5));
    // The last argument is the count already known, and the result is the new total. The first
    // call gives 2 + 1 = 3; the second passes 2 again but continues from the queued 3 and gives 4.
    EXPECT_EQ(awaitTask(s.queueVideoWatch(4, QString("v4"), 2)), 3);
    EXPECT_EQ(awaitTask(s.queueVideoWatch(4, QString("v4"), 2)), 4);
    EXPECT_EQ(awaitTask(s.queueVideoWatch(5, std::nullopt, 0)), 1);
    // For vocabulary the highest number wins: after 8, a later 5 changes nothing.
    awaitTask(s.queueVocabSeen(4, 8));
    awaitTask(s.queueVocabSeen(4, 5));
    EXPECT_EQ(awaitTask(s.pendingVocabSeen(4)), 8);
    // Seven calls leave five entries: one journal row, one practice, videos of steps 4 and 5, and
    // vocabulary of step 4. Repeated videos and cards for a step are merged.
    EXPECT_EQ(s.pendingCount(), 5);

    // Back: the probe answers, the service pushes on its own.
    ASSERT_TRUE(world->gate.open(world->gate.port()));
    ASSERT_TRUE(OfflineWorld::waitUntil([&] { return s.pendingCount() == 0 && !s.syncing() && s.lastSyncAt(); }));
    EXPECT_EQ(world->connectivity->state(), NetState::online);

    const QJsonArray pushes = server().logOf("POST", "/sync/push");
    ASSERT_EQ(pushes.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(pushes[0]["body"].toString().toUtf8()).object();
    const QString device = awaitTask(s.deviceId());
    EXPECT_EQ(body["deviceId"].toString(), device);
    EXPECT_EQ(device.size(), 36);
    const QJsonArray journal = body["journal"].toArray();
    ASSERT_EQ(journal.size(), 1);
    // QJsonObject returns its keys sorted, so the list is alphabetical. The row's date travels as
    // logDate, and display fields such as timeLabel are not sent.
    EXPECT_EQ(journal[0].toObject().keys(), (QStringList{"clientId", "hour", "isDone", "logDate", "text"}));
    EXPECT_EQ(journal[0]["text"].toString(), "Ingliz tili");
    EXPECT_EQ(journal[0]["hour"].toInt(), 7);
    // The client id is made when the entry is queued, so it is copied from the body and just the
    // other fields are really compared.
    EXPECT_EQ(body["practices"].toArray(),
              (QJsonArray{QJsonObject{{"clientId", body["practices"][0]["clientId"]},
                                      {"stepId", 3}, {"totalQuestions", 5}, {"correctCount", 4}}}));
    EXPECT_EQ(body["videoWatches"].toArray(),
              (QJsonArray{QJsonObject{{"stepId", 4}, {"videoId", "v4"}, {"watchCount", 4}, {"offlineCount", 4}},
                          QJsonObject{{"stepId", 5}, {"watchCount", 1}, {"offlineCount", 1}}}));
    EXPECT_EQ(body["vocabCards"].toArray(), (QJsonArray{QJsonObject{{"stepId", 4}, {"seenCards", 8}}}));
    EXPECT_FALSE(body.contains("type"));
    const QJsonObject meta = *awaitTask(world->store->state("u-student", "meta"));
    EXPECT_EQ(meta["deviceId"].toString(), device);
    EXPECT_TRUE(QDateTime::fromString(meta["lastSyncAt"].toString(), Qt::ISODateWithMs).isValid());
    // The refresh follows the push.
    EXPECT_TRUE(OfflineWorld::waitUntil([&] { return !s.refreshing() && s.lastRefresh(); }));
    EXPECT_TRUE(awaitTask(s.syncNow())) << "an empty outbox is a success without a request";
    EXPECT_EQ(server().logOf("POST", "/sync/push").size(), 1);
}

TEST_F(OfflineTest, ReachabilityReportsReachTheConnectivityService) {
    struct Row {
        const char* name;
        QJsonObject fault;  // on GET /auth/me
        NetState before;
        NetState after;
    };
    // A dropped connection means unreachable, and an answer such as 404 means reachable. A 500
    // leaves the state as it was, which takes two rows to prove, one from each starting state.
    const QList<Row> rows{
        {"connection dropped: unreachable", {{"kind", "close"}}, NetState::online, NetState::offline},
        {"a 404 answer: reachable", {{"kind", "answer"}, {"status", 404}}, NetState::offline, NetState::online},
        {"a 500 answer: not reported", {{"kind", "answer"}, {"status", 500}}, NetState::offline, NetState::offline},
        {"a 500 answer online: not reported", {{"kind", "answer"}, {"status", 500}}, NetState::online, NetState::online},
    };
    for (const Row& r : rows) {
        SetUp();
        world->connectivity = std::make_unique<ConnectivityService>(world->base(), 3'600'000, &world->force);
        world->service = std::make_unique<OfflineService>(world->api, world->connectivity.get(), world->store);
        world->service->attach();
        if (r.before == NetState::offline) world->connectivity->reportFailure();
        QJsonObject f = r.fault;
        f.insert("path", "/auth/me");
        // Set without times, so that the repeat Qt makes of a dropped GET meets the same fault
        // instead of succeeding.
        server().fault(f);
        try {
            awaitTask(guardNetwork(world->api->get("/auth/me")));
        } catch (const ApiException&) {
        }
        EXPECT_EQ(world->connectivity->state(), r.after) << r.name;
    }
}

TEST_F(OfflineTest, FailedPushDeletesNothing) {
    struct Row {
        const char* name;
        QJsonObject fault;
    };
    // A refusal, a server error and no answer at all have to end alike: the push may not have been
    // stored, so the entries stay for another try.
    const QList<Row> rows{
        {"422 answer", {{"kind", "answer"}, {"status", 422}, {"body", QJsonObject{{"message", "Xato"}}}}},
        {"500 answer", {{"kind", "answer"}, {"status", 500}}},
        {"connection dropped", {{"kind", "close"}}},
    };
    for (const Row& r : rows) {
        SetUp();
        OfflineService& s = *world->service;
        awaitTask(s.queueJournalEntry(9, "2026-12-16", "Matn"));
        awaitTask(s.queueVideoWatch(2, std::nullopt, 0));
        QJsonObject f = r.fault;
        f.insert("path", "/sync/push");
        server().fault(f);
        EXPECT_FALSE(awaitTask(s.syncNow())) << r.name;
        EXPECT_EQ(world->queueLength(), 2) << r.name;
        EXPECT_EQ(s.pendingCount(), 2) << r.name;
        EXPECT_FALSE(s.lastSyncAt().has_value()) << r.name;
        EXPECT_FALSE(s.syncing()) << r.name;
    }
}

TEST_F(OfflineTest, HeldPushKeepsWhatGrewMeanwhile) {
    OfflineService& s = *world->service;
    const QJsonObject j1 = awaitTask(s.queueJournalEntry(8, "2026-12-16", "Birinchi"));
    awaitTask(s.queueVideoWatch(1, std::nullopt, 0));  // 1
    awaitTask(s.queueVideoWatch(2, std::nullopt, 0));  // 1
    awaitTask(s.queueVocabSeen(1, 5));
    awaitTask(s.queueVocabSeen(2, 5));
    awaitTask(s.queuePractice(1, 1, 2));
    server().fault({{"path", "/sync/push"}, {"kind", "delay"}, {"delayMs", 400}, {"times", 1}});

    // The coroutine runs until its first suspension when it is called, so syncing is already true
    // on the next line. It is awaited after the outbox has been changed.
    auto push = s.syncNow();
    ASSERT_TRUE(s.syncing());
    // While the server holds the push:
    awaitTask(s.queueVideoWatch(1, std::nullopt, 0));                        // grows to 2
    awaitTask(s.queueVocabSeen(1, 9));                                       // grows to 9
    awaitTask(s.queueVocabSeen(2, 3));                                       // stays 5
    EXPECT_TRUE(awaitTask(s.toggleQueuedJournal(j1["id"].toString(), true)));  // toggled
    const QJsonObject j2 = awaitTask(s.queueJournalEntry(9, "2026-12-16", "Yangi"));  // new key
    awaitTask(s.queuePractice(2, 1, 2));                                     // new key
    EXPECT_TRUE(awaitTask(std::move(push)));

    const auto left = awaitTask(world->store->queueItems("u-student"));
    std::set<QString> kept;
    for (const auto& [k, v] : left) kept.insert(k);
    struct Row {
        const char* name;
        QString key;
        bool kept;
    };
    // The row id is the client id behind local-, which is 6 characters long: local-abc belongs to
    // the key journal:abc.
    const QString j1key = "journal:" + j1["id"].toString().mid(6);
    const QString j2key = "journal:" + j2["id"].toString().mid(6);
    // Video and vocabulary entries are deleted if they still hold what was sent, so video 1, sent
    // as 1 and now 2, stays for the next push. A journal entry goes by its key, even when it was
    // toggled meanwhile. Keys added after the push began were not sent and stay.
    const QList<Row> rows{
        {"video grew 1 -> 2: kept", "video:1", true},
        {"video unchanged: deleted", "video:2", false},
        {"vocab grew 5 -> 9: kept", "vocab:1", true},
        {"vocab asked lower, stays 5: deleted", "vocab:2", false},
        {"journal toggled meanwhile: deleted", j1key, false},
        {"journal added meanwhile: kept", j2key, true},
    };
    for (const Row& r : rows) EXPECT_EQ(kept.count(r.key) == 1, r.kept) << r.name;
    int practices = 0;
    for (const QString& k : kept) practices += k.startsWith("practice:");
    EXPECT_EQ(practices, 1) << "the practice added meanwhile stays, the sent one goes";
    EXPECT_EQ(int(kept.size()), 4);
    EXPECT_EQ(s.pendingCount(), 4);
    EXPECT_EQ(awaitTask(s.pendingVideoCount(1)), 2);
}

TEST_F(OfflineTest, RunsKeepToTheStudentTheyStartedWith) {
    OfflineService& s = *world->service;
    // A push held by the server while another student signs in.
    awaitTask(s.queueJournalEntry(10, "2026-12-16", "Birinchi o'quvchi"));
    server().fault({{"path", "/sync/push"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
    auto push = s.syncNow();
    world->actAs("u-other");
    awaitTask(s.queuePractice(1, 1, 1));  // the other student's outbox
    // If the push cleared the outbox of whoever is signed in when the answer comes, the first
    // student's entry would be left and sent again.
    EXPECT_TRUE(awaitTask(std::move(push)));
    EXPECT_EQ(awaitTask(world->store->queueLength("u-student")), 0) << "the first student's sent items go";
    EXPECT_EQ(awaitTask(world->store->queueLength("u-other")), 1) << "the other student's item stays";
    EXPECT_TRUE(awaitTask(world->store->state("u-student", "meta"))->contains("lastSyncAt"));
    EXPECT_FALSE(awaitTask(world->store->state("u-other", "meta")).has_value());

    // A refresh held at the package list while another student signs in.
    world->actAs("u-student");
    configure({{"mediaBytes", 8}});
    // The method is named because the package reports use PUT on the same path.
    server().fault({{"path", "/offline/packages"}, {"method", "GET"}, {"kind", "delay"}, {"delayMs", 300}, {"times", 1}});
    auto fresh = s.ensureFresh(true);
    world->actAs("u-other");
    awaitTask(std::move(fresh));
    EXPECT_FALSE(awaitTask(world->store->state("u-other", "resp_packages")).has_value());
    EXPECT_FALSE(awaitTask(world->store->state("u-student", "resp_packages")).has_value())
        << "an answer that came after the switch is not kept for anyone";
    EXPECT_TRUE(manifestQueries().isEmpty()) << "the run stopped";
    EXPECT_FALSE(s.refreshing());
}

TEST_F(OfflineTest, OutboxRulesAndStaffAccounts) {
    OfflineService& s = *world->service;
    const QJsonObject a = awaitTask(s.queueJournalEntry(14, "2026-12-16", "Kech"));
    awaitTask(s.queueJournalEntry(7, "2026-12-16", "Erta"));
    awaitTask(s.queueJournalEntry(9, "2026-12-17", "Ertaga"));
    // Just the entries of the asked day, sorted by hour: 14 was queued before 7 but comes second,
    // and the next day's entry is left out.
    const auto rows = awaitTask(s.queuedJournalEntries("2026-12-16"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["timeLabel"].toString(), "07:00");
    EXPECT_EQ(rows[1]["timeLabel"].toString(), "14:00");
    EXPECT_FALSE(rows[0].contains("date"));
    EXPECT_EQ(rows[0]["source"].toString(), "OFLAYN");
    EXPECT_EQ(rows[0]["doneLabel"].toString(), "Jarayonda");
    const QString client = a["id"].toString().mid(6);
    EXPECT_TRUE(awaitTask(s.toggleQueuedJournal(client, true))) << "an id without local- is used as it is";
    EXPECT_EQ(awaitTask(s.queuedJournalEntries("2026-12-16"))[1]["doneLabel"].toString(), "Bajarildi");
    EXPECT_FALSE(awaitTask(s.toggleQueuedJournal("local-nothing", true)));
    awaitTask(s.queuePractice(1, 6, 3));
    awaitTask(s.queuePractice(2, 6, 3));
    EXPECT_EQ(awaitTask(s.pendingPracticeAttempts(6)), 2);
    EXPECT_EQ(awaitTask(s.pendingPracticeAttempts(7)), 0);
    awaitTask(s.cacheResponse("me", {{"fullName", "X"}}));
    EXPECT_EQ((*awaitTask(s.cachedResponse("me")))["fullName"].toString(), "X");

    // A teacher: reads empty, writes refused with the student-only text.
    world->actAs("u-teacher", UserRole::teacher);
    EXPECT_EQ(awaitTask(s.queuedJournalEntries("2026-12-16")).size(), 0);
    EXPECT_EQ(awaitTask(s.pendingVideoCount(4)), 0);
    EXPECT_FALSE(awaitTask(s.cachedResponse("me")).has_value());
    EXPECT_EQ(awaitTask(s.deviceId()), "planshet");
    // Written with try because both status and text are checked. Status 0 marks an error raised
    // without a server answer.
    try {
        awaitTask(s.queuePractice(1, 1, 1));
        ADD_FAILURE() << "a teacher's write went through";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_EQ(e.message(), "Oflayn rejim faqat o'quvchi hisobida ishlaydi");
    }
    // Without a store the store message comes first.
    OfflineService bare(world->api, world->connectivity.get(), nullptr);
    // The teacher is still signed in, so both reasons to refuse apply, and the text shows which
    // check runs first.
    try {
        awaitTask(bare.queueVideoWatch(1, std::nullopt, 0));
        ADD_FAILURE() << "a write without a store went through";
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), "Oflayn xotira tayyor emas");
    }
}

// ---- fire-and-forget failures ----

QStringList gLogged;
// A Qt message handler is a plain function without captures, hence the global list. It keeps one
// category, so other messages do not disturb the count of three.
void captureLog(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    if (QByteArray(ctx.category) == "zarvek.offline") gLogged << msg;
}

// Sleeping first makes the exception come after runDetached has returned, when no caller is left
// to catch it. The two tasks below do the same.
QCoro::Task<void> throwsRuntime() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("disk full");
}
QCoro::Task<void> throwsApi() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw ApiException(0, "x");
}
// An int has no what() and is not a std::exception, so a handler for that type alone would miss
// it.
QCoro::Task<void> throwsOther() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw 42;
}

TEST(OfflineDetached, FailuresAreLoggedNeverThrown) {
    gLogged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("zarvek.offline.debug=true"));
    auto previous = qInstallMessageHandler(captureLog);
    runDetached(throwsRuntime(), "task one");
    runDetached(throwsApi(), "task two");
    runDetached(throwsOther(), "task three");
    EXPECT_TRUE(OfflineWorld::waitUntil([] { return gLogged.size() >= 3; }));
    // Restored before the assertions, because a failing ASSERT_EQ leaves the test at once and
    // would keep the handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(gLogged.size(), 3);
    EXPECT_TRUE(gLogged[0].contains("task one") && gLogged[0].contains("disk full")) << gLogged[0].toStdString();
    EXPECT_TRUE(gLogged[1].contains("task two"));
    EXPECT_TRUE(gLogged[2].contains("task three"));
}

}  // namespace

namespace {

TEST_F(OfflineTest, StudentReadyLoadsTheCacheAndPushes) {
    OfflineService& s = *world->service;
    // Puts a past session into the store: a device id with a sync time, a package list and one
    // outbox entry. The extra key is there to be found again at the end.
    awaitTask(world->store->putState("u-student", "meta",
                                     {{"deviceId", "dev-1"}, {"lastSyncAt", "2026-12-15T10:00:00.000"}, {"extra", 1}}));
    awaitTask(world->store->putState("u-student", "resp_packages",
                                     {{"items", QJsonArray{QJsonObject{{"kind", "AUDIO"}, {"status", "ESKIRGAN"}}}}}));
    awaitTask(world->store->putQueueItem("u-student", "vocab:3", {{"type", "vocab"}, {"stepId", 3}, {"seenCards", 2}}));
    world->force.setValue(true);  // offline: only the local part runs
    awaitTask(s.onStudentReady());
    EXPECT_EQ(s.pendingCount(), 1);
    ASSERT_EQ(s.packages().size(), 1);
    EXPECT_EQ(s.packages()[0].status, "ESKIRGAN");
    ASSERT_TRUE(s.lastSyncAt().has_value());
    EXPECT_EQ(s.lastSyncAt()->toString(Qt::ISODate), "2026-12-15T10:00:00");
    EXPECT_TRUE(server().logOf("POST", "/sync/push").isEmpty());

    // Opening the workspace online: a fresh service (a change to online would push by itself).
    BoolNotifier off;
    // The service goes first, since it was given a plain pointer to the connectivity object
    // replaced on the next line.
    world->service.reset();
    world->connectivity = std::make_unique<ConnectivityService>(world->base(), 3'600'000, &off);
    world->service = std::make_unique<OfflineService>(world->api, world->connectivity.get(), world->store);
    OfflineService& online = *world->service;
    configure({{"mediaBytes", 8}});
    awaitTask(online.onStudentReady());
    EXPECT_EQ(online.pendingCount(), 0);
    const QJsonArray pushes = server().logOf("POST", "/sync/push");
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(pushes[0]["body"].toString().toUtf8()).object()["deviceId"].toString(), "dev-1");
    const QJsonObject meta = *awaitTask(world->store->state("u-student", "meta"));
    EXPECT_EQ(meta["extra"].toInt(), 1) << "other keys of the meta record are kept";
    EXPECT_NE(meta["lastSyncAt"].toString(), "2026-12-15T10:00:00.000");
    EXPECT_FALSE(manifestQueries().isEmpty()) << "the refresh follows the push";
    // The connectivity object was given the address of the local notifier, so it is destroyed
    // before that goes out of scope; the world itself lives until TearDown. The service, which
    // points to the connectivity object, goes first again.
    world->service.reset();
    world->connectivity.reset();
}

}  // namespace
