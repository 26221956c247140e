// The self-updater. Reads the release manifest from the server at start and
// every 6 hours; a newer release is downloaded, its SHA-256 checked, unpacked
// into "<updates>/pending-<version>" and recorded in "pending.json". The swap
// into the program folder is done by a detached script after the program has
// ended: at the banner's restart or at the next start, before any window.
//
// The update folder lies in the per-user application-data folder, never in the
// shared temporary folder, and the server path names the platform the build is
// for, so a Linux build never fetches a Windows release.
#pragma once

#include "core/http_wire.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

enum class UpdateState { idle, checking, downloading, ready, failed };

// "UpdateState.idle", "UpdateState.checking", ...
QString toString(UpdateState state);

class UpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 21'600'000;  // 6 hours
    static constexpr int kManifestTimeoutMs = 30'000;
    // An archive download that moves no byte for this long is given up.
    static constexpr int kDownloadStallMs = 60'000;
    // A download that takes longer than this in all is given up.
    static constexpr int kDownloadDeadlineMs = 7'200'000;  // 2 hours
    // No archive is larger, whatever the manifest says.
    static constexpr qint64 kMaxArchiveBytes = 1LL * 1024 * 1024 * 1024;
    static constexpr qint64 kMaxManifestBytes = 1024 * 1024;
    // Redirects followed, each within the same scheme, host and port.
    static constexpr int kMaxRedirects = 3;
    // Swaps tried for one version before its pending update is dropped.
    static constexpr int kMaxSwapAttempts = 3;

    // Everything the service takes from its surroundings; empty fields take the
    // running program's own values.
    struct Options {
        QString baseUrl;        // API base address; apiBaseUrl() when empty
        QString updatesDir;     // the update folder; the per-user default when empty
        QString programFile;    // the executable the swap replaces and restarts
        qint64 pid = 0;         // the process the swap waits for
        QString runningVersion; // "1.2.1" when empty
        int manifestTimeoutMs = kManifestTimeoutMs;
        int downloadStallMs = kDownloadStallMs;
        int downloadDeadlineMs = kDownloadDeadlineMs;
        qint64 maxArchiveBytes = kMaxArchiveBytes;
        int copyRetries = 5;    // copy retries of the swap script, 1 s apart
        // Starts the swap script detached; QProcess::startDetached by default.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Ends the process after restartNow() started the swap; QCoreApplication::exit by default.
        std::function<void(int code)> exitProcess;
    };

    explicit UpdateService(QObject* parent = nullptr);
    explicit UpdateService(Options options, QObject* parent = nullptr);
    ~UpdateService() override;

    UpdateState state() const { return state_; }
    // The version unpacked and waiting; set when the state becomes ready.
    std::optional<QString> readyVersion() const { return readyVersion_; }

    // A check now (after the current work) and then every 6 hours, for the service's life.
    void startBackgroundChecks();
    // One check; completes when the attempt is over, never throws. Does not
    // start while another check or a download runs.
    QCoro::Task<void> checkNow();
    // In ready: starts the swap and ends the process with code 0; otherwise nothing.
    void restartNow();
    // True when the swap to a newer pending version was started and the caller
    // must end the process at once. Unusable pending updates are removed.
    QCoro::Task<bool> applyPendingAtStartup();

    // version against running, part by part (a part that is no number counts 0):
    // positive when version is newer.
    static int compareVersions(const QString& version, const QString& running);
    // Against the running version, "1.2.1".
    static int compareVersions(const QString& version);
    static QString runningVersion();
    // The per-user update folder of this platform.
    static QString defaultUpdatesDir();

    QString updatesDir() const { return updatesDir_; }
    QString pendingManifestPath() const;
    QString swapScriptPath() const;
    QString swapLogPath() const;
    QString pendingDirFor(const QString& version) const;
    QString archivePathFor(const QString& version) const;
    // The script's text, written to swapScriptPath() before each start.
    static QByteArray swapScriptText();

signals:
    void changed();

private:
    struct Pending {
        QString version;
        QString dir;
    };

    void setState(UpdateState state);
    QCoro::Task<void> download(QString file, QString sha256, QString version, qint64 limit);
    // A GET whose 2xx body goes to onData; same-origin redirects are followed,
    // others refused (UpdateError). Network trouble throws a TransportError.
    QCoro::Task<void> fetch(QUrl url, wire::Limits limits, std::function<bool(const char*, qint64)> onData);
    // The archive's cap: the manifest's "size" when it gives one, never over maxArchiveBytes.
    qint64 archiveLimit(const QJsonValue& size) const;
    // Removes partial downloads, kept archives and unpacking folders.
    void removeLeftovers() const;
    QCoro::Task<QString> sha256Of(QString path);
    // The pending manifest when it names exactly <updates>/pending-<version> of
    // a version made of digits and dots; none otherwise.
    std::optional<Pending> readPending(QString* why) const;
    bool spawnSwapScript(const Pending& pending);
    int attemptsFor(const QString& version) const;
    void writeAttempts(const QString& version, int count) const;
    void cleanup() const;
    void dropPending(const Pending& pending) const;
    bool programFolderWritable() const;
    QString programDir() const;

    Options options_;
    QString baseUrl_;
    QString updatesDir_;
    QString runningVersion_;
    UpdateState state_ = UpdateState::idle;
    std::optional<QString> readyVersion_;
    bool busy_ = false;
    std::shared_ptr<std::atomic_bool> cancel_ = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<QTimer> timer_;
};
