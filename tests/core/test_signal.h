#pragma once

// A one-shot flag a test thread waits on. The real-time limit only turns a
// hang into a failure; nothing waits for time to pass.

#include <chrono>
#include <condition_variable>
#include <mutex>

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

} // namespace korvandi::test
