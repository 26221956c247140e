// An embedded document database: named stores of string-keyed JSON objects,
// all held in memory in key order, kept on disk in one append-only file of
// JSON lines (format in format.h and line_codec.h). Every change is a
// transaction that appends its lines; obsolete lines are dropped by rewriting
// the file (compaction) once they pass a threshold. Opening repairs a damaged
// file. One process at a time: the file is guarded by a lock file beside it.
// Reads give parsed copies. Not thread-safe; transactions complete before commit() returns, so they run
// one at a time in the order they were started.
#pragma once

#include "docdb/file_ops.h"
#include "docdb/store_index.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QFile;
class QLockFile;

namespace docdb {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Record = std::pair<QString, QJsonObject>;

// Changes applied together. Several changes to one record keep its last one.
class Transaction {
public:
    void put(const QString& store, const QString& key, const QJsonObject& value);
    void remove(const QString& store, const QString& key);
    bool isEmpty() const { return m_changes.isEmpty(); }

private:
    friend class Database;
    struct Change {
        QString store;
        QString key;
        std::optional<QJsonObject> value;  // none: delete
    };
    void add(Change change);
    QList<Change> m_changes;
    QHash<QString, qsizetype> m_index;  // store + '\0' + key
};

// Places where a test can make the file work fail (return false) or stop the
// process: an append (half of its bytes are written first), and each step of a
// compaction.
enum class FaultPoint {
    Append,
    CompactionStarted,   // temporary file created, nothing written
    CompactionBatch,     // a batch of lines written
    CompactionWritten,   // every line written, not yet on disk
    CompactionSynced,    // temporary file on disk, not yet renamed
    CompactionRenamed,   // renamed over the database file, folder not synced
};
using FaultHook = std::function<bool(FaultPoint)>;

struct Options {
    // Also push every commit to the disk (fdatasync), not only to the system.
    // Without it a commit survives a crash of the program, and a power cut
    // can lose the last commits but never corrupt earlier ones (a torn tail
    // is dropped at the next open). Compaction always syncs.
    bool syncEachCommit = false;
    FaultHook faultHook;
};

class Database {
public:
    // Opens or creates the file at path (its folder must exist), repairing it
    // when damaged. Throws Error when it cannot be read, created or locked, or
    // holds lines no repair can read.
    static std::unique_ptr<Database> open(const QString& path, Options options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::optional<QJsonObject> get(const QString& store, const QString& key) const;
    QList<Record> records(const QString& store) const;
    QStringList keys(const QString& store) const;
    qsizetype count(const QString& store) const;
    // Records whose field equals value (a missing field equals undefined), in key order.
    QList<Record> find(const QString& store, const QString& field, const QJsonValue& value) const;
    // Every record with only the named top-level fields (those it has), in key
    // order: a pass over a whole store that reads little of each record.
    QList<Record> fields(const QString& store, const QStringList& names) const;

    void put(const QString& store, const QString& key, const QJsonObject& value);
    void remove(const QString& store, const QString& key);
    // Applies the changes to memory and appends their lines. A failure to write
    // is logged and remembered (degraded()); the change stays in memory.
    void commit(const Transaction& transaction);
    // Rewrites the file with only the live records. False when it failed (the
    // old file is then still whole).
    bool compact();

    QString path() const { return m_path; }
    QString tempPath() const;
    qint64 lineCount() const { return m_lines; }
    qint64 obsoleteCount() const { return m_obsolete; }
    // A write to the file failed during this run.
    bool degraded() const { return m_degraded; }

private:
    // Records are held as their stored text, parsed when read. The texts read
    // at open stay in the one buffer the file was loaded into; the index holds
    // only their positions.
    using Store = index::Store;
    struct LoadState;
    struct Pending;
    enum class Flow { Go, Stop };

    Database(const QString& path, Options options);
    void openFile();
    void load(QByteArrayView data, bool fallback, LoadState& st);
    Flow loadLine(QByteArrayView bytes, bool first, bool strict, LoadState& st);
    void checkValues(LoadState& st);
    void applyLines(LoadState& st);
    Store& store(const QString& name);
    const Store* findStore(const QString& name) const;
    bool appendLines(const QByteArray& lines);
    bool fault(FaultPoint point) const;
    void closeAppend();
    bool needsCompaction() const;

    QString m_path;
    Options m_options;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QFile> m_append;
    fileops::FileBytes m_file;  // the file as read at open, which most record texts point into
    std::map<QString, Store> m_stores;
    qint64 m_lines = 0;
    qint64 m_obsolete = 0;
    qint64 m_goodSize = 0;     // file size after the last whole write
    bool m_cutBack = false;    // an append failed part way: cut the file back first
    bool m_endsClean = true;   // the file ends with a line end (or is empty)
    bool m_degraded = false;
};

}  // namespace docdb
