// The updater's check, download, verification and unpacking against the local
// server, and what start-up does with a pending manifest.
#include "updater_fixture.h"
#include "server_suite.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The server is reset before each test, so the request counts taken from its log start at zero and
// no release or fault carries over.
class UpdateCheck : public ServerSuite {
protected:
    void SetUp() override { server().reset(); }

    void release(const QJsonObject& r) { server().control("POST", "/update", r); }
    int downloads() {
        // Counts requests, not completed transfers: an archive that stalls or answers 404 still
        // adds one.
        int n = 0;
        for (const QJsonValue& v : server().log())
            if (v.toObject().value("path").toString().startsWith("/app/linux/files/")) ++n;
        return n;
    }
    // Nothing that start-up could apply or that a later unpacking would trip on.
    static QStringList leftovers(const Sandbox& box) {
        QStringList out;
        // A missing updates folder gives an empty list, which counts as no leftovers. The archive
        // itself is not looked for here; tests that care about it check its path.
        for (const QFileInfo& fi : QDir(box.updates()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (fi.fileName() == "pending.json" || fi.fileName().startsWith("pending-") ||
                fi.fileName().startsWith("unpack-"))
                out << fi.fileName();
        return out;
    }
};

}  // namespace

TEST(UpdateVersions, ComparesPartByPartAgainstTheRunningVersion) {
    struct Row {
        const char* name;
        QString version;
        int sign;  // -1 older, 0 same, +1 newer than 1.2.1
    } rows[] = {
        {"same", "1.2.1", 0},
        {"older patch", "1.2.0", -1},
        {"two-digit patch is numeric", "1.2.10", 1},
        {"two-digit minor", "1.10", 1},
        {"major only", "2", 1},
        {"a fourth part", "1.2.1.1", 1},
        {"trailing zero part", "1.2.1.0", 0},
        {"shorter and older", "1.2", -1},
        {"garbage reads as 0", "abc", -1},
        {"a letter part reads as 0", "1.x.5", -1},
        {"empty", "", -1},
    };
    for (const Row& r : rows) {
        const int seen = UpdateService::compareVersions(r.version);
        // Reduces the result to -1, 0 or 1, because the size of a non-zero answer is not part of
        // the contract: 7 becomes 1 and -3 becomes -1.
        const int sign = (seen > 0) - (seen < 0);
        EXPECT_EQ(sign, r.sign) << r.name << ": " << r.version.toStdString() << " gave " << seen;
        // Naming 1.2.1 as the second version must give the same answer as leaving it out, which
        // ties the default to the running version.
        EXPECT_EQ(UpdateService::compareVersions(r.version, "1.2.1"), seen) << r.name;
    }
    // The table above depends on this number; when the program's version moves, its rows have to
    // be worked out again.
    EXPECT_EQ(UpdateService::runningVersion(), "1.2.1");
    EXPECT_EQ(toString(UpdateState::ready), "UpdateState.ready");
    EXPECT_EQ(toString(UpdateState::idle), "UpdateState.idle");
}

TEST(UpdateFolder, LiesUnderThePerUserDataFolderNeverTheTemporaryFolder) {
    QTemporaryDir home;
    // The variable belongs to the whole process, so it is put back before the test ends. The check
    // in between is an EXPECT, which lets the restoring line run even when it fails.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    EXPECT_EQ(UpdateService::defaultUpdatesDir(), home.path() + "/Zarvek/updates");
    // An unset and an empty variable both read as empty here, and both are restored as unset.
    if (saved.isEmpty()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", saved);
    // Runs after the restoration, so it looks at the folder derived from the real environment, not
    // from the temporary home above.
    EXPECT_FALSE(UpdateService::defaultUpdatesDir().startsWith(QDir::tempPath() + "/Zarvek"));
}

TEST_F(UpdateCheck, AGoodReleaseIsVerifiedUnpackedAndRecorded) {
    release({{"version", "1.3.0"}});
    Sandbox box;
    auto service = makeService(box, server().apiBase());
    QStringList seen;
    // Connected before the check starts, otherwise the first change to checking would be missed
    // and the exact list below would not match.
    QObject::connect(service.get(), &UpdateService::changed, [&]() { seen << toString(service->state()); });
    awaitTask(service->checkNow());

    EXPECT_EQ(service->state(), UpdateState::ready);
    EXPECT_EQ(seen, (QStringList{"UpdateState.checking", "UpdateState.downloading", "UpdateState.ready"}));
    EXPECT_EQ(service->readyVersion().value_or(""), "1.3.0");
    const QString dir = box.updates() + "/pending-1.3.0";
    // Compared byte for byte, so a change of key order or spacing in the manifest fails here too.
    EXPECT_EQ(readFile(service->pendingManifestPath()), pendingJson("1.3.0", dir));
    EXPECT_EQ(readFile(dir + "/data/app.so"), "release 1.3.0\n");
    EXPECT_TRUE(QFileInfo(dir + "/zarvek").isExecutable()) << "the program's executable bit is kept";
    EXPECT_FALSE(QFileInfo(dir + "/data/app.so").isExecutable());
    EXPECT_FALSE(QFileInfo::exists(box.updates() + "/zarvek-1.3.0.zip")) << "the archive goes after unpacking";
    EXPECT_FALSE(QFileInfo::exists(box.updates() + "/unpack-1.3.0"));

    // The six-hourly check while ready for the same version: still ready, nothing fetched again.
    seen.clear();
    awaitTask(service->checkNow());
    EXPECT_EQ(service->state(), UpdateState::ready);
    // Still the one request from the first check: a ready version that equals the offered one is
    // not fetched again.
    EXPECT_EQ(downloads(), 1);
    EXPECT_FALSE(seen.contains("UpdateState.checking")) << "the banner does not blink";

    // Trouble at a later check (no answer, a broken newer archive) keeps the waiting update.
    server().fault({{"path", "/app/linux/latest"}, {"kind", "close"}, {"times", 1}});
    awaitTask(service->checkNow());
    EXPECT_EQ(service->state(), UpdateState::ready);
    // This release gets past the version comparison and fails only on its hash, so it shows that
    // the old manifest is not given up before the new archive has been verified.
    release({{"version", "1.3.1"}, {"hash", "wrong"}});
    awaitTask(service->checkNow());
    EXPECT_EQ(service->state(), UpdateState::ready);
    EXPECT_EQ(service->readyVersion().value_or(""), "1.3.0");
    EXPECT_EQ(readFile(service->pendingManifestPath()), pendingJson("1.3.0", dir));

    // A newer release while ready replaces the waiting one.
    release({{"version", "1.3.1"}});
    awaitTask(service->checkNow());
    EXPECT_EQ(service->state(), UpdateState::ready);
    EXPECT_EQ(service->readyVersion().value_or(""), "1.3.1");
    EXPECT_EQ(readFile(service->pendingManifestPath()), pendingJson("1.3.1", box.updates() + "/pending-1.3.1"));
}

TEST_F(UpdateCheck, EveryFailureEndsInItsStateAndLeavesNothingPending) {
    // A second temporary folder that exists and can be written to, so the absolute entry is absent
    // because it was refused and not because its parent was missing.
    Sandbox outsideBox;
    const QString absoluteTarget = outsideBox.root.filePath("planted");
    struct Row {
        const char* name;
        QJsonObject release;
        QJsonObject fault;  // on the archive's path
        QString baseUrl;    // the local server when empty
        // Bad content, such as a wrong hash, a broken archive, a hostile entry or a faulty
        // manifest, ends in failed. A network failure, or no newer release on offer, ends in idle,
        // ready for a later check.
        UpdateState end;
        // Requests for the archive. A 0 shows that the check stopped at the manifest or before it.
        int downloads;
    } rows[] = {
        {"wrong hash", {{"version", "1.3.0"}, {"hash", "wrong"}}, {}, {}, UpdateState::failed, 1},
        {"corrupt archive", {{"version", "1.3.0"}, {"archive", "corrupt"}}, {}, {}, UpdateState::failed, 1},
        {"truncated archive", {{"version", "1.3.0"}, {"archive", "truncated"}}, {}, {}, UpdateState::failed, 1},
        {"entry climbing out with ../",
         {{"version", "1.3.0"},
          {"entries", QJsonArray{QJsonObject{{"name", "zarvek"}, {"content", "x"}},
                                 QJsonObject{{"name", "../../planted"}, {"content", "evil"}}}}},
         {}, {}, UpdateState::failed, 1},
        {"absolute entry name",
         {{"version", "1.3.0"},
          {"entries", QJsonArray{QJsonObject{{"name", absoluteTarget}, {"content", "evil"}}}}},
         {}, {}, UpdateState::failed, 1},
        {"link pointing outside",
         {{"version", "1.3.0"},
          {"entries", QJsonArray{QJsonObject{{"name", "data/lib"}, {"symlink", "../../.."}},
                                 QJsonObject{{"name", "data/lib/planted"}, {"content", "evil"}}}}},
         {}, {}, UpdateState::failed, 1},
        {"stalled download", {{"version", "1.3.0"}},
         {{"path", "/app/linux/files/zarvek-1.3.0.zip"}, {"kind", "silent"}}, {}, UpdateState::idle, 1},
        {"archive answers 404", {{"version", "1.3.0"}},
         {{"path", "/app/linux/files/zarvek-1.3.0.zip"}, {"kind", "answer"}, {"status", 404}}, {},
         UpdateState::idle, 1},
        {"manifest answers 404 (no release for this platform)", {{"platform", "windows"}, {"version", "1.3.0"}}, {},
         {}, UpdateState::idle, 0},
        {"server unreachable", {{"version", "1.3.0"}}, {}, "http://127.0.0.1:1/test/api", UpdateState::idle, 0},
        {"manifest without sha256",
         {{"manifest", QJsonObject{{"version", "1.3.0"}, {"file", "zarvek-1.3.0.zip"}}}}, {}, {},
         UpdateState::failed, 0},
        {"version with a letter",
         {{"manifest", QJsonObject{{"version", "1.x.5"}, {"file", "zarvek-1.3.0.zip"}, {"sha256", "ab"}}}}, {}, {},
         UpdateState::failed, 0},
        {"same version", {{"version", "1.2.1"}}, {}, {}, UpdateState::idle, 0},
        {"older version", {{"version", "1.2.0"}}, {}, {}, UpdateState::idle, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts with an empty log and no faults, and with its own sandbox below, so
        // files or counts from one row cannot decide the next.
        server().reset();
        release(r.release);
        if (!r.fault.isEmpty()) server().fault(r.fault);
        Sandbox box;
        auto service = makeService(box, r.baseUrl.isEmpty() ? server().apiBase() : r.baseUrl);
        // In the stalled row this takes about a second: makeService sets the stall limit to 1000
        // ms.
        awaitTask(service->checkNow());
        // Compared as text so that a failure prints the names of the states.
        EXPECT_EQ(toString(service->state()), toString(r.end)) << r.name;
        EXPECT_EQ(downloads(), r.downloads) << r.name;
        EXPECT_EQ(leftovers(box), QStringList{}) << r.name;
        EXPECT_FALSE(service->readyVersion().has_value()) << r.name;
        // The place both climbing rows aim at: from updates/unpack-1.3.0, ../../planted is the
        // sandbox root's planted, and a data/lib link to ../../.. makes data/lib/planted the same
        // file.
        EXPECT_FALSE(QFileInfo::exists(box.root.filePath("planted"))) << r.name;
        EXPECT_FALSE(QFileInfo::exists(absoluteTarget)) << r.name;
        if (QString(r.name) == "wrong hash") {
            EXPECT_FALSE(QFileInfo::exists(box.updates() + "/zarvek-1.3.0.zip")) << "a bad download is deleted";
        }
    }
}

TEST_F(UpdateCheck, NoSecondCheckWhileOneRunsAndNoDownloadIntoAnUnwritableProgramFolder) {
    release({{"version", "1.3.0"}});
    {
        Sandbox box;
        auto service = makeService(box, server().apiBase());
        // Kept without waiting, so the check is already under way when the second call comes.
        auto first = service->checkNow();
        auto second = service->checkNow();  // returns at once: the first is under way
        awaitTask(std::move(second));
        // The second call has finished while the first still waits for its manifest, so the state
        // is the first one's checking.
        EXPECT_EQ(service->state(), UpdateState::checking);
        awaitTask(std::move(first));
        EXPECT_EQ(service->state(), UpdateState::ready);
        int manifests = 0;
        for (const QJsonValue& v : server().log())
            if (v.toObject().value("path").toString() == "/app/linux/latest") ++manifests;
        EXPECT_EQ(manifests, 1);
    }
    server().reset();
    release({{"version", "1.3.0"}});
    {
        // A file where the program folder should be: no write can succeed there, not even as root.
        Sandbox box;
        // The Sandbox constructor made this folder, so it has to go before a file can take its
        // name.
        QDir(box.prog()).removeRecursively();
        writeFile(box.prog(), "not a folder");
        auto service = makeService(box, server().apiBase());
        awaitTask(service->checkNow());
        EXPECT_EQ(service->state(), UpdateState::failed);
        // The folder is tried before the archive is fetched, so no download is spent on an update
        // that could not be installed.
        EXPECT_EQ(downloads(), 0);
        EXPECT_EQ(leftovers(box), QStringList{});
    }
}

TEST(UpdateStartup, APendingManifestIsAppliedOnlyWhenNewerAndOurOwn) {
    // own is the folder the service itself would use for the version, missing is that path with
    // nothing there, and foreign has the right last name under another parent.
    enum class Dir { own, missing, foreign };
    struct Row {
        const char* name;
        QByteArray manifest;  // "" builds it from version and dir
        QString version;
        Dir dir;
        // Written to swap-attempts.json before the start. 2 still allows a swap and 3 drops the
        // update.
        int attemptsBefore;
        bool swaps;
        // Stays true when a swap starts, because the manifest's path is handed to the script; a
        // start that turns the update down removes the manifest.
        bool manifestStays;
        // Whether the folder the manifest names is still there. Of the rows that have one, only
        // the row with three failed swaps loses it.
        bool folderStays;
    } rows[] = {
        {"newer and ours", {}, "1.3.0", Dir::own, 0, true, true, true},
        {"third try still goes", {}, "1.3.0", Dir::own, 2, true, true, true},
        {"after three failed swaps it is dropped", {}, "1.3.0", Dir::own, 3, false, false, false},
        {"same version", {}, "1.2.1", Dir::own, 0, false, false, true},
        {"older version", {}, "1.2.0", Dir::own, 0, false, false, true},
        {"letter in the version reads older", {}, "1.x.5", Dir::own, 0, false, false, true},
        {"its folder is missing", {}, "1.3.0", Dir::missing, 0, false, false, false},
        {"a folder that is not <updates>/pending-<version>", {}, "1.3.0", Dir::foreign, 0, false, false, true},
        {"not JSON", "{version:", "1.3.0", Dir::own, 0, false, false, true},
        {"wrong types", "{\"version\":130,\"dir\":true}", "1.3.0", Dir::own, 0, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Sandbox box;
        auto rec = std::make_shared<Recorded>();
        auto service = makeService(box, "http://127.0.0.1:1/test/api", rec);
        const QString own = service->pendingDirFor(r.version);
        // Ends in pending-<version> like the real one, so comparing the last name alone would
        // accept it; the whole path has to match.
        const QString foreign = box.root.filePath("elsewhere/pending-" + r.version);
        const QString folder = r.dir == Dir::foreign ? foreign : own;
        // The missing row skips this, so its manifest points at a path that was never created.
        if (r.dir != Dir::missing) writeFile(folder + "/zarvek", "new", true);
        writeFile(service->pendingManifestPath(), r.manifest.isEmpty() ? pendingJson(r.version, folder) : r.manifest);
        // With no earlier attempts the file is not written at all, which also covers a first
        // start. The fixed 1.3.0 suits the rows that do have attempts.
        if (r.attemptsBefore > 0)
            writeFile(box.updates() + "/swap-attempts.json",
                      "{\"count\":" + QByteArray::number(r.attemptsBefore) + ",\"version\":\"1.3.0\"}");

        // True means the swap script was started and the caller should give way to it.
        const bool swaps = awaitTask(service->applyPendingAtStartup());
        EXPECT_EQ(swaps, r.swaps) << r.name;
        EXPECT_EQ(rec->starts, r.swaps ? 1 : 0) << r.name;
        EXPECT_EQ(QFileInfo::exists(service->pendingManifestPath()), r.manifestStays) << r.name;
        EXPECT_EQ(QFileInfo::exists(folder), r.folderStays) << r.name;
        if (r.swaps) {
            EXPECT_EQ(rec->program, "/bin/sh");
            // The order is the script's calling convention, so a change here needs the same change
            // in the script. The fixture leaves pid at 0, and the current process's id is what
            // arrives.
            EXPECT_EQ(rec->arguments,
                      (QStringList{service->swapScriptPath(), QString::number(QCoreApplication::applicationPid()),
                                   service->swapLogPath(), own, box.prog(), box.program(),
                                   service->pendingManifestPath(), "1.3.0", "0"}))
                << "values reach the script as arguments";
            // The file must equal the constant text. A path with quotes or spaces therefore cannot
            // alter the script's code, as it only ever comes in as an argument.
            EXPECT_EQ(readFile(service->swapScriptPath()), UpdateService::swapScriptText())
                << "the script's text holds no values";
            // The attempt is counted when the swap starts, not when it fails: a start that found 2
            // leaves 3, and the next start would drop the update.
            EXPECT_TRUE(readFile(box.updates() + "/swap-attempts.json").contains(
                "\"count\":" + QByteArray::number(r.attemptsBefore + 1)));
        }
    }
    // Nothing pending at all: nothing happens.
    Sandbox box;
    auto rec = std::make_shared<Recorded>();
    auto service = makeService(box, "http://127.0.0.1:1/test/api", rec);
    EXPECT_FALSE(awaitTask(service->applyPendingAtStartup()));
    EXPECT_EQ(rec->starts, 0);
}

TEST(UpdateRestart, DoesNothingUnlessReady) {
    Sandbox box;
    auto rec = std::make_shared<Recorded>();
    auto service = makeService(box, "http://127.0.0.1:1/test/api", rec);
    // A complete pending update lies on disk, yet no check has run and the service is not ready.
    // restartNow must go by its state and not by what it could find in the folder.
    writeFile(service->pendingDirFor("1.3.0") + "/zarvek", "new", true);
    writeFile(service->pendingManifestPath(), pendingJson("1.3.0", service->pendingDirFor("1.3.0")));
    service->restartNow();
    EXPECT_EQ(rec->starts, 0);
    // -1 is the value Recorded starts with, so the exit was never called.
    EXPECT_EQ(rec->exitCode, -1);
}
