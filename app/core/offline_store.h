// The typed layer over the offline folder: the document database with step
// content, the media index, per-student state and per-student outboxes, and
// the media folder beside it. Opened once at start-up and never closed: every
// committed change is already in the file. Knows nothing of the server or of
// sign-in; callers pass the student's user id.
#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace docdb {
class Database;
}

// A fresh random version-4 UUID in its 36-character text form.
QString newClientId();

class OfflineStore {
public:
    // Creates the store and media folders under supportDir (by default the
    // per-user application-data folder) and opens the database, reading the
    // file on a worker thread while the caller's event loop runs on. Throws on
    // any failure, including another running instance holding the database.
    static QCoro::Task<std::shared_ptr<OfflineStore>> open(QString supportDir = {});
    ~OfflineStore();

    docdb::Database& db() const { return *m_db; }
    // Full path of the media folder, in the platform's separators.
    const QString& mediaDir() const { return m_mediaDir; }

    QCoro::Task<> putStep(int stepId, QJsonObject step);
    QCoro::Task<std::optional<QJsonObject>> step(int stepId);
    QCoro::Task<QList<int>> cachedStepIds();

    QCoro::Task<> putAsset(QString assetId, QJsonObject asset);
    QCoro::Task<QList<QJsonObject>> assetsOfKind(QString kind);
    // Removes the files and records of kind whose step lies outside from..to.
    // Throws when a file that exists cannot be deleted.
    QCoro::Task<> deleteAssetsOutside(QString kind, int from, int to);

    QCoro::Task<> putState(QString userId, QString key, QJsonObject value);
    QCoro::Task<std::optional<QJsonObject>> state(QString userId, QString key);

    QCoro::Task<> putQueueItem(QString userId, QString key, QJsonObject item);
    QCoro::Task<QList<std::pair<QString, QJsonObject>>> queueItems(QString userId);
    QCoro::Task<int> queueLength(QString userId);
    // One transaction; keys without a record are skipped.
    QCoro::Task<> deleteQueueItems(QString userId, QStringList keys);

private:
    OfflineStore(std::unique_ptr<docdb::Database> db, QString mediaDir);
    std::unique_ptr<docdb::Database> m_db;
    QString m_mediaDir;
};
