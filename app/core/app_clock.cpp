/*
 * Takes every reading from one replaceable time source and adds the fixed offset to its UTC value
 * to get Tashkent wall time. The watcher keeps the day as a UTC-marked midnight: its timer runs
 * the full recomputation, while the periodic and application-state checks do so only if the day
 * has moved. The provider owns one watcher per build and invalidates itself on the change signal,
 * so the next build starts with a new watcher.
 */
#include "core/app_clock.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcClock, "zarvek.clock", QtDebugMsg)

std::function<QDateTime()>& nowSource() {
    // Built on first use, so a caller running during static initialisation still finds it
    // constructed.
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

QDateTime AppClock::now() {
    const auto& source = nowSource();
    return source ? source() : QDateTime::currentDateTime();
}

void AppClock::setNow(std::function<QDateTime()> now) { nowSource() = std::move(now); }

QDateTime AppClock::tashkent() {
    const QDateTime utc = now().toUTC().addSecs(kTashkentOffsetSecs);
    return QDateTime(utc.date(), utc.time(), Qt::UTC);
}

// The moment 19:00 UTC on 1 March becomes 00:00 on 2 March, so the day is 2 March; one second
// earlier still gives 1 March.
QDateTime AppClock::tashkentDayOf(const QDateTime& moment) {
    const QDateTime t = moment.toUTC().addSecs(kTashkentOffsetSecs);
    return QDateTime(t.date(), QTime(0, 0), Qt::UTC);
}

QDateTime tashkentToday() { return AppClock::tashkentDayOf(AppClock::now()); }

TashkentDayWatcher::TashkentDayWatcher(QObject* parent) : QObject(parent) {
    dayTimer_.setSingleShot(true);
    // A coarse timer may fire a little early; the day must have turned by then.
    dayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dayTimer_, &QTimer::timeout, this, &TashkentDayWatcher::recompute);
    recheckTimer_.setInterval(kRecheckIntervalMs);
    connect(&recheckTimer_, &QTimer::timeout, this, &TashkentDayWatcher::recheck);
    recheckTimer_.start();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &TashkentDayWatcher::recheck);

    recompute();
}

void TashkentDayWatcher::recompute() {
    const QDateTime now = AppClock::tashkent();
    const QDateTime day(now.date(), QTime(0, 0), Qt::UTC);
    const QDateTime next = day.addSecs(86400);
    // At 23:59:50 this gives 10000 + 1000 = 11000 ms.
    dayTimerMs_ = now.msecsTo(next) + 1000;
    dayTimer_.start(std::chrono::milliseconds(dayTimerMs_));
    if (day != day_) {
        // The day is null only during the constructor's call, so the first fill sends no signal.
        // Later, day_ is stored before the signal, and slots reading day() see the new value.
        const bool first = day_.isNull();
        day_ = day;
        qCDebug(lcClock) << "Tashkent day" << day_.date().toString(Qt::ISODate);
        if (!first) emit dayChanged(day_);
    }
}

void TashkentDayWatcher::recheck() {
    if (AppClock::tashkentDayOf(AppClock::now()) != day_) recompute();
}

const state::Provider<QDateTime> tashkentDayProvider{
    [](state::Ref& ref) {
        auto* watcher = new TashkentDayWatcher();
        QObject::connect(watcher, &TashkentDayWatcher::dayChanged, watcher, [r = &ref] {
            if (r->mounted()) r->invalidateSelf();
        });
        // Later: a disposal may come from inside the watcher's own signal.
        ref.onDispose([watcher] {
            watcher->disconnect();
            watcher->deleteLater();
        });
        return watcher->day();
    },
    state::Lifetime::AutoDispose};
