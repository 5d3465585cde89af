/*
 * Carries work to the main thread in two layers. The built-in loop queues posts and polling times
 * for its windows, and runs their procedures when it is pumped. Above it, one shared call queue
 * uses a single window of the installed loop: an asking thread queues its call, posts the window
 * and sleeps until the window's procedure has run the call or it is cancelled. Each layer has its
 * own mutex, and both run procedures with that mutex released, so a procedure may post or call
 * again.
 */
#include "core/base/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/main_thread_call.h"
#include "platform/clock.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// One window of the built-in loop; shared with the post queue so a post that
// outlives its window is recognised and skipped.
struct TWindowState {
    std::function<void()> Proc;
    uint64_t PollingIntervalMs = 0;
    uint64_t NextPoll = 0;
    // Posts still in the queue, counted down as each is taken.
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
        // Counted under the mutex together with the push, so Process cannot take the post and
        // count down first.
        ++iWindow->Pending;
        fPosts.push_back(iWindow);
    }
    void Remove(const std::shared_ptr<TWindowState>& iWindow) {
        // Posts already queued stay there holding the state; Process drops them when it sees this
        // flag.
        iWindow->Alive = false;
        std::lock_guard lock(fMutex);
        std::erase(fPolled, iWindow);
    }
    void PollAt(const std::shared_ptr<TWindowState>& iWindow, uint64_t iTick) {
        std::lock_guard lock(fMutex);
        // A moment passed: due at once.
        if (iWindow->PollingIntervalMs > 0) iWindow->NextPoll = iTick;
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
    void PollAt(uint64_t iTick) override { fLoop.PollAt(fState, iTick); }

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
        // Counted down before the procedure runs, so PostPending asked from inside it tells of
        // further posts, not of the one being served.
        --window->Pending;
        if (!window->Alive) continue;
        window->Proc();
        ++calls;
    }
    // Due windows are copied out because a procedure may create or destroy windows, which changes
    // fPolled. One destroyed by an earlier procedure of this round is skipped by the Alive test
    // below.
    std::vector<std::shared_ptr<TWindowState>> due;
    {
        std::lock_guard lock(fMutex);
        const uint64_t now = TickCount();
        for (auto& window : fPolled) {
            if (window->NextPoll > now) continue;
            // Reckoned from now and not from the missed time, so late beats merge into one: with
            // an interval of 100, a poll due at 500 but pumped at 730 runs once and comes next at
            // 830.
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

// The calls other threads hand to the installed loop, through one window of it.
class TMainThreadCalls {
public:
    struct TCall {
        // Points at the asking thread's own function. It stays valid because Call does not return
        // until the call is done or has been cancelled and taken off the queue.
        const std::function<void()>* Proc = nullptr;
        std::exception_ptr Failure;
        bool Done = false;
        bool Cancelled = false;
    };

    // On the main thread, as a loop is installed or removed.
    void Install(IMainThreadLoop* iLoop) {
        std::unique_ptr<IMainThreadWindow> old;
        {
            std::lock_guard lock(fMutex);
            CancelLocked();
            old = std::move(fWindow);
            fOpen = iLoop != nullptr;
            fMainThread = std::this_thread::get_id();
        }
        // Destroyed with the mutex free, since this enters the loop's code and the window's
        // procedure takes the same mutex.
        old.reset();
        if (!iLoop) return;
        std::unique_ptr<IMainThreadWindow> window = iLoop->CreateWindow([this] { Run(); }, 0);
        std::lock_guard lock(fMutex);
        fWindow = std::move(window);
    }

    void Call(const std::function<void()>& iProc) {
        std::unique_lock lock(fMutex);
        // On the main thread the call must run directly: queued, it would wait for the very thread
        // that has to run it.
        if (!fWindow || std::this_thread::get_id() == fMainThread) {
            lock.unlock();
            iProc();
            return;
        }
        // After Cancel the window still exists but calls are refused, so a thread cannot start
        // waiting for a main thread that is itself about to wait.
        if (!fOpen) throw Exception(kMainThreadCallsClosed);
        auto call = std::make_shared<TCall>();
        call->Proc = &iProc;
        fQueue.push_back(call);
        fWindow->Post();
        // Waiting releases the mutex, which lets Run take the call. All askers share the
        // condition, so each looks at the flags of its own call.
        fDone.wait(lock, [&] { return call->Done || call->Cancelled; });
        if (call->Cancelled) throw Exception(kMainThreadCallsClosed);
        if (call->Failure) std::rethrow_exception(call->Failure);
    }

    void Cancel() {
        std::lock_guard lock(fMutex);
        CancelLocked();
        fOpen = false;
    }

private:
    // The window's procedure, on the main thread: every call queued so far.
    void Run() {
        // One run empties the queue, so with three calls waiting the first post may serve all
        // three and the later two find nothing to do.
        for (;;) {
            std::shared_ptr<TCall> call;
            {
                std::lock_guard lock(fMutex);
                if (fQueue.empty()) return;
                call = std::move(fQueue.front());
                fQueue.pop_front();
            }
            // A failure is kept for the asking thread to raise, so it does not escape into the
            // event loop and the calls behind it still run.
            std::exception_ptr failure;
            try {
                (*call->Proc)();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(fMutex);
            call->Failure = failure;
            call->Done = true;
            fDone.notify_all();
        }
    }
    void CancelLocked() {
        // Reaches just the calls still queued. One that Run has already taken finishes normally,
        // and its asker gets the result.
        for (const std::shared_ptr<TCall>& call : fQueue)
            call->Cancelled = true;
        fQueue.clear();
        fDone.notify_all();
    }

    std::mutex fMutex;
    std::condition_variable fDone;
    std::deque<std::shared_ptr<TCall>> fQueue;
    std::unique_ptr<IMainThreadWindow> fWindow;
    std::thread::id fMainThread;
    bool fOpen = false;
};

TMainThreadCalls& MainThreadCalls() {
    static TMainThreadCalls calls;
    return calls;
}

} // namespace

IMainThreadLoop& MainThreadLoop() {
    // Pairs with the release store in SetMainThreadLoop, so a thread that sees the pointer also
    // sees the loop fully built.
    IMainThreadLoop* loop = gLoop.load(std::memory_order_acquire);
    return loop ? *loop : gPumpedLoop;
}

void SetMainThreadLoop(IMainThreadLoop* iLoop) {
    gLoop.store(iLoop, std::memory_order_release);
    MainThreadCalls().Install(iLoop);
}

void CallOnMainThread(const std::function<void()>& iCall) {
    MainThreadCalls().Call(iCall);
}

void CancelMainThreadCalls() {
    MainThreadCalls().Cancel();
}

int ProcessMainThreadMessages() {
    // Pumps the built-in loop even while another is installed, as windows it made earlier stay
    // with it.
    return gPumpedLoop.Process();
}

} // namespace korvandi
