// The mode "dbserver" without a window: the main thread serves the work of
// the main-thread queues (the server's authorization requests) and waits for
// it, or for SIGTERM or SIGINT, which end the run as closing the window would.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

#include <fmt/printf.h>

#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "database/net/db_server.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// The write end of the running loop's wake pipe; a signal writes to it.
std::atomic<int> gWakePipe{-1};
std::atomic<bool> gStopSignalled{false};

void OnStopSignal(int) {
    const int savedErrno = errno;
    gStopSignalled.store(true, std::memory_order_relaxed);
    if (const int pipe = gWakePipe.load(std::memory_order_relaxed); pipe >= 0) {
        const char signalled = 1;
        [[maybe_unused]] const ssize_t written = write(pipe, &signalled, 1);
    }
    errno = savedErrno;
}

// A main-thread loop that sleeps in poll() on a pipe: a post and a stop
// signal each write a byte to it, and the next polling timer due sets the
// time-out.
class THeadlessLoop final : public IMainThreadLoop {
public:
    struct TWindowState {
        std::function<void()> Proc;
        uint64_t IntervalMs = 0;
        uint64_t NextDue = 0;
        std::atomic<int> Pending{0};
        std::atomic<bool> Alive{true};
    };

    class TWindow final : public IMainThreadWindow {
    public:
        TWindow(THeadlessLoop& iLoop, std::shared_ptr<TWindowState> iState) : fLoop(iLoop), fState(std::move(iState)) {}
        ~TWindow() override { fLoop.Remove(fState); }
        void Post() override { fLoop.Post(fState); }
        bool PostPending() override { return fState->Pending > 0; }
        void PollAt(uint64_t iTick) override {
            std::lock_guard lock(fLoop.fMutex);
            if (fState->IntervalMs > 0) fState->NextDue = iTick;
        }

    private:
        THeadlessLoop& fLoop;
        std::shared_ptr<TWindowState> fState;
    };

    THeadlessLoop() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw Exception("Cannot create the main loop's pipe");
        fRead = ends[0];
        fWrite = ends[1];
        gStopSignalled = false;
        gWakePipe = fWrite;
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &fPrevious[i]);
    }

    ~THeadlessLoop() override {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &fPrevious[i], nullptr);
        gWakePipe = -1;
        close(fRead);
        close(fWrite);
    }

    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iWindowProc,
                                                    uint64_t iPollingIntervalMs) override {
        auto state = std::make_shared<TWindowState>();
        state->Proc = std::move(iWindowProc);
        state->IntervalMs = iPollingIntervalMs;
        state->NextDue = TickCount() + iPollingIntervalMs;
        if (iPollingIntervalMs > 0) {
            std::lock_guard lock(fMutex);
            fPolled.push_back(state);
        }
        return std::make_unique<TWindow>(*this, std::move(state));
    }

    // Runs the posts and the timers until a stop signal came.
    void Run() {
        while (!gStopSignalled.load(std::memory_order_relaxed)) {
            RunPosts();
            const int timeout = RunDueTimers();
            if (gStopSignalled.load(std::memory_order_relaxed)) break;
            pollfd wake{fRead, POLLIN, 0};
            if (poll(&wake, 1, timeout) > 0) {
                char drained[64];
                while (read(fRead, drained, sizeof drained) > 0) {
                }
            }
        }
    }

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT};

    void Post(const std::shared_ptr<TWindowState>& iWindow) {
        {
            std::lock_guard lock(fMutex);
            ++iWindow->Pending;
            fPosts.push_back(iWindow);
        }
        const char posted = 0;
        [[maybe_unused]] const ssize_t written = write(fWrite, &posted, 1);
    }

    void Remove(const std::shared_ptr<TWindowState>& iWindow) {
        iWindow->Alive = false;
        std::lock_guard lock(fMutex);
        std::erase(fPolled, iWindow);
    }

    void RunPosts() {
        for (;;) {
            std::shared_ptr<TWindowState> window;
            {
                std::lock_guard lock(fMutex);
                if (fPosts.empty()) return;
                window = std::move(fPosts.front());
                fPosts.pop_front();
            }
            --window->Pending;
            if (window->Alive) window->Proc();
        }
    }

    // Runs the timers due; the milliseconds until the next one (-1: none).
    int RunDueTimers() {
        std::vector<std::shared_ptr<TWindowState>> due;
        const uint64_t now = TickCount();
        {
            std::lock_guard lock(fMutex);
            for (auto& window : fPolled) {
                if (window->NextDue <= now) {
                    window->NextDue = now + window->IntervalMs;
                    due.push_back(window);
                }
            }
        }
        for (auto& window : due)
            if (window->Alive) window->Proc();
        // After the procedures, which may have moved their next time.
        uint64_t next = UINT64_MAX;
        {
            std::lock_guard lock(fMutex);
            for (auto& window : fPolled)
                next = std::min(next, window->NextDue);
        }
        if (next == UINT64_MAX) return -1;
        return static_cast<int>(std::min<uint64_t>(next - std::min(next, TickCount()), INT32_MAX));
    }

    int fRead = -1;
    int fWrite = -1;
    struct sigaction fPrevious[std::size(kSignals)] {};
    std::mutex fMutex;
    std::deque<std::shared_ptr<TWindowState>> fPosts;
    std::vector<std::shared_ptr<TWindowState>> fPolled;
};

} // namespace

std::string TDBServerMainWindowClass::GetClassTypeDescription() {
    return Translate(kMainWindowTypeDescription);
}

TRef<IInterface> TDBServerMainWindowClass::CreateInstance(const TRef<IInstanceData>&) {
    throw Exception(kCallRunInstead);
}

TRef<IInterface> TDBServerMainWindowClass::CreateInstanceWithParameters(const TRef<IInstanceData>&,
                                                                        const TVariantArray&) {
    throw Exception(kCallRunInstead);
}

void TDBServerMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    THeadlessLoop loop;
    SetMainThreadLoop(&loop);
    try {
        // Made under the loop, which serves its queue; gone before the loop.
        TRef<TDBServer> server = CreateObject<TDBServer>(iInstance);
        try {
            server->Start();
            loop.Run();
        } catch (...) {
            server->Stop();
            throw;
        }
        server->Stop();
    } catch (...) {
        SetMainThreadLoop(nullptr);
        throw;
    }
    SetMainThreadLoop(nullptr);
}

} // namespace korvandi
