// The student's content packages as the server reports them, and the state of
// one media download run.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct OfflinePackageRow {
    QString kind = QStringLiteral("VIDEO");           // "VIDEO" or "AUDIO"
    qint64 fromStep = 1;
    qint64 toStep = 1;
    QString title;
    QString status = QStringLiteral("YUKLANMOQDA");   // YUKLANMOQDA, TAYYOR, ESKIRGAN
    QString statusLabel;
    std::optional<QString> sizeBytes;                 // decimal text
    std::optional<QString> downloadedAt;

    // Throws FormatError on a present value of another JSON type.
    static OfflinePackageRow fromJson(const QJsonObject& o);
    // All eight keys; absent optionals are written as null.
    QJsonObject toJson() const;
};

struct DownloadProgress {
    QString label;
    int done = 0;   // files handled before the current one
    int total = 0;

    static DownloadProgress of(const QString& kind, int done, int total);
    // 100 for an empty run; halves round away from zero.
    int percent() const;
};
