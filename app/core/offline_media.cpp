/*
 * Names the media files of offline packages and downloads them. The helpers build a file name from
 * kind, step, asset id and URL, and tell whether a path lies in the media folder. A download
 * streams into a ".part" file, collects the reasons for failure as flags while the event loop
 * runs, and judges them once the reply has ended. Only then is the part renamed to its target;
 * after a failed judgement it is removed and an exception is thrown.
 */
#include "core/offline_media.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcMedia, "zarvek.offline", QtDebugMsg)

namespace offline_media {

QString extensionOf(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid()) return QStringLiteral(".bin");
    // The path leaves out query and fragment, so "lesson.mp4?v=2" still gives ".mp4".
    const QString path = u.path();
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral(".bin");
    const QString ext = last.mid(dot);
    // The size includes the dot: five characters after it still pass, while a name ending in a
    // bare dot does not.
    if (ext.size() > 6 || ext.size() < 2) return QStringLiteral(".bin");
    for (qsizetype i = 1; i < ext.size(); ++i) {
        const QChar c = ext.at(i);
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!ok) return QStringLiteral(".bin");
    }
    return ext;
}

QString encodeId(const QString& assetId) {
    QString out;
    for (const char b : assetId.toUtf8()) {
        // Bytes from 0x80 up would be negative as a signed char and spoil the hex number. "a/b"
        // becomes "a%2Fb", and a letter outside ASCII gives one %XX for each of its UTF-8 bytes.
        const auto c = static_cast<unsigned char>(b);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(int(c), 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString fileName(const QString& mediaDir, const QString& kind, qint64 stepId, const QString& assetId,
                 const QString& url) {
    // Kind "VIDEO", step 12, id "a/b" and an .mp4 URL give "video_12_a%2Fb.mp4".
    return QDir(mediaDir).filePath(kind.toLower() + u'_' + QString::number(stepId) + u'_' + encodeId(assetId) +
                                   extensionOf(url));
}

// Only the folder is resolved, so the file itself need not exist yet.
bool insideMediaDir(const QString& mediaDir, const QString& path) {
    const QString dir = QFileInfo(mediaDir).canonicalFilePath();
    const QFileInfo file(path);
    // The file's folder, resolved, must be the media folder itself.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a missing folder; without the first test two missing folders
    // would compare as equal.
    return !dir.isEmpty() && parent == dir && file.fileName() != QLatin1String("..") &&
           file.fileName() != QLatin1String(".");
}

void removePartials(const QString& mediaDir) {
    const QDir dir(mediaDir);
    // Hidden is included so that a name starting with a dot is found too; subfolders are not
    // searched.
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(fi.absoluteFilePath());
}

}  // namespace offline_media

namespace {
// The await may resume from within the reply's own signal, where deleting it at once would pull it
// from under its caller.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};
}  // namespace

MediaDownloader::MediaDownloader(QObject* parent) : QObject(parent) {}

QCoro::Task<void> MediaDownloader::download(QString url, QString target) {
    // Lies beside the target, so the final rename stays within one folder.
    const QString part = target + QStringLiteral(".part");
    auto file = std::make_shared<QFile>(part);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + part.toStdString());

    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt's transfer timeout restarts on every byte: the receive time-out.
    req.setTransferTimeout(kReceiveTimeoutMs);
    // The bytes as stored, so the announced length is the length on disk.
    req.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply, DeleteLater> reply(nam_.get(req));
    QNetworkReply* r = reply.get();

    bool writeFailed = false;
    bool connectTimedOut = false;
    bool tooLong = false;
    bool pastDeadline = false;
    qint64 received = 0;
    auto deadline = std::make_shared<QTimer>();
    deadline->setSingleShot(true);
    // Time limits only set a flag and abort; the abort ends the await below, and the flag tells
    // later why.
    connect(deadline.get(), &QTimer::timeout, r, [r, &pastDeadline] {
        pastDeadline = true;
        r->abort();
    });
    deadline->start(deadlineMs_);
    auto connectTimer = std::make_shared<QTimer>();
    connectTimer->setSingleShot(true);
    connect(connectTimer.get(), &QTimer::timeout, r, [r, &connectTimedOut] {
        connectTimedOut = true;
        r->abort();
    });
    connectTimer->start(kConnectTimeoutMs);
    // The first headers show that the server has answered; from here the transfer timeout and the
    // deadline bound the wait.
    connect(r, &QNetworkReply::metaDataChanged, r, [connectTimer] { connectTimer->stop(); });
    // Never more than the server announced: the rest would only fill the disk.
    auto take = [r, file, &writeFailed, &tooLong, &received](const QByteArray& chunk) {
        if (chunk.isEmpty() || tooLong) return;
        // Counted before writing: with 100 bytes announced and 90 received, a chunk of 20 makes
        // 110 and is dropped whole. Without a Content-Length this check does not apply.
        received += chunk.size();
        const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && received > announced.toLongLong()) {
            tooLong = true;
            // Queued, because abort emits signals at once and would do so in the middle of this
            // read handler.
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        // After a failed write the rest is read but not written, and the failure is reported at
        // the end.
        if (!writeFailed && file->write(chunk) != chunk.size()) writeFailed = true;
    };
    connect(r, &QNetworkReply::readyRead, r, [r, take] { take(r->readAll()); });

    co_await r;
    connectTimer->stop();
    deadline->stop();
    // Picks up bytes that came after the last readyRead; it must run before the file is closed.
    take(r->readAll());
    file->close();

    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
    // Measured after close, when the buffered bytes have been flushed to disk.
    const qint64 got = QFileInfo(part).size();
    QString failure;
    // The own flags are asked first: an abort also sets the reply's error, which would hide the
    // real cause behind a general "canceled" text.
    if (connectTimedOut) failure = QStringLiteral("connect time-out");
    else if (pastDeadline) failure = QStringLiteral("deadline");
    else if (tooLong) failure = QStringLiteral("longer than announced");
    else if (r->error() != QNetworkReply::NoError) failure = r->errorString();
    else if (status < 200 || status > 299) failure = QStringLiteral("status %1").arg(status);
    else if (writeFailed) failure = file->errorString();
    else if (announced.isValid() && announced.toLongLong() != got) failure = QStringLiteral("short body");
    if (!failure.isEmpty()) {
        QFile::remove(part);
        throw std::runtime_error(failure.toStdString());
    }
    // QFile::rename does not replace an existing file, so the target has to go first. It goes only
    // after all the checks, so a failed transfer leaves it untouched.
    QFile::remove(target);  // an empty leftover of an earlier run
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("cannot move the download into place");
    }
}
