// Tashkent time (UTC+5 all year) and the Tashkent calendar day, which decide
// what "today" is everywhere, whatever the computer's own time zone.
//
// A Tashkent time is carried as a QDateTime marked UTC whose fields read
// Tashkent wall time; a Tashkent day is such a value at midnight.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include "state/state.h"
#include <functional>

class AppClock {
public:
    static constexpr qint64 kTashkentOffsetSecs = 18000;

    // The current local time; the system clock unless a test replaced it.
    static QDateTime now();
    // Replaces the time source (tests); an empty function restores the system clock.
    static void setNow(std::function<QDateTime()> now);

    // The current Tashkent time.
    static QDateTime tashkent();
    // The Tashkent day of a moment (in any time zone), as a UTC-marked midnight.
    static QDateTime tashkentDayOf(const QDateTime& moment);
};

// The current Tashkent day, computed on each call.
QDateTime tashkentToday();

// Holds the current Tashkent day and says when it turns. A one-shot timer fires
// one second after the next Tashkent midnight; since timers stand still while
// the machine sleeps, the day is also re-checked on a coarse wall-clock timer
// and whenever the application's state changes (e.g. on wake).
class TashkentDayWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecheckIntervalMs = 60'000;

    explicit TashkentDayWatcher(QObject* parent = nullptr);

    QDateTime day() const { return day_; }
    // Milliseconds the day timer was last set to.
    qint64 dayTimerIntervalMs() const { return dayTimerMs_; }

    // Recomputes the day and restarts the day timer.
    void recompute();
    // Recomputes only when the Tashkent day differs from the one held.
    void recheck();

signals:
    void dayChanged(const QDateTime& day);

private:
    QDateTime day_;
    qint64 dayTimerMs_ = 0;
    QTimer dayTimer_;
    QTimer recheckTimer_;
};

// The current Tashkent day; exists only while watched, and rebuilds its
// watchers once a day, one second after Tashkent midnight.
extern const state::Provider<QDateTime> tashkentDayProvider;
