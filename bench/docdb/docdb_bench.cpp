// The document database beside SQLite (WAL, one transaction per write, the
// same JSON values) on data shaped like a full ladder: 2000 step records of
// about 10 KB and 50 000 asset records.
#include "damaged_copies.h"
#include "full_store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The store the write and delete benchmarks fill. It is apart from "content" and "assets", so they
// can empty it again without touching the base data.
const QString kQueue = QStringLiteral("queue_u1");
using full_store::data;
using full_store::kSteps;
using full_store::queueItem;

// Created on first use and removed with its contents when the process ends. Both databases live in
// it, so they are measured on the same file system.
QTemporaryDir& folder() {
    // Beside the working folder, not in /tmp, which may live in memory.
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/docdb-bench-XXXXXX"));
    return dir;
}

// --- the document database ---

QString docdbPath() {
    return folder().filePath(QStringLiteral("full.db"));
}

// Writes the file once per process; later benchmarks open the same one. A benchmark that adds
// records therefore has to take them out again, or those after it measure a larger file.
void buildDocdb() {
    static bool built = false;
    if (built)
        return;
    built = true;
    full_store::write(docdbPath());
}

// --- SQLite ---

QString sqlitePath() {
    return folder().filePath(QStringLiteral("full.sqlite"));
}

// A step reports success as a row or as done, not as OK, so all three pass. Anything else ends the
// process, so no benchmark goes on to time a database that is in an unknown state.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        abort();
    }
}

// The WAL mode is stored in the database file, but the synchronous level belongs to the connection
// and has to be set again on every open.
sqlite3* openSqlite(const char* synchronous) {
    sqlite3* db = nullptr;
    check(sqlite3_open(sqlitePath().toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, (QByteArray("PRAGMA synchronous=") + synchronous).constData(), nullptr, nullptr, nullptr), db);
    return db;
}

// Finalizes at the end of its scope. SQLite refuses to close a connection that still has
// statements, which is why the callers keep theirs in an inner block that ends before
// sqlite3_close.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db); }
    ~Stmt() { sqlite3_finalize(s); }
};

void bindText(sqlite3_stmt* s, int i, const QByteArray& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy. The callers pass temporaries that are gone
    // before the statement is stepped.
    sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Expects a statement whose parameters are store, key and value in this order. Turning the object
// into JSON text happens here, so it is part of every timed write.
void sqlitePut(sqlite3* db, sqlite3_stmt* put, const QString& store, const QString& key, const QJsonObject& v) {
    bindText(put, 1, store.toUtf8());
    bindText(put, 2, key.toUtf8());
    bindText(put, 3, QJsonDocument(v).toJson(QJsonDocument::Compact));
    check(sqlite3_step(put), db);
    // Without the reset the statement could not take new bindings for the next record.
    sqlite3_reset(put);
}

void buildSqlite() {
    static bool built = false;
    // The table is created without IF NOT EXISTS, so a second pass over the same file would fail
    // in check and abort; the flag prevents that.
    if (built)
        return;
    built = true;
    sqlite3* db = openSqlite("NORMAL");
    check(sqlite3_exec(db,
                       "CREATE TABLE records(store TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
                       " PRIMARY KEY(store, key))",
                       nullptr, nullptr, nullptr),
          db);
    // One transaction around the whole fill. Otherwise each of the 52 000 inserts would be a
    // commit of its own.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    {
        Stmt put(db, "INSERT OR REPLACE INTO records VALUES(?,?,?)");
        for (const auto& [k, v] : data().steps)
            sqlitePut(db, put.s, QStringLiteral("content"), k, v);
        for (const auto& [k, v] : data().assets)
            sqlitePut(db, put.s, QStringLiteral("assets"), k, v);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

using Memory = std::map<QString, std::map<QString, QJsonObject>>;

// Every row read and its value parsed into memory, as the document database holds it.
std::unique_ptr<Memory> sqliteLoad() {
    auto mem = std::make_unique<Memory>();
    sqlite3* db = openSqlite("NORMAL");
    {
        Stmt all(db, "SELECT store, key, value FROM records");
        while (sqlite3_step(all.s) == SQLITE_ROW) {
            const auto text = [&](int c) {
                // Wraps SQLite's own buffer without copying it. The bytes are valid until the next
                // step, and each row is converted and parsed before the loop gets there.
                return QByteArray::fromRawData(reinterpret_cast<const char*>(sqlite3_column_text(all.s, c)),
                                               sqlite3_column_bytes(all.s, c));
            };
            (*mem)[QString::fromUtf8(text(0))][QString::fromUtf8(text(1))] = QJsonDocument::fromJson(text(2)).object();
        }
    }
    sqlite3_close(db);
    return mem;
}

// --- open ---

void BM_Open_Docdb(benchmark::State& state) {
    // Called before the loop, so building the file is not in the measured time.
    buildDocdb();
    for (auto _ : state) {
        auto db = docdb::Database::open(docdbPath());
        benchmark::DoNotOptimize(db->count(QStringLiteral("assets")));
        state.PauseTiming();
        // Closing is left out of the time. Without this explicit reset the database would be
        // destroyed at the end of the loop body, with the clock running.
        db.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(QFileInfo(docdbPath()).size()) / 1e6;
}
BENCHMARK(BM_Open_Docdb)->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening and then reading every record once in its parsed form.
void BM_OpenAndParseAll_Docdb(benchmark::State& state) {
    buildDocdb();
    for (auto _ : state) {
        auto db = docdb::Database::open(docdbPath());
        benchmark::DoNotOptimize(db->records(QStringLiteral("content")).size());
        benchmark::DoNotOptimize(db->records(QStringLiteral("assets")).size());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndParseAll_Docdb)->Unit(benchmark::kMillisecond)->Iterations(10);

// Times the connection's opening and closing and the parsing of every value; just the freeing of
// the map is left out. As all values are parsed, the closer counterpart is the benchmark that
// opens and parses everything.
void BM_Open_Sqlite(benchmark::State& state) {
    buildSqlite();
    for (auto _ : state) {
        auto mem = sqliteLoad();
        benchmark::DoNotOptimize(mem->size());
        state.PauseTiming();
        mem.reset();
        state.ResumeTiming();
    }
    // Closing the last connection moves the WAL back into the main file, so this size covers all
    // the rows.
    state.counters["file_MB"] = double(QFileInfo(sqlitePath()).size()) / 1e6;
}
BENCHMARK(BM_Open_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(10);

long residentBytes() {
    // Hands freed heap pages back first; otherwise memory released earlier would still count as
    // resident.
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> parts = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages: 5000 pages of 4096 bytes give 20
    // 480 000 bytes. A missing field reads as 0.
    return parts.value(1).toLong() * sysconf(_SC_PAGESIZE);
}

// Resident memory held after opening, against the size of the file.
void BM_Memory_Docdb(benchmark::State& state) {
    buildDocdb();
    double ratio = 0;
    for (auto _ : state) {
        const long before = residentBytes();
        auto db = docdb::Database::open(docdbPath());
        // Taken while db is still alive, as it is destroyed at the end of the round. Growth of 30
        // MB over a file of 25 MB gives a ratio of 1.2.
        const long after = residentBytes();
        ratio = double(after - before) / double(QFileInfo(docdbPath()).size());
    }
    state.counters["rss_over_file"] = ratio;
}
// A single round, because the counter keeps the last ratio and a later opening could reuse memory
// the process already holds. The time shown includes both heap trims; the counter is the result
// that matters.
BENCHMARK(BM_Memory_Docdb)->Unit(benchmark::kMillisecond)->Iterations(1);

// The finder over the asset index, as the manifest pass runs it.
void BM_FindVideos_Docdb(benchmark::State& state) {
    buildDocdb();
    // Opened once outside the loop, so the rounds time the search and not the opening.
    auto db = docdb::Database::open(docdbPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(db->find(QStringLiteral("assets"), QStringLiteral("kind"), QStringLiteral("VIDEO")).size());
}
BENCHMARK(BM_FindVideos_Docdb)->Unit(benchmark::kMillisecond)->Iterations(10);

// The differential check of the test, on many more damaged copies.
void BM_DamagedCopies(benchmark::State& state) {
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/docdb-damage-XXXXXX"));
    const QByteArray source = damaged::realFile(dir.path());
    // The seeds are fixed, 1000 to 3999 over the 3000 rounds, so a copy that differs can be made
    // again from its number.
    int seed = 1000, mismatches = 0;
    for (auto _ : state) {
        const QByteArray copy = damaged::damage(source, quint32(seed++));
        const damaged::Kept want = damaged::reference(copy);
        const damaged::Kept got = damaged::opened(copy, dir.path());
        // A difference in any of the three outcomes counts as a mismatch. It is printed and
        // counted but does not stop the run, so one pass shows all the seeds that differ.
        if (got.fails != want.fails || got.rewritten != want.rewritten || got.compacted != want.compacted) {
            ++mismatches;
            // The seed has already moved on: the copy made with 1000 is reported when seed is
            // 1001.
            fprintf(stderr, "damaged copy %d differs\n", seed - 1);
        }
    }
    state.counters["mismatches"] = mismatches;
}
BENCHMARK(BM_DamagedCopies)->Unit(benchmark::kMillisecond)->Iterations(3000);

// --- one queue write ---

template <bool Sync>
void BM_Write_Docdb(benchmark::State& state) {
    buildDocdb();
    docdb::Options o;
    o.syncEachCommit = Sync;
    auto db = docdb::Database::open(docdbPath(), o);
    // Gives every write a key of its own, so each put adds a record instead of replacing one, and
    // afterwards tells how many there are to remove.
    int i = 0;
    for (auto _ : state)
        db->put(kQueue, QStringLiteral("practice:%1").arg(i), queueItem(i)), ++i;
    // Takes out what the loop wrote: after three rounds, practice:0 to practice:2. The library may
    // call this function several times with growing round counts, and each call has to start from
    // an empty queue.
    docdb::Transaction t;
    for (int j = 0; j < i; ++j)
        t.remove(kQueue, QStringLiteral("practice:%1").arg(j));
    db->commit(t);
    db->compact();
}
// The same code with syncEachCommit off and on, to be read beside SQLite's NORMAL and FULL.
BENCHMARK(BM_Write_Docdb<false>)->Name("BM_Write_Docdb_flush")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write_Docdb<true>)->Name("BM_Write_Docdb_fsync")->Unit(benchmark::kMicrosecond);

// In WAL mode NORMAL does not sync the log at each commit, while FULL does, so the two callers
// show the price of a durable write.
void sqliteWrites(benchmark::State& state, const char* synchronous) {
    buildSqlite();
    sqlite3* db = openSqlite(synchronous);
    {
        // Prepared once before the loop, so parsing the SQL is not part of a write's time.
        Stmt put(db, "INSERT OR REPLACE INTO records VALUES(?,?,?)");
        int i = 0;
        for (auto _ : state) {
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            sqlitePut(db, put.s, kQueue, QStringLiteral("practice:%1").arg(i), queueItem(i));
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            ++i;
        }
        // The store name is spelled out in the SQL and has to change together with kQueue, or the
        // queue rows would stay for the later benchmarks.
        check(sqlite3_exec(db, "DELETE FROM records WHERE store='queue_u1'", nullptr, nullptr, nullptr), db);
    }
    sqlite3_close(db);
}
void BM_Write_Sqlite_normal(benchmark::State& state) { sqliteWrites(state, "NORMAL"); }
void BM_Write_Sqlite_full(benchmark::State& state) { sqliteWrites(state, "FULL"); }
BENCHMARK(BM_Write_Sqlite_normal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write_Sqlite_full)->Unit(benchmark::kMicrosecond);

// --- deleting 500 queue keys in one transaction ---

void BM_Delete500_Docdb(benchmark::State& state) {
    buildDocdb();
    auto db = docdb::Database::open(docdbPath());
    for (auto _ : state) {
        // Each round needs 500 records to delete; putting them in is not timed.
        state.PauseTiming();
        docdb::Transaction fill;
        for (int i = 0; i < 500; ++i)
            fill.put(kQueue, QStringLiteral("practice:%1").arg(i), queueItem(i));
        db->commit(fill);
        state.ResumeTiming();
        // Collecting the 500 keys is timed along with the commit, just as the SQLite side times
        // binding them.
        docdb::Transaction gone;
        for (int i = 0; i < 500; ++i)
            gone.remove(kQueue, QStringLiteral("practice:%1").arg(i));
        db->commit(gone);
    }
    // The 30 rounds put and removed 15 000 records. Compacting at the end keeps their traces from
    // weighing on the benchmarks that follow.
    db->compact();
}
// Few enough rounds that the deletions never reach the compaction threshold.
BENCHMARK(BM_Delete500_Docdb)->Unit(benchmark::kMicrosecond)->Iterations(30);

void BM_Delete500_Sqlite(benchmark::State& state) {
    buildSqlite();
    sqlite3* db = openSqlite("NORMAL");
    {
        Stmt put(db, "INSERT OR REPLACE INTO records VALUES(?,?,?)");
        Stmt del(db, "DELETE FROM records WHERE store=? AND key=?");
        for (auto _ : state) {
            state.PauseTiming();
            // The refill has its own transaction, committed before the clock resumes, so the timed
            // one holds nothing but deletions.
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            for (int i = 0; i < 500; ++i)
                sqlitePut(db, put.s, kQueue, QStringLiteral("practice:%1").arg(i), queueItem(i));
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            state.ResumeTiming();
            // One transaction with a step per key, matching the 500 removals in a single commit on
            // the other side.
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            for (int i = 0; i < 500; ++i) {
                bindText(del.s, 1, kQueue.toUtf8());
                bindText(del.s, 2, QStringLiteral("practice:%1").arg(i).toUtf8());
                check(sqlite3_step(del.s), db);
                sqlite3_reset(del.s);
            }
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_Delete500_Sqlite)->Unit(benchmark::kMicrosecond)->Iterations(30);

// --- compaction (SQLite: VACUUM, its rewrite of the whole file) ---

void BM_Compact_Docdb(benchmark::State& state) {
    // Nothing is written between the rounds, so each one compacts the same live records.
    buildDocdb();
    auto db = docdb::Database::open(docdbPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(db->compact());
}
BENCHMARK(BM_Compact_Docdb)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Compact_Sqlite(benchmark::State& state) {
    buildSqlite();
    // No transaction is opened here, since VACUUM fails inside one.
    sqlite3* db = openSqlite("NORMAL");
    for (auto _ : state)
        check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}
BENCHMARK(BM_Compact_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Each benchmark builds the data it needs on its first call, so any of them can also be run alone
// with a filter.
BENCHMARK_MAIN();
