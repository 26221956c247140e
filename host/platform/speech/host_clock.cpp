/*
 * Gives the speech code its time and repeating timers, either from the steady clock and Qt's event
 * loop or from a clock moved by hand. In both, an id names at most one timer, and setting it again
 * replaces interval and callback.
 */
#include "host_clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

namespace speech {
namespace {

class SystemClock : public HostClock {
public:
    uint64_t tickCountMs() const override {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void setTimer(int id, int intervalMs, std::function<void()> fire) override {
        auto& t = timers_[id];
        if (!t) t = std::make_unique<QTimer>();
        t->stop();
        // Without this the replaced callback would stay connected and fire beside the new one.
        QObject::disconnect(t.get(), nullptr, nullptr, nullptr);
        t->setInterval(intervalMs);
        QObject::connect(t.get(), &QTimer::timeout, t.get(), std::move(fire));
        t->start();
    }
    void killTimer(int id) override {
        auto it = timers_.find(id);
        // The QTimer is stopped but kept, so a callback can end its own timer without destroying
        // it while it is signalling.
        if (it != timers_.end() && it->second) it->second->stop();
    }
    bool timerRunning(int id) const override {
        auto it = timers_.find(id);
        return it != timers_.end() && it->second && it->second->isActive();
    }

private:
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace

HostClock& systemClock() {
    // Lives until exit like the host's other speech objects.
    static auto* clock = new SystemClock;
    return *clock;
}

void ManualClock::setTimer(int id, int intervalMs, std::function<void()> fire) {
    timers_[id] = Timer{intervalMs, now_ + uint64_t(intervalMs),
                        std::make_shared<std::function<void()>>(std::move(fire))};
}

void ManualClock::killTimer(int id) { timers_.erase(id); }

// From 1000 with a 50 ms timer, advance(120) fires at 1050 and 1100 and ends at 1120.
void ManualClock::advance(uint64_t ms) {
    const uint64_t end = now_ + ms;
    for (;;) {
        // Earliest due timer within the window.
        int nextId = 0;
        uint64_t nextDue = UINT64_MAX;
        for (const auto& [id, t] : timers_) {
            // The strict comparison gives equal due times to the lowest id.
            if (t.due <= end && t.due < nextDue) {
                nextDue = t.due;
                nextId = id;
            }
        }
        if (nextDue == UINT64_MAX) break;
        now_ = nextDue;
        auto& t = timers_[nextId];
        // Moved on before the call, since the callback may erase this entry. A zero interval
        // counts as 1, or the loop would never end.
        t.due += uint64_t(t.intervalMs > 0 ? t.intervalMs : 1);
        auto fire = t.fire;  // the callback may kill or replace its own timer
        (*fire)();
    }
    now_ = end;
}

}  // namespace speech
