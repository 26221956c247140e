#include "docdb/database.h"

#include "docdb/file_ops.h"
#include "docdb/line_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QUtf8StringView>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <exception>
#include <simdjson.h>
#include <thread>

Q_LOGGING_CATEGORY(lcDocdb, "zarvek.docdb", QtDebugMsg)

namespace docdb {
namespace {

// Compaction writes its lines in batches of about this many bytes.
constexpr qsizetype kBatchBytes = 5'000'000;
// Deeper values are checked by the general validator instead (whose limit,
// like Qt's parser's, is 1024).
constexpr size_t kCheckDepth = 1000;

QString indexKey(const QString& store, const QString& key) {
    return store + QChar(0) + key;
}

bool endsWithLineEnd(QByteArrayView data) {
    return data.isEmpty() || data.endsWith('\n') || data.endsWith('\r');
}

// Opening checks large files on a few threads at once: the work is pure
// reading, so it scales with the cores until memory bandwidth is reached.
constexpr qsizetype kBytesPerThread = 4 << 20;
constexpr int kMaxThreads = 4;

int threadsFor(qsizetype amount, qsizetype perThread = kBytesPerThread) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<qsizetype>(amount / perThread, 1, std::min(cores, kMaxThreads)));
}

// Runs work(0) .. work(parts - 1), all but the first on threads of their own.
template <typename Work>
void inParallel(int parts, const Work& work) {
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    auto run = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts));
    for (int part = 1; part < parts; ++part)
        threads.emplace_back(run, part);
    run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

bool isUtf8(QByteArrayView bytes) {
    return simdjson::validate_utf8(bytes.data(), size_t(bytes.size()));
}

bool isAscii(QByteArrayView bytes) {
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Thrown while reading a file as UTF-8 when a part of it is not: the file is
// then read again the second way.
struct NotUtf8 {};

}  // namespace

// A record line read at open, kept until every line is read and its value checked.
struct Database::Pending {
    index::Slot slot;
    Store* store = nullptr;
    const char* line = nullptr;  // the whole line, for a second reading when its value is refused
    qsizetype lineLen = 0;
    bool deleted = false;
    bool check = false;          // the value's text is still to be checked
    bool refused = false;        // the value's text did not pass the fast check
    bool drop = false;
};

struct Database::LoadState {
    bool headerRead = false;
    bool damaged = false;
    bool strict = false;
    qint64 lines = 0;
    qint64 obsolete = 0;
    std::vector<Pending> pending;
    Store* lastStore = nullptr;
    const char* limit = nullptr;  // the end of what may be read of the file's bytes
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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error("cannot read the database file: " + file.errorString().toStdString());
    QString why;
    fileops::FileBytes bytes = fileops::FileBytes::read(file, index::kPadding, &why);
    file.close();
    if (!bytes.ok())
        throw Error("cannot read the database file: " + why.toStdString());
    const QByteArrayView data(bytes.data(), bytes.size());

    // Every byte is checked as UTF-8 on the way: the values by the parser,
    // the rest line by line (line ends never lie inside a character).
    LoadState st;
    st.limit = bytes.data() + bytes.readable();
    bool utf8 = true;
    try {
        try {
            load(data, false, st);
            checkValues(st);
        } catch (const Error&) {
            // A file that is not UTF-8 is read the second way from its start,
            // which decides whether it opens.
            if (isUtf8(data))
                throw;
            throw NotUtf8{};
        }
    } catch (const NotUtf8&) {
        utf8 = false;
        m_stores.clear();
        st = LoadState{};
        st.limit = bytes.data() + bytes.readable();
        st.strict = true;
        load(data, true, st);
        checkValues(st);
    }
    applyLines(st);
    if (!utf8)
        st.damaged = true;
    m_goodSize = data.size();
    m_endsClean = endsWithLineEnd(data);
    // Keep the bytes only while records point into them.
    bool inFile = false;
    for (const auto& [name, store] : m_stores)
        inFile = inFile || std::any_of(store.entries.begin(), store.entries.end(),
                                       [](const index::Slot& s) { return !s.isOwned(); });
    if (inFile)
        m_file = std::move(bytes);

    if (st.damaged && !st.headerRead) {
        // Nothing readable to keep: start again from an empty file.
        qCDebug(lcDocdb) << "database file has no readable header; starting empty";
        m_stores.clear();
        m_file = fileops::FileBytes();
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

void Database::load(QByteArrayView data, bool fallback, LoadState& st) {
    const char* p = data.data();
    const qsizetype n = data.size();
    // Room for lines of 100 bytes on average: growing the list would copy it
    // several times; what is reserved and not used is never touched.
    st.pending.reserve(size_t(n / 100 + 16));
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
            if (loadLine(QByteArrayView(p + pos, end - pos), first, false, st) == Flow::Stop) {
                // The lines not read still decide how the file is read.
                if (!isUtf8(QByteArrayView(p + next, n - next)))
                    throw NotUtf8{};
                return;
            }
            first = false;
            pos = next;
        }
        return;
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
            return;
        first = false;
    }
}

Database::Flow Database::loadLine(QByteArrayView bytes, bool first, bool strict, LoadState& st) {
    ++st.lines;
    codec::Envelope e;
    if (!first && codec::scanEnvelope(bytes, e)) {
        // The common line: its texts stay in the file's buffer and its value
        // is checked with the others once every line is read.
        if (e.key.size() > index::kMaxKeyBytes || e.value.size() > index::kMaxValueBytes)
            throw Error("the database file holds a record too large to read");
        if (!strict && ((!isAscii(e.key) && !isUtf8(e.key)) || (!isAscii(e.store) && !isUtf8(e.store))))
            throw NotUtf8{};
        Store* s = st.lastStore;
        if (!s || s->name != e.store)
            s = st.lastStore = &store(QString::fromUtf8(e.store));
        Pending rec;
        rec.store = s;
        rec.line = bytes.data();
        rec.lineLen = bytes.size();
        rec.deleted = e.deleted;
        rec.check = !e.deleted;
        // A value is read in place unless it lies elsewhere in its line than
        // its store's lines put it ("store":"" spelled out) or too near the end
        // of the readable bytes for the parser.
        if (e.deleted || (e.value.data() == e.key.data() + e.key.size() + s->gap &&
                          st.limit - (e.value.data() + e.value.size()) >= index::kPadding))
            rec.slot = index::Slot::inFile(e.key.data(), e.key.size(), e.value.size());
        else
            rec.slot = index::Slot::owned(e.key, e.value);
        st.pending.push_back(std::move(rec));
        return Flow::Go;
    }
    if (!strict && !isUtf8(bytes))
        throw NotUtf8{};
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
    const QByteArray key = line.key.toUtf8();
    if (key.size() > index::kMaxKeyBytes || line.valueText.size() > index::kMaxValueBytes)
        throw Error("the database file holds a record too large to read");
    Pending rec;
    rec.store = &store(line.store);
    rec.deleted = line.deleted;
    rec.slot = index::Slot::owned(key, line.valueText);
    st.pending.push_back(std::move(rec));
    return Flow::Go;
}

void Database::checkValues(LoadState& st) {
    // Parts of about the same number of bytes, each with a parser of its own.
    qsizetype total = 0;
    for (const Pending& rec : st.pending)
        total += rec.check ? rec.lineLen : 0;
    const int parts = threadsFor(total);
    std::vector<size_t> cuts{0};
    qsizetype sum = 0;
    for (size_t i = 0; i < st.pending.size(); ++i) {
        sum += st.pending[i].check ? st.pending[i].lineLen : 0;
        if (qsizetype(cuts.size()) < parts && sum >= total * qsizetype(cuts.size()) / parts)
            cuts.push_back(i + 1);
    }
    while (qsizetype(cuts.size()) <= parts)
        cuts.push_back(st.pending.size());
    inParallel(parts, [&](int part) {
        simdjson::dom::parser parser;
        if (parser.allocate(64 * 1024, kCheckDepth) != simdjson::SUCCESS)
            throw Error("cannot allocate the parser");
        for (size_t i = cuts[size_t(part)]; i < cuts[size_t(part) + 1]; ++i) {
            Pending& rec = st.pending[i];
            if (!rec.check)
                continue;
            const QByteArrayView value = rec.store->value(rec.slot);
            // The buffer holds padding after its last byte, as the parser needs.
            const auto doc = parser.parse(reinterpret_cast<const uint8_t*>(value.data()), size_t(value.size()), false);
            rec.refused = doc.error() != simdjson::SUCCESS;
        }
    });
    for (Pending& rec : st.pending) {
        if (!rec.refused)
            continue;
        if (!st.strict && !isUtf8(rec.store->value(rec.slot)))
            throw NotUtf8{};
        // Refused here (a number out of range, a lone surrogate, deep nesting,
        // broken text): the line is read as the general rules read it.
        const codec::Line line = codec::parseLine(QByteArrayView(rec.line, rec.lineLen));
        if (line.kind == codec::Line::Record && !line.bad) {
            rec.store = &store(line.store);
            rec.deleted = line.deleted;
            rec.slot = index::Slot::owned(line.key.toUtf8(), line.valueText);
            continue;
        }
        if (st.strict)
            throw Error(line.kind == codec::Line::Invalid ? "the database file holds a line that is not JSON"
                                                          : "the database file holds a record line without a value");
        rec.drop = true;
        st.damaged = true;
    }
}

void Database::applyLines(LoadState& st) {
    // Per store, the lines in file order; the last line of a key decides.
    std::map<Store*, std::vector<quint32>> byStore;
    for (quint32 i = 0; i < quint32(st.pending.size()); ++i) {
        if (!st.pending[i].drop)
            byStore[st.pending[i].store].push_back(i);
    }
    for (auto& [s, order] : byStore) {
        auto keyOf = [&](quint32 i) { return st.pending[i].slot.key(); };
        // A compacted file holds each key once, in order: nothing to resolve.
        bool plain = true;
        for (size_t j = 0; j < order.size() && plain; ++j)
            plain = !st.pending[order[j]].deleted && (j == 0 || index::keyLess(keyOf(order[j - 1]), keyOf(order[j])));
        if (!plain)
            std::stable_sort(order.begin(), order.end(),
                             [&](quint32 a, quint32 b) { return index::keyLess(keyOf(a), keyOf(b)); });
        std::vector<index::Slot> entries;
        entries.reserve(order.size());
        for (size_t j = 0; j < order.size();) {
            size_t k = j;
            bool live = false;
            while (k < order.size() && keyOf(order[k]) == keyOf(order[j])) {
                if (live)
                    ++st.obsolete;
                live = !st.pending[order[k]].deleted;
                ++k;
            }
            if (live)
                entries.push_back(std::move(st.pending[order[k - 1]].slot));
            j = k;
        }
        entries.shrink_to_fit();
        s->entries = std::move(entries);
    }
    std::vector<Pending>().swap(st.pending);
}

Database::Store& Database::store(const QString& name) {
    return m_stores.try_emplace(name, name).first->second;
}

const Database::Store* Database::findStore(const QString& name) const {
    const auto it = m_stores.find(name);
    return it == m_stores.end() ? nullptr : &it->second;
}

// --- Reading ---

namespace {

QJsonObject decode(QByteArrayView text) {
    return codec::decodeValue(QByteArray::fromRawData(text.data(), text.size()));
}

// Reading every record of a large store is split over a few threads.
constexpr qsizetype kRecordsPerThread = 2000;

// A string, boolean, null or integer as the general reading gives it; none for
// anything else (fractions are left to it, whose rounding rules decide).
std::optional<QJsonValue> scalar(const simdjson::dom::element& v) {
    using simdjson::dom::element_type;
    switch (v.type()) {
    case element_type::STRING: {
        const std::string_view str = v.get_string().value_unsafe();
        return QJsonValue(QString::fromUtf8(str.data(), qsizetype(str.size())));
    }
    case element_type::BOOL:
        return QJsonValue(v.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
        return QJsonValue(QJsonValue::Null);
    case element_type::INT64:
        return QJsonValue(qint64(v.get_int64().value_unsafe()));
    default:
        return std::nullopt;
    }
}

// Hands each named top-level field of a record to take(name, value), read from
// its text without building the rest; false when the text needs the general
// reading (wrapped objects, a field holding a list, an object or a fraction,
// what the fast parser refuses). A repeated key comes again, and its last
// value counts, as in the general reading.
template <typename Take>
bool readFields(simdjson::dom::parser& parser, QByteArrayView text, const std::vector<QByteArray>& names,
                const Take& take) {
    if (codec::mayBeWrapped(text))
        return false;
    using namespace simdjson;
    dom::element root;
    dom::object object;
    if (parser.parse(reinterpret_cast<const uint8_t*>(text.data()), size_t(text.size()), false).get(root) ||
        root.get_object().get(object))
        return false;
    for (const dom::key_value_pair member : object) {
        const QByteArrayView key(member.key.data(), qsizetype(member.key.size()));
        if (std::find(names.begin(), names.end(), key) == names.end())
            continue;
        const std::optional<QJsonValue> v = scalar(member.value);
        if (!v)
            return false;
        take(key, *v);
    }
    return true;
}

std::optional<QJsonObject> pickFields(simdjson::dom::parser& parser, QByteArrayView text,
                                      const std::vector<QByteArray>& names) {
    QJsonObject out;
    auto take = [&](QByteArrayView key, const QJsonValue& v) { out.insert(QString::fromUtf8(key), v); };
    if (!readFields(parser, text, names, take))
        return std::nullopt;
    return out;
}

// Whether the record's top-level field equals want.
std::optional<bool> fieldEquals(simdjson::dom::parser& parser, QByteArrayView text,
                                const std::vector<QByteArray>& field, const QJsonValue& want) {
    if (want.isUndefined())
        return std::nullopt;
    QJsonValue seen(QJsonValue::Undefined);
    if (!readFields(parser, text, field, [&](QByteArrayView, const QJsonValue& v) { seen = v; }))
        return std::nullopt;
    return seen == want;
}

}  // namespace

std::optional<QJsonObject> Database::get(const QString& store, const QString& key) const {
    const Store* s = findStore(store);
    if (!s)
        return std::nullopt;
    const index::Slot* slot = s->find(key.toUtf8());
    if (!slot)
        return std::nullopt;
    return decode(s->value(*slot));
}

QList<Record> Database::records(const QString& store) const {
    QList<Record> out;
    const Store* s = findStore(store);
    if (!s)
        return out;
    const qsizetype n = qsizetype(s->entries.size());
    out.resize(n);
    Record* to = out.data();
    const int parts = threadsFor(n, kRecordsPerThread);
    inParallel(parts, [&](int part) {
        for (qsizetype i = n * part / parts; i < n * (part + 1) / parts; ++i) {
            const index::Slot& slot = s->entries[size_t(i)];
            to[i] = {QString::fromUtf8(slot.key()), decode(s->value(slot))};
        }
    });
    return out;
}

QStringList Database::keys(const QString& store) const {
    QStringList out;
    const Store* s = findStore(store);
    if (!s)
        return out;
    out.reserve(qsizetype(s->entries.size()));
    for (const index::Slot& slot : s->entries)
        out.push_back(QString::fromUtf8(slot.key()));
    return out;
}

qsizetype Database::count(const QString& store) const {
    const Store* s = findStore(store);
    return s ? qsizetype(s->entries.size()) : 0;
}

QList<Record> Database::find(const QString& store, const QString& field, const QJsonValue& value) const {
    QList<Record> out;
    const Store* s = findStore(store);
    if (!s)
        return out;
    const std::vector<QByteArray> name{field.toUtf8()};
    simdjson::dom::parser parser;
    for (const index::Slot& slot : s->entries) {
        const QByteArrayView text = s->value(slot);
        if (fieldEquals(parser, text, name, value) == false)
            continue;
        QJsonObject record = decode(text);
        if (record.value(field) == value)
            out.push_back({QString::fromUtf8(slot.key()), std::move(record)});
    }
    return out;
}

QList<Record> Database::fields(const QString& store, const QStringList& names) const {
    QList<Record> out;
    const Store* s = findStore(store);
    if (!s)
        return out;
    std::vector<QByteArray> wanted;
    for (const QString& name : names)
        wanted.push_back(name.toUtf8());
    simdjson::dom::parser parser;
    out.reserve(qsizetype(s->entries.size()));
    for (const index::Slot& slot : s->entries) {
        const QByteArrayView text = s->value(slot);
        std::optional<QJsonObject> picked = pickFields(parser, text, wanted);
        if (!picked) {
            const QJsonObject record = decode(text);
            picked.emplace();
            for (const QString& name : names) {
                const auto it = record.constFind(name);
                if (it != record.constEnd())
                    picked->insert(name, *it);
            }
        }
        out.push_back({QString::fromUtf8(slot.key()), std::move(*picked)});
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
        Store& s = store(change.store);
        const QByteArray key = change.key.toUtf8();
        if (!change.value) {
            if (!s.remove(key))
                continue;
            ++m_lines;
            ++m_obsolete;
            codec::appendRecordLine(lines, s.name, key, static_cast<const QByteArrayView*>(nullptr));
            continue;
        }
        const QByteArray text = codec::encodeValue(*change.value);
        if (key.size() > index::kMaxKeyBytes || text.size() > index::kMaxValueBytes)
            throw Error("a record too large to store");
        const QByteArrayView view(text);
        codec::appendRecordLine(lines, s.name, key, &view);
        ++m_lines;
        if (s.put(index::Slot::owned(key, text)))
            ++m_obsolete;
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
            for (const index::Slot& slot : store.entries) {
                const QByteArrayView value = store.value(slot);
                codec::appendRecordLine(buffer, store.name, slot.key(), &value);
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
