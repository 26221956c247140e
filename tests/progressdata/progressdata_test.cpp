// Progress, journal, rating and notification data over real HTTP against the
// local server, with the student's offline copies in a real offline store.
#include "data_fixture.h"

#include "core/admin_providers.h"
#include "core/journal_repository.h"
#include "core/json_fields.h"
#include "core/offline_service.h"
#include "core/offline_service_provider.h"
#include "core/progress_repository.h"

#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

const QString kUnreachable = QStringLiteral("Serverda xatolik");

// Joins hour label and text, as in "09:00 Birinchi", and keeps the order of the items, so one list
// comparison checks hour, text and order together.
QStringList hoursOf(const JournalDay& day) {
    QStringList out;
    for (const JournalEntry& e : day.items) out << e.timeLabel + " " + e.text;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- offline copies

struct CopyRow {
    const char* name;     // the cache name
    const char* path;     // the request
    // Calls the repository; gives a text that tells the answers apart.
    std::function<QCoro::Task<QString>(DataTest&)> call;
    const char* expected;  // what the student's answer shows
};

// Reduces each repository answer to a short text, so that one table can drive the same fallback
// checks over calls with different result types. The two rating calls share a request path and
// differ only in scope, which is why their texts must differ.
class OfflineCopyTest : public DataTest {
protected:
    QCoro::Task<QString> progressMy() {
        auto repo = container->read(progressRepositoryProvider);
        auto t = repo->my();
        const MyProgress p = co_await std::move(t);
        // Missing stats become "step -1", which cannot match the expected "step 12", so an empty
        // answer fails the comparison instead of crashing the test.
        co_return QStringLiteral("step %1").arg(p.stats ? p.stats->currentStep : -1);
    }
    QCoro::Task<QString> rating(RatingScope scope) {
        // The repository stays a local of the coroutine, so it lives in the coroutine's frame for
        // as long as the awaited request runs.
        auto repo = container->read(journalRepositoryProvider);
        auto t = repo->rating(scope);
        const RatingBoard b = co_await std::move(t);
        // The name in first place tells the boards apart: the branch board starts with Dilnoza
        // Rahimova, the network board with Kamola Ergasheva. An empty board gives an empty text,
        // which equals neither.
        co_return b.items.isEmpty() ? QString() : b.items.first().fullName;
    }
    std::vector<CopyRow> rows() {
        return {
            {"progress_my", "/progress/my", [this](DataTest&) { return progressMy(); }, "step 12"},
            {"rating_branch", "/stats/rating", [this](DataTest&) { return rating(RatingScope::branch); }, "Dilnoza Rahimova"},
            {"rating_network", "/stats/rating", [this](DataTest&) { return rating(RatingScope::network); }, "Kamola Ergasheva"},
        };
    }
};

// The steps depend on their order: the first 503 needs a store without a copy, the good answer
// then creates it, and the last two requests show when it is used. Each fault is spent by one
// request, so the call after it reaches the server's normal answer.
TEST_F(OfflineCopyTest, StudentFallsBackOn503ButSees403) {
    signIn("student");
    // All rows share one store. When the network row begins, the branch copy already exists, so
    // its first step also shows that a copy of one scope is not served for the other.
    for (const CopyRow& row : rows()) {
        SCOPED_TRACE(row.name);
        // No copy yet: the unreachable server's error reaches the caller.
        failNext("GET", row.path, 503);
        auto none = apiErrorOf(row.call(*this));
        ASSERT_TRUE(none.has_value());
        // The server did answer 503, yet the caller sees status 0, the same value that the offline
        // failures in these tests carry. A 403 below keeps its own number.
        EXPECT_EQ(none->statusCode(), 0);

        EXPECT_EQ(awaitTask(row.call(*this)), row.expected);
        // Copies are kept per user under "resp_" plus the row's name, for example
        // "resp_progress_my" for the first row.
        const auto stored = awaitTask(store->state("u-student", QStringLiteral("resp_") + row.name));
        ASSERT_TRUE(stored.has_value()) << "the answer was not stored";

        failNext("GET", row.path, 503);
        EXPECT_EQ(awaitTask(row.call(*this)), row.expected) << "the stored copy was not served";

        failNext("GET", row.path, 403, {{"message", "Ruxsat yo'q"}});
        // The copy is present at this point, so only the kind of failure decides: a 403 is an
        // answer about rights and has to reach the caller with the server's message.
        auto denied = apiErrorOf(row.call(*this));
        ASSERT_TRUE(denied.has_value()) << "a 403 was masked by the copy";
        EXPECT_EQ(denied->statusCode(), 403);
        EXPECT_EQ(denied->message(), "Ruxsat yo'q");
    }
}

TEST_F(OfflineCopyTest, NetworkCopyIsNeverTheBranchBoard) {
    // The network board is fetched first and the branch board second. If both shared one key, the
    // branch board would be the copy left in the store, and the fallback below would show Dilnoza
    // Rahimova.
    signIn("student");
    EXPECT_EQ(awaitTask(rating(RatingScope::network)), "Kamola Ergasheva");
    EXPECT_EQ(awaitTask(rating(RatingScope::branch)), "Dilnoza Rahimova");
    failNext("GET", "/stats/rating", 503);
    EXPECT_EQ(awaitTask(rating(RatingScope::network)), "Kamola Ergasheva");
    const auto log = server->logOf("GET", "/stats/rating");
    // The refused request is the last one logged; the one before it asked for the branch. The
    // scope therefore has to be right in the request as well as in the choice of the copy.
    EXPECT_EQ(log.last().toObject()["rawQuery"].toString(), "scope=network");
}

TEST_F(OfflineCopyTest, StaffSessionKeepsNoCopy) {
    signIn("teacher");
    // The rating answers a teacher too, but nothing is stored for staff.
    EXPECT_EQ(awaitTask(rating(RatingScope::branch)), "Dilnoza Rahimova");
    // The branch rating has just been answered for this teacher, so its row would find a copy if
    // staff answers were stored. The other two rows have had no good answer yet and show that a
    // failed request leaves nothing behind.
    for (const CopyRow& row : rows()) {
        SCOPED_TRACE(row.name);
        failNext("GET", row.path, 503);
        auto e = apiErrorOf(row.call(*this));
        ASSERT_TRUE(e.has_value()) << "a staff session got an offline copy";
        EXPECT_EQ(e->statusCode(), 0);
        EXPECT_FALSE(awaitTask(store->state("u-teacher", QStringLiteral("resp_") + row.name)).has_value());
    }
}

// The same student is inside the listed top of the branch board and outside that of the network
// board. In the second case the own row still comes with its position, 5, and a note that says so.
TEST_F(OfflineCopyTest, RatingBoardOwnRow) {
    signIn("student");
    auto repo = container->read(journalRepositoryProvider);
    const RatingBoard branch = awaitTask(repo->rating(RatingScope::branch));
    ASSERT_TRUE(branch.me.has_value());
    EXPECT_TRUE(branch.inTop);
    const RatingBoard network = awaitTask(repo->rating(RatingScope::network));
    ASSERT_TRUE(network.me.has_value());
    EXPECT_FALSE(network.inTop);
    EXPECT_EQ(network.me->positionLabel, "5");
    EXPECT_EQ(network.note.value_or(""), "Siz 5-o'rindasiz");
}

// ---------------------------------------------------------------- journal

class JournalTest : public DataTest {
protected:
    // Asks the container on each call, so no repository is held in the fixture after the container
    // has been released.
    std::shared_ptr<JournalRepository> repo() { return container->read(journalRepositoryProvider); }
    // Without a date the day is today's, as the server sees it when online and as the device clock
    // sees it when the day is built offline. Failures come out as exceptions, which apiErrorOf or
    // EXPECT_THROW pick up.
    JournalDay day(std::optional<QString> date) { return awaitTask(repo()->day(date)); }
};

TEST_F(JournalTest, DayBuiltOnDeviceMixesCachedAndQueuedByHour) {
    signIn("student");
    // The server's today, cached with its entries at 07:00 and 09:00.
    const JournalDay served = day(std::nullopt);
    ASSERT_EQ(hoursOf(served).size(), 2);
    // The device clock is set to the date the server reported, because queued entries join the
    // cached day only when both carry the same date.
    const QDate date = QDate::fromString(served.date, "yyyy-MM-dd");
    ASSERT_TRUE(date.isValid());

    // Must come before the return online further down: otherwise the service could push the queued
    // entries, and the day would have nothing left to mix in.
    holdOutbox();
    setOffline(true);
    setDeviceTime(date, QTime(9, 20));
    const JournalEntry nine = awaitTask(repo()->addEntry("Navbatdagi soat"));
    EXPECT_TRUE(nine.id.startsWith("local-")) << nine.id.toStdString();
    // An entry belongs to the hour in which it was written, with the minutes cut off: 09:20 gives
    // 09:00, and 11:05 below gives 11:00.
    EXPECT_EQ(nine.timeLabel, "09:00");
    EXPECT_EQ(nine.doneLabel, "Jarayonda");
    setDeviceTime(date, QTime(11, 5));
    awaitTask(repo()->addEntry("Birinchi"));
    awaitTask(repo()->addEntry("Ikkinchi"));
    EXPECT_TRUE(server->logOf("POST", "/journal").isEmpty()) << "offline sent a request";

    setOffline(false);
    // Online again, but with the day's request refused, the repository has to build the day from
    // the cached answer and the outbox.
    failNext("GET", "/journal", 503);
    const JournalDay mixed = day(served.date);
    // The cached 09:00 wins over the queued one; both queued 11:00 entries stay
    // (in outbox order, which is not the order of writing).
    QStringList seen = hoursOf(mixed);
    // Only the part from the third line on is sorted, so the order of 07:00 before 09:00 is still
    // checked as it came. The min keeps the start inside the list when fewer than two entries
    // arrive, so the comparison reports that failure.
    std::sort(seen.begin() + std::min<qsizetype>(2, seen.size()), seen.end());
    EXPECT_EQ(seen, (QStringList{"07:00 So'z kartalarini takrorladim", "09:00 Video darsni ko'rdim",
                                 "11:00 Birinchi", "11:00 Ikkinchi"}));
    // Two cached entries and three queued ones, less the queued 09:00 that lost its place, make 4.
    // The count is of entries, as 11:00 counts twice; 16 is the number of hours from 06:00 to
    // 21:00 with both ends included.
    EXPECT_EQ(mixed.countLabel, "4/16");
    EXPECT_TRUE(mixed.isToday);
    EXPECT_TRUE(mixed.canWriteNow);
    EXPECT_TRUE(mixed.currentHourFilled);
    EXPECT_EQ(mixed.promptLabel, "Hozirgi soat — 11:00. Nima qilyapsiz?");
    EXPECT_EQ(mixed.dateTitle, served.dateTitle) << "the cached heading is kept";

    // Same date, but past the last hour: the day is still today's, yet writing is closed and the
    // prompt names the window instead of the current hour.
    setDeviceTime(date, QTime(22, 10));
    failNext("GET", "/journal", 503);
    const JournalDay late = day(served.date);
    EXPECT_FALSE(late.canWriteNow);
    EXPECT_FALSE(late.currentHourFilled);
    EXPECT_EQ(late.promptLabel, "Jurnal soatlari 06:00–21:00");

    // A copy and queued entries for this date are both at hand, and the refusal is still passed
    // on, as with the other copies.
    failNext("GET", "/journal", 403, {{"message", "Ruxsat yo'q"}});
    auto denied = apiErrorOf(repo()->day(served.date));
    ASSERT_TRUE(denied.has_value());
    EXPECT_EQ(denied->statusCode(), 403);
}

// With no cached day and an empty outbox, the device has only its clock to go by. The rows walk
// over both edges of the window: 05:59 is closed and 06:00 open, 21:59 is open and 22:00 closed,
// so the last hour counts in full.
TEST_F(JournalTest, WritingWindowOfDeviceDay) {
    signIn("student");
    setOffline(true);
    // A fixed date keeps the expected texts independent of the day on which the tests run.
    const QDate today(2030, 1, 10);
    struct Row {
        const char* name;
        QTime time;
        // The day asked for; without one the device's own date is used. The "yesterday" row asks
        // for 2030-01-09 at 14:35, an hour inside the window, so writing is closed there because
        // of the date alone.
        std::optional<QString> asked;
        bool canWrite;
        bool isToday;
        const char* prompt;
    };
    const Row rows[] = {
        {"before the window", QTime(5, 59), std::nullopt, false, true, "Jurnal soatlari 06:00–21:00"},
        {"first hour", QTime(6, 0), std::nullopt, true, true, "Hozirgi soat — 06:00. Nima qilyapsiz?"},
        {"afternoon", QTime(14, 35), std::nullopt, true, true, "Hozirgi soat — 14:00. Nima qilyapsiz?"},
        {"last hour", QTime(21, 59), std::nullopt, true, true, "Hozirgi soat — 21:00. Nima qilyapsiz?"},
        // 22:00 in New York is already 08:00 of the next day in Tashkent: the
        // device's own clock decides.
        {"after the window", QTime(22, 0), std::nullopt, false, true, "Jurnal soatlari 06:00–21:00"},
        {"yesterday", QTime(14, 35), QString("2030-01-09"), false, false, "Jurnal soatlari 06:00–21:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setDeviceTime(today, row.time);
        const JournalDay d = day(row.asked);
        EXPECT_EQ(d.date, row.asked.value_or("2030-01-10"));
        // With no cached heading to show, the plain date stands in for it.
        EXPECT_EQ(d.dateTitle, d.date);
        EXPECT_EQ(d.countLabel, "0/16");
        EXPECT_TRUE(d.items.isEmpty());
        EXPECT_EQ(d.canWriteNow, row.canWrite);
        EXPECT_EQ(d.isToday, row.isToday);
        EXPECT_EQ(d.promptLabel, row.prompt);
    }
    EXPECT_TRUE(server->logOf("GET", "/journal").isEmpty()) << "offline sent a request";
}

TEST_F(JournalTest, CachedDayKeepsItsWindowAndHeading) {
    signIn("student");
    // The window here ends at 20 and has 15 hours, unlike the 21 and 16 used without a copy, so
    // the results below show which of the two windows was taken.
    const QJsonObject served{
        {"date", "2030-01-10"},
        {"dateTitle", "10-yanvar"},
        {"hours", QJsonObject{{"start", 6}, {"count", 15}, {"end", 20}}},
        {"items", QJsonArray{QJsonObject{{"id", "j-1"}, {"hour", 9}, {"timeLabel", "09:00"}, {"text", "Server"}}}},
        {"mentorNote", QJsonObject{{"text", "Barakalla"}, {"mentorName", "Mentor Demo"}}},
    };
    answerNext("GET", "/journal", served);
    EXPECT_EQ(day(std::nullopt).dateTitle, "10-yanvar");
    // Stored under the day the server answered.
    ASSERT_TRUE(awaitTask(store->state("u-student", "resp_journal_2030-01-10")).has_value());

    setOffline(true);
    // 21:00 is a writing hour in the default window but lies past the cached end of 20. Writing
    // must therefore be closed, and the prompt and the "1/15" count must follow the cached
    // numbers.
    setDeviceTime(QDate(2030, 1, 10), QTime(21, 0));
    // No date is passed, so the copy is found through the device clock: 2030-01-10 leads to the
    // key stored above.
    const JournalDay d = day(std::nullopt);
    EXPECT_FALSE(d.canWriteNow);
    EXPECT_EQ(d.promptLabel, "Jurnal soatlari 06:00–20:00");
    EXPECT_EQ(d.countLabel, "1/15");
    EXPECT_EQ(d.dateTitle, "10-yanvar");
    ASSERT_TRUE(d.mentorNote.has_value());
    EXPECT_EQ(d.mentorNote->text, "Barakalla");
    // The stored answer itself is untouched by the rebuilt day.
    EXPECT_FALSE(awaitTask(store->state("u-student", "resp_journal_2030-01-10"))->contains("promptLabel"));
}

// An entry without an hour is accepted while it stands alone and fails the day once a second entry
// has to be placed beside it.
TEST_F(JournalTest, EntriesWithoutIntegerHourFailTheDay) {
    signIn("student");
    answerNext("GET", "/journal",
               {{"date", "2030-01-10"}, {"items", QJsonArray{QJsonObject{{"id", "j-1"}, {"text", "Soatsiz"}}}}});
    day(std::nullopt);
    setOffline(true);
    setDeviceTime(QDate(2030, 1, 10), QTime(10, 0));
    EXPECT_EQ(day(std::nullopt).items.size(), 1) << "one entry needs no hour";
    // The queued entry has an hour, 10:00, but the cached one still has none. The rebuilt day then
    // throws a FormatError rather than dropping the entry or inventing an hour for it.
    awaitTask(repo()->addEntry("Navbatda"));
    EXPECT_THROW(day(std::nullopt), FormatError);
}

TEST_F(JournalTest, ToggleDone) {
    signIn("student");
    const QDate today(2030, 1, 10);
    setDeviceTime(today, QTime(10, 0));
    // The rows below switch between online and offline several times. With pushes refused, the
    // queued entry stays in the outbox through all of them and can still be toggled near the end.
    holdOutbox();
    setOffline(true);
    const JournalEntry queued = awaitTask(repo()->addEntry("Oflayn yozuv"));
    setOffline(false);
    const JournalDay served = day(std::nullopt);
    ASSERT_FALSE(served.items.isEmpty());
    // An id given by the server, in contrast to the "local-" ids of entries that exist only on the
    // device.
    const QString serverId = served.items.first().id;

    struct Row {
        const char* name;
        bool offline;
        QString id;
        const char* error;  // nullptr: succeeds with "Bajarildi"
    };
    // Two things decide the outcome: where the entry lives and whether the device is online. A
    // server entry needs the network, a queued one is changed in place even offline, and a local
    // id that the outbox no longer knows fails in both states with the same message.
    const Row rows[] = {
        {"server entry while offline", true, serverId, "Internet kerak"},
        {"local entry gone from the outbox, online", false, "local-0000", "Yozuv sinxronlangan — ro'yxatni yangilang"},
        // Reporting success here would show a change that is saved nowhere.
        {"local entry gone from the outbox, offline", true, "local-0000", "Yozuv sinxronlangan — ro'yxatni yangilang"},
        {"queued entry while offline", true, queued.id, nullptr},
        {"server entry online", false, serverId, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setOffline(row.offline);
        // Cleared for each row, so the PATCH count at the end of the loop belongs to this toggle
        // alone.
        server->control("POST", "/log/clear");
        if (row.error) {
            auto e = apiErrorOf(repo()->toggleDone(row.id, true));
            ASSERT_TRUE(e.has_value()) << "no failure";
            EXPECT_EQ(e->statusCode(), 0);
            EXPECT_EQ(e->message(), row.error);
        } else {
            const JournalEntry changed = awaitTask(repo()->toggleDone(row.id, true));
            EXPECT_EQ(changed.id, row.id);
            EXPECT_TRUE(changed.isDone);
            EXPECT_EQ(changed.doneLabel, "Bajarildi");
        }
        const bool local = row.id.startsWith("local-");
        // Just one case sends a request: a server id while online. Local ids must never reach the
        // server in a PATCH, since it does not know them.
        EXPECT_EQ(server->logOf("PATCH", "/journal/" + row.id).size(), (!local && !row.offline && !row.error) ? 1 : 0);
    }
    // The queued entry itself changed in the outbox.
    setOffline(true);
    // The served day was cached under the server's own date, so 2030-01-10 is built from the
    // outbox alone and holds the one queued entry.
    const JournalDay rebuilt = day(std::nullopt);
    ASSERT_EQ(rebuilt.items.size(), 1);
    EXPECT_EQ(rebuilt.items.first().doneLabel, "Bajarildi");
}

// Pushes are not held back in this test, so the entry leaves the outbox while the caller still has
// its old "local-" id, as a page opened before the push would.
TEST_F(JournalTest, ToggleOfEntrySentMeanwhileFails) {
    signIn("student");
    auto service = container->read(offlineServiceProvider);
    setOffline(true);
    const JournalEntry queued = awaitTask(repo()->addEntry("Oflayn yozuv"));
    ASSERT_EQ(service->pendingCount(), 1);
    // Back online, the outbox is pushed and emptied.
    setOffline(false);
    // The wait keeps the event loop running, without which the push could not proceed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->pendingCount() == 0; }, 10000));
    EXPECT_EQ(server->logOf("POST", "/sync/push").size(), 1);
    auto e = apiErrorOf(repo()->toggleDone(queued.id, true));
    ASSERT_TRUE(e.has_value()) << "a change to a sent entry was reported as saved";
    EXPECT_EQ(e->message(), "Yozuv sinxronlangan — ro'yxatni yangilang");
}

TEST_F(JournalTest, AddEntryOnUnreachableServerGoesToOutbox) {
    signIn("student");
    setDeviceTime(QDate(2030, 1, 10), QTime(7, 15));
    // A 503 counts as an unreachable server, so the entry is kept on the device and the call
    // succeeds with a local entry. The 400 further down is a verdict on the text, and queuing it
    // would only hide the message from the student.
    failNext("POST", "/journal", 503);
    const JournalEntry e = awaitTask(repo()->addEntry("Ertalab"));
    EXPECT_TRUE(e.id.startsWith("local-"));
    EXPECT_EQ(e.timeLabel, "07:00");
    // Another status is shown, never queued.
    failNext("POST", "/journal", 400, {{"message", "Matn bo'sh bo'lmasin"}});
    auto bad = apiErrorOf(repo()->addEntry("x"));
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->statusCode(), 400);
    setOffline(true);
    // Offline, the day shows what the device holds: the entry that met the 503 is there, and the
    // "x" refused with 400 is not.
    EXPECT_EQ(day(std::nullopt).items.size(), 1);
}

// An entry whose POST went out and got no answer head may be on the server.
// Whatever was lost after it, the server ends up holding the entry once: it is
// pushed only when the server's day shows it is not there, and a done mark
// made on the device meanwhile reaches the entry wherever it went.
struct LostEntryRow {
    const char* name;
    QJsonObject post;                // the fault on the first POST /journal
    std::optional<QJsonObject> day;  // a fault on the lookup of the day, when it fails too
    // It is 1 in all the rows: whatever happens to the first attempt, the POST itself is not
    // repeated, because a repeat could make the entry twice.
    int posts;                       // POST /journal sent
    // In each row exactly one of held and pushed is true. That is the rule the test is about, and
    // a new row has to keep it.
    bool held;                       // the server's day holds the entry
    bool queued;                     // the entry went to the outbox
    bool marked;                     // it is marked done there before the push (the server still unreadable)
    // Counts the requests, not the entries taken: in the last row two pushes are sent and the
    // entry is still taken once.
    int pushes;                      // POST /sync/push sent
    bool pushed;                     // a push took the entry
    bool pushLost = false;           // the first push is taken and its answer lost
};

class LostJournalAnswer : public JournalTest, public ::testing::WithParamInterface<LostEntryRow> {};

TEST_P(LostJournalAnswer, TheEntryIsMadeOnce) {
    const LostEntryRow& row = GetParam();
    signIn("student");
    auto service = container->read(offlineServiceProvider);
    // The row's name is part of the text, so the entry can be picked out on the server among those
    // that were there before.
    const QString text = QStringLiteral("Yo'qolgan javob: ") + QString::fromLatin1(row.name);
    (void)day(std::nullopt);  // the page holds the day before anything is written
    // Completes a fault for one request of the journal path. As it is spent after a single use, a
    // later look at the day before the push gets a real answer.
    auto once = [](QJsonObject f, const char* method) {
        f.insert("method", method);
        f.insert("path", "/journal");
        f.insert("times", 1);
        return f;
    };
    server->fault(once(row.post, "POST"));
    if (row.day) server->fault(once(*row.day, "GET"));
    // The page's first read of the day is removed from the log, so the counts cover only what
    // follows the write.
    server->clearLog();
    client->setDeadline(4000);  // the silent answer ends at the client's own deadline
    const JournalEntry e = awaitTask(repo()->addEntry(text));
    client->setDeadline(ApiClient::kDeadlineMs);
    // Takes away any fault that was not used up, so that it cannot hit the reads and pushes that
    // follow.
    server->control("DELETE", "/faults");
    // A local id means the entry went to the outbox; a server id means the lookup of the day found
    // it already there.
    EXPECT_EQ(e.id.startsWith("local-"), row.queued) << e.id.toStdString();
    EXPECT_EQ(server->logOf("POST", "/journal").size(), row.posts);

    if (row.marked) {
        EXPECT_EQ(service->pendingCount(), 1);
        EXPECT_TRUE(awaitTask(repo()->toggleDone(e.id, true)).isDone);
        if (row.pushLost) server->fault({{"method", "POST"}, {"path", "/sync/push"}, {"kind", "lost"}, {"times", 1}});
        // Back online the service pushes on its own; a push asked meanwhile waits for it.
        setOffline(false);
        (void)awaitTask(service->syncNow());
        // The first push has reached the server but its answer is lost. The service cannot tell
        // this from a push that never arrived, so it has to keep the entry and send it again.
        if (row.pushLost) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !server->logOf("POST", "/sync/push").isEmpty() && !service->syncing(); }, 10000));
            EXPECT_EQ(service->pendingCount(), 1) << "an unanswered push lets go of nothing";
            // The switch is already off here; the call is made for its report of a working
            // connection, after which the second push can go out.
            setOffline(false);
            (void)awaitTask(service->syncNow());
        }
    }
    // The server answers again, so what was queued is pushed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->syncing() && service->pendingCount() == 0; }, 10000));
    EXPECT_EQ(server->logOf("POST", "/sync/push").size(), row.pushes);
    EXPECT_EQ(service->pendingCount(), 0) << "nothing waits any more";

    // What the server holds: its day, and what its pushes took.
    int held = 0, pushed = 0;
    bool done = false;
    // Read through the client and not the repository, so that the device's copy and outbox cannot
    // add entries to what the server really holds.
    for (const QJsonValue& v : awaitTask(client->get("/journal")).value("items").toArray())
        if (v.toObject().value("text") == text) {
            ++held;
            done = v.toObject().value("isDone").toBool();
        }
    // Entries taken by a push are listed apart from the server's day, so both places have to be
    // searched. A push repeated after a lost answer must still leave one entry in this list.
    for (const QJsonValue& v : server->control("GET", "/sync").value("taken").toObject().value("journal").toArray())
        if (v.toObject().value("text") == text) {
            ++pushed;
            done = v.toObject().value("isDone").toBool();
        }
    EXPECT_EQ(held, row.held ? 1 : 0);
    EXPECT_EQ(pushed, row.pushed ? 1 : 0);
    EXPECT_EQ(held + pushed, 1) << "the server holds the entry exactly once";
    // The mark has two ways to the server: inside the push, or, when the entry turns out to be
    // there already, without any push. The rows with marked set and pushes at 0 cover the second
    // way.
    EXPECT_EQ(done, row.marked) << "the done mark made on the device is kept";
}

// Take the second row: the server makes the entry but its answer is lost, and the lookup of the
// day is cut too. The entry is queued and marked done on the device. When the day can be read
// again the entry is found in it, so pushes stays 0, held is true, and the mark must show on the
// server's entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, LostJournalAnswer,
    ::testing::Values(
        LostEntryRow{"lost, the day shows it", {{"kind", "lost"}}, std::nullopt, 1, true, false, false, 0, false},
        LostEntryRow{"lost, the day unreadable until the push", {{"kind", "lost"}}, QJsonObject{{"kind", "close"}}, 1,
                     true, true, true, 0, false},
        LostEntryRow{"lost, the day's answer malformed", {{"kind", "lost"}}, QJsonObject{{"kind", "malformed"}}, 1, true,
                     true, true, 0, false},
        LostEntryRow{"no answer and never made, the day unreadable", {{"kind", "silent"}},
                     QJsonObject{{"kind", "close"}}, 1, false, true, true, 1, true},
        LostEntryRow{"cut before it was made, pushed at once", {{"kind", "close"}}, std::nullopt, 1, false, true, false,
                     1, true},
        LostEntryRow{"cut, the day unreadable, the push's answer lost", {{"kind", "close"}},
                     QJsonObject{{"kind", "close"}}, 1, false, true, true, 2, true, true}),
    [](const ::testing::TestParamInfo<LostEntryRow>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. "lost, the day shows it" becomes "lost__the_day_shows_it".
        QString n = QString::fromLatin1(info.param.name);
        for (QChar& c : n)
            if (!c.isLetterOrNumber()) c = u'_';
        return n.toStdString();
    });

// The outbox is for students alone, so a teacher's entry fails at once with a message that says so
// instead of waiting in a queue.
TEST_F(JournalTest, TeacherCannotQueueOffline) {
    signIn("teacher");
    setOffline(true);
    auto e = apiErrorOf(repo()->addEntry("x"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->statusCode(), 0);
    EXPECT_EQ(e->message(), "Oflayn rejim faqat o'quvchi hisobida ishlaydi");
}

TEST_F(JournalTest, DateSentOnlyWhenDaySelected) {
    struct Row {
        const char* name;
        const char* who;
        const char* path;
        std::optional<QString> date;
    };
    const Row rows[] = {
        {"mentor board, today", "mentor", "/journal/students", std::nullopt},
        {"mentor board, a day", "mentor", "/journal/students", QString("2026-12-01")},
        {"student day, today", "student", "/journal", std::nullopt},
        {"student day, a day", "student", "/journal", QString("2026-12-01")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new container, so no provider still holds the day loaded for the row
        // before, and exactly one request can be expected.
        SetUp();
        signIn(row.who);
        // The selected day is shared state that both the mentor's board and the student's day
        // read, so setting it here is enough to steer either provider.
        container->read(journalDateProvider.notifier()).setState(row.date);
        if (QString(row.who) == "mentor") {
            const MentorJournalBoard b = awaitTask(container->readFuture(mentorJournalProvider));
            EXPECT_FALSE(b.items.isEmpty());
        } else {
            awaitTask(container->readFuture(journalDayProvider));
        }
        const auto log = server->logOf("GET", row.path);
        ASSERT_EQ(log.size(), 1);
        const QJsonObject query = log[0].toObject()["query"].toObject();
        // For today the key must be absent, not empty: the server then decides which day it is,
        // whatever the device clock says.
        EXPECT_EQ(query.contains("date"), row.date.has_value());
        if (row.date) {
            EXPECT_EQ(query["date"].toString(), *row.date);
        }
        TearDown();
    }
    // The framework runs TearDown once more after the body, and that reads from the container,
    // which the last row has just released.
    SetUp();
}

// ---------------------------------------------------------------- mentor

TEST_F(JournalTest, MentorNotesTalksAndRedList) {
    signIn("mentor");
    auto r = repo();
    const MentorJournalBoard board = awaitTask(r->mentorBoard(std::nullopt));
    ASSERT_FALSE(board.items.isEmpty());
    EXPECT_EQ(awaitTask(r->saveNote(board.date, "s-2", "Yaxshi")), "Izoh yuborildi ✓");
    const MentorJournalBoard after = awaitTask(r->mentorBoard(board.date));
    for (const MentorJournalRow& row : after.items)
        if (row.studentId == "s-2") {
            EXPECT_EQ(row.noteText.value_or(""), "Yaxshi");
        }
    // One new note lowers the number of students without a comment by exactly one, so the saved
    // note has to be counted by the server and not only shown in its row.
    EXPECT_EQ(after.uncommented, board.uncommented - 1);

    const QList<MentorRedRow> red = awaitTask(r->redList());
    ASSERT_EQ(red.size(), 3);
    // The talk with s-4 has already been held in the demo data, so that label alone carries the
    // tick.
    for (const MentorRedRow& row : red)
        EXPECT_EQ(row.talkLabel(), row.row.studentId == "s-4" ? "Suhbat o'tkazildi ✓" : "Suhbat o'tkazildi")
            << row.row.studentId.toStdString();
    EXPECT_TRUE(awaitTask(r->markTalk(true, "s-2")));
    // The first talk listed for s-2 must be the one just marked, which shows that the mark was
    // saved and not only echoed.
    EXPECT_EQ(awaitTask(r->talks("s-2")).first().isDone, true);
    const auto talkLog = server->logOf("GET", "/mentor/talks");
    EXPECT_EQ(talkLog.last().toObject()["rawQuery"].toString(), "studentId=s-2");
    EXPECT_EQ(loggedBody(server->logOf("POST", "/mentor/talk")), (QJsonObject{{"studentId", "s-2"}, {"isDone", true}}));
}

TEST_F(JournalTest, SaveNoteEchoDefault) {
    signIn("mentor");
    // The answer carries no message, so the repository has to supply its own confirmation, the
    // same text as the server's in the test above.
    answerNext("PUT", "/journal/note", {});
    EXPECT_EQ(awaitTask(repo()->saveNote("2026-12-01", "s-2", "Izoh")), "Izoh yuborildi ✓");
}

// ---------------------------------------------------------------- echo defaults

TEST_F(DataTest, TeamLeadAndTalkEchoTheValueSent) {
    struct Row {
        const char* name;
        const char* who;
        const char* method;
        const char* path;
        bool sent;
        std::optional<bool> answered;  // none: the answer has no "isReady"/"isDone"
        bool expected;
    };
    const Row rows[] = {
        {"team lead, empty answer, true", "student", "POST", "/progress/team-lead-check", true, std::nullopt, true},
        {"team lead, empty answer, false", "student", "POST", "/progress/team-lead-check", false, std::nullopt, false},
        {"team lead, answer false", "student", "POST", "/progress/team-lead-check", true, false, false},
        {"talk, empty answer, true", "mentor", "POST", "/mentor/talk", true, std::nullopt, true},
        {"talk, empty answer, false", "mentor", "POST", "/mentor/talk", false, std::nullopt, false},
        {"talk, answer false", "mentor", "POST", "/mentor/talk", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.who);
        QJsonObject answer;
        // The two requests name their flag differently, so the field follows from the path. Rows
        // without an answered value leave the object empty.
        if (row.answered) answer.insert(QString(row.path).contains("team-lead") ? "isReady" : "isDone", *row.answered);
        answerNext(row.method, row.path, answer);
        bool got = false;
        if (QString(row.who) == "student")
            got = awaitTask(container->read(progressRepositoryProvider)->teamLeadCheck(row.sent, 14, "s-2"));
        else
            got = awaitTask(container->read(journalRepositoryProvider)->markTalk(row.sent, "s-2"));
        EXPECT_EQ(got, row.expected);
    }
    // The real server's answer, and the body in its key order.
    signIn("student");
    EXPECT_TRUE(awaitTask(container->read(progressRepositoryProvider)->teamLeadCheck(true, 30, "s-3")));
    EXPECT_EQ(loggedBody(server->logOf("POST", "/progress/team-lead-check")),
              (QJsonObject{{"studentId", "s-3"}, {"stepId", 30}, {"isReady", true}}));
    const TeamLeadBoard board = awaitTask(container->read(progressRepositoryProvider)->teamLead());
    EXPECT_EQ(board.readyLabel, "2/2 tayyor");
}

// ---------------------------------------------------------------- red lists

TEST_F(DataTest, RedListRowWithoutStudentIdFailsTheList) {
    struct Row {
        const char* name;
        const char* who;
        const char* path;
    };
    const Row rows[] = {
        {"branch red list", "admin", "/stats/red-list"},
        {"mentor red list", "mentor", "/mentor/red-list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.who);
        // A lambda's captures live in the lambda object, not in the coroutine's frame, so call
        // must outlive each task it starts. Every task here is awaited before the loop turn ends.
        auto call = [&](void) -> QCoro::Task<qsizetype> {
            if (QString(row.who) == "admin") {
                auto t = container->read(progressRepositoryProvider)->redList();
                co_return (co_await std::move(t)).size();
            }
            auto t = container->read(journalRepositoryProvider)->redList();
            co_return (co_await std::move(t)).size();
        };
        EXPECT_EQ(awaitTask(call()), 3) << "the demo red list";
        // The first row is good and only the second lacks its id. The whole list must fail,
        // because silently leaving out a student in difficulty would go unnoticed.
        answerNext("GET", row.path, {{"items", QJsonArray{QJsonObject{{"studentId", "s-9"}}, QJsonObject{{"fullName", "Ism"}}}}});
        EXPECT_THROW(awaitTask(call()), FormatError);
        // An id given as a number is not turned into text; it fails just like a missing one.
        answerNext("GET", row.path, {{"items", QJsonArray{QJsonObject{{"studentId", 9}}}}});
        EXPECT_THROW(awaitTask(call()), FormatError);
    }
}

// ---------------------------------------------------------------- teacher queue

TEST_F(DataTest, TeacherApprovesFromTheQueue) {
    signIn("teacher");
    auto repo = container->read(progressRepositoryProvider);
    const TeacherQueue q = awaitTask(container->readFuture(teacherQueueProvider));
    ASSERT_EQ(q.items.size(), 3);
    EXPECT_EQ(q.kpi.navbatda, 3);
    const QueueRow first = q.items.first();
    EXPECT_TRUE(first.teamLeadReady);
    EXPECT_EQ(q.items.last().teamLeadLabel, "—");
    const auto stats = awaitTask(repo->approve(first.stepId, first.studentId));
    ASSERT_TRUE(stats.has_value());
    // Approval moves the student on by one step: the request below shows step 14, so the stats
    // must say 15.
    EXPECT_EQ(stats->currentStep, first.stepId + 1);
    EXPECT_EQ(loggedBody(server->logOf("POST", "/progress/approve")), (QJsonObject{{"studentId", "s-2"}, {"stepId", 14}}));
    // Asks the repository directly, since the provider was already read and may still hold the
    // queue from before the approval. The approved row stays in the list and changes its label.
    const TeacherQueue after = awaitTask(repo->queue());
    EXPECT_EQ(after.items.first().doneLabel(), "O'tdi ✓");
    EXPECT_EQ(after.kpi.bugunTasdiqlandi, 1);
    // An approval may be answered with null stats; that is a success without stats, not an error.
    answerNext("POST", "/progress/approve", {{"stats", QJsonValue::Null}});
    EXPECT_FALSE(awaitTask(repo->approve(30, "s-3")).has_value());
}

// ---------------------------------------------------------------- notifications

TEST_F(DataTest, NotificationsReadOneAndAll) {
    signIn("student");
    auto repo = container->read(progressRepositoryProvider);
    const NotificationFeed feed = awaitTask(container->readFuture(notificationFeedProvider));
    EXPECT_EQ(feed.total, 5);
    EXPECT_EQ(feed.unread, 3);
    ASSERT_EQ(feed.groups.size(), 3);
    EXPECT_EQ(feed.groups[0].day, "Bugun");
    EXPECT_EQ(feed.groups[0].items[0].tone, NotifyTone::pass);
    EXPECT_EQ(feed.groups[1].items[1].icon, "•") << "a notification without an icon";
    EXPECT_EQ(awaitTask(repo->unreadCount()), 3);

    awaitTask(repo->markRead("n-101"));
    const auto patch = server->logOf("PATCH", "/notifications/n-101/read");
    ASSERT_EQ(patch.size(), 1);
    // The two marks differ in their bodies: marking one notification sends no body at all, while
    // marking all of them sends an empty JSON object.
    EXPECT_EQ(patch[0].toObject()["body"].toString(), "") << "the read mark carries a body";
    EXPECT_EQ(awaitTask(repo->unreadCount()), 2);

    awaitTask(repo->readAll());
    EXPECT_EQ(server->logOf("POST", "/notifications/read-all")[0].toObject()["body"].toString(), "{}");
    // The provider is read here for the first time in this test, so its value comes from a request
    // made after everything was marked.
    EXPECT_EQ(awaitTask(container->readFuture(unreadNotificationsProvider)), 0);

    answerNext("GET", "/notifications/unread-count", {});
    // An answer without the count is read as 0 and does not fail.
    EXPECT_EQ(awaitTask(repo->unreadCount()), 0);
}

// ---------------------------------------------------------------- providers

TEST_F(DataTest, ProvidersFollowTheirSelections) {
    signIn("student");
    const MyProgress my = awaitTask(container->readFuture(myProgressProvider));
    ASSERT_TRUE(my.stats.has_value());
    EXPECT_EQ(my.phasePath.size(), 5);
    EXPECT_EQ(container->read(ratingScopeProvider), RatingScope::branch);
    awaitTask(container->readFuture(ratingProvider));
    // Changing the selection makes the rating provider outdated, so the next read has to send a
    // second request with the new scope. A provider that kept its first result would leave a
    // single entry in the log.
    container->read(ratingScopeProvider.notifier()).setState(RatingScope::network);
    awaitTask(container->readFuture(ratingProvider));
    const auto log = server->logOf("GET", "/stats/rating");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toObject()["rawQuery"].toString(), "scope=branch");
    EXPECT_EQ(log[1].toObject()["rawQuery"].toString(), "scope=network");
}

// The network dashboard's board asks for the network whatever the student's selection is.
TEST_F(DataTest, NetworkRatingIgnoresTheSelectedScope) {
    signIn("student");
    // The selection has to be the branch for this test to mean anything: "scope=network" in the
    // log can then come only from the provider itself.
    EXPECT_EQ(container->read(ratingScopeProvider), RatingScope::branch);
    awaitTask(container->readFuture(networkRatingProvider));
    const auto log = server->logOf("GET", "/stats/rating");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject()["rawQuery"].toString(), "scope=network");
}
