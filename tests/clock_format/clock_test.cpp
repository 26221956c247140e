#include "core/app_clock.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ctime>

namespace {

// Sets the process time zone for the lifetime of the guard.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* tz) : old_(qgetenv("TZ")), hadOld_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZoneGuard() {
        if (hadOld_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool hadOld_;
};

// The application clock reads this moment, as local time of the current zone.
class FakeClock {
public:
    explicit FakeClock(const QDateTime& utc) : utc_(utc) {
        AppClock::setNow([this] { return utc_.toLocalTime(); });
    }
    ~FakeClock() { AppClock::setNow({}); }
    void set(const QDateTime& utc) { utc_ = utc; }

private:
    QDateTime utc_;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(TashkentClock, SameDayInEveryTimeZone) {
    struct Row {
        const char* name;
        QDateTime moment;
        QDateTime tashkent;
        QDate day;
    };
    const std::vector<Row> rows = {
        {"one second before 19:00 UTC", utc(2025, 12, 31, 18, 59, 59), utc(2025, 12, 31, 23, 59, 59), QDate(2025, 12, 31)},
        {"19:00 UTC turns the day", utc(2025, 12, 31, 19, 0, 0), utc(2026, 1, 1, 0, 0, 0), QDate(2026, 1, 1)},
        {"19:30 UTC on 31 December", utc(2025, 12, 31, 19, 30), utc(2026, 1, 1, 0, 30), QDate(2026, 1, 1)},
        {"midday UTC in summer", utc(2025, 7, 15, 12, 0), utc(2025, 7, 15, 17, 0), QDate(2025, 7, 15)},
    };
    // POSIX zone strings, so no zone database is needed: UTC-5 and UTC+9.
    for (const char* tz : {"EST5", "JST-9"}) {
        TimeZoneGuard zone(tz);
        for (const Row& row : rows) {
            FakeClock clock(row.moment);
            SCOPED_TRACE(std::string("TZ=") + tz + ", row: " + row.name);
            // The zone really is in force: local wall time differs from UTC.
            ASSERT_NE(AppClock::now().time(), row.moment.time());
            const QDateTime t = AppClock::tashkent();
            EXPECT_EQ(t.timeSpec(), Qt::UTC);
            EXPECT_EQ(t.toString(Qt::ISODate).toStdString(), row.tashkent.toString(Qt::ISODate).toStdString());
            const QDateTime today = tashkentToday();
            EXPECT_EQ(today.date(), row.day) << "seen " << today.date().toString(Qt::ISODate).toStdString();
            EXPECT_EQ(today.time(), QTime(0, 0));
            EXPECT_EQ(today.timeSpec(), Qt::UTC);
        }
    }
}

TEST(TashkentClock, DayWatcherTimerAndTurn) {
    FakeClock clock(utc(2025, 12, 31, 19, 30));
    TashkentDayWatcher watcher;
    QSignalSpy turned(&watcher, &TashkentDayWatcher::dayChanged);
    EXPECT_EQ(watcher.day(), utc(2026, 1, 1, 0, 0));
    // 23 h 30 min to the next Tashkent midnight, plus one second.
    EXPECT_EQ(watcher.dayTimerIntervalMs(), ((23 * 60 + 30) * 60 + 1) * 1000LL);

    // Same day: nothing changes.
    clock.set(utc(2026, 1, 1, 10, 0));
    watcher.recheck();
    EXPECT_EQ(turned.count(), 0);

    // The machine slept past midnight (its timers stood still): the coarse re-check sees the new day.
    clock.set(utc(2026, 1, 2, 19, 0, 1));
    watcher.recheck();
    ASSERT_EQ(turned.count(), 1);
    EXPECT_EQ(turned.at(0).at(0).toDateTime(), utc(2026, 1, 3, 0, 0));
    EXPECT_EQ(watcher.day(), utc(2026, 1, 3, 0, 0));
    EXPECT_EQ(watcher.dayTimerIntervalMs(), 86400LL * 1000);
}

TEST(TashkentClock, DayProviderTurnsAtMidnightAndGoesWhenUnwatched) {
    // One second before the turn: the day timer fires two seconds from now.
    FakeClock clock(utc(2025, 12, 31, 18, 59, 59));
    state::Container container;
    QObject owner;
    QList<QDateTime> seen;
    auto sub = container.listen(tashkentDayProvider, &owner,
                                [&](const std::optional<QDateTime>&, const QDateTime& next) { seen.append(next); });
    EXPECT_EQ(container.read(tashkentDayProvider), utc(2025, 12, 31, 0, 0));
    clock.set(utc(2025, 12, 31, 19, 0, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen.last(), utc(2026, 1, 1, 0, 0));
    EXPECT_EQ(container.read(tashkentDayProvider), utc(2026, 1, 1, 0, 0));

    // Nobody watches it any more: it goes at the end of the turn.
    sub.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !container.contains(tashkentDayProvider); }, 5000));
}

}  // namespace
