// The offline store's operations over a real folder.
#include "core/offline_store.h"
#include "docdb/database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// QCoro's waitFor never returns when the task throws, so the failure is caught
// inside and thrown again here.
template <class T>
T run(QCoro::Task<T>&& task) {
    // Starts empty, so T needs no default constructor; it is filled only when the task finishes
    // without throwing.
    std::optional<T> out;
    std::exception_ptr failure;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named local that outlives waitFor.
    auto guarded = [&]() -> QCoro::Task<> {
        try {
            out = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(guarded());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*out);
}
// The same for tasks without a result, which need their own overload because std::optional<void>
// does not exist.
void run(QCoro::Task<>&& task) {
    std::exception_ptr failure;
    auto guarded = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(guarded());
    if (failure)
        std::rethrow_exception(failure);
}

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Counts newline characters, so a last line without one is not counted. Gives -1 when the file
// cannot be opened, which no real count can equal.
qsizetype lineCount(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
}

struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    // Two levels that do not exist yet, so open() has to create the parent folders as well.
    QString support() const { return dir.filePath(QStringLiteral("support/deeper")); }
    QString dbPath() const { return native(support() + "/zarvek_offline/zarvek_offline.db"); }
    // Goes through run(), so a failed open reaches the test as an exception that EXPECT_ANY_THROW
    // can see.
    std::shared_ptr<OfflineStore> open() { return run(OfflineStore::open(support())); }
};

}  // namespace

TEST_F(Fixture, OpenCreatesOwnerOnlyFoldersAndTheFile) {
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->mediaDir(), native(support() + "/zarvek_offline/media"));
    EXPECT_TRUE(QFileInfo(store->mediaDir()).isDir());
    EXPECT_EQ(store->db().path(), dbPath());
    EXPECT_TRUE(QFileInfo::exists(dbPath()));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& folder : {dir.filePath(QStringLiteral("support")), support(), support() + "/zarvek_offline",
                                  support() + "/zarvek_offline/media"}) {
        // Qt reports the current user's rights in the User flags besides the Owner ones. They are
        // masked out, so what remains is owner, group and others, and any group or other bit fails
        // the comparison.
        const auto perms = QFileInfo(folder).permissions() &
                           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(perms, ownerOnly) << folder.toStdString();
    }
}

TEST_F(Fixture, ASecondInstanceCannotOpenTheStore) {
    auto first = open();
    EXPECT_ANY_THROW(open());
    // Dropping the only reference releases the store; the same folder must then open again, which
    // shows that the refusal came from the first instance and not from the folder.
    first.reset();
    EXPECT_TRUE(open());
}

TEST_F(Fixture, OpenFailsWhenTheFolderCannotBeMade) {
    // support() lies below this name, so a plain file here makes it impossible to create the path.
    QFile blocker(dir.filePath(QStringLiteral("support")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_ANY_THROW(open());
}

// Ids are stored as text keys but come back as numbers in numeric order. The keys sort as "-4",
// "0", "12", "3", "x", while cachedStepIds gives 3, 12: zero, negative and non-numeric keys are
// left out of the ids but stay in the collection.
TEST_F(Fixture, StepsAndTheirIds) {
    auto store = open();
    run(store->putStep(12, obj(R"({"id":12,"title":"o‘n ikki"})")));
    run(store->putStep(3, obj(R"({"id":3})")));
    run(store->putStep(0, obj(R"({"id":0})")));
    run(store->putStep(-4, obj(R"({"id":-4})")));
    // Written straight to the database, because putStep takes only integer ids.
    store->db().put(QStringLiteral("content"), QStringLiteral("x"), obj("{}"));
    EXPECT_EQ(run(store->cachedStepIds()), (QList<int>{3, 12}));
    EXPECT_EQ(run(store->step(12)), obj(R"({"id":12,"title":"o‘n ikki"})"));
    EXPECT_FALSE(run(store->step(13)));
    EXPECT_EQ(store->db().keys(QStringLiteral("content")),
              (QStringList{QStringLiteral("-4"), QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("3"),
                           QStringLiteral("x")}));
}

TEST_F(Fixture, AssetsOfAKindAndDeletingOutsideARange) {
    auto store = open();
    const QString media = store->mediaDir();
    auto file = [&](const char* name) {
        const QString path = media + QDir::separator() + QLatin1String(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    };
    struct Row {
        const char* id;
        const char* kind;
        std::optional<int> stepId;
        bool withFile;
        bool kept;  // after deleteAssetsOutside("VIDEO", 1, 5)
    };
    // The range 1 to 5 includes its ends: v-edge at 5 stays, v-low at 0 and v-high at 6 go. A
    // video without a step counts as outside, a record whose file is already missing is deleted
    // without an error, and a-out stays at step 9 because its kind differs.
    const Row rows[] = {
        {"v-in", "VIDEO", 3, true, true},       {"v-low", "VIDEO", 0, true, false},
        {"v-high", "VIDEO", 6, true, false},    {"v-edge", "VIDEO", 5, true, true},
        {"v-nostep", "VIDEO", {}, true, false}, {"v-gone-file", "VIDEO", 9, false, false},
        {"a-out", "AUDIO", 9, true, true},
    };
    QStringList videos;
    for (const Row& r : rows) {
        QJsonObject a{{QStringLiteral("kind"), QLatin1String(r.kind)}, {QStringLiteral("url"), QStringLiteral("u")}};
        if (r.stepId)
            a.insert(QStringLiteral("stepId"), *r.stepId);
        // The row without a file still gets a path, one that points at nothing.
        const QString path = r.withFile ? file(r.id) : media + QDir::separator() + QLatin1String(r.id);
        a.insert(QStringLiteral("path"), path);
        run(store->putAsset(QLatin1String(r.id), a));
    }
    QStringList kinds;
    for (const QJsonObject& a : run(store->assetsOfKind(QStringLiteral("VIDEO"))))
        kinds << QFileInfo(a.value(QStringLiteral("path")).toString()).fileName();
    // Each file is named after its asset id, so this list also shows that the assets come back
    // sorted by id and not in the order they were put.
    EXPECT_EQ(kinds, (QStringList{"v-edge", "v-gone-file", "v-high", "v-in", "v-low", "v-nostep"}));

    run(store->deleteAssetsOutside(QStringLiteral("VIDEO"), 1, 5));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(store->db().get(QStringLiteral("assets"), QLatin1String(r.id)).has_value(), r.kept);
        // A row that had no file can only be checked by its record.
        if (r.withFile) {
            EXPECT_EQ(QFile::exists(media + QDir::separator() + QLatin1String(r.id)), r.kept);
        }
    }
}

// The record must outlive a failed file removal; without it nothing in the store would still point
// at what was left on disk.
TEST_F(Fixture, AFileThatCannotBeDeletedStopsTheCleanUp) {
    auto store = open();
    const QString stuck = store->mediaDir() + QDir::separator() + "stuck";
    ASSERT_TRUE(QDir().mkdir(stuck));  // a folder cannot be removed as a file
    // Step 9 is outside 1 to 5, so the clean-up has to try this path.
    run(store->putAsset(QStringLiteral("a"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("VIDEO")},
                                                        {QStringLiteral("stepId"), 9},
                                                        {QStringLiteral("path"), stuck}}));
    EXPECT_ANY_THROW(run(store->deleteAssetsOutside(QStringLiteral("VIDEO"), 1, 5)));
    EXPECT_TRUE(store->db().get(QStringLiteral("assets"), QStringLiteral("a")));
}

TEST_F(Fixture, StateAndQueuesArePerStudentAndSurviveReopening) {
    {
        // The inner block ends this store's life before the next open, which would fail while the
        // first instance is held.
        auto store = open();
        run(store->putState(QStringLiteral("u1"), QStringLiteral("meta"), obj(R"({"deviceId":"d1"})")));
        run(store->putState(QStringLiteral("u1"), QStringLiteral("resp_x"), obj(R"({"@only":{"a":1}})")));
        run(store->putQueueItem(QStringLiteral("u1"), QStringLiteral("video:4"), obj(R"({"type":"video"})")));
        run(store->putQueueItem(QStringLiteral("u1"), QStringLiteral("journal:c"), obj(R"({"type":"journal"})")));
        run(store->putQueueItem(QStringLiteral("u2"), QStringLiteral("vocab:1"), obj(R"({"type":"vocab"})")));
    }
    auto store = open();
    EXPECT_EQ(run(store->state(QStringLiteral("u1"), QStringLiteral("meta"))), obj(R"({"deviceId":"d1"})"));
    EXPECT_EQ(run(store->state(QStringLiteral("u1"), QStringLiteral("resp_x"))), obj(R"({"@only":{"a":1}})"));
    EXPECT_FALSE(run(store->state(QStringLiteral("u2"), QStringLiteral("meta"))));
    const auto items = run(store->queueItems(QStringLiteral("u1")));
    ASSERT_EQ(items.size(), 2);
    // Items are ordered by key, not by time: "video:4" was queued first but comes second.
    EXPECT_EQ(items[0].first, QStringLiteral("journal:c"));
    EXPECT_EQ(items[1].first, QStringLiteral("video:4"));
    EXPECT_EQ(items[1].second, obj(R"({"type":"video"})"));
    EXPECT_EQ(run(store->queueLength(QStringLiteral("u1"))), 2);
    EXPECT_EQ(run(store->queueLength(QStringLiteral("u2"))), 1);
    EXPECT_EQ(run(store->queueLength(QStringLiteral("nobody"))), 0);
}

// The file's line count shows what a deletion writes. Nine keys are passed, "practice:0" to
// "practice:7" and one that does not exist, and the file must grow by exactly eight lines, so the
// missing key neither fails nor leaves a trace. The other student's "practice:0" has to stay.
TEST_F(Fixture, DeletingQueueItemsIsOneTransaction) {
    auto store = open();
    for (int i = 0; i < 60; ++i)
        run(store->putStep(i + 1, obj("{}")));
    for (int i = 0; i < 8; ++i)
        run(store->putQueueItem(QStringLiteral("u"), QStringLiteral("practice:%1").arg(i), obj("{}")));
    run(store->putQueueItem(QStringLiteral("v"), QStringLiteral("practice:0"), obj("{}")));
    const qsizetype before = lineCount(dbPath());
    QStringList keys;
    for (const auto& item : run(store->queueItems(QStringLiteral("u"))))
        keys << item.first;
    keys << QStringLiteral("practice:missing");
    run(store->deleteQueueItems(QStringLiteral("u"), keys));
    EXPECT_EQ(run(store->queueLength(QStringLiteral("u"))), 0);
    EXPECT_EQ(run(store->queueLength(QStringLiteral("v"))), 1);
    EXPECT_EQ(lineCount(dbPath()), before + 8);
    // The old store is released before the assignment, because open() on the right-hand side runs
    // while store would still hold the folder.
    store.reset();
    store = open();
    EXPECT_EQ(run(store->queueLength(QStringLiteral("u"))), 0);
    EXPECT_EQ(run(store->cachedStepIds()).size(), 60);
}

TEST(NewClientId, IsARandomVersion4Uuid) {
    // The third group starts with the version digit 4 and the fourth with the variant, one of 8,
    // 9, a or b.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newClientId();
        // 32 hex digits and 4 dashes. The length also rules out a trailing newline, which $ in the
        // pattern would let through.
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set keeps one copy of equal ids, so a single repeat would leave 999.
    EXPECT_EQ(seen.size(), 1000);
}

int main(int argc, char** argv) {
    // waitFor runs a Qt event loop, which needs an application object, so the tests have their own
    // main that creates it first.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
