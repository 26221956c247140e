// The self-updater's release: GET /app/{platform}/latest (the manifest) and
// GET /app/{platform}/files/{file} (the zip, built here with libarchive).
// Test controls: POST /__control/update sets the release, e.g.
//   {"version": "1.3.0", "entries": [{"name": "zarvek", "content": "...", "mode": 493},
//    {"name": "lib", "symlink": "../../etc"}], "hash": "wrong", "archive": "corrupt",
//    "manifest": {...}, "platform": "linux"}
// DELETE /__control/update brings back the default (version 1.2.1, nothing newer).
// A stalled download is the "silent" fault on the file's path.
#include "routes/route_sets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

namespace {

struct Entry {
    QString name;
    QByteArray content;
    // The control body gives the mode in decimal, since JSON has no octal: 493 is 0755, and an
    // entry without a mode gets 0644, which is 420.
    int mode = 0644;
    QString symlink;  // a link entry when not empty
};

// The defaults here are also the state after a reset and after DELETE, because both assign a fresh
// Release.
struct Release {
    QString platform = QStringLiteral("linux");
    QString version = QStringLiteral("1.2.1");
    // Empty means the name follows the version, see fileOf().
    QString file;
    QList<Entry> entries;
    QString hash = QStringLiteral("right");   // right | wrong
    QString archive = QStringLiteral("zip");  // zip | corrupt | truncated
    std::optional<QJsonObject> manifest;      // replaces the manifest as given
};

// The version is part of both contents, so releases of different versions differ in their bytes
// and in their hash even when no entries are given.
QList<Entry> defaultEntries(const QString& version) {
    return {{QStringLiteral("zarvek"), "#!/bin/sh\necho zarvek " + version.toUtf8() + "\n", 0755, {}},
            {QStringLiteral("data/app.so"), "release " + version.toUtf8() + "\n", 0644, {}}};
}

// Write callback of libarchive: client is the QByteArray handed to archive_write_open(). Returning
// the full length tells the library that the whole block was taken; a negative value would mean
// failure.
la_ssize_t appendTo(archive*, void* client, const void* buffer, size_t length) {
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

QByteArray buildZip(const QList<Entry>& entries) {
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Without this libarchive pads the last block with zeros up to its full block size, and those
    // bytes would follow the end of the zip.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, appendTo, nullptr);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        // A link target wins over content and mode: the entry is stored with 0777 and no data. The
        // target goes in exactly as given, so it may point outside the unpacked folder.
        if (!e.symlink.isEmpty()) {
            const QByteArray target = e.symlink.toUtf8();
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, target.constData());
            archive_entry_set_size(entry, 0);
            archive_write_header(a, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, mode_t(e.mode));
            // The size has to be set before the header is written, as libarchive accepts no more
            // data for the entry than its header declares.
            archive_entry_set_size(entry, e.content.size());
            archive_write_header(a, entry);
            archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory through appendTo(), so out is complete only after
    // this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The manifest, the download route and the control answer all take the name from here, so they
// agree: version 1.3.0 without a file gives zarvek-1.3.0.zip.
QString fileOf(const Release& r) {
    return r.file.isEmpty() ? QStringLiteral("zarvek-") + r.version + QStringLiteral(".zip") : r.file;
}

// Built anew on each call from the current release. The manifest hashes this same result, so a
// corrupt or truncated archive still has a matching hash and fails only when it is unpacked.
QByteArray archiveOf(const Release& r) {
    const QByteArray zip = buildZip(r.entries.isEmpty() ? defaultEntries(r.version) : r.entries);
    if (r.archive == QLatin1String("corrupt")) return "PK\x03\x04 this is not a zip archive at all";
    // Half the size, rounded down: 301 bytes become 150. The central directory stands at the end
    // of a zip, so it is lost.
    if (r.archive == QLatin1String("truncated")) return zip.left(zip.size() / 2);
    return zip;
}

}  // namespace

void registerUpdateRoutes(Router& router, ServerState& state) {
    // The handlers and the reset callback each hold the shared pointer, which keeps the one
    // release alive after this function returns and lets a control call change what the routes
    // answer.
    auto release = std::make_shared<Release>();
    state.onReset([release]() { *release = Release{}; });

    router.add("GET", "/app/{platform}/latest", [release](const Request& req) {
        if (req.params.value("platform") != release->platform) return Reply::error(404, QStringLiteral("Topilmadi"));
        // A given manifest is returned whole, with no version, file or hash filled in; the
        // download route goes on serving the release's own file.
        if (release->manifest) return Reply::ok(*release->manifest);
        QByteArray hashed = archiveOf(*release);
        // Only the hashed copy grows; the download stays as it was, so its hash cannot match.
        if (release->hash == QLatin1String("wrong")) hashed += "something else";
        return Reply::ok(QJsonObject{
            {"version", release->version},
            {"file", fileOf(*release)},
            // Upper case on purpose: the client compares in lower case.
            {"sha256", QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex().toUpper())}});
    });

    router.add("GET", "/app/{platform}/files/{file}", [release](const Request& req) {
        if (req.params.value("platform") != release->platform || req.params.value("file") != fileOf(*release))
            return Reply::error(404, QStringLiteral("Topilmadi"));
        return Reply::text(200, archiveOf(*release), "application/zip");
    });

    // Starts from a fresh Release, so fields left out return to their defaults and not to the
    // previous release's values. A body that is not a JSON object leaves the current release
    // alone.
    state.controlRoutes().add("POST", "/update", [release](const Request& req) {
        const auto o = req.jsonObject();
        if (!o) return Reply::error(400, "bad release");
        Release r;
        r.platform = o->value("platform").toString(r.platform);
        r.version = o->value("version").toString(r.version);
        r.file = o->value("file").toString();
        r.hash = o->value("hash").toString(r.hash);
        r.archive = o->value("archive").toString(r.archive);
        if (o->value("manifest").isObject()) r.manifest = o->value("manifest").toObject();
        // A missing or empty list leaves entries empty, and archiveOf() then packs the default
        // ones.
        for (const QJsonValue& v : o->value("entries").toArray()) {
            const QJsonObject e = v.toObject();
            r.entries.push_back({e.value("name").toString(), e.value("content").toString().toUtf8(),
                                 e.value("mode").toInt(0644), e.value("symlink").toString()});
        }
        *release = r;
        return Reply::ok(QJsonObject{{"ok", true}, {"file", fileOf(r)}});
    });
    state.controlRoutes().add("DELETE", "/update", [release](const Request&) {
        *release = Release{};
        return Reply::ok(QJsonObject{{"ok", true}});
    });
}
