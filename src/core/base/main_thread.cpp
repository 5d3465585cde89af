#include "core/base/main_thread.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace korvandi {

namespace {

// One window of the built-in loop; shared with the post queue so a post that
// outlives its window is recognised and skipped.
struct TWindowState {
    std::function<void()> Proc;
    uint64_t PollingIntervalMs = 0;
    uint64_t NextPoll = 0;
    std::atomic<int> Pending{0};
    std::atomic<bool> Alive{true};
};

class TPumpedLoop final : public IMainThreadLoop {
public:
    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iWindowProc,
                                                    uint64_t iPollingIntervalMs) override;
    int Process();

    void Post(const std::shared_ptr<TWindowState>& iWindow) {
        std::lock_guard lock(fMutex);
        ++iWindow->Pending;
        fPosts.push_back(iWindow);
    }
    void Remove(const std::shared_ptr<TWindowState>& iWindow) {
        iWindow->Alive = false;
        std::lock_guard lock(fMutex);
        std::erase(fPolled, iWindow);
    }

private:
    std::mutex fMutex;
    std::deque<std::shared_ptr<TWindowState>> fPosts;
    std::vector<std::shared_ptr<TWindowState>> fPolled;
};

class TPumpedWindow final : public IMainThreadWindow {
public:
    TPumpedWindow(TPumpedLoop& iLoop, std::shared_ptr<TWindowState> iState)
        : fLoop(iLoop), fState(std::move(iState)) {}
    ~TPumpedWindow() override { fLoop.Remove(fState); }
    void Post() override { fLoop.Post(fState); }
    bool PostPending() override { return fState->Pending > 0; }

private:
    TPumpedLoop& fLoop;
    std::shared_ptr<TWindowState> fState;
};

std::unique_ptr<IMainThreadWindow> TPumpedLoop::CreateWindow(std::function<void()> iWindowProc,
                                                             uint64_t iPollingIntervalMs) {
    auto state = std::make_shared<TWindowState>();
    state->Proc = std::move(iWindowProc);
    state->PollingIntervalMs = iPollingIntervalMs;
    state->NextPoll = TickCount() + iPollingIntervalMs;
    if (iPollingIntervalMs > 0) {
        std::lock_guard lock(fMutex);
        fPolled.push_back(state);
    }
    return std::make_unique<TPumpedWindow>(*this, std::move(state));
}

int TPumpedLoop::Process() {
    int calls = 0;
    for (;;) {
        std::shared_ptr<TWindowState> window;
        {
            std::lock_guard lock(fMutex);
            if (fPosts.empty()) break;
            window = std::move(fPosts.front());
            fPosts.pop_front();
        }
        --window->Pending;
        if (!window->Alive) continue;
        window->Proc();
        ++calls;
    }
    std::vector<std::shared_ptr<TWindowState>> due;
    {
        std::lock_guard lock(fMutex);
        const uint64_t now = TickCount();
        for (auto& window : fPolled) {
            if (window->NextPoll > now) continue;
            window->NextPoll = now + window->PollingIntervalMs;
            due.push_back(window);
        }
    }
    for (auto& window : due) {
        if (!window->Alive) continue;
        window->Proc();
        ++calls;
    }
    return calls;
}

TPumpedLoop gPumpedLoop;
std::atomic<IMainThreadLoop*> gLoop{nullptr};

} // namespace

IMainThreadLoop& MainThreadLoop() {
    IMainThreadLoop* loop = gLoop.load(std::memory_order_acquire);
    return loop ? *loop : gPumpedLoop;
}

void SetMainThreadLoop(IMainThreadLoop* iLoop) {
    gLoop.store(iLoop, std::memory_order_release);
}

int ProcessMainThreadMessages() {
    return gPumpedLoop.Process();
}

} // namespace korvandi
