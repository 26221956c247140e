/*
 * Publishes the watcher's day as state; the watcher is made and connected once, so a repeated
 * build() adds no second connection.
 */
#include "core/tashkent_day_provider.h"

QDateTime TashkentDayNotifier::build() {
    if (!watcher_) {
        watcher_ = std::make_unique<TashkentDayWatcher>();
        QObject::connect(watcher_.get(), &TashkentDayWatcher::dayChanged, this,
                         [this](const QDateTime& day) { setState(day); });
    }
    return watcher_->day();
}

const state::NotifierProvider<TashkentDayNotifier> tashkentDayProvider;
