/*
 * Keeps step content, media files and unsent work on the device for the signed-in student and
 * exchanges them with the server. ensureFresh asks for the package list and, when needed, runs
 * downloadAll, which stores steps, passes media to downloadAssets and reports package statuses.
 * The queue methods write work into a per-student outbox in the store, which syncNow pushes and
 * then clears. These coroutines can outlive the service or the session, so they watch a QPointer
 * to the service and compare user ids before API calls. attach has to run before a reconnect can
 * start a sync and refresh.
 */
#include "core/offline_service.h"

#include "core/action_guard.h"
#include "core/json_fields.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcOffline, "zarvek.offline", QtDebugMsg)

namespace {

const QString kNoStore = QStringLiteral("Oflayn xotira tayyor emas");
const QString kStudentOnly = QStringLiteral("Oflayn rejim faqat o'quvchi hisobida ishlaydi");
// The device's own note on a queued entry whose first send may have landed;
// never sent.
const QLatin1String kLanding("landing");

// Another account signed in while a run was under way: the run stops without
// touching either student's data.
struct StudentChanged {};

// Both parameters are taken by value so that they live in this coroutine's frame while the task
// runs. Every exception ends here, since a detached task has no awaiter to receive it.
// StudentChanged is not a std::exception, so one that got this far would reach the last handler.
QCoro::Task<void> runLogged(QCoro::Task<void> task, QByteArray what) {
    try {
        co_await std::move(task);
    } catch (const ApiException& e) {
        qCInfo(lcOffline) << what.constData() << "ended with status" << e.statusCode();
    } catch (const std::exception& e) {
        qCWarning(lcOffline) << what.constData() << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcOffline) << what.constData() << "failed";
    }
}

// The total a video or vocab entry carries, or 0 for an entry with neither field. syncNow compares
// it before and after a push to see whether the entry grew in the meantime.
qint64 countOf(const QJsonObject& item) {
    if (item.contains(QLatin1String("watchCount"))) return item.value(QLatin1String("watchCount")).toInteger();
    if (item.contains(QLatin1String("seenCards"))) return item.value(QLatin1String("seenCards")).toInteger();
    return 0;
}

// An outbox item as the push sends it: without "type", its fields in the
// order given, then any other stored field as it was stored.
JsonBody pushedItem(const QJsonObject& item, std::initializer_list<const char*> order) {
    JsonBody sent;
    for (const char* key : order) {
        // Undefined means the key is missing, so a video entry queued without a videoId is sent
        // without that key. A stored JSON null is defined and is passed on.
        const QJsonValue v = item.value(QLatin1String(key));
        if (!v.isUndefined()) sent.insert(QLatin1String(key), v);
    }
    // The contains test keeps the fields placed above from being inserted a second time at the
    // end.
    for (auto it = item.constBegin(); it != item.constEnd(); ++it)
        if (it.key() != QLatin1String("type") && it.key() != kLanding && !sent.contains(it.key()))
            sent.insert(it.key(), QJsonValue(it.value()));
    return sent;
}

// Milliseconds since the first call, which starts the timer. Only differences between two readings
// mean anything; the age of the last refresh is worked out from them so that a change of the wall
// clock doesn't affect it.
qint64 steadyMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

// A QCoro task starts running as soon as it is created, so the work up to its first real wait is
// done before the caller goes on. The label is copied, so it need not outlive this call.
void runDetached(QCoro::Task<void> task, const char* what) {
    // The task frees itself when it ends; nothing awaits it.
    auto logged = runLogged(std::move(task), QByteArray(what));
    Q_UNUSED(logged);
}

// The connectivity service and the store may both be null; the methods that need them test for it.
// Leftover partial files are handled here because this object cannot have started a download yet.
OfflineService::OfflineService(std::shared_ptr<ApiClient> api, ConnectivityService* connectivity,
                               std::shared_ptr<OfflineStore> store, QObject* parent)
    : QObject(parent), api_(std::move(api)), connectivity_(connectivity), store_(std::move(store)) {
    if (connectivity_) wasOnline_ = connectivity_->state() == NetState::online;
    // Downloads an earlier run did not finish.
    if (store_) offline_media::removePartials(store_->mediaDir());
}

// The client is shared and may live longer than this service, so the callback set in attach is
// taken out again.
OfflineService::~OfflineService() {
    if (api_) api_->setOnReachability({});
}

// Needs a non-null api_. Request outcomes flow from the client to the connectivity service, whose
// changed signal then comes back to the handler below.
void OfflineService::attach() {
    QPointer<ConnectivityService> conn = connectivity_;
    // The callback is held by the client, so it captures a guarded pointer and does nothing once
    // the connectivity service is gone.
    api_->setOnReachability([conn](bool reachable) {
        if (!conn) return;
        if (reachable)
            conn->reportSuccess();
        else
            conn->reportFailure();
    });
    if (!connectivity_) return;
    // Read again because the state may have moved since the constructor; a stale false would make
    // the next online signal look like a reconnect.
    wasOnline_ = connectivity_->state() == NetState::online;
    connect(connectivity_, &ConnectivityService::changed, this, [this](NetState s) {
        const bool online = s == NetState::online;
        // Only a step from some other state to online starts a sync. A repeated online signal
        // finds wasOnline_ already true and does nothing.
        if (online && !wasOnline_) runDetached(onBackOnline(), "sync after reconnect");
        wasOnline_ = online;
    });
}

// A clock set in monoNow_ takes the place of the steady timer. Its readings must not run
// backwards, as ensureFresh subtracts the last one from the current one.
qint64 OfflineService::monoNow() const { return monoNow_ ? monoNow_() : steadyMs(); }

// Empty both when nobody is signed in and when the account has another role. Readers of the outbox
// and the cache then return an empty result, while writers throw through requireWriter.
std::optional<QString> OfflineService::studentUserId() const {
    const auto& s = api_->session();
    if (!s || s->user.role != UserRole::student) return std::nullopt;
    return s->user.id;
}

// Compares ids and not sessions, so a student who signed out and in again during a wait still
// counts as the same one.
bool OfflineService::stillSignedIn(const QString& userId) const {
    const auto now = studentUserId();
    return now && *now == userId;
}

// Status 0 marks an error raised on the device, with no server answer behind it.
OfflineStore& OfflineService::requireStore() const {
    if (!store_) throw ApiException(0, kNoStore);
    return *store_;
}

// Called at the start of each queueing method, before its first wait. The id returned there is the
// owner of the entry, even if another account signs in while the store is working. When both the
// store and a student are missing, the store's message wins.
QString OfflineService::requireWriter() const {
    if (!store_) throw ApiException(0, kNoStore);
    const auto uid = studentUserId();
    if (!uid) throw ApiException(0, kStudentOnly);
    return *uid;
}

// ---- packages ----

QList<OfflinePackageRow> OfflineService::parsePackages(const QJsonObject& answer) {
    return json::listOf<OfflinePackageRow>(answer, "items", OfflinePackageRow::fromJson);
}

// The account is checked on both sides of the request: before it, because the session decides
// whose packages are asked for, and after it, so that an answer is not filed under a student who
// has left. The stored copy is what onStudentReady shows before any network call.
QCoro::Task<QJsonObject> OfflineService::fetchPackages(QString userId) {
    if (!stillSignedIn(userId)) throw StudentChanged{};
    auto call = guardNetwork(api_->get(QStringLiteral("/offline/packages")));
    QJsonObject answer = co_await std::move(call);
    if (!stillSignedIn(userId)) throw StudentChanged{};
    auto caching = requireStore().putState(userId, QStringLiteral("resp_packages"), answer);
    co_await std::move(caching);
    co_return answer;
}

// Does nothing without a store, a student or a connection, or while another refresh runs; force
// skips only the freshness window. That window counts from the last run that finished, so after a
// failed run the earlier time stands and the next call may try again.
QCoro::Task<void> OfflineService::ensureFresh(bool force) {
    const auto uid = studentUserId();
    if (!store_ || !uid || refreshing_ || !connectivity_ || !connectivity_->isOnline()) co_return;
    if (!force && lastRefreshMono_ && monoNow() - *lastRefreshMono_ < kFreshnessMs) co_return;

    QPointer<OfflineService> self(this);
    // Set before the first wait; otherwise a second call arriving during the listing would start a
    // parallel download.
    refreshing_ = true;
    std::exception_ptr failure;
    try {
        auto listing = fetchPackages(*uid);
        const QJsonObject first = co_await std::move(listing);
        if (!self) co_return;
        packages_ = parsePackages(first);
        // Listeners get the listing now, since the download that may follow can take long.
        Q_EMIT changed();

        auto readyOf = [this](const char* kind) {
            return std::any_of(packages_.begin(), packages_.end(), [kind](const OfflinePackageRow& p) {
                return p.kind == QLatin1String(kind) && p.status == QLatin1String("TAYYOR");
            });
        };
        // One outdated package of either kind is enough to run the whole download again.
        const bool outdated = std::any_of(packages_.begin(), packages_.end(),
                                          [](const OfflinePackageRow& p) { return p.status == "ESKIRGAN"; });
        auto ids = store_->cachedStepIds();
        const QList<int> cached = co_await std::move(ids);
        if (!self) co_return;
        // The server's word that both packages are ready is not enough. On a device with no cached
        // steps both can be TAYYOR, yet cached is empty and the download still runs.
        if (force || outdated || !readyOf("VIDEO") || !readyOf("AUDIO") || cached.isEmpty()) {
            auto downloading = downloadAll(*uid);
            co_await std::move(downloading);
            if (!self) co_return;
            // downloadAll has just reported new statuses, so the listing fetched at the start is
            // out of date.
            auto again = fetchPackages(*uid);
            const QJsonObject second = co_await std::move(again);
            if (!self) co_return;
            packages_ = parsePackages(second);
        }
        // Reached only when no step above threw. The wall-clock time is kept beside the steady
        // one, and the freshness test uses the steady one.
        lastRefresh_ = QDateTime::currentDateTime();
        lastRefreshMono_ = monoNow();
    } catch (const ApiException& e) {
        qCDebug(lcOffline) << "package refresh ended, status" << e.statusCode();
    } catch (const StudentChanged&) {
        qCDebug(lcOffline) << "package refresh stopped: another account signed in";
    } catch (...) {
        // Kept and thrown again at the end, so that the busy flag and the progress are cleared and
        // listeners told first. API errors and a change of account are ordinary ends and are not
        // passed on.
        failure = std::current_exception();
    }
    if (!self) co_return;
    refreshing_ = false;
    progress_.reset();
    Q_EMIT changed();
    if (failure) std::rethrow_exception(failure);
}

// An API error is logged and swallowed, so a refused status report does not stop the download
// around it. Without a size the key is left out and not sent as null.
QCoro::Task<void> OfflineService::registerPackage(QString kind, qint64 fromStep, qint64 toStep, QString status,
                                                  qint64 contentVersion, std::optional<qint64> sizeBytes) {
    JsonBody body{{"kind", kind},
                  {"fromStep", fromStep},
                  {"toStep", toStep},
                  {"status", status},
                  {"contentVersion", contentVersion}};
    if (sizeBytes) body.insert(QStringLiteral("sizeBytes"), *sizeBytes);
    try {
        auto call = guardNetwork(api_->put(QStringLiteral("/offline/packages"), body));
        co_await std::move(call);
    } catch (const ApiException& e) {
        qCDebug(lcOffline) << "package report refused, status" << e.statusCode();
    }
}

// Runs in a fixed order: read the head manifest, report both packages as loading, store the steps,
// fetch media, drop assets outside the ranges, then report both as ready. An exception on the way
// skips the rest, so the ready reports are not sent for a run that broke off.
QCoro::Task<void> OfflineService::downloadAll(QString userId) {
    OfflineStore& store = requireStore();
    // Keeps the store alive across the waits, so the reference above stays valid even if the
    // service is destroyed.
    std::shared_ptr<OfflineStore> keep = store_;
    QPointer<OfflineService> self(this);
    // A coroutine lambda reads its captures from the lambda object, not from its own frame, so the
    // object must outlive the task. Here both lambdas stay in this frame and each call is awaited
    // in it.
    auto manifest = [this, userId](QueryParams query) -> QCoro::Task<QJsonObject> {
        if (!stillSignedIn(userId)) throw StudentChanged{};
        auto call = guardNetwork(api_->get(QStringLiteral("/offline/manifest"), std::move(query)));
        QJsonObject answer = co_await std::move(call);
        co_return answer;
    };
    auto report = [this, userId](QString kind, qint64 from, qint64 to, QString status, qint64 version,
                                 std::optional<qint64> size) -> QCoro::Task<void> {
        if (!stillSignedIn(userId)) throw StudentChanged{};
        auto call = registerPackage(std::move(kind), from, to, std::move(status), version, size);
        co_await std::move(call);
    };

    // Asked without a range, so the answer itself names the step window. Fields it leaves out fall
    // back to steps 1 to 10, unlocked through 1, version 1.
    auto headCall = manifest({});
    const QJsonObject head = co_await std::move(headCall);
    if (!self) co_return;
    const qint64 fromStep = json::optInt(head, "fromStep", 1);
    const qint64 toStep = json::optInt(head, "toStep", 10);
    const qint64 unlocked = json::optInt(head, "unlockedThrough", 1);
    const qint64 version = json::optInt(head, "packageVersion", 1);

    {
        // The video package covers the window fromStep to toStep, while audio starts at step 1.
        // The same two ranges are used for the removal and the ready reports below.
        auto r1 = report(QStringLiteral("VIDEO"), fromStep, toStep, QStringLiteral("YUKLANMOQDA"), version, {});
        co_await std::move(r1);
        if (!self) co_return;  // a cancelled report still returns
        auto r2 = report(QStringLiteral("AUDIO"), 1, toStep, QStringLiteral("YUKLANMOQDA"), version, {});
        co_await std::move(r2);
        if (!self) co_return;
    }

    // Sum of the versions of the chunks read. Chunks at versions 3 and 4 give 7, and a chunk
    // without a version adds 0, so a rise in one chunk shows in the total when the others stay
    // put.
    qint64 audioVersion = 0;
    QList<QJsonObject> all;
    // Walks the unlocked steps a hundred at a time: with 250 unlocked the ranges are 1-100,
    // 101-200 and 201-250. With 0 unlocked the loop does not run and no media is gathered. Inside
    // the loop unlocked is at least 1, which std::clamp needs for its bounds to be in order.
    for (qint64 from = 1; from <= unlocked; from += 100) {
        const qint64 to = std::clamp<qint64>(from + 99, 1, unlocked);
        QJsonObject chunk;
        if (from == fromStep && to >= toStep) {
            chunk = head;
        } else {
            auto call = manifest({{QStringLiteral("fromStep"), QString::number(from)},
                                  {QStringLiteral("toStep"), QString::number(to)}});
            chunk = co_await std::move(call);
            if (!self) co_return;
        }
        audioVersion += json::optInt(chunk, "packageVersion", 0);
        for (const QJsonValue& v : json::optArray(chunk, "steps")) {
            // A step that is not an object, or has no id, ends the run. Steps written before it
            // are not rolled back here.
            if (!v.isObject()) throw FormatError(QStringLiteral("\"steps\" ichida obyekt emas"));
            const QJsonObject step = v.toObject();
            const qint64 id = json::requireInt(step, "id");
            auto put = store.putStep(int(id), step);
            co_await std::move(put);
        }
        // Gathered first and fetched after the loop, so the steps are stored before any media
        // download begins. An entry that is not an object turns into an empty one and drops out at
        // the downloadable test.
        for (const QJsonValue& v : json::optArray(chunk, "assets")) all.push_back(v.toObject());
        if (!self) co_return;
    }

    QList<QJsonObject> videos, audios;
    for (const QJsonObject& a : all) {
        // Only a JSON true passes; a missing field, the number 1 or the text "true" leaves the
        // asset out.
        if (a.value(QLatin1String("downloadable")) != QJsonValue(true)) continue;
        const QString kind = a.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("VIDEO")) {
            const auto s = json::maybeInt(a, "stepId");  // another type fails the run
            // The window is inclusive at both ends: with steps 5 to 14, videos of steps 5 and 14
            // are taken and one of step 4 is not. A video without a step is left out too.
            if (s && *s >= fromStep && *s <= toStep) videos.push_back(a);
        } else if (kind == QLatin1String("AUDIO")) {
            audios.push_back(a);
        }
    }

    auto v = downloadAssets(QStringLiteral("VIDEO"), videos);
    const qint64 videoBytes = co_await std::move(v);
    if (!self) co_return;
    auto a = downloadAssets(QStringLiteral("AUDIO"), audios);
    const qint64 audioBytes = co_await std::move(a);
    if (!self) co_return;

    // Comes after both downloads, so a run that ends earlier never gets to the removal.
    auto d1 = store.deleteAssetsOutside(QStringLiteral("VIDEO"), int(fromStep), int(toStep));
    co_await std::move(d1);
    auto d2 = store.deleteAssetsOutside(QStringLiteral("AUDIO"), 1, int(toStep));
    co_await std::move(d2);
    if (!self) co_return;

    // Video reports the head manifest's version, as its range is the head's window; audio reports
    // the sum over the chunks. The sizes include files that were already on the device.
    auto r3 = report(QStringLiteral("VIDEO"), fromStep, toStep, QStringLiteral("TAYYOR"), version, videoBytes);
    co_await std::move(r3);
    if (!self) co_return;  // a cancelled report still returns
    auto r4 = report(QStringLiteral("AUDIO"), 1, toStep, QStringLiteral("TAYYOR"), audioVersion, audioBytes);
    co_await std::move(r4);
}

// Fetches one file after another and returns the total size of those present, whether new or
// already there. A failed transfer costs only that file, but an asset without id, url or stepId
// throws outside the inner try and ends the run.
QCoro::Task<qint64> OfflineService::downloadAssets(QString kind, QList<QJsonObject> assets) {
    OfflineStore& store = requireStore();
    std::shared_ptr<OfflineStore> keep = store_;
    QPointer<OfflineService> self(this);
    qint64 bytes = 0;
    const int total = int(assets.size());
    for (int i = 0; i < total; ++i) {
        const QJsonObject& asset = assets[i];
        const QString id = json::requireString(asset, "id");
        const QString url = json::requireString(asset, "url");
        const qint64 stepId = json::requireInt(asset, "stepId");
        const QString path = offline_media::fileName(store.mediaDir(), kind, stepId, id, url);
        // The index counts the files before this one: for the third of four files, done is 2 and
        // total is 4.
        progress_ = DownloadProgress::of(kind, i, total);
        Q_EMIT changed();

        // Stays -1 when the file could not be had. Zero is a real size, so an empty file that
        // downloaded without error still gets its record.
        qint64 size = -1;
        try {
            const QFileInfo existing(path);
            // A file with content at this path is taken as complete and not fetched again, which
            // lets an interrupted run go on from where it was. An empty one is fetched anew.
            if (!(existing.isFile() && existing.size() > 0)) {
                auto fetch = downloader_.download(url, path);
                co_await std::move(fetch);
                if (!self) co_return bytes;
            }
            const QFileInfo done(path);
            if (!done.isFile()) throw std::runtime_error("the file is gone");
            size = done.size();
        } catch (const std::exception& e) {
            qCDebug(lcOffline) << "media file skipped:" << e.what();
        }
        if (size < 0) continue;
        bytes += size;
        try {
            // localVideoPath finds the file through this record. The size was added before the
            // write, so a failed record doesn't lower the returned total.
            auto put = store.putAsset(id, QJsonObject{{"kind", kind}, {"stepId", stepId}, {"url", url}, {"path", path}});
            co_await std::move(put);
        } catch (const std::exception& e) {
            qCDebug(lcOffline) << "asset record not written:" << e.what();
        }
        if (!self) co_return bytes;
    }
    progress_.reset();
    Q_EMIT changed();
    co_return bytes;
}

// ---- outbox ----

QCoro::Task<void> OfflineService::refreshPendingCount() {
    QPointer<OfflineService> self(this);
    int n = 0;
    const auto uid = studentUserId();
    if (store_ && uid) {
        auto len = store_->queueLength(*uid);
        n = co_await std::move(len);
        if (!self) co_return;
    }
    pendingCount_ = n;
    Q_EMIT changed();
}

// Reads the whole queue and searches it by key. Callers must have checked store_. After the wait
// it uses nothing but its own locals.
QCoro::Task<std::optional<QJsonObject>> OfflineService::queueItem(QString userId, QString key) {
    auto items = store_->queueItems(userId);
    const auto all = co_await std::move(items);
    for (const auto& [k, v] : all)
        if (k == key) co_return v;
    co_return std::nullopt;
}

// Returns the keys of queued entries that the server turns out to have already, so that syncNow
// can leave them out of the push and still delete them. Entries without a landing mark are passed
// over without a request. A failed request throws, which stops the sync before anything is sent or
// deleted.
QCoro::Task<QSet<QString>> OfflineService::landedOnServer(QString userId, QList<std::pair<QString, QJsonObject>> items) {
    QSet<QString> landed;
    QHash<QString, QJsonObject> days;  // each day asked once
    QStringList taken;                 // a server entry stands for one queued entry only
    QHash<qint64, qint64> attempts;    // each step's practice count asked once
    QHash<qint64, qint64> counted;     // of which queued results stand for so many
    for (const auto& [key, item] : items) {
        const QJsonObject mark = item.value(kLanding).toObject();
        if (mark.isEmpty()) continue;
        if (item.value(QLatin1String("type")).toString() == QLatin1String("practice")) {
            const qint64 step = item.value(QLatin1String("stepId")).toInteger();
            if (!attempts.contains(step)) {
                if (!stillSignedIn(userId)) throw StudentChanged{};
                auto call = practiceAttempts(step);
                attempts.insert(step, co_await std::move(call));
            }
            // The count grew past what it was before the send (and past the
            // results already found so): this one was made.
            if (attempts.value(step) > mark.value(QLatin1String("attemptsBefore")).toInteger() + counted.value(step)) {
                landed.insert(key);
                // Two marked results, both with attemptsBefore 3, against a server count of 4: the
                // first passes as 4 > 3 + 0 and raises this counter, the second fails as 4 > 3 + 1
                // is false and is pushed. Without the counter both would be dropped for one
                // recorded attempt.
                counted[step] += 1;
            }
            continue;
        }
        if (item.value(QLatin1String("type")).toString() != QLatin1String("journal")) continue;
        // The day asked for comes from the mark, not from the entry's logDate.
        const QString date = mark.value(QLatin1String("date")).toString();
        if (!days.contains(date)) {
            if (!stillSignedIn(userId)) throw StudentChanged{};
            auto call = guardNetwork(api_->get(QStringLiteral("/journal"), QueryParams{{QStringLiteral("date"), date}}));
            days.insert(date, co_await std::move(call));
        }
        // The ids to pass over are those noted in the mark and those matched earlier in this loop,
        // so two queued entries with the same text do not both claim one server entry.
        QStringList known = taken;
        for (const QJsonValue& v : mark.value(QLatin1String("known")).toArray()) known << v.toString();
        const auto entry = landedJournalEntry(days.value(date), item.value(QLatin1String("text")).toString(), known);
        if (!entry) continue;  // not there: it goes with the push, under its client id
        landed.insert(key);
        const QString id = entry->value(QLatin1String("id")).toString();
        taken << id;
        // Marked done on the device meanwhile: the server's entry is marked too.
        if (item.value(QLatin1String("isDone")).toBool() && !entry->value(QLatin1String("isDone")).toBool()) {
            // If this request fails the entry is still queued, and the next sync finds it on the
            // server and tries the marking again.
            if (!stillSignedIn(userId)) throw StudentChanged{};
            auto marking =
                guardNetwork(api_->patch(QStringLiteral("/journal/") + ApiClient::segment(id), JsonBody{{"isDone", true}}));
            co_await std::move(marking);
        }
    }
    co_return landed;
}

QCoro::Task<qint64> OfflineService::practiceAttempts(qint64 stepId) {
    auto call = guardNetwork(api_->get(QStringLiteral("/content/steps/") + QString::number(stepId)));
    const QJsonObject answer = co_await std::move(call);
    co_return practiceCountOf(answer.value(QLatin1String("step")).toObject());
}

// Builds the row shown for an entry that has no server id yet. The "local-" prefix before the
// client id lets toggleQueuedJournal find the way back to the queue key. Hour 7 gets the label
// "07:00".
QJsonObject OfflineService::journalRow(const QJsonObject& item, std::optional<QString> date) {
    const int hour = int(item.value(QLatin1String("hour")).toInteger());
    const bool done = item.value(QLatin1String("isDone")).toBool(false);
    QJsonObject row{{"id", QStringLiteral("local-") + item.value(QLatin1String("clientId")).toString()},
                    {"hour", hour},
                    {"timeLabel", QStringLiteral("%1:00").arg(hour, 2, 10, QChar(u'0'))}};
    if (date) row.insert(QStringLiteral("date"), *date);
    row.insert(QStringLiteral("text"), item.value(QLatin1String("text")));
    row.insert(QStringLiteral("isDone"), done);
    row.insert(QStringLiteral("doneLabel"), done ? QStringLiteral("Bajarildi") : QStringLiteral("Jarayonda"));
    row.insert(QStringLiteral("source"), QStringLiteral("OFLAYN"));
    return row;
}

// Each entry gets a new client id and with it its own key, so entries never merge. The row is
// returned even if the service went away during the write, because by then the entry is stored;
// only the count is skipped.
QCoro::Task<QJsonObject> OfflineService::queueJournalEntry(int hour, QString logDate, QString text,
                                                          std::optional<JournalLanding> landing) {
    const QString uid = requireWriter();
    QPointer<OfflineService> self(this);
    const QString c = newClientId();
    QJsonObject item{{"type", "journal"}, {"clientId", c}, {"logDate", logDate},
                     {"hour", hour},      {"text", text},   {"isDone", false}};
    // Written when the caller passes details of an earlier send; landedOnServer uses them before
    // the entry goes out again.
    if (landing)
        item.insert(kLanding, QJsonObject{{"date", landing->date}, {"known", QJsonArray::fromStringList(landing->known)}});
    auto put = store_->putQueueItem(uid, QStringLiteral("journal:") + c, item);
    co_await std::move(put);
    if (self) {
        auto count = refreshPendingCount();
        co_await std::move(count);
    }
    co_return journalRow(item, logDate);
}

// Returns false when the queue holds no such entry, as with an id that belongs to the server. For
// "local-abc" the six characters of the prefix are cut and the key becomes "journal:abc".
QCoro::Task<bool> OfflineService::toggleQueuedJournal(QString id, bool isDone) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return false;
    const qsizetype at = id.indexOf(QLatin1String("local-"));
    if (at >= 0) id.remove(at, 6);
    const QString key = QStringLiteral("journal:") + id;
    auto found = queueItem(*uid, key);
    auto item = co_await std::move(found);
    if (!item) co_return false;
    item->insert(QStringLiteral("isDone"), isDone);
    auto put = store_->putQueueItem(*uid, key, *item);
    co_await std::move(put);
    co_return true;
}

QCoro::Task<QList<QJsonObject>> OfflineService::queuedJournalEntries(QString date) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return {};
    auto items = store_->queueItems(*uid);
    const auto all = co_await std::move(items);
    QList<QJsonObject> rows;
    for (const auto& [k, v] : all)
        if (v.value(QLatin1String("type")) == QLatin1String("journal") &&
            v.value(QLatin1String("logDate")).toString() == date)
            rows.push_back(journalRow(v, std::nullopt));
    // Stable, so entries of the same hour keep the order in which the store returned them.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QLatin1String("hour")).toInteger() < b.value(QLatin1String("hour")).toInteger();
    });
    co_return rows;
}

// Every result is stored under a new client id, so repeated attempts at one step add up instead of
// replacing each other. attemptsBefore becomes the mark that landedOnServer compares with the
// server's count.
QCoro::Task<void> OfflineService::queuePractice(qint64 correctCount, qint64 stepId, qint64 totalQuestions,
                                                std::optional<qint64> attemptsBefore) {
    const QString uid = requireWriter();
    QPointer<OfflineService> self(this);
    const QString c = newClientId();
    QJsonObject item{{"type", "practice"},
                     {"clientId", c},
                     {"stepId", stepId},
                     {"totalQuestions", totalQuestions},
                     {"correctCount", correctCount}};
    if (attemptsBefore) item.insert(kLanding, QJsonObject{{"attemptsBefore", *attemptsBefore}});
    auto put = store_->putQueueItem(uid, QStringLiteral("practice:") + c, item);
    co_await std::move(put);
    if (!self) co_return;
    auto count = refreshPendingCount();
    co_await std::move(count);
}

// Each queued entry is one attempt, so counting the entries of the step gives the number.
QCoro::Task<qint64> OfflineService::pendingPracticeAttempts(qint64 stepId) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return 0;
    auto items = store_->queueItems(*uid);
    const auto all = co_await std::move(items);
    qint64 n = 0;
    for (const auto& [k, v] : all)
        if (v.value(QLatin1String("type")) == QLatin1String("practice") &&
            v.value(QLatin1String("stepId")).toInteger() == stepId)
            ++n;
    co_return n;
}

// The queued watchCount is a running total, not an increment: queueVideoWatch builds it on top of
// the server's count. Adding the two would count watches twice.
QCoro::Task<qint64> OfflineService::pendingVideoCount(qint64 stepId) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return 0;
    auto found = queueItem(*uid, QStringLiteral("video:") + QString::number(stepId));
    const auto item = co_await std::move(found);
    co_return item ? item->value(QLatin1String("watchCount")).toInteger() : 0;
}

// As with videos, the stored number is a total for the step and not an addition to the server's.
QCoro::Task<qint64> OfflineService::pendingVocabSeen(qint64 stepId) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return 0;
    auto found = queueItem(*uid, QStringLiteral("vocab:") + QString::number(stepId));
    const auto item = co_await std::move(found);
    co_return item ? item->value(QLatin1String("seenCards")).toInteger() : 0;
}

// Keeps one entry per step and returns the new total.
QCoro::Task<qint64> OfflineService::queueVideoWatch(qint64 stepId, std::optional<QString> videoId,
                                                    qint64 serverCount) {
    const QString uid = requireWriter();
    QPointer<OfflineService> self(this);
    auto pending = queueItem(uid, QStringLiteral("video:") + QString::number(stepId));
    const auto old = co_await std::move(pending);
    const qint64 queued = old ? old->value(QLatin1String("watchCount")).toInteger() : 0;
    // Starts from the larger of the two totals: server 3 and queued 5 give 6, server 7 and queued
    // 5 give 8. Taking the server's count alone would lose watches that are still waiting.
    const qint64 count = std::max(serverCount, queued) + 1;
    QJsonObject item{{"type", "video"}, {"stepId", stepId}};
    if (videoId) item.insert(QStringLiteral("videoId"), *videoId);
    item.insert(QStringLiteral("watchCount"), count);
    item.insert(QStringLiteral("offlineCount"), count);
    auto put = store_->putQueueItem(uid, QStringLiteral("video:") + QString::number(stepId), item);
    co_await std::move(put);
    if (self) {
        auto c = refreshPendingCount();
        co_await std::move(c);
    }
    co_return count;
}

// One entry per step, and its number never goes down: 12 seen now against 20 queued keeps 20.
QCoro::Task<void> OfflineService::queueVocabSeen(qint64 stepId, qint64 seenCards) {
    const QString uid = requireWriter();
    QPointer<OfflineService> self(this);
    auto pending = queueItem(uid, QStringLiteral("vocab:") + QString::number(stepId));
    const auto old = co_await std::move(pending);
    const qint64 queued = old ? old->value(QLatin1String("seenCards")).toInteger() : 0;
    const QJsonObject item{{"type", "vocab"}, {"stepId", stepId}, {"seenCards", std::max(seenCards, queued)}};
    auto put = store_->putQueueItem(uid, QStringLiteral("vocab:") + QString::number(stepId), item);
    co_await std::move(put);
    if (!self) co_return;
    auto c = refreshPendingCount();
    co_await std::move(c);
}

// ---- synchronisation ----

QCoro::Task<QString> OfflineService::deviceIdOf(QString userId) {
    auto reading = store_->state(userId, QStringLiteral("meta"));
    auto meta = co_await std::move(reading);
    QJsonObject m = meta.value_or(QJsonObject{});
    const QJsonValue existing = m.value(QLatin1String("deviceId"));
    if (existing.isString() && !existing.toString().isEmpty()) co_return existing.toString();
    const QString id = newClientId();
    m.insert(QStringLiteral("deviceId"), id);
    auto writing = store_->putState(userId, QStringLiteral("meta"), m);
    co_await std::move(writing);
    co_return id;
}

// The fallback name is returned without being stored.
QCoro::Task<QString> OfflineService::deviceId() {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return QStringLiteral("planshet");
    auto id = deviceIdOf(*uid);
    co_return co_await std::move(id);
}

// True means the outbox was empty or its entries were dealt with and the local records updated;
// false means the run did not start, was broken off or met an API error. Entries are deleted after
// the push has succeeded, so a failed push leaves them queued with their client ids unchanged.
QCoro::Task<bool> OfflineService::syncNow() {
    const auto uid = studentUserId();
    if (!store_ || !uid || syncing_ || pushRunning_ || !connectivity_ || !connectivity_->isOnline()) co_return false;
    QPointer<OfflineService> self(this);
    std::shared_ptr<OfflineStore> store = store_;
    // Taken before the first wait: a second run asked meanwhile would send the same items again.
    pushRunning_ = true;
    // A guard clears the flag because this run has many ways out, exceptions included. Taking
    // pushAgain_ with std::exchange turns several requests made during the run into one further
    // run.
    BusyGuard running([self] {
        if (!self) return;
        self->pushRunning_ = false;
        // On the next turn: this run's frame is still being left.
        if (std::exchange(self->pushAgain_, false)) QTimer::singleShot(0, self.data(), [self] {
            if (self) self->pushWhenFree();
        });
    });

    auto reading = store->queueItems(*uid);
    const auto first = co_await std::move(reading);
    if (!self) co_return false;
    // Done before syncing_ is set, so an empty outbox does not show as a sync in progress.
    if (first.isEmpty()) {
        auto c = refreshPendingCount();
        co_await std::move(c);
        co_return true;
    }
    syncing_ = true;
    Q_EMIT changed();

    bool pushed = false;
    std::exception_ptr failure;
    try {
        // An entry whose first send may have landed is looked for before it goes again.
        auto checking = landedOnServer(*uid, first);
        const QSet<QString> landed = co_await std::move(checking);
        if (!self) co_return false;
        JsonList journal, videos, vocab, practices;
        for (const auto& [key, item] : first) {
            // Left out of the body but still part of first, so the deletion below removes it from
            // the queue.
            if (landed.contains(key)) continue;
            const QString type = item.value(QLatin1String("type")).toString();
            if (type == QLatin1String("journal"))
                journal.append(pushedItem(item, {"clientId", "logDate", "hour", "text", "isDone"}));
            else if (type == QLatin1String("video"))
                videos.append(pushedItem(item, {"stepId", "videoId", "watchCount", "offlineCount"}));
            else if (type == QLatin1String("vocab"))
                vocab.append(pushedItem(item, {"stepId", "seenCards"}));
            else if (type == QLatin1String("practice"))
                practices.append(pushedItem(item, {"clientId", "stepId", "totalQuestions", "correctCount"}));
        }
        auto idCall = deviceIdOf(*uid);
        const QString device = co_await std::move(idCall);
        if (!self) co_return false;
        JsonBody body{{"deviceId", device}};
        if (!journal.isEmpty()) body.insert(QStringLiteral("journal"), journal);
        if (!videos.isEmpty()) body.insert(QStringLiteral("videoWatches"), videos);
        if (!vocab.isEmpty()) body.insert(QStringLiteral("vocabCards"), vocab);
        if (!practices.isEmpty()) body.insert(QStringLiteral("practices"), practices);

        // The push goes out with the session's token: it must still be this student's.
        if (!stillSignedIn(*uid)) throw StudentChanged{};
        // If every entry had already landed, nothing is left to send and the request is skipped.
        if (landed.size() < first.size()) {
            auto push = guardNetwork(api_->post(QStringLiteral("/sync/push"), body));
            co_await std::move(push);
            if (!self) co_return false;
        }

        // The queue is read again because the student may have gone on watching or learning during
        // the push.
        auto again = store->queueItems(*uid);
        const auto second = co_await std::move(again);
        if (!self) co_return false;
        QStringList remove;
        for (const auto& [key, item] : first) {
            const QString type = item.value(QLatin1String("type")).toString();
            if (type == QLatin1String("video") || type == QLatin1String("vocab")) {
                auto now = std::find_if(second.begin(), second.end(), [&key](const auto& p) { return p.first == key; });
                // Pushed with a count of 4 and now at 5, the entry has grown and stays for the
                // next sync; still at 4, it is removed. Deleting by key alone would lose the fifth
                // watch. Journal and practice entries have a key each and skip this test.
                if (now != second.end() && countOf(item) < countOf(now->second)) continue;
            }
            remove.push_back(key);
        }
        auto deleting = store->deleteQueueItems(*uid, remove);
        co_await std::move(deleting);
        if (!self) co_return false;

        const QDateTime at = QDateTime::currentDateTime();
        auto metaRead = store->state(*uid, QStringLiteral("meta"));
        // Read first and then extended, so that the deviceId in the same object survives the
        // write.
        QJsonObject meta = (co_await std::move(metaRead)).value_or(QJsonObject{});
        meta.insert(QStringLiteral("lastSyncAt"), at.toString(Qt::ISODateWithMs));
        auto metaWrite = store->putState(*uid, QStringLiteral("meta"), meta);
        co_await std::move(metaWrite);
        if (!self) co_return false;
        // Set after the write, so the time in memory does not run ahead of the stored one.
        lastSyncAt_ = at;
        pushed = true;
    } catch (const ApiException& e) {
        qCDebug(lcOffline) << "push failed, status" << e.statusCode();
    } catch (const StudentChanged&) {
        qCDebug(lcOffline) << "push stopped: another account signed in";
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    syncing_ = false;
    // From this wait on only locals are used, as the service may be gone when it returns.
    auto c = refreshPendingCount();
    co_await std::move(c);
    if (failure) std::rethrow_exception(failure);
    co_return pushed;
}

// Asks for a push without waiting for it. During a run the wish is noted, and the guard in syncNow
// starts another run when that one ends, which picks up entries queued too late for the first.
void OfflineService::pushWhenFree() {
    if (pushRunning_) {
        pushAgain_ = true;
        return;
    }
    // The pointer is a parameter and not a capture: the lambda is a temporary that is gone while
    // the coroutine still runs, whereas parameters are copied into the coroutine's frame.
    runDetached([](QPointer<OfflineService> self) -> QCoro::Task<void> {
        if (!self) co_return;
        auto sync = self->syncNow();
        (void)co_await std::move(sync);
    }(this), "outbox push");
}

// The outbox goes first because the refresh may turn into a long media download. An exception from
// the sync skips the refresh.
QCoro::Task<void> OfflineService::onBackOnline() {
    if (!studentUserId()) co_return;
    QPointer<OfflineService> self(this);
    auto sync = syncNow();
    co_await std::move(sync);
    if (!self) co_return;
    auto fresh = ensureFresh(false);
    co_await std::move(fresh);
}

// Loads what the device has stored before turning to the network, so the last sync time, packages
// and pending count are there offline as well.
QCoro::Task<void> OfflineService::onStudentReady() {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return;
    QPointer<OfflineService> self(this);
    auto metaRead = store_->state(*uid, QStringLiteral("meta"));
    const auto meta = co_await std::move(metaRead);
    if (!self) co_return;
    // Cleared first so that a time left from another student is not shown when this one has never
    // synced.
    lastSyncAt_.reset();
    if (meta) {
        // A missing or unreadable time parses as invalid and leaves the value unset. The format
        // must match the one syncNow writes.
        const QDateTime at = QDateTime::fromString(meta->value(QLatin1String("lastSyncAt")).toString(), Qt::ISODateWithMs);
        if (at.isValid()) lastSyncAt_ = at;
    }
    auto cacheRead = store_->state(*uid, QStringLiteral("resp_packages"));
    const auto cached = co_await std::move(cacheRead);
    if (!self) co_return;
    // Another student may have signed in during the read, and this listing must not appear under
    // that account.
    if (cached && stillSignedIn(*uid)) packages_ = parsePackages(*cached);
    auto c = refreshPendingCount();
    co_await std::move(c);
    if (!self) co_return;
    if (connectivity_ && connectivity_->isOnline()) {
        auto sync = syncNow();
        co_await std::move(sync);
        if (!self) co_return;
        auto fresh = ensureFresh(false);
        co_await std::move(fresh);
    }
}

// ---- cache ----

QCoro::Task<void> OfflineService::cacheResponse(QString name, QJsonObject answer) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return;
    auto put = store_->putState(*uid, QStringLiteral("resp_") + name, answer);
    co_await std::move(put);
}

QCoro::Task<std::optional<QJsonObject>> OfflineService::cachedResponse(QString name) {
    const auto uid = studentUserId();
    if (!store_ || !uid) co_return std::nullopt;
    auto read = store_->state(*uid, QStringLiteral("resp_") + name);
    co_return co_await std::move(read);
}

// Needs no signed-in student, as steps are stored by step id alone.
QCoro::Task<std::optional<QJsonObject>> OfflineService::cachedStep(qint64 stepId) {
    if (!store_) co_return std::nullopt;
    auto read = store_->step(int(stepId));
    co_return co_await std::move(read);
}

// Returns the first record of the step whose file is really on disk. A record can outlast its
// file, so such records are passed over and the search goes on.
QCoro::Task<std::optional<QString>> OfflineService::localVideoPath(qint64 stepId) {
    if (!store_) co_return std::nullopt;
    auto read = store_->assetsOfKind(QStringLiteral("VIDEO"));
    const auto assets = co_await std::move(read);
    for (const QJsonObject& a : assets) {
        if (a.value(QLatin1String("stepId")).toInteger() != stepId) continue;
        const QString path = a.value(QLatin1String("path")).toString();
        if (!path.isEmpty() && QFileInfo(path).isFile()) co_return path;
    }
    co_return std::nullopt;
}
