// A hand-opened awaitable: lets a test decide when an async body goes on.
#pragma once

#include <coroutine>
#include <vector>

struct Gate {
    std::vector<std::coroutine_handle<>> waiting;
    bool open = false;
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return {this}; }
    void release() {
        open = true;
        auto w = std::move(waiting);
        waiting.clear();
        for (auto h : w) h.resume();
    }
};
