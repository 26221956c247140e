/*
 * Fetches journal days, mentor boards, talks and ratings from the server, and keeps the journal
 * and the rating usable without it. A journal or rating answer is stored through offline_ before
 * it is parsed, and status code 0 in an ApiException is what leads to the stored copy; other codes
 * go on to the caller. A day read offline is rebuilt from the stored answer plus the entries still
 * queued, and a new entry that cannot be posted joins that queue. Mentor calls have neither cache
 * nor queue. The providers at the end rerun these calls when the state they watch changes.
 */
#include "core/journal_repository.h"

#include "core/api_client_provider.h"
#include "core/app_clock.h"
#include "core/json_fields.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace {

// Fallback first hour, number of hours and last hour. Both ends count, so 21 - 6 + 1 = 16; nothing
// derives one from the others, so they must be changed together.
constexpr qint64 kStart = 6;
constexpr qint64 kCount = 16;
constexpr qint64 kEnd = 21;

// Has the same shape as the "hours" object of a stored answer, so offlineDay() reads both the same
// way.
QJsonObject defaultHours() { return QJsonObject{{"start", kStart}, {"count", kCount}, {"end", kEnd}}; }

// Pads to two digits: 7 gives "07" and 21 stays "21".
QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The device's own clock: the journal offline follows the computer, not Tashkent.
QDateTime deviceNow() { return AppClock::now().toLocalTime(); }

// Builds year-month-day with leading zeros, so month 3 becomes "03". This text is part of the
// cache keys and names the day of a queued entry, so a change of form would no longer match what
// is already stored.
QString dateText(const QDate& d) {
    return QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QLatin1Char('0')).arg(twoDigits(d.month())).arg(twoDigits(d.day()));
}

// An entry's hour when it is an integer.
std::optional<qint64> integerHour(const QJsonObject& entry) {
    // JSON numbers are read as doubles, so the integer is converted back and compared. 9.0 gives 9
    // and passes; for 9.5 toInteger() falls back to 0, which differs from 9.5, so the result is
    // empty. A string such as "9" is refused before that.
    const QJsonValue v = entry.value("hour");
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    const qint64 i = v.toInteger();
    if (static_cast<double>(i) != d) return std::nullopt;
    return i;
}

}  // namespace

QString JournalRepository::deviceToday() { return dateText(deviceNow().date()); }

// Asks the server when online and otherwise builds the day with offlineDay(). The date is taken by
// value because the caller's string may be gone when the coroutine resumes.
QCoro::Task<JournalDay> JournalRepository::day(std::optional<QString> date) const {
    if (!isOnline()) {
        auto local = offlineDay(date);
        co_return co_await std::move(local);
    }
    QueryParams query;
    // Without a date the parameter is left out and the server picks the day.
    if (date) query.append({QStringLiteral("date"), *date});
    try {
        auto call = guardNetwork(client_->get(QStringLiteral("/journal"), query));
        const QJsonObject answer = co_await std::move(call);
        // Stored under the day the server answered (its today when none was asked).
        auto store = offline_->cacheResponse(QStringLiteral("journal_") + answer.value("date").toString(), answer);
        co_await std::move(store);
        co_return JournalDay::fromJson(answer);
    } catch (const ApiException& e) {
        // Only code 0 falls through to the offline day. Any other code is an answer from the
        // server, and hiding it behind a stored copy would present old data as current.
        if (e.statusCode() != 0) throw;
    }
    // No usable answer: the same as offline.
    auto local = offlineDay(date);
    co_return co_await std::move(local);
}

// Merges the stored answer of a day with its queued entries, then works out again every field that
// depends on the clock or on the number of entries.
QCoro::Task<JournalDay> JournalRepository::offlineDay(std::optional<QString> date) const {
    const QString today = deviceToday();
    const QString day = date.value_or(today);
    // The key must match the one day() and landedEntry() write, or the stored copy is not found.
    auto readCached = offline_->cachedResponse(QStringLiteral("journal_") + day);
    const std::optional<QJsonObject> cached = co_await std::move(readCached);
    auto readQueued = offline_->queuedJournalEntries(day);
    const QList<QJsonObject> queued = co_await std::move(readQueued);

    // With no stored copy an empty day stands in, so queued entries still show. It has no readable
    // title, so the plain date serves as one.
    QJsonObject base = cached.value_or(QJsonObject{{"date", day},
                                                   {"dateTitle", day},
                                                   {"isToday", day == today},
                                                   {"hours", defaultHours()},
                                                   {"items", QJsonArray{}},
                                                   {"mentorNote", QJsonValue::Null}});

    QList<QJsonObject> entries;
    for (const QJsonValue& v : json::optArray(base, "items")) {
        if (!v.isObject()) throw FormatError(QStringLiteral("\"items\" ichida obyekt emas"));
        entries.append(v.toObject());
    }
    // Taken once: a server entry wins over a queued one of its hour, while
    // several queued entries of one hour are all kept.
    QSet<qint64> taken;
    // Entries without an integer hour share the key -1, which is no real hour. With stored hours 9
    // and 11 and queued hours 9, 10 and 10, the queued 9 is dropped and both 10s are added,
    // because taken is not extended in the loop below.
    for (const QJsonObject& e : entries) taken.insert(integerHour(e).value_or(-1));
    for (const QJsonObject& q : queued)
        if (!taken.contains(integerHour(q).value_or(-1))) entries.append(q);
    // The comparator dereferences the hour, so each entry is checked before the sort. A single
    // entry needs no order and passes even without an integer hour. The stable sort keeps queued
    // entries of one hour in the order they were read.
    if (entries.size() >= 2) {
        for (const QJsonObject& e : entries)
            if (!integerHour(e)) throw FormatError(QStringLiteral("Jurnal yozuvida \"hour\" butun son emas"));
        std::stable_sort(entries.begin(), entries.end(),
                         [](const QJsonObject& a, const QJsonObject& b) { return *integerHour(a) < *integerHour(b); });
    }

    // Falls back twice: to the default object when "hours" is absent, then field by field when a
    // value is missing from it.
    const QJsonObject hours = json::maybeObject(base, "hours").value_or(defaultHours());
    const qint64 start = json::optInt(hours, "start", kStart);
    const qint64 end = json::optInt(hours, "end", kEnd);
    const qint64 count = json::optInt(hours, "count", kCount);

    // The clock is read once here for the hour, so the label, the write permission and the filled
    // flag all speak of the same hour.
    const QDateTime now = deviceNow();
    const qint64 h = now.time().hour();
    const bool isToday = day == today;
    // Both ends are included: with 6 and 21, writing is open from 06:00 until 21:59, and on the
    // device's today only.
    const bool canWrite = isToday && start <= h && h <= end;
    const QString hourLabel = twoDigits(h) + QStringLiteral(":00");
    bool filled = false;
    QJsonArray items;
    for (const QJsonObject& e : entries) {
        // An entry without an integer hour never matches, since an empty optional is not equal to
        // a number.
        if (integerHour(e) == h) filled = true;
        items.append(e);
    }
    // These inserts replace what the stored answer held, as its flags and labels date from the
    // moment it was fetched. With 3 entries and a count of 16 the label reads "3/16".
    base.insert("items", items);
    base.insert("count", static_cast<qint64>(entries.size()));
    base.insert("countLabel", QStringLiteral("%1/%2").arg(entries.size()).arg(count));
    base.insert("isToday", isToday);
    base.insert("currentHour", h);
    base.insert("currentHourLabel", hourLabel);
    base.insert("canWriteNow", canWrite);
    base.insert("currentHourFilled", filled);
    base.insert("promptLabel", canWrite ? QStringLiteral("Hozirgi soat — ") + hourLabel + QStringLiteral(". Nima qilyapsiz?")
                                        : QStringLiteral("Jurnal soatlari ") + twoDigits(start) + QStringLiteral(":00–") +
                                              twoDigits(end) + QStringLiteral(":00"));
    // Goes through the same parser as a server answer, so callers get one type from both paths.
    co_return JournalDay::fromJson(base);
}

// Posts the entry, or queues it when offline or unanswered. A lost answer is the delicate case:
// the entry may already exist on the server, so landedEntry() looks for it before anything is
// queued.
QCoro::Task<JournalEntry> JournalRepository::addEntry(QString text) const {
    if (!isOnline()) {
        auto local = offlineAddEntry(text, std::nullopt);
        co_return co_await std::move(local);
    }
    // The catch block only records what happened, because co_await is not allowed inside a
    // handler; the lookup and the queueing follow after it.
    bool unanswered = false;
    try {
        auto call = guardNetwork(client_->post(QStringLiteral("/journal"), JsonBody{{"text", text}}));
        const QJsonObject answer = co_await std::move(call);
        co_return JournalEntry::fromJson(answer);
    } catch (const ApiException& e) {
        // A refusal by the server is passed on and the entry is not queued.
        if (e.statusCode() != 0) throw;
        unanswered = e.outcomeUnknown();
    }
    // Filled only when both the post and the lookup went unanswered. It then travels with the
    // queued entry, carrying the day and the ids known before the post.
    std::optional<JournalLanding> landing;
    bool answering = false;
    if (unanswered) {
        // The server may hold the entry already: its day says so before the
        // entry is kept for a push, which would make it a second time.
        auto looking = landedEntry(text);
        Lookup found = co_await std::move(looking);
        // The entry was made after all, so it is returned and nothing is queued.
        if (found.entry) co_return *found.entry;
        answering = found.answered;
        if (!answering) landing = std::move(found.landing);  // the push asks again before it sends
    }
    // No usable answer: the same as offline.
    auto local = offlineAddEntry(text, std::move(landing));
    JournalEntry queued = co_await std::move(local);
    // The server answered the lookup: its return has been told already, so the
    // push it starts may have found the outbox still without this entry.
    if (answering) offline_->pushWhenFree();
    co_return queued;
}

// Looks for a just posted entry in the server's current day. The result is one of three: the entry
// itself, an answer without it, or no answer, which yields a landing for the later push.
QCoro::Task<JournalRepository::Lookup> JournalRepository::landedEntry(QString text) const {
    // Stands in for the server's day when no answer names one. It follows Tashkent, unlike
    // deviceToday(), which follows the computer.
    const QString today = dateText(AppClock::tashkent().date());
    std::optional<QJsonObject> answer;
    try {
        auto call = guardNetwork(client_->get(QStringLiteral("/journal")));
        answer = co_await std::move(call);
    } catch (const ApiException&) {
        // Nobody can tell now; a push asks again before it sends.
    } catch (const FormatError&) {
        // The same: the typed entry is kept whatever the answer held.
    }
    // What the day held before the entry went out (the page's last copy).
    const QString date = answer ? answer->value("date").toString() : today;
    // Must be read before the store below, which writes under the same key. In the other order the
    // list of known ids would come from the new answer and already include the entry being looked
    // for.
    auto readCached = offline_->cachedResponse(QStringLiteral("journal_") + date);
    const std::optional<QJsonObject> before = co_await std::move(readCached);
    // With no stored copy the list is empty, so no id counts as known.
    const QStringList known = before ? journalIds(*before) : QStringList{};
    if (!answer) co_return Lookup{std::nullopt, false, JournalLanding{date, known}};
    auto store = offline_->cacheResponse(QStringLiteral("journal_") + date, *answer);
    co_await std::move(store);
    if (const auto entry = landedJournalEntry(*answer, text, known))
        co_return Lookup{JournalEntry::fromJson(*entry), true, std::nullopt};
    co_return Lookup{std::nullopt, true, std::nullopt};  // not made: queued as any entry
}

QCoro::Task<JournalEntry> JournalRepository::offlineAddEntry(QString text, std::optional<JournalLanding> landing) const {
    // Hour and date come from one reading of the clock; two readings around midnight could pair
    // hour 23 with the next day.
    const QDateTime now = deviceNow();
    auto queue = offline_->queueJournalEntry(now.time().hour(), dateText(now.date()), text, std::move(landing));
    const QJsonObject row = co_await std::move(queue);
    co_return JournalEntry::fromJson(row);
}

// Ids starting with "local-" belong to queued entries and are changed in the outbox, online or
// not. All others are changed on the server and need a connection, as such a change is not queued.
QCoro::Task<JournalEntry> JournalRepository::toggleDone(QString id, bool isDone) const {
    if (id.startsWith(QStringLiteral("local-"))) {
        auto toggle = offline_->toggleQueuedJournal(id, isDone);
        const bool found = co_await std::move(toggle);
        // Gone from the outbox: it was sent meanwhile, so nothing was changed here.
        if (!found) throw ApiException(0, QStringLiteral("Yozuv sinxronlangan — ro'yxatni yangilang"));
        // Built here from the id and the new state alone, so the returned entry carries no text or
        // hour from the outbox.
        co_return JournalEntry::fromJson(QJsonObject{
            {"id", id},
            {"isDone", isDone},
            {"doneLabel", isDone ? QStringLiteral("Bajarildi") : QStringLiteral("Jarayonda")},
            {"source", QStringLiteral("OFLAYN")}});
    }
    if (!isOnline()) throw ApiException(0, QStringLiteral("Internet kerak"));
    auto call = guardNetwork(client_->patch(QStringLiteral("/journal/") + ApiClient::segment(id), JsonBody{{"isDone", isDone}}));
    const QJsonObject answer = co_await std::move(call);
    co_return JournalEntry::fromJson(answer);
}

// Sends the note straight to the server without a connection check or a queue, so a failure
// reaches the caller. The fixed label is used when the answer brings none.
QCoro::Task<QString> JournalRepository::saveNote(QString logDate, QString studentId, QString text) const {
    const JsonBody body{{"studentId", studentId}, {"text", text}, {"logDate", logDate}};
    auto call = guardNetwork(client_->put(QStringLiteral("/journal/note"), body));
    const QJsonObject answer = co_await std::move(call);
    co_return json::optString(answer, "buttonLabel", QStringLiteral("Izoh yuborildi ✓"));
}

QCoro::Task<MentorJournalBoard> JournalRepository::mentorBoard(std::optional<QString> date) const {
    QueryParams query;
    if (date) query.append({QStringLiteral("date"), *date});
    auto call = guardNetwork(client_->get(QStringLiteral("/journal/students"), query));
    const QJsonObject answer = co_await std::move(call);
    co_return MentorJournalBoard::fromJson(answer);
}

QCoro::Task<bool> JournalRepository::markTalk(bool isDone, QString studentId) const {
    const JsonBody body{{"studentId", studentId}, {"isDone", isDone}};
    auto call = guardNetwork(client_->post(QStringLiteral("/mentor/talk"), body));
    const QJsonObject answer = co_await std::move(call);
    // The server's value wins; the requested one is returned only as the fallback.
    co_return json::optBool(answer, "isDone", isDone);
}

QCoro::Task<QList<MentorTalkRow>> JournalRepository::talks(QString studentId) const {
    auto call = guardNetwork(client_->get(QStringLiteral("/mentor/talks"), QueryParams{{QStringLiteral("studentId"), studentId}}));
    const QJsonObject answer = co_await std::move(call);
    co_return json::listOf<MentorTalkRow>(answer, "items", &MentorTalkRow::fromJson);
}

QCoro::Task<QList<MentorRedRow>> JournalRepository::redList() const {
    auto call = guardNetwork(client_->get(QStringLiteral("/mentor/red-list")));
    const QJsonObject answer = co_await std::move(call);
    co_return json::listOf<MentorRedRow>(answer, "items", &MentorRedRow::fromJson);
}

// Tries the server without checking the connection first, and turns to the stored board only on
// code 0.
QCoro::Task<RatingBoard> JournalRepository::rating(RatingScope scope) const {
    const QString word = ratingScopeWire(scope);
    // Each scope word has its own cache name, so one board does not overwrite another.
    const QString name = QStringLiteral("rating_") + word;
    // Keeps the exception past the handler, where the cache can be awaited. It is set whenever the
    // code after the try block runs, since the other paths return or throw.
    std::optional<ApiException> unreachable;
    try {
        auto call = guardNetwork(client_->get(QStringLiteral("/stats/rating"), QueryParams{{QStringLiteral("scope"), word}}));
        const QJsonObject answer = co_await std::move(call);
        auto store = offline_->cacheResponse(name, answer);
        co_await std::move(store);
        co_return RatingBoard::fromJson(answer);
    } catch (const ApiException& e) {
        if (e.statusCode() != 0) throw;
        unreachable = e;
    }
    auto read = offline_->cachedResponse(name);
    const auto cached = co_await std::move(read);
    // With nothing stored, the caller gets the original network error and not an empty board.
    if (!cached) throw *unreachable;
    co_return RatingBoard::fromJson(*cached);
}

const state::Provider<std::shared_ptr<JournalRepository>> journalRepositoryProvider{
    [](state::Ref& ref) {
        // The notifier is read, not watched, so a change of connection does not rebuild the
        // repository. It is passed as a plain pointer and must stay alive while the repository
        // uses it.
        auto& connectivity = ref.read(connectivityProvider.notifier());
        return std::make_shared<JournalRepository>(ref.watch(apiClientProvider), ref.watch(offlineAccessProvider),
                                                   &connectivity);
    }};

const state::NotifierProvider<JournalDateNotifier> journalDateProvider;

// The connectivity value is discarded, but watching it loads the day again when the connection
// changes, which moves the page between the server's day and the offline one.
const state::FutureProvider<JournalDay> journalDayProvider{
    [](state::Ref& ref) -> QCoro::Task<JournalDay> {
        (void)ref.watch(connectivityProvider);
        // The shared pointer stays in the coroutine frame, which keeps the repository alive while
        // its own coroutine is suspended. The providers below rely on the same.
        auto repo = ref.watch(journalRepositoryProvider);
        const std::optional<QString> date = ref.watch(journalDateProvider);
        auto task = repo->day(date);
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

// Follows the same chosen date as the journal day, but does not watch connectivity itself, as the
// board has no offline form to switch to.
const state::FutureProvider<MentorJournalBoard> mentorJournalProvider{
    [](state::Ref& ref) -> QCoro::Task<MentorJournalBoard> {
        auto repo = ref.watch(journalRepositoryProvider);
        const std::optional<QString> date = ref.watch(journalDateProvider);
        auto task = repo->mentorBoard(date);
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

// Keyed by student id, so each student's talks are loaded and disposed of separately.
const state::FutureFamily<QList<MentorTalkRow>, QString> mentorTalksProvider{
    [](state::Ref& ref, const QString& studentId) -> QCoro::Task<QList<MentorTalkRow>> {
        auto repo = ref.watch(journalRepositoryProvider);
        auto task = repo->talks(studentId);
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<QList<MentorRedRow>> mentorRedListProvider{
    [](state::Ref& ref) -> QCoro::Task<QList<MentorRedRow>> {
        auto repo = ref.watch(journalRepositoryProvider);
        auto task = repo->redList();
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};

const state::NotifierProvider<RatingScopeNotifier> ratingScopeProvider;

// Loads again when the scope or the connection changes, so a board shown from the cache is
// replaced once the server can be reached.
const state::FutureProvider<RatingBoard> ratingProvider{
    [](state::Ref& ref) -> QCoro::Task<RatingBoard> {
        (void)ref.watch(connectivityProvider);
        auto repo = ref.watch(journalRepositoryProvider);
        const RatingScope scope = ref.watch(ratingScopeProvider);
        auto task = repo->rating(scope);
        co_return co_await std::move(task);
    },
    state::Lifetime::AutoDispose};
