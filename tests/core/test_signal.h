#pragma once

// A one-shot flag a test thread waits on. The real-time limit only turns a
// hang into a failure; nothing waits for time to pass.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvandi::test {

class TSignal {
public:
    void Set() {
        std::lock_guard lock(fMutex);
        fSet = true;
        fCondition.notify_all();
    }
    bool Wait(std::chrono::milliseconds iLimit = std::chrono::seconds(10)) {
        std::unique_lock lock(fMutex);
        return fCondition.wait_for(lock, iLimit, [&] { return fSet; });
    }
    bool IsSet() {
        std::lock_guard lock(fMutex);
        return fSet;
    }

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    bool fSet = false;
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
