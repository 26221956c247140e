// The student's offline packages: the package list, the manifest (the
// model's content and the media assets of the steps the signed-in student has
// unlocked) and the media files, made up on demand. Test controls under
// /__control/offline override the window and the unlocked steps and set the
// package list.
#include "routes/route_sets.h"
#include "routes/student_ladder.h"

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// With the student on step 25 the window is 16 to 25. On step 4 the sum 4 - 10 + 1 gives -5, and
// windowOf raises it to 1.
constexpr qint64 kVideoWindow = 10;  // videos of the current step and the nine before it
// Applies when the request names no range: a window starting at 16 answers steps 16 to 115, or
// fewer if fewer are unlocked.
constexpr qint64 kChunk = 100;       // steps of one manifest answer

// One instance is shared by the handlers registered below. The overrides hold for every student at
// once, while the package lists are kept per user. A reset of the server state brings back these
// defaults.
struct OfflineDemo {
    // Unset, these follow the student's current step.
    std::optional<qint64> fromStep;
    std::optional<qint64> toStep;
    // Kept as it was sent; windowOf brings it into range each time it is read.
    std::optional<qint64> unlockedThrough;
    qint64 packageVersion = 3;
    // Headers come on top: 2048 gives a WAV file of 2092 bytes and an MP4 file of 2076.
    int mediaBytes = 2048;             // payload of each generated file
    QHash<QString, QJsonArray> packages;  // by user id
};

// The window and the unlocked steps for a student at this step.
struct Window {
    // The window is only reported to the client. What bounds the steps and assets of an answer is
    // the unlocked step.
    qint64 from;
    qint64 to;
    qint64 unlocked;
};

// Each override is taken on its own, so a test can move one end of the window and leave the other
// following the current step.
Window windowOf(const OfflineDemo& d, qint64 current) {
    // An unlocked step of 0 is allowed and gives a manifest with no steps when the range starts at
    // 1.
    const qint64 unlocked = std::clamp<qint64>(d.unlockedThrough.value_or(current), 0, StudentLadder::kTotalSteps);
    return {d.fromStep.value_or(std::max<qint64>(1, current - kVideoWindow + 1)), d.toStep.value_or(current), unlocked};
}

// Builds a WAV file of 44 header bytes and the payload. The samples depend only on position and
// seed, so the same arguments give the same bytes again.
QByteArray wavBytes(int payload, quint32 seed) {
    QByteArray data(payload, Qt::Uninitialized);
    for (int i = 0; i < payload; ++i) data[i] = char((i * 7 + seed) & 0xFF);
    QByteArray out = "RIFF";
    // RIFF numbers are little-endian whatever the host is, hence the explicit conversion; the MP4
    // boxes below need big-endian.
    auto le32 = [&out](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    auto le16 = [&out](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the payload.
    le32(36 + payload);
    out += "WAVEfmt ";
    // A 16-byte PCM format block: one channel, 8000 samples a second, 8 bits each. At one byte a
    // sample, 2048 bytes last about a quarter of a second.
    le32(16); le16(1); le16(1); le32(8000); le32(8000); le16(1); le16(8);
    out += "data";
    le32(payload);
    return out + data;
}

// Builds a file-type box and a media-data box around the payload. There is no moov box, so the
// file has bytes to download but no track to play.
QByteArray mp4Bytes(int payload, quint32 seed) {
    QByteArray out;
    auto be32 = [&out](quint32 v) { char b[4]; qToBigEndian(v, b); out.append(b, 4); };
    // A box size counts itself: five fields of 4 bytes make 20.
    be32(20); out += "ftypisom"; be32(0x200); out += "isom";
    // The 8 is the box's own size and type fields.
    be32(8 + payload); out += "mdat";
    for (int i = 0; i < payload; ++i) out.append(char((i * 13 + seed) & 0xFF));
    return out;
}

// Media addresses repeat the Host header, so they lead back to the address the client used for the
// manifest. The path must stay in step with the media route below.
QString mediaBase(const Request& req) {
    QByteArray host = req.header("host");
    if (host.isEmpty()) host = "127.0.0.1";
    return "http://" + QString::fromLatin1(host) + "/test/api/offline/media/";
}

// Steps and assets of from..to (both within 1..unlocked): the steps as the
// content routes give them, with their practice questions; a generated video
// and audio file for each.
QJsonObject manifest(const OfflineDemo& d, const Window& w, const Request& req, qint64 from, qint64 to) {
    QJsonArray steps, assets;
    const QString base = mediaBase(req);
    // A range that starts past the last unlocked step runs zero times, and the answer is a success
    // with empty lists.
    for (qint64 id = from; id <= to; ++id) {
        steps.append(StudentLadder::packageStep(id));
        // The media route picks the generator by the extension, so .mp4 and .wav here have to
        // match its tests.
        assets.append(QJsonObject{{"id", QStringLiteral("v%1").arg(id)},
                                  {"url", base + QStringLiteral("lesson-%1.mp4").arg(id)},
                                  {"stepId", id},
                                  {"kind", "VIDEO"},
                                  {"downloadable", true}});
        assets.append(QJsonObject{{"id", QStringLiteral("a%1").arg(id)},
                                  {"url", base + QStringLiteral("words-%1.wav").arg(id)},
                                  {"stepId", id},
                                  {"kind", "AUDIO"},
                                  {"downloadable", true}});
    }
    // These are the student's whole window and unlocked step, not the range this answer covers.
    return QJsonObject{{"fromStep", w.from},
                       {"toStep", w.to},
                       {"unlockedThrough", w.unlocked},
                       {"packageVersion", d.packageVersion},
                       {"steps", steps},
                       {"assets", assets}};
}

// A status outside the two tested gets the last label instead of an error.
QString statusLabel(const QString& status) {
    if (status == "TAYYOR") return QStringLiteral("Tayyor");
    if (status == "ESKIRGAN") return QStringLiteral("Eskirgan");
    return QStringLiteral("Yuklanmoqda");
}

}  // namespace

// The handlers hold state by reference, so it must outlive the router. The demo data is held by
// shared pointer and lives on after this function returns.
void registerOfflineRoutes(Router& router, ServerState& state) {
    auto demo = std::make_shared<OfflineDemo>();
    // Writes into the shared object. Pointing demo at a new one would leave the handlers with the
    // old.
    state.onReset([demo] { *demo = OfflineDemo{}; });

    router.add("GET", "/offline/packages", [&state, demo](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        return Reply::ok(QJsonObject{{"items", demo->packages.value(user->value("id").toString())}});
    });

    router.add("PUT", "/offline/packages", [&state, demo](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto body = req.jsonObject();
        if (!body || !body->value("kind").isString() || !body->value("status").isString())
            return Reply::error(400, QStringLiteral("Paket ma'lumoti noto'g'ri"));
        const QString kind = body->value("kind").toString();
        const QString status = body->value("status").toString();
        // Undefined values are not inserted, so a step or version missing from the body is missing
        // from the row too.
        QJsonObject row{{"kind", kind},
                        {"fromStep", body->value("fromStep")},
                        {"toStep", body->value("toStep")},
                        {"title", kind == "VIDEO" ? "Video darslar" : "Lug'at audiolari"},
                        {"status", status},
                        {"statusLabel", statusLabel(status)},
                        {"contentVersion", body->value("contentVersion")},
                        {"sizeBytes", body->contains("sizeBytes") ? QJsonValue(QString::number(body->value("sizeBytes").toInteger()))
                                                                  : QJsonValue(QJsonValue::Null)},
                        {"downloadedAt", status == "TAYYOR" ? QJsonValue("2026-12-16T05:00:00.000Z")
                                                            : QJsonValue(QJsonValue::Null)}};
        // The first PUT of a user creates the empty list here; the reference then edits it in
        // place.
        QJsonArray& list = demo->packages[user->value("id").toString()];
        bool replaced = false;
        // A user has one row per kind. A second PUT of the same kind replaces the row where it
        // stands.
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].toObject().value("kind") == kind) {
                list[i] = row;
                replaced = true;
            }
        if (!replaced) list.append(row);
        return Reply::ok(QJsonObject{{"ok", true}});
    });

    router.add("GET", "/offline/manifest", [&state, demo](const Request& req) {
        const auto user = state.userFor(req);
        if (!user) return ServerState::unauthorized();
        const auto student = StudentLadder::studentIdOf(state, *user);
        if (!student) return Reply::error(403, QStringLiteral("Faqat o'quvchi uchun"));
        const Window w = windowOf(*demo, StudentLadder::of(state).currentStep(*student));
        const auto fromQ = req.queryValue("fromStep");
        const auto toQ = req.queryValue("toStep");
        // Both bounds or neither: a single one leaves the other as an empty string, which fails to
        // parse below and ends in a 400.
        if (!fromQ && !toQ)
            return Reply::ok(manifest(*demo, w, req, w.from, std::min(w.from + kChunk - 1, w.unlocked)));
        bool ok1 = false, ok2 = false;
        const qint64 from = fromQ.value_or("").toLongLong(&ok1);
        const qint64 to = toQ.value_or("").toLongLong(&ok2);
        if (!ok1 || !ok2 || from < 1 || to < from) return Reply::error(400, QStringLiteral("Qadam oralig'i noto'g'ri"));
        // Asking for 30 to 60 with 45 unlocked gives 30 to 45.
        return Reply::ok(manifest(*demo, w, req, from, std::min(to, w.unlocked)));
    });

    // Media files need no session: the download client sends none.
    router.add("GET", "/offline/media/{file}", [demo](const Request& req) {
        const QString file = req.params.value("file");
        // Seeded by name, so a repeated download gets the same bytes while mediaBytes stays the
        // same.
        const quint32 seed = quint32(qHash(file));
        if (file.endsWith(".wav")) return Reply::text(200, wavBytes(demo->mediaBytes, seed), "audio/wav");
        if (file.endsWith(".mp4")) return Reply::text(200, mp4Bytes(demo->mediaBytes, seed), "video/mp4");
        return Reply::error(404, QStringLiteral("Topilmadi"));
    });

    // Test controls: {"fromStep", "toStep", "unlockedThrough"} override the
    // window and the unlocked steps for every student, {"packageVersion",
    // "mediaBytes"} the answers and files; {"userId", "packages": [...]} sets a list.
    state.controlRoutes().add("POST", "/offline", [demo](const Request& req) {
        const auto o = req.jsonObject();
        if (!o) return Reply::error(400, "bad offline config");
        // Only keys present in the body change anything, so settings add up over several calls.
        // Once set, an override goes back to unset only through the reset.
        if (o->contains("fromStep")) demo->fromStep = o->value("fromStep").toInteger();
        if (o->contains("toStep")) demo->toStep = o->value("toStep").toInteger();
        if (o->contains("unlockedThrough")) demo->unlockedThrough = o->value("unlockedThrough").toInteger();
        if (o->contains("packageVersion")) demo->packageVersion = o->value("packageVersion").toInteger();
        if (o->contains("mediaBytes")) demo->mediaBytes = int(o->value("mediaBytes").toInteger());
        if (o->contains("packages"))
            demo->packages[o->value("userId").toString()] = o->value("packages").toArray();
        return Reply::ok(QJsonObject{{"ok", true}});
    });
}
