// What every action coroutine of a page uses so that no failure locks the page
// or ends silently: a busy mark cleared on every exit of the coroutine, and one
// reading of whatever was caught into the text the page shows.
#pragma once

#include "core/failure_text.h"

#include <QPointer>
#include <exception>
#include <functional>
#include <utility>

// Runs its clear step when the coroutine leaves the scope by any path: a
// return, a failure, or the frame being destroyed mid-wait.
class BusyGuard {
public:
    explicit BusyGuard(std::function<void()> clear) : clear_(std::move(clear)) {}
    // Sets the mark through set(true) now and set(false) on exit, while owner lives.
    template <class Owner, class Set>
    BusyGuard(Owner* owner, Set set) : BusyGuard(makeClear(owner, set)) {
        set(owner, true);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    ~BusyGuard() { release(); }

    // Clears now (e.g. before a result is shown); the exit does nothing more.
    void release() {
        if (auto clear = std::exchange(clear_, nullptr)) clear();
    }

private:
    template <class Owner, class Set>
    static std::function<void()> makeClear(Owner* owner, Set set) {
        return [p = QPointer<Owner>(owner), set] {
            if (p) set(p.data(), false);
        };
    }
    std::function<void()> clear_;
};

// A failure as a page treats it.
struct ActionFailure {
    QString text;          // shown where the page shows its errors
    int status = -1;       // the ApiException's status, -1 for any other failure
    // A success status came but its body was cut or unreadable: the server
    // holds the change, so the page acts as after a success.
    bool answered = false;
    // The write went out and no answer head came: it may have been done.
    bool unknown = false;
    // Whether what the write touches has to be fetched again.
    bool mayBeDone() const { return answered || unknown; }
};

// Call inside a catch block (or with a stored exception_ptr).
ActionFailure actionFailure(std::exception_ptr failure = std::current_exception());
