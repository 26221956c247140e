#include "docdb/database.h"

#include "docdb/file_ops.h"
#include "docdb/line_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QUtf8StringView>
#include <cstring>

Q_LOGGING_CATEGORY(lcDocdb, "zarvek.docdb", QtDebugMsg)

namespace docdb {
namespace {

// Compaction writes its lines in batches of about this many bytes.
constexpr qsizetype kBatchBytes = 5'000'000;
// Records up to this size keep their parsed form once read.
constexpr qsizetype kKeepParsedBytes = 1024;

QString indexKey(const QString& store, const QString& key) {
    return store + QChar(0) + key;
}

bool endsWithLineEnd(const QByteArray& data) {
    return data.isEmpty() || data.endsWith('\n') || data.endsWith('\r');
}

}  // namespace

struct Database::LoadState {
    bool headerRead = false;
    bool damaged = false;
    qint64 lines = 0;
    qint64 obsolete = 0;
};

// --- Transaction ---

void Transaction::add(Change change) {
    const QString id = indexKey(change.store, change.key);
    const auto it = m_index.constFind(id);
    if (it != m_index.constEnd()) {
        m_changes[*it].value = std::move(change.value);
        return;
    }
    m_index.insert(id, m_changes.size());
    m_changes.push_back(std::move(change));
}

void Transaction::put(const QString& store, const QString& key, const QJsonObject& value) {
    add({store, key, value});
}

void Transaction::remove(const QString& store, const QString& key) {
    add({store, key, std::nullopt});
}

// --- Opening ---

Database::Database(const QString& path, Options options) : m_path(path), m_options(std::move(options)) {}

Database::~Database() {
    closeAppend();
}

QString Database::tempPath() const {
    const QFileInfo info(m_path);
    return info.dir().filePath(QLatin1Char('~') + info.fileName());
}

std::unique_ptr<Database> Database::open(const QString& path, Options options) {
    std::unique_ptr<Database> db(new Database(path, std::move(options)));
    db->m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale, never its age.
    db->m_lock->setStaleLockTime(0);
    if (!db->m_lock->tryLock(0)) {
        if (db->m_lock->error() == QLockFile::LockFailedError)
            throw Error("the database is in use by another process");
        throw Error("cannot create the database's lock file");
    }
    db->openFile();
    return db;
}

void Database::openFile() {
    QFile file(m_path);
    if (!file.exists()) {
        const QString temp = tempPath();
        QString why;
        if (QFile::exists(temp)) {
            // An older compaction was cut off after removing the database file.
            if (!fileops::replaceFile(temp, m_path, &why))
                throw Error("cannot move the compaction file into place: " + why.toStdString());
        } else if (!file.open(QIODevice::WriteOnly)) {
            throw Error("cannot create the database file: " + file.errorString().toStdString());
        }
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        throw Error("cannot read the database file: " + file.errorString().toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error("cannot read the database file: " + file.errorString().toStdString());
    file.close();

    LoadState st;
    const bool utf8 = QUtf8StringView(data).isValidUtf8();
    load(data, !utf8, st);
    if (!utf8)
        st.damaged = true;
    m_goodSize = data.size();
    m_endsClean = endsWithLineEnd(data);
    data = QByteArray();

    if (st.damaged && !st.headerRead) {
        // Nothing readable to keep: start again from an empty file.
        qCDebug(lcDocdb) << "database file has no readable header; starting empty";
        m_stores.clear();
        QFile::remove(m_path);
        QFile fresh(m_path);
        if (!fresh.open(QIODevice::WriteOnly))
            throw Error("cannot recreate the database file: " + fresh.errorString().toStdString());
        fresh.close();
        m_goodSize = 0;
        m_endsClean = true;
        st.lines = 0;
        st.obsolete = 0;
    }
    m_lines = st.lines;
    m_obsolete = st.obsolete;
    if (st.headerRead && (st.damaged || needsCompaction())) {
        if (st.damaged)
            qCDebug(lcDocdb) << "database file was damaged; rewriting it";
        compact();
    }
    if (!st.headerRead) {
        QByteArray header;
        codec::appendHeaderLine(header);
        ++m_lines;
        appendLines(header);
    }
}

bool Database::load(const QByteArray& data, bool fallback, LoadState& st) {
    const char* p = data.constData();
    const qsizetype n = data.size();
    bool first = true;
    if (!fallback) {
        qsizetype pos = 0;
        while (pos < n) {
            const char* nl = static_cast<const char*>(std::memchr(p + pos, '\n', n - pos));
            qsizetype end = nl ? nl - p : n;
            qsizetype next = nl ? end + 1 : n;
            if (const char* cr = static_cast<const char*>(std::memchr(p + pos, '\r', end - pos))) {
                end = cr - p;
                next = (end + 1 < n && p[end + 1] == '\n') ? end + 2 : end + 1;
            }
            if (loadLine(QByteArrayView(p + pos, end - pos), first, false, st) == Flow::Stop)
                return true;
            first = false;
            pos = next;
        }
        return true;
    }
    // Not UTF-8: every piece between line ends that decodes is read on its own.
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        const QByteArrayView piece(p + pos, end - pos);
        pos = end + 1;
        if (piece.isEmpty() || !QUtf8StringView(piece.data(), piece.size()).isValidUtf8())
            continue;
        if (loadLine(piece, first, true, st) == Flow::Stop)
            return true;
        first = false;
    }
    return true;
}

Database::Flow Database::loadLine(QByteArrayView bytes, bool first, bool strict, LoadState& st) {
    ++st.lines;
    const codec::Line line = codec::parseLine(bytes);
    if (line.kind == codec::Line::Invalid && strict)
        throw Error("the database file holds a line that is not JSON");
    if (first) {
        if (line.hasVersion) {
            st.headerRead = true;
            return Flow::Go;
        }
        if (line.kind == codec::Line::NotObject && !line.isNull)
            throw Error("the database file does not begin with an object");
        st.damaged = true;
        return Flow::Stop;
    }
    switch (line.kind) {
    case codec::Line::Invalid:
        st.damaged = true;
        return Flow::Go;
    case codec::Line::NotObject:
        throw Error("the database file holds a line that is not an object");
    case codec::Line::Header:
        return Flow::Go;
    case codec::Line::Other:
        st.damaged = true;
        return Flow::Stop;
    case codec::Line::Record:
        break;
    }
    if (line.bad) {
        if (strict)
            throw Error("the database file holds a record line without a value");
        st.damaged = true;
        return Flow::Go;
    }
    Store& store = m_stores[line.store];
    const auto it = store.find(line.key);
    if (it != store.end()) {
        ++st.obsolete;
        if (line.deleted)
            store.erase(it);
        else
            it->second = Entry{line.valueText, std::nullopt};
    } else if (!line.deleted) {
        store.emplace(line.key, Entry{line.valueText, std::nullopt});
    }
    return Flow::Go;
}

// --- Reading ---

QJsonObject Database::valueOf(const Entry& entry) {
    if (entry.parsed)
        return *entry.parsed;
    QJsonObject value = codec::decodeValue(entry.text);
    if (entry.text.size() <= kKeepParsedBytes)
        entry.parsed = value;
    return value;
}

std::optional<QJsonObject> Database::get(const QString& store, const QString& key) const {
    const auto s = m_stores.find(store);
    if (s == m_stores.end())
        return std::nullopt;
    const auto it = s->second.find(key);
    if (it == s->second.end())
        return std::nullopt;
    return valueOf(it->second);
}

QList<Record> Database::records(const QString& store) const {
    QList<Record> out;
    const auto s = m_stores.find(store);
    if (s == m_stores.end())
        return out;
    out.reserve(qsizetype(s->second.size()));
    for (const auto& [key, entry] : s->second)
        out.push_back({key, valueOf(entry)});
    return out;
}

QStringList Database::keys(const QString& store) const {
    QStringList out;
    const auto s = m_stores.find(store);
    if (s == m_stores.end())
        return out;
    out.reserve(qsizetype(s->second.size()));
    for (const auto& entry : s->second)
        out.push_back(entry.first);
    return out;
}

qsizetype Database::count(const QString& store) const {
    const auto s = m_stores.find(store);
    return s == m_stores.end() ? 0 : qsizetype(s->second.size());
}

QList<Record> Database::find(const QString& store, const QString& field, const QJsonValue& value) const {
    QList<Record> out;
    const auto s = m_stores.find(store);
    if (s == m_stores.end())
        return out;
    for (const auto& [key, entry] : s->second) {
        QJsonObject record = valueOf(entry);
        if (record.value(field) == value)
            out.push_back({key, std::move(record)});
    }
    return out;
}

// --- Writing ---

void Database::put(const QString& store, const QString& key, const QJsonObject& value) {
    Transaction t;
    t.put(store, key, value);
    commit(t);
}

void Database::remove(const QString& store, const QString& key) {
    Transaction t;
    t.remove(store, key);
    commit(t);
}

bool Database::needsCompaction() const {
    return m_obsolete > 5 && double(m_obsolete) > 0.2 * double(m_lines);
}

void Database::commit(const Transaction& transaction) {
    QByteArray lines;
    for (const Transaction::Change& change : transaction.m_changes) {
        Store& store = m_stores[change.store];
        const auto it = store.find(change.key);
        const bool had = it != store.end();
        if (!change.value && !had)
            continue;
        ++m_lines;
        if (had)
            ++m_obsolete;
        if (change.value) {
            Entry entry{codec::encodeValue(*change.value), std::nullopt};
            if (entry.text.size() <= kKeepParsedBytes)
                entry.parsed = *change.value;
            codec::appendRecordLine(lines, change.store, change.key, &entry.text);
            if (had)
                it->second = std::move(entry);
            else
                store.emplace(change.key, std::move(entry));
        } else {
            store.erase(it);
            codec::appendRecordLine(lines, change.store, change.key, nullptr);
        }
    }
    if (lines.isEmpty())
        return;
    appendLines(lines);
    if (needsCompaction())
        compact();
}

bool Database::fault(FaultPoint point) const {
    return !m_options.faultHook || m_options.faultHook(point);
}

namespace {
constexpr auto kInjected = "injected failure";
}

void Database::closeAppend() {
    if (m_append) {
        m_append->close();
        m_append.reset();
    }
}

bool Database::appendLines(const QByteArray& lines) {
    QByteArray bytes;
    if (m_cutBack) {
        // Drop the torn end of the failed append so the next line starts on
        // a line of its own; if that fails, a line end does the same.
        closeAppend();
        if (QFile::resize(m_path, m_goodSize)) {
            m_cutBack = false;
        } else {
            bytes.append('\n');
        }
    }
    if (!m_endsClean && bytes.isEmpty())
        bytes.append('\n');
    bytes.append(lines);

    QString why;
    if (!m_append) {
        m_append = std::make_unique<QFile>(m_path);
        if (!m_append->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            why = m_append->errorString();
            m_append.reset();
        }
    }
    bool ok = false;
    if (m_append) {
        if (!fault(FaultPoint::Append)) {
            m_append->write(bytes.constData(), bytes.size() / 2);
            why = QLatin1String(kInjected);
        } else if (m_append->write(bytes) != bytes.size()) {
            why = m_append->errorString();
        } else if (m_options.syncEachCommit && !fileops::syncFile(*m_append)) {
            why = QStringLiteral("sync failed");
        } else {
            ok = true;
        }
    }
    if (ok) {
        m_goodSize = m_append->size();
        m_cutBack = false;
        m_endsClean = true;
        return true;
    }
    qCDebug(lcDocdb) << "appending to the database file failed:" << why;
    m_degraded = true;
    // Unless the file was cut back already, its end may now hold a torn line.
    m_cutBack = true;
    closeAppend();
    return false;
}

bool Database::compact() {
    closeAppend();
    const QString temp = tempPath();
    QString why;
    qint64 written = 0;
    qint64 lines = 0;
    auto injected = [&](FaultPoint point) {
        if (fault(point))
            return false;
        why = QLatin1String(kInjected);
        return true;
    };
    bool ok = [&] {
        if (QFile::exists(temp) && !QFile::remove(temp)) {
            why = QStringLiteral("cannot remove the old compaction file");
            return false;
        }
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = out.errorString();
            return false;
        }
        if (injected(FaultPoint::CompactionStarted))
            return false;
        QByteArray buffer;
        buffer.reserve(kBatchBytes + 64 * 1024);
        auto flush = [&] {
            if (out.write(buffer) != buffer.size()) {
                why = out.errorString();
                return false;
            }
            written += buffer.size();
            buffer.clear();
            return true;
        };
        codec::appendHeaderLine(buffer);
        ++lines;
        for (const auto& [name, store] : m_stores) {
            for (const auto& [key, entry] : store) {
                codec::appendRecordLine(buffer, name, key, &entry.text);
                ++lines;
                if (buffer.size() > kBatchBytes) {
                    if (!flush() || injected(FaultPoint::CompactionBatch))
                        return false;
                }
            }
        }
        if (!flush() || injected(FaultPoint::CompactionWritten))
            return false;
        if (!fileops::syncFile(out)) {
            why = QStringLiteral("sync failed");
            return false;
        }
        out.close();
        if (injected(FaultPoint::CompactionSynced))
            return false;
        // One atomic step: at every moment either the old or the new file is
        // the database file.
        if (!fileops::replaceFile(temp, m_path, &why))
            return false;
        return true;
    }();
    if (!ok) {
        qCDebug(lcDocdb) << "compaction failed:" << why;
        QFile::remove(temp);
        return false;
    }
    m_lines = lines;
    m_obsolete = 0;
    m_goodSize = written;
    m_cutBack = false;
    m_endsClean = true;
    if (!fault(FaultPoint::CompactionRenamed) || !fileops::syncFolder(QFileInfo(m_path).absolutePath()))
        qCDebug(lcDocdb) << "syncing the database folder failed";
    return true;
}

}  // namespace docdb
