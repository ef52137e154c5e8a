// The event loop as the core sees it: work handed from other threads to the
// user-interface thread, and a program's start that waits for a condition.
#pragma once

#include <functional>

namespace tv {

class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Thread-safe: `fn` runs later on the user-interface thread.
    virtual void Post(std::function<void()> fn) = 0;
    // Handles events as they come until `done` holds (asked at least every 50 ms). Only a program's driver
    // calls it, before or instead of its window's own loop: never a handler, so that nothing runs inside
    // another.
    virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

} // namespace tv
