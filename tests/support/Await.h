// Waiting in tests for an event, never for a time: a test looks again and again until
// what it waits for has happened, bounded only by a deadline so generous that a slow or
// loaded machine (an emulated PC, a sanitizer build beside a second build) never meets
// it unless the event is lost. Meeting it fails the test and says what was awaited.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tv::testbed {

constexpr std::chrono::seconds AwaitDeadline{120};

// Between two looks `between` runs (by default a short pause; a test with an event loop
// processes its messages there). True once `happened` holds; false, with a test failure
// naming `what`, at the deadline.
inline bool Await(
    const std::function<bool()>& happened, const std::string& what,
    const std::function<void()>& between = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }) {
    const auto deadline = std::chrono::steady_clock::now() + AwaitDeadline;
    while (!happened()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "waited " << AwaitDeadline.count() << " s in vain for: " << what;
            return false;
        }
        between();
    }
    return true;
}

} // namespace tv::testbed
