/*
 * Looks for a newer release on the server, downloads and unpacks it, and has a shell script swap
 * it into the program folder once the program has ended. checkNow gets the manifest through fetch
 * and passes a newer version to download, which ends by writing pending.json. restartNow, or
 * applyPendingAtStartup in a later run, reads that file back and starts the script. The object may
 * be destroyed while a coroutine waits, so each one tests a QPointer after waiting and before it
 * touches members again.
 */
#include "core/update_service.h"

#include "core/api_base.h"
#include "core/update_archive.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcUpdate, "zarvek.update", QtDebugMsg)

namespace {

// No usable answer from the server: the updater goes quiet until the next period.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const QString kPendingManifest = QStringLiteral("pending.json");
const QString kSwapScript = QStringLiteral("swap.sh");
const QString kSwapLog = QStringLiteral("swap.log");
const QString kAttempts = QStringLiteral("swap-attempts.json");

// The version ends up in file names and script arguments: digits and dots only.
bool isPlainVersion(const QString& v) {
    if (v.isEmpty()) return false;
    for (QChar c : v) {
        // isDigit() alone also accepts the digits of other scripts, hence the ASCII bound.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.')) return false;
    }
    return true;
}

// A JSON string literal of s, as the compact writer would put it.
QByteArray jsonString(const QString& s) {
    // QJsonDocument holds only arrays and objects, so the text travels in an array of one and the
    // brackets are cut off: ["1.2"] becomes "1.2" with its quotes.
    QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// A release file name as the server may give it: letters, digits, ".", "-"
// and "_", and no ".." anywhere, so it can only name a file in one folder.
bool isPlainFileName(const QString& f) {
    // With "/", "%", "?" and "#" all outside the allowed set, the name cannot change the shape of
    // the address it is added to.
    if (f.isEmpty() || f.size() > 255 || f.contains(QLatin1String(".."))) return false;
    for (QChar c : f) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok) return false;
    }
    return f != QLatin1String(".");
}

// Every path of the updater goes through here, so two spellings of one folder become the same
// text. readPending depends on that when it compares folders as strings.
QString nativePath(const QString& p) { return QDir::toNativeSeparators(QDir::cleanPath(p)); }

bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto port = [](const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

}  // namespace

QString toString(UpdateState state) {
    switch (state) {
    case UpdateState::idle: return QStringLiteral("UpdateState.idle");
    case UpdateState::checking: return QStringLiteral("UpdateState.checking");
    case UpdateState::downloading: return QStringLiteral("UpdateState.downloading");
    case UpdateState::ready: return QStringLiteral("UpdateState.ready");
    case UpdateState::failed: return QStringLiteral("UpdateState.failed");
    }
    return {};
}

UpdateService::UpdateService(QObject* parent) : UpdateService(Options{}, parent) {}

UpdateService::UpdateService(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // An option left empty takes the program's own value. Trailing slashes go, so that adding
    // "/app/" later does not double them.
    baseUrl_ = options_.baseUrl.isEmpty() ? apiBaseUrl() : options_.baseUrl;
    while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
    updatesDir_ = nativePath(options_.updatesDir.isEmpty() ? defaultUpdatesDir() : options_.updatesDir);
    runningVersion_ = options_.runningVersion.isEmpty() ? runningVersion() : options_.runningVersion;
    if (options_.programFile.isEmpty()) options_.programFile = QCoreApplication::applicationFilePath();
    // The process whose end the swap script waits for.
    if (options_.pid == 0) options_.pid = QCoreApplication::applicationPid();
    // Starting a process and leaving the program go through replaceable functions, so a caller can
    // supply its own.
    if (!options_.startDetached) {
        options_.startDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    if (!options_.exitProcess) options_.exitProcess = [](int code) { QCoreApplication::exit(code); };
}

// The unpacking thread may outlive this object. It shares the flag and stops at the next entry or
// block; coroutines that wake later find their QPointer null.
UpdateService::~UpdateService() { cancel_->store(true); }

QString UpdateService::runningVersion() { return QStringLiteral(ZARVEK_VERSION); }

int UpdateService::compareVersions(const QString& version) { return compareVersions(version, runningVersion()); }

// Positive when version is newer, negative when older, 0 when equal. Parts are compared as
// numbers: "1.10.0" against "1.9.3" gives 10 - 9 = 1. Missing parts count as 0, so "1.2" equals
// "1.2.0", and so does a part that is not a number or does not fit an int.
int UpdateService::compareVersions(const QString& version, const QString& running) {
    auto parts = [](const QString& v) {
        QList<int> out;
        for (const QString& p : v.split(QLatin1Char('.'))) {
            bool ok = false;
            const int n = p.toInt(&ok, 10);
            out.append(ok ? n : 0);
        }
        return out;
    };
    const QList<int> a = parts(version);
    const QList<int> b = parts(running);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y) return x - y;
    }
    return 0;
}

QString UpdateService::defaultUpdatesDir() {
    QString base;
#ifdef Q_OS_WIN
    base = qEnvironmentVariable("LOCALAPPDATA");
#endif
    // The per-user data folder ($XDG_DATA_HOME or ~/.local/share here); never
    // the shared temporary folder, where another user could plant a release.
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/Zarvek/updates");
}

QString UpdateService::pendingManifestPath() const { return nativePath(updatesDir_ + u'/' + kPendingManifest); }
QString UpdateService::swapScriptPath() const { return nativePath(updatesDir_ + u'/' + kSwapScript); }
QString UpdateService::swapLogPath() const { return nativePath(updatesDir_ + u'/' + kSwapLog); }
// The one place that forms this name. readPending accepts no other folder, and the script builds
// the same name again for its own check, so all three must change together.
QString UpdateService::pendingDirFor(const QString& version) const {
    return nativePath(updatesDir_ + QStringLiteral("/pending-") + version);
}
// removeLeftovers finds the archive by this prefix and suffix.
QString UpdateService::archivePathFor(const QString& version) const {
    return nativePath(updatesDir_ + QStringLiteral("/zarvek-") + version + QStringLiteral(".zip"));
}
QString UpdateService::programDir() const { return nativePath(QFileInfo(options_.programFile).absolutePath()); }

// Emits even when the state stays the same, for example when a check while ready ends in ready
// again.
void UpdateService::setState(UpdateState state) {
    state_ = state;
    emit changed();
}

void UpdateService::startBackgroundChecks() {
    // The timer doubles as the mark that checks have been started, so a second call adds neither a
    // timer nor another first check.
    if (timer_) return;
    QPointer<UpdateService> self(this);
    // The first check runs from the event loop, after the caller has returned.
    QTimer::singleShot(0, this, [self]() {
        if (self) self->checkNow();
    });
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(kCheckIntervalMs);
    // The task is dropped on purpose: a QCoro coroutine runs on without its handle, and checkNow
    // reports through the state, not through a result.
    connect(timer_.get(), &QTimer::timeout, this, [this]() { checkNow(); });
    timer_->start();
}

QCoro::Task<void> UpdateService::checkNow() {
    // busy_ is needed beside the state: a check begun while ready leaves the state at ready, and
    // only the flag then keeps a second one out.
    if (busy_ || state_ == UpdateState::downloading) co_return;
    busy_ = true;
    QPointer<UpdateService> self(this);
    const bool wasReady = state_ == UpdateState::ready;
    // A check while ready keeps the banner until a newer release is found.
    if (!wasReady) setState(UpdateState::checking);
    // Collected here and set once at the end, so listeners do not see a passing idle or failed.
    UpdateState end = UpdateState::idle;
    try {
        QByteArray body;
        // The receive time-out is the manifest's own and the whole exchange may take twice that.
        // body is captured by reference, which holds because this frame waits for fetch to end.
        auto fetching = fetch(QUrl(baseUrl_ + QStringLiteral("/app/") + QStringLiteral(ZARVEK_UPDATE_PLATFORM) +
                                   QStringLiteral("/latest")),
                              {options_.manifestTimeoutMs, options_.manifestTimeoutMs, 2 * options_.manifestTimeoutMs,
                               kMaxManifestBytes},
                              [&body](const char* p, qint64 n) {
                                  body.append(p, n);
                                  return true;
                              });
        co_await std::move(fetching);
        if (!self) co_return;
        // An answer that is not a JSON object gives an empty one here. Its missing fields then
        // fail the check below, so there is no separate parse error.
        const QJsonObject manifest = QJsonDocument::fromJson(body).object();
        const QJsonValue v = manifest.value(QStringLiteral("version"));
        const QJsonValue f = manifest.value(QStringLiteral("file"));
        const QJsonValue h = manifest.value(QStringLiteral("sha256"));
        if (!v.isString() || !f.isString() || !h.isString() || !isPlainVersion(v.toString()))
            throw UpdateError("Manifest to'liq emas");
        // The name goes into the archive's address as it stands: no separator,
        // no "..", nothing that could be read as another path.
        if (!isPlainFileName(f.toString())) throw UpdateError("Manifest fayl nomi noto'g'ri");
        const QString version = v.toString();
        // Comes before the version is compared: an impossible size fails the check even when the
        // release is not newer.
        const qint64 limit = archiveLimit(manifest.value(QStringLiteral("size")));
        if (compareVersions(version, runningVersion_) < 1) {
            end = UpdateState::idle;
        } else if (wasReady && readyVersion_ == version) {
            end = UpdateState::ready;  // already unpacked and waiting
        } else if (!programFolderWritable()) {
            // The swap could never succeed; downloading would only fill the disk.
            throw UpdateError("dastur papkasiga yozib bo'lmaydi");
        } else {
            // The hash is lowered to match sha256Of, which gives lower-case hex; the two are
            // compared as plain text.
            auto d = download(f.toString(), h.toString().toLower(), version, limit);
            co_await std::move(d);
            if (!self) co_return;
            end = UpdateState::ready;
        }
    } catch (const TransportError& e) {
        // This handler has to stand before the general one, since TransportError is a
        // std::exception as well. An unreachable server ends in idle, a bad release in failed.
        qCDebug(lcUpdate) << "update check: no answer:" << e.what();
        end = UpdateState::idle;
    } catch (const std::exception& e) {
        qCDebug(lcUpdate) << "update check failed:" << e.what();
        end = UpdateState::failed;
    }
    if (!self) co_return;
    // Cleared before the state is announced, so a listener that calls checkNow from changed() is
    // not turned away.
    busy_ = false;
    // A failed check while ready leaves the waiting update as it was: its
    // folder and "pending.json" are only replaced by a complete newer one.
    if (wasReady && end != UpdateState::ready) end = UpdateState::ready;
    setState(end);
}

// Turns the manifest's "size" into the byte limit for the download. A size of 1000 gives 1000, so
// a longer body is cut off there; a missing or null size gives the general maximum.
qint64 UpdateService::archiveLimit(const QJsonValue& size) const {
    if (size.isUndefined() || size.isNull()) return options_.maxArchiveBytes;
    // JSON numbers are doubles. A fraction such as 10.5 fails the floor test, and text such as
    // "1000" is not a number and is refused as well.
    const double d = size.toDouble(-1);
    if (!size.isDouble() || d < 0 || d != std::floor(d)) throw UpdateError("Manifest to'liq emas");
    // Refused before a byte of it is fetched.
    if (d > double(options_.maxArchiveBytes)) throw UpdateError("arxiv hajmi chegaradan katta");
    return qint64(d);
}

// Gets url and feeds the body to onData piece by piece, following redirects within one origin.
// Returning normally means a complete 2xx body. TransportError stands for no usable answer,
// UpdateError for an answer that is refused; checkNow tells the two apart.
QCoro::Task<void> UpdateService::fetch(QUrl url, wire::Limits limits, std::function<bool(const char*, qint64)> onData) {
    QPointer<UpdateService> self(this);
    for (int hop = 0;; ++hop) {
        // Both are new for each hop, so a status or location from the hop before cannot be taken
        // for this one's.
        int stoppedAt = 0;
        QByteArray location;
        wire::Request req;
        req.url = url;
        req.limits = limits;
        req.onData = onData;
        // Only a 2xx body is taken; anything else stops at its head.
        req.onHead = [&stoppedAt, &location](const wire::Head& h) {
            if (h.status >= 200 && h.status < 300) return true;
            stoppedAt = h.status;
            location = h.header("location");
            return false;
        };
        auto exchanging = wire::exchange(std::move(req), this);
        const wire::Outcome out = co_await std::move(exchanging);
        // Throws rather than returns, so that the caller does not take a broken-off body for a
        // whole one. In download this also leads to the removal of the partial file.
        if (!self) throw TransportError("cancelled");
        if (out.ok()) co_return;
        // A head turned down by onHead comes back as refused, and stoppedAt tells a redirect from
        // other statuses. A 3xx without a location falls through to the plain HTTP error.
        if (out.failure == wire::Failure::refused && stoppedAt >= 300 && stoppedAt < 400 && !location.isEmpty()) {
            // A relative location is resolved against the address of this hop.
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            // A release comes from our own server or not at all.
            if (!next.isValid() || !sameOrigin(url, next))
                throw UpdateError(("boshqa manzilga yo'naltirish rad etildi: " + next.toDisplayString()).toStdString());
            // With a limit of n, n redirects are followed and the next one fails, which also ends
            // a loop of redirects.
            if (hop >= kMaxRedirects) throw UpdateError("yo'naltirishlar juda ko'p");
            url = next;
            continue;
        }
        if (out.failure == wire::Failure::refused)
            throw TransportError(("HTTP " + QString::number(stoppedAt)).toStdString());
        if (out.failure == wire::Failure::tooLarge) throw UpdateError("arxiv hajmi chegaradan oshdi");
        // onData returned false, which in download means that fewer bytes were written than came
        // in.
        if (out.failure == wire::Failure::sinkFailed) throw UpdateError("arxiv yozilmadi");
        throw TransportError(out.detail.toStdString());
    }
}

void UpdateService::removeLeftovers() const {
    // Half-downloaded, refused or half-unpacked pieces of any run; pending
    // folders and the manifest have rules of their own.
    QDir dir(updatesDir_);
    // Hidden and system entries are listed too, since the latter include symlinks whose target is
    // gone.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString n = fi.fileName();
        // A symlink to a folder is left alone, so the recursive removal cannot start at a folder
        // elsewhere. It must not run during a download, whose ".part" file and "unpack-" folder
        // match these names; both callers run it before such files are made.
        if (fi.isDir() && !fi.isSymLink() && n.startsWith(QLatin1String("unpack-"))) {
            QDir(fi.absoluteFilePath()).removeRecursively();
        } else if (!fi.isDir() && (n.endsWith(QLatin1String(".part")) ||
                                   (n.startsWith(QLatin1String("zarvek-")) && n.endsWith(QLatin1String(".zip"))))) {
            QFile::remove(fi.absoluteFilePath());
        }
    }
}

bool UpdateService::programFolderWritable() const {
    // Probed by writing, not by mode bits: root ignores those.
    QTemporaryFile probe(programDir() + QStringLiteral("/.zarvek-write-XXXXXX"));
    if (!probe.open()) return false;
    // The swap also renames the folder, so its parent must take new entries.
    QTemporaryFile parentProbe(QFileInfo(programDir()).absolutePath() + QStringLiteral("/.zarvek-write-XXXXXX"));
    return parentProbe.open();
}

// Each stage works under a temporary name and gets its final one by a rename: ".part" to ".zip",
// "unpack-" to "pending-". pending.json comes last. If the program ends halfway, what remains is
// either a leftover that removeLeftovers deletes or a pending folder the manifest does not name
// yet. Failures are thrown to checkNow, which sets the state.
QCoro::Task<void> UpdateService::download(QString file, QString sha256, QString version, qint64 limit) {
    QPointer<UpdateService> self(this);
    setState(UpdateState::downloading);
    if (!QDir().mkpath(updatesDir_)) throw UpdateError("yangilanish papkasi yaratilmadi");
    removeLeftovers();
    const QString archive = archivePathFor(version);
    // Downloaded beside its final name: a file of that name is always whole.
    const QString part = archive + QStringLiteral(".part");

    {
        // The data callback holds its own reference, so the file object lives as long as the
        // exchange may still call it.
        auto out = std::make_shared<QFile>(part);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError("arxiv fayli ochilmadi");
        auto fetching = fetch(QUrl(baseUrl_ + QStringLiteral("/app/") + QStringLiteral(ZARVEK_UPDATE_PLATFORM) +
                                   QStringLiteral("/files/") + file),
                              // The receive time-out runs from the last byte that came, so a
                              // slow but moving download goes on, up to the deadline.
                              {options_.manifestTimeoutMs, options_.downloadStallMs, options_.downloadDeadlineMs, limit},
                              [out](const char* p, qint64 n) { return out->write(p, n) == n; });
        std::exception_ptr failure;
        try {
            co_await std::move(fetching);
        } catch (...) {
            failure = std::current_exception();
        }
        // Closed on both paths before the file is removed or renamed. Closing also writes out
        // buffered bytes, which the hash below has to find on disk.
        out->close();
        if (failure) {
            QFile::remove(part);
            std::rethrow_exception(failure);
        }
        // The object may be gone although the fetch succeeded; the part is then removed, as nobody
        // will go on with it.
        if (!self) {
            QFile::remove(part);
            co_return;
        }
        // QFile::rename does not replace an existing file, so an archive of the same name has to
        // go first.
        QFile::remove(archive);
        if (!QFile::rename(part, archive)) {
            QFile::remove(part);
            throw UpdateError("arxiv joyiga qo'yilmadi");
        }
    }

    // Hashes the file as it lies on disk under its final name, which is the same one that is
    // unpacked below.
    auto hashTask = sha256Of(archive);
    const QString actual = co_await std::move(hashTask);
    if (!self) co_return;
    if (actual != sha256) {
        QFile::remove(archive);
        throw UpdateError("Yuklangan fayl buzilgan (xesh mos emas)");
    }

    const QString pendingDir = pendingDirFor(version);
    // A folder of this version can remain from an earlier run. The rename below could not replace
    // it, so failing to remove it ends the download here.
    if (QFileInfo::exists(pendingDir) && !QDir(pendingDir).removeRecursively())
        throw UpdateError("eski pending papka o'chirilmadi");
    // Unpacked beside, renamed into place: a half-unpacked folder never has the pending name.
    const QString staging = nativePath(updatesDir_ + QStringLiteral("/unpack-") + version);
    if (QFileInfo::exists(staging)) QDir(staging).removeRecursively();
    // The limit follows from the archive's real size, not from the manifest. cancel_ is shared
    // with the worker, so the destructor can stop it.
    auto unpack = unpackArchive(archive, staging, UnpackLimits::forArchive(QFileInfo(archive).size()), cancel_);
    try {
        co_await std::move(unpack);
    } catch (...) {
        // A refused archive is not kept: it could be offered again.
        QFile::remove(archive);
        throw;
    }
    if (!self) co_return;
    // Both folders lie in updatesDir_, so this is a plain rename: the pending name appears with
    // all its contents at once.
    if (!QDir().rename(staging, pendingDir)) {
        QDir(staging).removeRecursively();
        throw UpdateError("pending papkasi joyiga qo'yilmadi");
    }
    QFile::remove(archive);

    // QSaveFile writes beside the target and replaces it on commit, so until then an earlier
    // pending.json stays whole and still names its own folder.
    QSaveFile manifest(pendingManifestPath());
    if (!manifest.open(QIODevice::WriteOnly)) throw UpdateError("pending.json yozilmadi");
    manifest.write("{\"version\":" + jsonString(version) + ",\"dir\":" + jsonString(pendingDir) + "}");
    if (!manifest.commit()) throw UpdateError("pending.json yozilmadi");
    // A newly fetched release gets its full number of swap attempts, even if the same version was
    // tried and dropped before.
    writeAttempts(version, 0);
    // Lets the next checkNow recognise this version and not fetch it again.
    readyVersion_ = version;
    qCDebug(lcUpdate) << "update ready:" << version;
}

// Hashes on the calling thread in pieces of 1 MiB and goes back to the event loop after each one,
// so the window stays responsive without a worker.
QCoro::Task<QString> UpdateService::sha256Of(QString path) {
    QPointer<UpdateService> self(this);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UpdateError(("Xesh hisoblanmadi: " + f.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        // An empty read is an error only when the file says so; without this test a failing disk
        // would keep the loop from ending.
        if (chunk.isEmpty() && f.error() != QFile::NoError)
            throw UpdateError(("Xesh hisoblanmadi: " + f.errorString()).toStdString());
        hash.addData(chunk);
        auto yield = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(yield);
        // The empty result is no hash. The caller tests its own QPointer before it compares, so it
        // is not reported as a mismatch.
        if (!self) co_return QString();
    }
    co_return QString::fromLatin1(hash.result().toHex()).toLower();
}

// Reads pending.json and returns it only if its folder is the expected one and exists. Otherwise
// the result is empty and *why holds the reason for the log, so why must not be null. It deletes
// nothing; that is left to the caller.
std::optional<UpdateService::Pending> UpdateService::readPending(QString* why) const {
    QFile f(pendingManifestPath());
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("unreadable");
        return std::nullopt;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    const QJsonObject o = doc.object();
    const QJsonValue v = o.value(QStringLiteral("version"));
    const QJsonValue d = o.value(QStringLiteral("dir"));
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !v.isString() || !d.isString()) {
        *why = QStringLiteral("not a pending manifest");
        return std::nullopt;
    }
    Pending p{v.toString(), d.toString()};
    // Only our own folder for this version: a planted "dir" could point the
    // swap at any folder on the disk.
    if (!isPlainVersion(p.version) || p.dir != pendingDirFor(p.version)) {
        *why = QStringLiteral("foreign folder");
        return std::nullopt;
    }
    if (!QFileInfo(p.dir).isDir()) {
        *why = QStringLiteral("folder missing");
        return std::nullopt;
    }
    return p;
}

// True means that the swap script is running and waits for this process to end, so the caller
// should exit instead of opening the program. False means a normal start.
QCoro::Task<bool> UpdateService::applyPendingAtStartup() {
    removeLeftovers();
    if (!QFileInfo::exists(pendingManifestPath())) {
        // Without a manifest the attempt count belongs to nothing and would only burden a later
        // release.
        QFile::remove(nativePath(updatesDir_ + u'/' + kAttempts));
        co_return false;
    }
    QString why;
    const auto pending = readPending(&why);
    // A manifest for the running version or an older one has no use any more, for instance when
    // the program was updated by other means.
    if (!pending || compareVersions(pending->version, runningVersion_) <= 0) {
        qCDebug(lcUpdate) << "pending update not used:" << (pending ? QStringLiteral("not newer") : why);
        cleanup();
        co_return false;
    }
    // The count is raised before each launch, so with a limit of n the script is started n times
    // and the next start comes here.
    if (attemptsFor(pending->version) >= kMaxSwapAttempts) {
        // The program folder refused the copy each time; starting normally beats
        // ending at every start.
        qCDebug(lcUpdate) << "pending update dropped after" << kMaxSwapAttempts << "failed swaps";
        // Removes the folder too, unlike the cleanup() calls around it, which leave it on disk.
        dropPending(*pending);
        co_return false;
    }
    if (!spawnSwapScript(*pending)) {
        cleanup();
        co_return false;
    }
    co_return true;
}

void UpdateService::restartNow() {
    if (state_ != UpdateState::ready) return;
    // The manifest is read again rather than relying on the ready state, because the folder may
    // have been removed since the download.
    QString why;
    const auto pending = readPending(&why);
    if (!pending) {
        qCDebug(lcUpdate) << "restart refused:" << why;
        return;
    }
    // If the script does not start, the program stays open; leaving would close it with nothing to
    // open it again.
    if (!spawnSwapScript(*pending)) return;
    // The script is already waiting for this process id, so the swap begins only when the program
    // really ends.
    options_.exitProcess(0);
}

// The script waits for the process to end, checks the folder name once more, and copies with
// retries. With 3 retries a failing copy runs 4 times, a second apart. After that the old program
// is started again, while pending.json and its folder stay, so the next start can try until the
// attempt limit. On success the old program folder, the pending folder and the manifest are
// removed before the new program starts.
QByteArray UpdateService::swapScriptText() {
    // The release is laid over a copy of the program folder, so files it does not contain survive
    // the update. If the second rename fails, the first is undone and the old folder is back under
    // its name. "alive" also counts a zombie as ended, since kill -0 still succeeds for one; sed
    // cuts up to the last ") " because a process name may itself hold spaces and brackets.
    return QByteArrayLiteral(
        "#!/bin/sh\n"
        "# Swaps a downloaded release into the program folder once the program has ended.\n"
        "# Arguments: pid log pendingDir programDir program pendingManifest version copyRetries\n"
        "pid=$1; log=$2; dir=$3; exeDir=$4; exe=$5; pending=$6; version=$7; retries=$8\n"
        "stamp() { date '+%Y-%m-%d %H:%M:%S'; }\n"
        "alive() {\n"
        "  kill -0 \"$1\" 2>/dev/null || return 1\n"
        "  [ -r \"/proc/$1/stat\" ] || return 0\n"
        "  case \"$(sed 's/^.*) //' \"/proc/$1/stat\" 2>/dev/null | cut -c1)\" in Z|X) return 1 ;; esac\n"
        "  return 0\n"
        "}\n"
        "restart() { nohup \"$exe\" >/dev/null 2>&1 & }\n"
        "# The folder is copied beside the program folder and swapped in by renames,\n"
        "# so a half-copied program folder is never started.\n"
        "copy() {\n"
        "  rm -rf -- \"$exeDir.zarvek-new\" \"$exeDir.zarvek-old\" &&\n"
        "  cp -a -- \"$exeDir\" \"$exeDir.zarvek-new\" &&\n"
        "  cp -a -- \"$dir/.\" \"$exeDir.zarvek-new/\" &&\n"
        "  mv -- \"$exeDir\" \"$exeDir.zarvek-old\" &&\n"
        "  { mv -- \"$exeDir.zarvek-new\" \"$exeDir\" || { mv -- \"$exeDir.zarvek-old\" \"$exeDir\"; false; }; }\n"
        "}\n"
        "echo \"[$(stamp)] kutish: PID $pid\" > \"$log\"\n"
        "while alive \"$pid\"; do\n"
        "  sleep 1\n"
        "done\n"
        "if [ \"$dir\" != \"$(dirname -- \"$pending\")/pending-$version\" ] || [ ! -d \"$dir\" ]; then\n"
        "  echo \"[$(stamp)] XATO: yangilanish papkasi noto'g'ri\" >> \"$log\"\n"
        "  rm -f -- \"$pending\"\n"
        "  restart\n"
        "  exit 1\n"
        "fi\n"
        "echo \"[$(stamp)] jarayon tugadi, ko'chirish boshlandi\" >> \"$log\"\n"
        "try=0\n"
        "until copy >> \"$log\" 2>&1; do\n"
        "  code=$?\n"
        "  if [ \"$try\" -ge \"$retries\" ]; then\n"
        "    rm -rf -- \"$exeDir.zarvek-new\"\n"
        "    echo \"[$(stamp)] XATO: nusxalash $code\" >> \"$log\"\n"
        "    echo \"[$(stamp)] eski versiya qayta ochilmoqda\" >> \"$log\"\n"
        "    restart\n"
        "    exit 1\n"
        "  fi\n"
        "  try=$((try + 1))\n"
        "  sleep 1\n"
        "done\n"
        "rm -rf -- \"$exeDir.zarvek-old\"\n"
        "rm -rf -- \"$dir\"\n"
        "rm -f -- \"$pending\"\n"
        "echo \"[$(stamp)] tugadi, ilova qayta ochilmoqda\" >> \"$log\"\n"
        "restart\n");
}

bool UpdateService::spawnSwapScript(const Pending& pending) {
#ifdef Q_OS_WIN
    qCDebug(lcUpdate) << "no swap script on this platform";
    return false;
#else
    // Read before the launch and written back one higher below.
    const int attempts = attemptsFor(pending.version);
    if (!QDir().mkpath(updatesDir_)) return false;
    // Written anew for each swap, so the script belongs to the running version and not to an
    // earlier one. Its commit keeps a half-written script from being started.
    QSaveFile script(swapScriptPath());
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(swapScriptText());
    if (!script.commit()) return false;
    // Every value goes in as an argument, never into the script's text.
    const QStringList args{swapScriptPath(),
                           QString::number(options_.pid),
                           swapLogPath(),
                           pending.dir,
                           programDir(),
                           nativePath(QFileInfo(options_.programFile).absoluteFilePath()),
                           pendingManifestPath(),
                           pending.version,
                           QString::number(options_.copyRetries)};
    // Counted before the launch, so a swap that breaks off without a trace still uses up an
    // attempt. A launch that fails counts as well.
    writeAttempts(pending.version, attempts + 1);
    // The first entry of args is the script's own path, which sh takes as the file to run. The
    // process id therefore becomes $1 and the retry count $8; the order has to match the script's
    // first assignments.
    if (!options_.startDetached(QStringLiteral("/bin/sh"), args)) {
        qCDebug(lcUpdate) << "swap script not started";
        return false;
    }
    qCDebug(lcUpdate) << "swap script started for" << pending.version << "attempt" << attempts + 1;
    return true;
#endif
}

// A missing or unreadable file gives 0, and so does a count kept for another version, so each new
// release starts afresh.
int UpdateService::attemptsFor(const QString& version) const {
    QFile f(nativePath(updatesDir_ + u'/' + kAttempts));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(QStringLiteral("version")).toString() != version) return 0;
    return o.value(QStringLiteral("count")).toInt(0);
}

// Keeps one version and its count, replacing whatever stood there. A failed write is passed over
// and the earlier count stays.
void UpdateService::writeAttempts(const QString& version, int count) const {
    QSaveFile f(nativePath(updatesDir_ + u'/' + kAttempts));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("count"), count}})
                .toJson(QJsonDocument::Compact));
    f.commit();
}

// Forgets the pending update but leaves its unpacked folder. Without the manifest nothing starts a
// swap from it, and a new download of that version replaces it.
void UpdateService::cleanup() const {
    QFile::remove(pendingManifestPath());
    QFile::remove(nativePath(updatesDir_ + u'/' + kAttempts));
}

// The manifest goes first, so stopping in between leaves an unused folder rather than a manifest
// that names a missing one. pending should come from readPending, which has checked the folder
// that is deleted here.
void UpdateService::dropPending(const Pending& pending) const {
    cleanup();
    QDir(pending.dir).removeRecursively();
}
