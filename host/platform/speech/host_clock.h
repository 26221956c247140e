// The host's time source and its polling timers. The product uses the steady
// clock and main-thread QTimers; tests use ManualClock and advance it, so the
// 50 ms poll and the listen deadline run without sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace speech {

class HostClock {
public:
    virtual ~HostClock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual uint64_t tickCountMs() const = 0;
    // A repeating timer; setting a running id replaces it (one timer per id).
    virtual void setTimer(int id, int intervalMs, std::function<void()> fire) = 0;
    virtual void killTimer(int id) = 0;
    virtual bool timerRunning(int id) const = 0;
};

// The steady clock with QTimers on the calling (main) thread.
HostClock& systemClock();

class ManualClock : public HostClock {
public:
    explicit ManualClock(uint64_t startMs = 1000) : now_(startMs) {}
    uint64_t tickCountMs() const override { return now_; }
    void setTimer(int id, int intervalMs, std::function<void()> fire) override;
    void killTimer(int id) override;
    bool timerRunning(int id) const override { return timers_.count(id) != 0; }
    int timerCount() const { return int(timers_.size()); }

    // Moves time forward, firing every timer as its due times pass, in order.
    void advance(uint64_t ms);

private:
    struct Timer {
        int intervalMs;
        uint64_t due;
        std::shared_ptr<std::function<void()>> fire;
    };
    uint64_t now_;
    std::map<int, Timer> timers_;
};

}  // namespace speech
