// The updater against oversized, bomb-like and badly named releases and
// foreign redirects: each is refused and nothing is left in the update folder.
#include "await_task.h"
#include "wire_support.h"

#include "core/update_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kFiles = QStringLiteral("/app/linux/files/");

// A throwaway place for one run. Only prog is created here; the update folder is left to the
// service, or to a test that needs leftovers in it.
struct Box {
    QTemporaryDir root;
    QString updates() const { return root.filePath("updates"); }
    QString prog() const { return root.filePath("prog"); }
    Box() { QDir().mkpath(prog()); }
    QStringList left() const {
        // Hidden and system entries count as well, so a stray dot file would be noticed. A folder
        // that was never created gives an empty list, the same as an empty one.
        return QDir(updates()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
};

// A cap of 0 leaves the updater's default in place. The paths are copied into the options, but the
// folders vanish with the box, so the box has to outlive the service.
std::unique_ptr<UpdateService> serviceIn(const Box& box, qint64 maxArchiveBytes = 0) {
    UpdateService::Options o;
    o.baseUrl = wireServer().apiBase();
    o.updatesDir = box.updates();
    o.programFile = box.prog() + "/zarvek";
    o.manifestTimeoutMs = 5000;
    o.downloadStallMs = 5000;
    if (maxArchiveBytes > 0) o.maxArchiveBytes = maxArchiveBytes;
    o.startDetached = [](const QString&, const QStringList&) { return true; };
    o.exitProcess = [](int) {};
    return std::make_unique<UpdateService>(o);
}

// Without a size the key is left out altogether, so the updater has no announced figure to hold
// the download against.
QJsonObject manifest(const QString& file, const QString& sha256, std::optional<qint64> size = std::nullopt) {
    QJsonObject m{{"version", "1.3.0"}, {"file", file}, {"sha256", sha256}};
    if (size) m.insert("size", *size);
    return m;
}

void serveManifest(const QJsonObject& m) { wireServer().control("POST", "/update", {{"manifest", m}}); }

// Requests other than the manifest's.
QStringList otherRequests() {
    // Keeps log order and repeats, so a second attempt at the same archive would also fail the
    // comparison with the row's list.
    QStringList out;
    for (const QJsonValue& v : wireServer().log()) {
        const QString p = v.toObject().value("path").toString();
        if (p != "/app/linux/latest") out << p;
    }
    return out;
}

TEST(UpdaterOnTheWire, RefusedReleasesLeaveNothingBehind) {
    LocalServer& server = wireServer();
    const QString file = QStringLiteral("zarvek-1.3.0.zip");
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QStringList requested;     // besides the manifest
        qint64 cap = 0;            // the updater's archive cap; 0: its own (1 GiB)
        UpdateState end = UpdateState::failed;
    };
    // The first row is the counterpart to the refusals: with the same setup a proper release
    // becomes ready. An empty requested list means that the refusal must come before any download
    // is tried.
    const std::vector<Row> rows{
        {"a good release still arrives", [] { wireServer().control("POST", "/update", {{"version", "1.3.0"}}); },
         {kFiles + "zarvek-1.3.0.zip"}, 0, UpdateState::ready},
        {"an archive larger than the manifest says",
         [&] {
             // The manifest says 1 048 576 bytes and the server sends 2 097 152.
             serveManifest(manifest(file, "00", 1 << 20));
             wireFault({{"path", kFiles + file}, {"kind", "bytes"}, {"bytes", 2 << 20}});
         },
         {kFiles + file}},
        {"an archive larger than the manifest says, sent without a length",
         [&] {
             // With no length announced, the excess can show only in the bytes as they arrive: 3
             // MiB against the 1 MiB in the manifest.
             serveManifest(manifest(file, "00", 1 << 20));
             wireFault({{"path", kFiles + file}, {"kind", "bytes"}, {"bytes", 3 << 20}, {"announce", false}});
         },
         {kFiles + file}},
        {"a manifest announcing over 1 GiB is refused before the download",
         [&] { serveManifest(manifest(file, "00", 2LL << 30)); }, {}},
        {"an archive announced at 4 GiB is refused at its head",
         [&] {
             // The manifest gives no size, so the length announced with the archive is the first
             // sign of 4 GiB. The LL is needed because 4 << 30 does not fit a 32-bit int.
             serveManifest(manifest(file, "00"));
             wireFault({{"path", kFiles + file}, {"kind", "bytes"}, {"bytes", 4LL << 30}});
         },
         {kFiles + file}},
        {"an archive without a length passing the cap",
         [&] {
             // Neither the manifest nor the answer gives a size. The row lowers the cap to 1 MiB
             // so that 3 MiB is enough to pass it.
             serveManifest(manifest(file, "00"));
             wireFault({{"path", kFiles + file}, {"kind", "bytes"}, {"bytes", 3 << 20}, {"announce", false}});
         },
         {kFiles + file}, 1 << 20},
        {"a zip bomb is not unpacked",
         [&] {
             // The fault comes first because its reply carries the archive's real sha256. With
             // that in the manifest the checksum matches, and the refusal has to come from looking
             // into the archive.
             const QJsonObject zip = wireFault({{"path", kFiles + file}, {"kind", "zip"}, {"bomb", 64 << 20}});
             serveManifest(manifest(file, zip.value("sha256").toString()));
         },
         {kFiles + file}},
        {"an archive of 20 001 entries is not unpacked",
         [&] {
             const QJsonObject zip = wireFault({{"path", kFiles + file}, {"kind", "zip"}, {"entries", 20001}});
             serveManifest(manifest(file, zip.value("sha256").toString()));
         },
         {kFiles + file}},
        {"a file name climbing up with ../", [] { serveManifest(manifest("../zarvek-1.3.0.zip", "00")); }, {}},
        {"a file name with a slash", [] { serveManifest(manifest("sub/zarvek-1.3.0.zip", "00")); }, {}},
        {"a file name with a backslash", [] { serveManifest(manifest("sub\\zarvek-1.3.0.zip", "00")); }, {}},
        {"a file name with percent signs", [] { serveManifest(manifest("%2e%2e%2fzarvek.zip", "00")); }, {}},
        {"a file name of two dots", [] { serveManifest(manifest("..", "00")); }, {}},
        {"a manifest redirected to another host",
         [] { wireServer().fault({{"path", "/app/linux/latest"}, {"status", 302}}); }, {}},
        {"an archive redirected to another host",
         [] {
             // The manifest is a normal one, so the archive is requested once; only the answer to
             // that request is a redirect.
             wireServer().control("POST", "/update", {{"version", "1.3.0"}});
             wireServer().fault({{"path", kFiles + "zarvek-1.3.0.zip"}, {"status", 302}});
         },
         {kFiles + "zarvek-1.3.0.zip"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset comes before arrange, which sets up the faults and the manifest for this row.
        server.reset();
        row.arrange();
        Box box;
        auto service = serviceIn(box, row.cap);
        awaitTask(service->checkNow());
        EXPECT_EQ(toString(service->state()).toStdString(), toString(row.end).toStdString());
        EXPECT_EQ(otherRequests(), row.requested);
        if (row.end == UpdateState::failed) {
            EXPECT_EQ(box.left(), QStringList{}) << "nothing stays in the update folder";
        } else {
            // The expected order is the directory's default sort by name.
            EXPECT_EQ(box.left(), (QStringList{"pending-1.3.0", "pending.json", "swap-attempts.json"}));
        }
    }
}

TEST(UpdaterOnTheWire, LeftoversOfAnEarlierRunGoAtTheNextStart) {
    Box box;
    QDir().mkpath(box.updates() + "/unpack-1.3.0/data");
    // There is a release folder but no pending.json beside it, so there is nothing for the start
    // to apply and the call returns false.
    QDir().mkpath(box.updates() + "/pending-1.3.0");
    // One leftover of each stage: a partial download, a finished archive and a half-unpacked
    // folder. The folders are made above because opening a file does not create them.
    for (const QString& name : {QStringLiteral("zarvek-1.3.0.zip.part"), QStringLiteral("zarvek-1.3.0.zip"),
                                QStringLiteral("unpack-1.3.0/data/app.so")}) {
        QFile f(box.updates() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    auto service = serviceIn(box);
    EXPECT_FALSE(awaitTask(service->applyPendingAtStartup()));
    // A complete unpacked release is kept by the pending rules of its own.
    EXPECT_EQ(box.left(), QStringList{"pending-1.3.0"});
}

}  // namespace

namespace {

TEST(UpdaterOnTheWire, AServiceGoingAwayMidDownloadLeavesNoPartialFile) {
    wireServer().reset();
    const QString file = QStringLiteral("zarvek-1.3.0.zip");
    wireServer().control("POST", "/update", {{"version", "1.3.0"}});
    // The slow answer keeps the download running long enough for the service to be destroyed in
    // the middle of it.
    wireFault({{"path", kFiles + file}, {"kind", "trickle"}});
    Box box;
    auto service = serviceIn(box);
    // The task starts running at once and is kept in a variable, so that it can outlive the
    // service and be awaited later.
    QCoro::Task<void> check = service->checkNow();
    // The .part file is the sign that the download is under way; destroying the service earlier
    // would test nothing.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(box.updates() + "/" + file + ".part"); }));
    service.reset();
    // The check must still come to an end with its service gone. The folder is looked at only
    // after that, when nothing can write to it any more.
    awaitTask(std::move(check));
    EXPECT_EQ(box.left(), QStringList{});
}

}  // namespace
