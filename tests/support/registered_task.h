#pragma once

// A test's call run on a thread of the registry (platform/thread_registry.h).
// While the call waits for a real peer outside the program (a server that
// never answers) the thread counts as waiting, and a virtual clock that
// reaches the call's time-out marks it busy: the test steps the clock from
// idle points and sees the call end at the very tick of its time-out.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/thread_registry.h"

namespace korvandi::test {

class TRegisteredTask {
public:
    explicit TRegisteredTask(std::function<void()> iCall, const std::string& iName = "test call") {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(iCall));
        fDone = task->get_future();
        // The result is set before the thread leaves the registry, so it is
        // there at the idle point after the call.
        fThread =
            StartRegisteredThread(std::make_shared<TThreadRecord>(iName, "test"), [task] { (*task)(); });
    }
    ~TRegisteredTask() { fThread.join(); }
    TRegisteredTask(const TRegisteredTask&) = delete;
    TRegisteredTask& operator=(const TRegisteredTask&) = delete;

    bool Done() const { return fDone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // Raises what the call raised.
    void Get() { fDone.get(); }

private:
    std::future<void> fDone;
    std::thread fThread;
};

} // namespace korvandi::test
