// The current Tashkent day in the root container; it changes after each
// Tashkent midnight, so providers that watch it fetch again for the new day.
#pragma once

#include "core/app_clock.h"
#include "state/state.h"

#include <QDateTime>
#include <memory>

class TashkentDayNotifier : public state::Notifier<QDateTime> {
public:
    QDateTime build() override;

private:
    std::unique_ptr<TashkentDayWatcher> watcher_;
};

extern const state::NotifierProvider<TashkentDayNotifier> tashkentDayProvider;
