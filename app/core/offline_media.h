// Media files of the offline packages: where each one lies in the media folder
// and the download client that fetches them. The client has no base address
// and no session; a file appears under its final name only when the whole
// body of a 2xx answer arrived.
#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

namespace offline_media {

// ".mp4" for ".../lesson.mp4": taken from the URL's last path segment, at most
// 6 characters with the dot, letters and digits only; else ".bin".
QString extensionOf(const QString& url);
// An asset id as a file-name piece: letters, digits, "_" and "-" stay, every
// other byte is written as %XX, so no id can name a path.
QString encodeId(const QString& assetId);
// <mediaDir>/<kind lower-case>_<stepId>_<encoded id><extension>
QString fileName(const QString& mediaDir, const QString& kind, qint64 stepId, const QString& assetId,
                 const QString& url);
// Whether path names a file directly inside mediaDir.
bool insideMediaDir(const QString& mediaDir, const QString& path);
// Removes the unfinished downloads ("*.part") left in mediaDir.
void removePartials(const QString& mediaDir);

}  // namespace offline_media

class MediaDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 20'000;
    static constexpr int kReceiveTimeoutMs = 600'000;
    // One file, however slowly its bytes come, is given up after this.
    static constexpr int kDeadlineMs = 3'600'000;

    explicit MediaDownloader(QObject* parent = nullptr);
    void setDeadline(int ms) { deadlineMs_ = ms; }
    // GETs url into target through target + ".part"; throws std::runtime_error
    // when the answer is not 2xx, breaks off, is shorter or longer than
    // announced, or runs past the deadline (nothing is left behind then).
    QCoro::Task<void> download(QString url, QString target);

private:
    QNetworkAccessManager nam_;
    int deadlineMs_ = kDeadlineMs;
};
