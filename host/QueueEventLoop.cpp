#include "host/QueueEventLoop.h"

#include <chrono>

namespace tv {

bool QueueEventLoop::RunOne() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FQueue.empty()) return false;
        fn = std::move(FQueue.front());
        FQueue.pop_front();
    }
    fn();
    return true;
}

void QueueEventLoop::ProcessMessages() {
    while (RunOne()) {
    }
}

void QueueEventLoop::Post(std::function<void()> fn) {
    // Told under the lock: once the item can be taken, the loop may run it and be gone, and
    // a thread that posts from outside (a process's end) must not touch it after that.
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(std::move(fn));
    FPosted.notify_one();
}

bool QueueEventLoop::WaitAndProcess(int timeoutMs) {
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (!FPosted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !FQueue.empty(); }))
            return false;
    }
    ProcessMessages();
    return true;
}

void QueueEventLoop::WaitUntil(const std::function<bool()>& done) {
    while (!done())
        WaitAndProcess(50);
}

} // namespace tv
