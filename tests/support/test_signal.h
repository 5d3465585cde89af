#pragma once

// A one-shot flag. A thread of the program held on it counts as waiting (it
// waits through the process clock), so a test runs until idle while it is
// held and then looks whether it was set. Only a wait for a real peer (a
// sound server, a network server) gives a limit, on the system clock.

#include <atomic>
#include <functional>
#include <thread>

#include "platform/clock.h"

namespace korvandi::test {

class TSignal {
public:
    void Set() { fEvent.Set(); }
    // Until set, or until iLimitMs of the process clock pass.
    bool Wait(uint64_t iLimitMs = TEvent::kInfinite) { return fEvent.WaitFor(iLimitMs); }
    bool IsSet() { return fEvent.WaitFor(0); }

private:
    TEvent fEvent{true};
};

// Runs iWaiter on another thread while the caller holds a lock, gives it every
// chance to get through, then calls iRelease. Answers whether the waiter got
// through only after the release.
inline bool WaitsForRelease(const std::function<void()>& iWaiter, const std::function<void()>& iRelease) {
    TSignal started;
    std::atomic<bool> released{false}, throughAfterRelease{false};
    std::thread waiter([&] {
        started.Set();
        iWaiter();
        throughAfterRelease = released.load();
    });
    started.Wait();
    for (int i = 0; i < 100; ++i)
        std::this_thread::yield();
    released = true;
    iRelease();
    waiter.join();
    return throughAfterRelease;
}

} // namespace korvandi::test
