// The student's offline mode: content packages (manifest, step content, media
// files, package reports), the per-student outbox and its push, the response
// cache and the device id. Only a signed-in student uses it; each run takes
// the student's id when it starts and keeps to it.
#pragma once

#include "core/api_client.h"
#include "core/connectivity_service.h"
#include "core/offline_access.h"
#include "core/offline_media.h"
#include "core/offline_package.h"
#include "core/offline_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OfflineService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshnessMs = 300'000;

    OfflineService(std::shared_ptr<ApiClient> api, ConnectivityService* connectivity,
                   std::shared_ptr<OfflineStore> store, QObject* parent = nullptr);
    ~OfflineService() override;

    // Forwards the client's reachability reports to the connectivity service
    // and pushes the outbox on the change from offline to online.
    void attach();
    // Monotonic milliseconds for the freshness throttle (tests step it by hand).
    void setMonotonicClock(std::function<qint64()> nowMs) { monoNow_ = std::move(nowMs); }

    ApiClient& api() const { return *api_; }
    ConnectivityService* connectivity() const { return connectivity_; }
    const std::shared_ptr<OfflineStore>& store() const { return store_; }

    // The session's user id when the session is a student's.
    std::optional<QString> studentUserId() const;

    // Packages.
    const QList<OfflinePackageRow>& packages() const { return packages_; }
    const std::optional<DownloadProgress>& progress() const { return progress_; }
    bool refreshing() const { return refreshing_; }
    const std::optional<QDateTime>& lastRefresh() const { return lastRefresh_; }
    QCoro::Task<void> ensureFresh(bool force = false);
    static QList<OfflinePackageRow> parsePackages(const QJsonObject& answer);

    // Outbox.
    int pendingCount() const { return pendingCount_; }
    bool syncing() const { return syncing_; }
    const std::optional<QDateTime>& lastSyncAt() const { return lastSyncAt_; }
    // With a landing, the push first looks for the entry in the server's day.
    QCoro::Task<QJsonObject> queueJournalEntry(int hour, QString logDate, QString text,
                                               std::optional<JournalLanding> landing = std::nullopt);
    QCoro::Task<bool> toggleQueuedJournal(QString id, bool isDone);
    QCoro::Task<QList<QJsonObject>> queuedJournalEntries(QString date);
    // With the step's practice count on the server before a send that may
    // have landed, the push first asks whether the count grew.
    QCoro::Task<void> queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions,
                                    std::optional<qint64> attemptsBefore = std::nullopt);
    QCoro::Task<qint64> pendingPracticeAttempts(qint64 stepId);
    QCoro::Task<qint64> queueVideoWatch(qint64 stepId, std::optional<QString> videoId, qint64 serverCount);
    QCoro::Task<qint64> pendingVideoCount(qint64 stepId);
    QCoro::Task<void> queueVocabSeen(qint64 stepId, qint64 seenCards);
    QCoro::Task<qint64> pendingVocabSeen(qint64 stepId);

    // Synchronisation.
    QCoro::Task<bool> syncNow();
    // A push for a caller that has just queued an item while the server
    // answers: now, or once the run under way has ended.
    void pushWhenFree();
    QCoro::Task<void> onBackOnline();
    QCoro::Task<void> onStudentReady();
    QCoro::Task<QString> deviceId();

    // Response cache of the signed-in student; skipped / none without one.
    QCoro::Task<void> cacheResponse(QString name, QJsonObject answer);
    QCoro::Task<std::optional<QJsonObject>> cachedResponse(QString name);
    QCoro::Task<std::optional<QJsonObject>> cachedStep(qint64 stepId);
    QCoro::Task<std::optional<QString>> localVideoPath(qint64 stepId);

    // The local row of an outbox journal item (with "date" when given).
    static QJsonObject journalRow(const QJsonObject& item, std::optional<QString> date);

signals:
    void changed();

private:
    QCoro::Task<void> downloadAll(QString userId);
    QCoro::Task<qint64> downloadAssets(QString kind, QList<QJsonObject> assets);
    QCoro::Task<void> registerPackage(QString kind, qint64 fromStep, qint64 toStep, QString status,
                                      qint64 contentVersion, std::optional<qint64> sizeBytes);
    QCoro::Task<QJsonObject> fetchPackages(QString userId);
    OfflineStore& requireStore() const;
    // The store and the student for a write; throws the outbox's ApiException.
    QString requireWriter() const;
    QCoro::Task<void> refreshPendingCount();
    QCoro::Task<std::optional<QJsonObject>> queueItem(QString userId, QString key);
    QCoro::Task<QString> deviceIdOf(QString userId);
    // The queued journal entries and practice results of the snapshot that
    // the server shows it made already (a journal entry's done mark carried
    // over); not to be sent.
    // The server's practice count of a step.
    QCoro::Task<qint64> practiceAttempts(qint64 stepId);
    QCoro::Task<QSet<QString>> landedOnServer(QString userId, QList<std::pair<QString, QJsonObject>> items);
    // Whether the run of userId may go on: the same student is still signed in.
    bool stillSignedIn(const QString& userId) const;
    qint64 monoNow() const;

    std::shared_ptr<ApiClient> api_;
    QPointer<ConnectivityService> connectivity_;
    std::shared_ptr<OfflineStore> store_;
    MediaDownloader downloader_;
    std::function<qint64()> monoNow_;

    QList<OfflinePackageRow> packages_;
    std::optional<DownloadProgress> progress_;
    bool refreshing_ = false;
    std::optional<QDateTime> lastRefresh_;
    std::optional<qint64> lastRefreshMono_;
    int pendingCount_ = 0;
    bool syncing_ = false;
    bool pushRunning_ = false;  // a syncNow run, from its start (syncing_ is told from the first snapshot on)
    bool pushAgain_ = false;    // asked by pushWhenFree while a run was under way
    std::optional<QDateTime> lastSyncAt_;
    bool wasOnline_ = true;
};

// Runs a task nobody awaits; a failure is logged under what, never thrown.
void runDetached(QCoro::Task<void> task, const char* what);
