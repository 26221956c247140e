/*
 * Keeps the offline data in one document database, with the media files in a folder beside it.
 * Opening creates the folders and reads the database on a pool thread, then hands the result back
 * to the waiting coroutine. Step content and media records are shared by all users of the device,
 * while state and outbox collections carry the user id in their names. Apart from opening, the
 * methods never suspend: their database work runs on the caller's thread and is finished when the
 * call returns.
 */
#include "core/offline_store.h"

#include "core/offline_media.h"

#include "docdb/database.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcStore, "zarvek.store", QtDebugMsg)

namespace {

const QString kContent = QStringLiteral("content");
const QString kAssets = QStringLiteral("assets");

// User id 7 gives the collection state_7, and queue_7 for the outbox below, so students sharing a
// device do not mix. Changing either prefix would orphan the records already stored.
QString stateStore(const QString& userId) {
    return QStringLiteral("state_") + userId;
}

QString queueStore(const QString& userId) {
    return QStringLiteral("queue_") + userId;
}

QString join(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

// Creates folder and any missing parents, each readable by the owner only.
void makeFolder(const QString& folder) {
    QStringList missing;
    QString p = QDir::cleanPath(folder);
    // Climbs to the nearest existing ancestor. Prepending puts the outermost folder first: with /a
    // present, /a/b/c gives /a/b and then /a/b/c, the order in which they must be made.
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        // A root is its own parent; without this stop the loop would not end when the root does
        // not exist.
        if (parent == p)
            break;
        p = parent;
    }
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const QString& m : missing) {
        // mkdir also fails when something else made the folder in the meantime, which is fine as
        // long as it is a folder. Folders that existed before keep their permissions.
        if (!QDir().mkdir(m, ownerOnly) && !QFileInfo(m).isDir())
            throw std::runtime_error("cannot create folder " + QDir::toNativeSeparators(m).toStdString());
    }
    // The climb stops at anything that exists, even a plain file, so a file at this path is caught
    // only here.
    if (!QFileInfo(folder).isDir())
        throw std::runtime_error("not a folder: " + QDir::toNativeSeparators(folder).toStdString());
}

}  // namespace

QString newClientId() {
    quint8 b[16];
    QRandomGenerator* rng = QRandomGenerator::system();
    for (quint8& x : b)
        x = quint8(rng->bounded(256));
    // The high half of byte 6 becomes the version digit 4: 0xAB turns into 0x4B.
    b[6] = (b[6] & 0x0F) | 0x40;
    // The top two bits of byte 8 become 10, the standard variant: 0xC5 turns into 0x85, so this
    // digit is 8, 9, a or b.
    b[8] = (b[8] & 0x3F) | 0x80;
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
        // dashes make the 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.append(QLatin1Char('-'));
        out.append(QLatin1Char(hex[b[i] >> 4]));
        out.append(QLatin1Char(hex[b[i] & 0xF]));
    }
    return out;
}

OfflineStore::OfflineStore(std::unique_ptr<docdb::Database> db, QString mediaDir)
    : m_db(std::move(db)), m_mediaDir(std::move(mediaDir)) {}

OfflineStore::~OfflineStore() = default;

namespace {

// What the worker hands back: the open database, or why it could not be opened.
struct Opened {
    // Null tells the waiting coroutine that opening failed; error then holds the text to throw.
    std::unique_ptr<docdb::Database> db;
    std::string error;
};

std::unique_ptr<docdb::Database> openFolder(const QString& folder, const QString& media) {
    // Both folders come first, because the database file is created inside the outer one.
    makeFolder(folder);
    makeFolder(media);
    // Commits reach the system at once (a crash of the program loses nothing);
    // pushing each to the disk as well would make every download step wait for
    // the disk, and a lost tail is repaired at the next open.
    return docdb::Database::open(join(folder, QStringLiteral("zarvek_offline.db")));
}

}  // namespace

QCoro::Task<std::shared_ptr<OfflineStore>> OfflineStore::open(QString supportDir) {
    if (supportDir.isEmpty())
        supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (supportDir.isEmpty())
        throw std::runtime_error("no application-data folder");
    const QString folder = join(QDir::toNativeSeparators(supportDir), QStringLiteral("zarvek_offline"));
    const QString media = join(folder, QStringLiteral("media"));
    // The file is read on a worker: the caller's thread (at start-up, the one
    // that builds the window) goes on meanwhile.
    auto promise = std::make_shared<QPromise<std::shared_ptr<Opened>>>();
    // The promise is shared because QPromise can only be moved, while the pool stores a copyable
    // callable. Opened is shared for a like reason: it holds a unique_ptr, and reading a future's
    // result copies it.
    QFuture<std::shared_ptr<Opened>> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, folder, media]() {
        auto result = std::make_shared<Opened>();
        // An exception must not leave a pool task, as that would end the program. It travels as
        // text and is thrown again on the caller's side.
        try {
            result->db = openFolder(folder, media);
        } catch (const std::exception& e) {
            result->error = e.what();
            if (result->error.empty())
                result->error = "the offline store could not be opened";
        } catch (...) {
            result->error = "the offline store could not be opened";
        }
        promise->addResult(result);
        promise->finish();
    });
    // Resumes on the caller's thread, which therefore needs a running event loop.
    const std::shared_ptr<Opened> opened = co_await done;
    if (!opened->db)
        throw std::runtime_error(opened->error);
    qCDebug(lcStore) << "offline store opened";
    // The constructor is private, so make_shared could not call it.
    co_return std::shared_ptr<OfflineStore>(new OfflineStore(std::move(opened->db), media));
}

QCoro::Task<> OfflineStore::putStep(int stepId, QJsonObject step) {
    m_db->put(kContent, QString::number(stepId), step);
    co_return;
}

QCoro::Task<std::optional<QJsonObject>> OfflineStore::step(int stepId) {
    co_return m_db->get(kContent, QString::number(stepId));
}

QCoro::Task<QList<int>> OfflineStore::cachedStepIds() {
    QList<int> ids;
    for (const QString& key : m_db->keys(kContent)) {
        bool ok = false;
        const qint64 id = key.toLongLong(&ok, 10);
        // Keys are text. One that is not a positive number within int range is skipped, which also
        // keeps the cast below from overflowing.
        if (ok && id > 0 && id <= std::numeric_limits<int>::max())
            ids.push_back(int(id));
    }
    // Numeric order, where sorting the text keys would put 10 before 9.
    std::sort(ids.begin(), ids.end());
    co_return ids;
}

QCoro::Task<> OfflineStore::putAsset(QString assetId, QJsonObject asset) {
    m_db->put(kAssets, assetId, asset);
    co_return;
}

QCoro::Task<QList<QJsonObject>> OfflineStore::assetsOfKind(QString kind) {
    QList<QJsonObject> out;
    for (auto& [key, value] : m_db->find(kAssets, QStringLiteral("kind"), kind))
        out.push_back(value);
    co_return out;
}

QCoro::Task<> OfflineStore::deleteAssetsOutside(QString kind, int from, int to) {
    // One pass over the index reading only the three fields it needs.
    const QStringList fields{QStringLiteral("kind"), QStringLiteral("stepId"), QStringLiteral("path")};
    const QJsonValue wanted(kind);
    for (const auto& [key, asset] : m_db->fields(kAssets, fields)) {
        if (asset.value(QStringLiteral("kind")) != wanted)
            continue;
        const QJsonValue stepValue = asset.value(QStringLiteral("stepId"));
        // A missing or non-numeric step counts as 0, so such a record is removed whenever the
        // range starts at 1 or higher.
        const qint64 stepId = stepValue.isDouble() ? stepValue.toInteger() : 0;
        // Both ends are kept: with 5 to 9, steps 5 and 9 stay while 4 and 10 go.
        if (stepId >= from && stepId <= to)
            continue;
        const QString path = asset.value(QStringLiteral("path")).toString();
        // Only files of the media folder are ever deleted, whatever the record says.
        if (!path.isEmpty() && QFileInfo::exists(path) && offline_media::insideMediaDir(m_mediaDir, path)) {
            QFile file(path);
            if (!file.remove())
                throw std::runtime_error("cannot delete a media file: " + file.errorString().toStdString());
        }
        // The record goes after its file: if the deletion throws, the record stays and a later
        // call finds the file again. Records handled before the failure stay removed. When the
        // file is already gone or lies outside the media folder, only the record goes.
        m_db->remove(kAssets, key);
    }
    co_return;
}

QCoro::Task<> OfflineStore::putState(QString userId, QString key, QJsonObject value) {
    m_db->put(stateStore(userId), key, value);
    co_return;
}

QCoro::Task<std::optional<QJsonObject>> OfflineStore::state(QString userId, QString key) {
    co_return m_db->get(stateStore(userId), key);
}

QCoro::Task<> OfflineStore::putQueueItem(QString userId, QString key, QJsonObject item) {
    m_db->put(queueStore(userId), key, item);
    co_return;
}

QCoro::Task<QList<std::pair<QString, QJsonObject>>> OfflineStore::queueItems(QString userId) {
    co_return m_db->records(queueStore(userId));
}

QCoro::Task<int> OfflineStore::queueLength(QString userId) {
    co_return int(m_db->count(queueStore(userId)));
}

QCoro::Task<> OfflineStore::deleteQueueItems(QString userId, QStringList keys) {
    const QString store = queueStore(userId);
    // The removals are gathered first and committed together, so a batch of pushed items leaves
    // the outbox as a whole.
    docdb::Transaction t;
    for (const QString& key : keys)
        t.remove(store, key);
    m_db->commit(t);
    co_return;
}
