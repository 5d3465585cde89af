#pragma once

// How a test waits. It never sleeps and never polls against the wall clock:
// it sets up, acts, runs the system until idle and asserts exact values.
// Idle is a fact the program states (platform/thread_registry.h): every
// thread it started waits, on the clock or for work, and nothing handed to
// one of them is still under way. Time moves only on the virtual clock, and
// only at idle points (TVirtualClock::Step and AdvanceTo). A real-time limit
// stays only where a real peer takes part (a sound server, a device, another
// process, a network server), and even there the test waits for an event.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/base/main_thread.h"
#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi::test {

// Until every registered thread waits. A system that does not come to rest
// within the (generous) limit fails the test, naming the threads still busy.
inline bool RunUntilIdle(std::chrono::milliseconds iLimit = TVirtualClock::IdleLimit()) {
    if (WaitUntilAllThreadsWait(iLimit)) return true;
    ADD_FAILURE() << "The threads did not go idle within " << iLimit.count() / 1000
                  << " s; busy: " << DescribeBusyThreads();
    return false;
}

// The same for a test whose thread plays the main thread: at every idle point
// the built-in main-thread loop runs what was posted to it, until nothing is.
inline bool RunMainThreadUntilIdle(std::chrono::milliseconds iLimit = TVirtualClock::IdleLimit()) {
    for (;;) {
        if (!RunUntilIdle(iLimit)) return false;
        if (ProcessMainThreadMessages() == 0) return true;
    }
}

// Whether every registered thread of that name waits for work only: asleep
// with no deadline, so no time that passes wakes it.
inline ::testing::AssertionResult WaitsForWorkOnly(const std::string& iName) {
    int found = 0;
    for (const TThreadInfo& thread : RegisteredThreads()) {
        if (thread.Name != iName) continue;
        ++found;
        if (!thread.Waiting) return ::testing::AssertionFailure() << iName << " is busy";
        if (thread.Deadline != kNoDeadline)
            return ::testing::AssertionFailure() << iName << " waits until tick " << thread.Deadline;
    }
    if (found == 0) return ::testing::AssertionFailure() << "no thread " << iName;
    return ::testing::AssertionSuccess();
}

} // namespace korvandi::test
