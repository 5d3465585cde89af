#include "gui/qt_main_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "core/base/errors.h"
#include "gui/gui_exceptions.h"
#include "platform/clock.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace korvandi {

namespace {

// Qt hands a posted event to the GUI thread through its own futex-based
// locks, which ThreadSanitizer cannot see (Qt is not built with it): the
// thread that posts the loop's event and the GUI thread that reads it tell
// it of the hand-over themselves.
void HandOverEvent([[maybe_unused]] QEvent* iEvent) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(iEvent);
#endif
}
void TakeOverEvent([[maybe_unused]] QEvent* iEvent) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(iEvent);
#endif
}

const QEvent::Type kPostsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// How late the poll timer may run a window, so that windows due close
// together run in one wake-up of the GUI thread: a quarter of the window's
// interval, at most this.
constexpr uint64_t kMaxPollSlackMs = 25;

TQtMainThreadLoop* gInstalled = nullptr;

// Windows beat on a grid of the process clock: polls are due only at
// multiples of the grid step (100 ms, or the interval when shorter), so
// windows of the usual intervals (50, 100, 500, 1000 ms) come due together
// and share the GUI thread's wake-ups, whenever each was made.
constexpr uint64_t kPollGridMs = 100;

// The first grid point of a window of iInterval at or after iTick.
uint64_t OnGrid(uint64_t iTick, uint64_t iInterval) {
    const uint64_t step = std::min(iInterval, kPollGridMs);
    return (iTick + step - 1) / step * step;
}

} // namespace

// One window; the list of posts shares it, so a post that outlives its window
// is recognised and skipped.
struct TQtWindowState {
    std::function<void()> Proc;
    uint64_t PollingIntervalMs = 0;
    uint64_t NextPoll = 0;
    std::atomic<int> Pending{0};
    bool Alive = true; // GUI thread only

    uint64_t Slack() const { return std::min(PollingIntervalMs / 4, kMaxPollSlackMs); }
};

// What the loop and its windows share. Loop is set while the loop lives and
// cleared, under Lock, when it goes; it is written on the GUI thread only.
struct TQtLoopShared {
    std::mutex Lock;
    TQtMainThreadLoop* Loop = nullptr;
    std::deque<std::shared_ptr<TQtWindowState>> Posts;
    bool EventPosted = false;

    // Under Lock: posts the loop's event when work waits and none is posted.
    void EnsureEventLocked() {
        if (EventPosted || Posts.empty() || !Loop) return;
        EventPosted = true;
        auto* event = new QEvent(kPostsEvent);
        HandOverEvent(event);
        QCoreApplication::postEvent(Loop, event);
    }
    // Any thread.
    void Post(const std::shared_ptr<TQtWindowState>& iWindow) {
        std::lock_guard lock(Lock);
        if (!Loop) return;
        iWindow->Pending.fetch_add(1, std::memory_order_acq_rel);
        Posts.push_back(iWindow);
        EnsureEventLocked();
    }
};

namespace {

class TQtMainThreadWindow final : public IMainThreadWindow {
public:
    TQtMainThreadWindow(std::shared_ptr<TQtLoopShared> iShared, std::shared_ptr<TQtWindowState> iState)
        : fShared(std::move(iShared)), fState(std::move(iState)) {}
    ~TQtMainThreadWindow() override {
        if (QCoreApplication::instance() &&
            QThread::currentThread() != QCoreApplication::instance()->thread())
            qFatal("A main-thread window was destroyed outside the GUI thread");
        TQtMainThreadLoop* loop;
        {
            std::lock_guard lock(fShared->Lock);
            loop = fShared->Loop;
        }
        fState->Alive = false;
        if (loop) loop->Remove(fState);
    }
    void Post() override { fShared->Post(fState); }
    bool PostPending() override { return fState->Pending.load(std::memory_order_acquire) > 0; }
    void PollAt(uint64_t iTick) override {
        // The loop is set and cleared on the GUI thread, this one.
        if (fShared->Loop) fShared->Loop->PollAt(fState, iTick);
    }

private:
    std::shared_ptr<TQtLoopShared> fShared;
    std::shared_ptr<TQtWindowState> fState;
};

} // namespace

void AssertGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        throw EAssertionFailed("MainThread");
}

TQtMainThreadLoop::TQtMainThreadLoop(TSlice iSlice)
    : fSlice(iSlice), fShared(std::make_shared<TQtLoopShared>()), fPollTimer(new QTimer(this)) {
    AssertGuiThread();
    fShared->Loop = this;
    fPollTimer->setSingleShot(true);
    // Its slack is ours (ArmPollTimer); Qt adds none.
    fPollTimer->setTimerType(Qt::PreciseTimer);
    connect(fPollTimer, &QTimer::timeout, this, [this] { RunDuePolls(); });
}

TQtMainThreadLoop::~TQtMainThreadLoop() {
    // Windows that outlive the loop drop their posts from now on.
    std::deque<std::shared_ptr<TQtWindowState>> dropped;
    {
        std::lock_guard lock(fShared->Lock);
        fShared->Loop = nullptr;
        dropped.swap(fShared->Posts);
    }
    for (auto& window : fPolled)
        window->Alive = false;
}

std::unique_ptr<IMainThreadWindow> TQtMainThreadLoop::CreateWindow(std::function<void()> iWindowProc,
                                                                   uint64_t iPollingIntervalMs) {
    AssertGuiThread();
    auto state = std::make_shared<TQtWindowState>();
    state->Proc = std::move(iWindowProc);
    state->PollingIntervalMs = iPollingIntervalMs;
    if (iPollingIntervalMs > 0) {
        state->NextPoll = OnGrid(TickCount() + iPollingIntervalMs, iPollingIntervalMs);
        fPolled.push_back(state);
        ArmPollTimer();
    }
    return std::make_unique<TQtMainThreadWindow>(fShared, std::move(state));
}

void TQtMainThreadLoop::Remove(const std::shared_ptr<TQtWindowState>& iWindow) {
    iWindow->Alive = false;
    std::erase(fPolled, iWindow);
}

void TQtMainThreadLoop::PollAt(const std::shared_ptr<TQtWindowState>& iWindow, uint64_t iTick) {
    if (iWindow->PollingIntervalMs == 0 || !iWindow->Alive) return;
    iWindow->NextPoll = OnGrid(std::max(iTick, TickCount() + 1), iWindow->PollingIntervalMs);
    // RunDuePolls sets the timer after its procedures.
    if (!fRunningPolls) ArmPollTimer();
}

bool TQtMainThreadLoop::HasPosts() {
    std::lock_guard lock(fShared->Lock);
    return !fShared->Posts.empty();
}

bool TQtMainThreadLoop::event(QEvent* iEvent) {
    TakeOverEvent(iEvent);
    if (iEvent->type() != kPostsEvent) return QObject::event(iEvent);
    HandlePosts();
    return true;
}

void TQtMainThreadLoop::HandlePosts() {
    TQtLoopShared& shared = *fShared;
    {
        std::lock_guard lock(shared.Lock);
        shared.EventPosted = false;
    }
    const auto end = std::chrono::steady_clock::now() + fSlice.Budget;
    for (uint64_t calls = 0;; ++calls) {
        std::shared_ptr<TQtWindowState> window;
        {
            std::lock_guard lock(shared.Lock);
            if (shared.Posts.empty()) return;
            // The slice is over: the event posted here resumes the draining
            // after whatever came in meanwhile.
            if (calls >= fSlice.MaxCalls || (calls > 0 && std::chrono::steady_clock::now() >= end)) {
                shared.EnsureEventLocked();
                return;
            }
            window = std::move(shared.Posts.front());
            shared.Posts.pop_front();
            window->Pending.fetch_sub(1, std::memory_order_acq_rel);
            // A procedure may open a modal dialog, whose nested event loop
            // then goes on with the rest.
            shared.EnsureEventLocked();
        }
        if (window->Alive) Call(window);
    }
}

void TQtMainThreadLoop::Call(const std::shared_ptr<TQtWindowState>& iWindow) {
    ++fCalls;
    GuardBackgroundGuiCall(iWindow->Proc);
}

int TQtMainThreadLoop::RunDuePolls() {
    const uint64_t now = TickCount();
    std::vector<std::shared_ptr<TQtWindowState>> due;
    for (auto& window : fPolled) {
        if (window->NextPoll > now) continue;
        // On the window's beat, unless it fell a whole interval behind.
        const uint64_t next = window->NextPoll + window->PollingIntervalMs;
        window->NextPoll = next > now ? next : OnGrid(now + 1, window->PollingIntervalMs);
        due.push_back(window);
    }
    int calls = 0;
    fRunningPolls = true;
    for (auto& window : due) {
        // A procedure may destroy another polling window.
        if (!window->Alive) continue;
        Call(window);
        ++calls;
    }
    fRunningPolls = false;
    ArmPollTimer();
    return calls;
}

void TQtMainThreadLoop::ArmPollTimer() {
    if (fPolled.empty()) {
        fPollTimer->stop();
        return;
    }
    // The latest moment that keeps every window within its slack: the
    // windows due by then run together.
    uint64_t next = UINT64_MAX;
    for (auto& window : fPolled)
        next = std::min(next, window->NextPoll + window->Slack());
    const uint64_t now = TickCount();
    fPollTimer->start(static_cast<int>(std::min<uint64_t>(next > now ? next - now : 0, INT32_MAX)));
}

TQtMainThreadLoopGuard::TQtMainThreadLoopGuard(TQtMainThreadLoop::TSlice iSlice)
    : fLoop(std::make_unique<TQtMainThreadLoop>(iSlice)) {
    SetMainThreadLoop(fLoop.get());
    gInstalled = fLoop.get();
}

TQtMainThreadLoopGuard::~TQtMainThreadLoopGuard() {
    gInstalled = nullptr;
    SetMainThreadLoop(nullptr);
}

std::unique_ptr<TQtMainThreadLoopGuard> InstallQtMainThreadLoop(TQtMainThreadLoop::TSlice iSlice) {
    return std::make_unique<TQtMainThreadLoopGuard>(iSlice);
}

TQtMainThreadLoop* InstalledQtMainThreadLoop() {
    return gInstalled;
}

} // namespace korvandi
