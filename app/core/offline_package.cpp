/*
 * Converts package rows from and to JSON and words the download progress. Both directions use the
 * same eight keys, so a new field must be added to each to survive a round trip.
 */
#include "core/offline_package.h"

#include "core/json_fields.h"

#include <cmath>

OfflinePackageRow OfflinePackageRow::fromJson(const QJsonObject& o) {
    OfflinePackageRow r;
    // Passes the record's own default, so the fallback is set in one place.
    r.kind = json::optString(o, "kind", r.kind);
    r.fromStep = json::optInt(o, "fromStep", 1);
    r.toStep = json::optInt(o, "toStep", 1);
    r.title = json::optString(o, "title");
    r.status = json::optString(o, "status", r.status);
    r.statusLabel = json::optString(o, "statusLabel");
    r.sizeBytes = json::maybeString(o, "sizeBytes");
    r.downloadedAt = json::maybeString(o, "downloadedAt");
    return r;
}

QJsonObject OfflinePackageRow::toJson() const {
    // An empty optional is written as null, so its key stays present.
    auto opt = [](const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return QJsonObject{{"kind", kind},
                       {"fromStep", fromStep},
                       {"toStep", toStep},
                       {"title", title},
                       {"status", status},
                       {"statusLabel", statusLabel},
                       {"sizeBytes", opt(sizeBytes)},
                       {"downloadedAt", opt(downloadedAt)}};
}

DownloadProgress DownloadProgress::of(const QString& kind, int done, int total) {
    // Any kind other than exactly "VIDEO" gets the audio label.
    return {kind == QLatin1String("VIDEO") ? QStringLiteral("Video darslar") : QStringLiteral("Lug'at audiolari"),
            done, total};
}

int DownloadProgress::percent() const {
    // Nothing to fetch counts as complete and avoids dividing by zero; otherwise 2 of 3 gives
    // 66.67, rounded to 67.
    if (total == 0) return 100;
    return int(std::round(double(done) / double(total) * 100.0));
}
