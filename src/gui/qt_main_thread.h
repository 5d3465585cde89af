#pragma once

// The main-thread loop of the GUI modes: core's main-thread windows on Qt's
// event loop. A post from any thread is appended to one list under a lock; one
// event on the GUI thread stands for the whole list and is posted when the
// list has work and no such event is waiting. Its handler runs the window
// procedures in posting order, in slices: after a few milliseconds it leaves
// the rest to the event it has posted again, so input and timers get their
// turn. Windows are made and destroyed on the GUI thread; a window destroyed
// with posts waiting never has its procedure called again. A window may
// outlive its loop (an object of the instance that a GUI mode made and the
// instance frees after the mode has ended): from then on its posts are
// dropped and its procedure is never called.
//
// Polling windows are due on the process clock, each on its own beat, first
// one interval after it was made; every beat lies on a grid of 100 ms (of the
// interval when shorter), so windows of the usual intervals come due
// together. A Qt timer wakes the loop in real time when the
// first of them has waited as long as it may (a quarter of its interval,
// 25 ms at most), and the wake-up runs every window due by then: windows due
// close together cost one wake-up.
// Under a virtual clock, which Qt's timers cannot follow, RunDuePolls runs
// them at the idle points of a test (tests/support/gui_idle.h).

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/main_thread.h"

class QTimer;

namespace korvandi {

struct TQtWindowState;
struct TQtLoopShared;

class TQtMainThreadLoop final : public QObject, public IMainThreadLoop {
public:
    // How long one slice of the handler may run, and how many procedure calls
    // it makes at most, before the rest waits for the next event.
    struct TSlice {
        std::chrono::microseconds Budget{4000};
        uint64_t MaxCalls = UINT64_MAX;
    };

    // On the GUI thread, with a Qt application running.
    explicit TQtMainThreadLoop(TSlice iSlice);
    TQtMainThreadLoop() : TQtMainThreadLoop(TSlice{}) {}
    ~TQtMainThreadLoop() override;

    std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> iWindowProc,
                                                    uint64_t iPollingIntervalMs) override;

    // GUI thread: runs the procedure of every polling window whose time has
    // come on the process clock; answers how many ran.
    int RunDuePolls();
    // Whether posts wait for the handler.
    bool HasPosts();
    // Procedure calls made so far (posts and polls), for a caller that waits
    // for the loop to come to rest.
    uint64_t Calls() const { return fCalls; }

    // GUI thread: the window goes; its waiting posts are passed over.
    void Remove(const std::shared_ptr<TQtWindowState>& iWindow);
    // GUI thread: the window's next poll on the beat at or after iTick.
    void PollAt(const std::shared_ptr<TQtWindowState>& iWindow, uint64_t iTick);

protected:
    bool event(QEvent* iEvent) override;

private:
    void HandlePosts();
    void Call(const std::shared_ptr<TQtWindowState>& iWindow);
    // Sets the timer to the next polling window's due tick.
    void ArmPollTimer();

    const TSlice fSlice;
    // The posts, under their lock, shared with the windows so that they can
    // tell once the loop is gone.
    std::shared_ptr<TQtLoopShared> fShared;
    // GUI thread only.
    std::vector<std::shared_ptr<TQtWindowState>> fPolled;
    QTimer* fPollTimer;
    uint64_t fCalls = 0;
    bool fRunningPolls = false;
};

// Throws EAssertionFailed unless called on the Qt application's thread.
void AssertGuiThread();

// The Qt loop installed as the process's main-thread loop for the guard's
// life. The GUI modes hold one while their event loop runs; other modes keep
// the built-in loop they pump.
class TQtMainThreadLoopGuard {
public:
    explicit TQtMainThreadLoopGuard(TQtMainThreadLoop::TSlice iSlice = {});
    ~TQtMainThreadLoopGuard();
    TQtMainThreadLoopGuard(const TQtMainThreadLoopGuard&) = delete;
    TQtMainThreadLoopGuard& operator=(const TQtMainThreadLoopGuard&) = delete;

    TQtMainThreadLoop& Loop() { return *fLoop; }

private:
    std::unique_ptr<TQtMainThreadLoop> fLoop;
};

[[nodiscard]] std::unique_ptr<TQtMainThreadLoopGuard>
InstallQtMainThreadLoop(TQtMainThreadLoop::TSlice iSlice = {});
// The installed Qt loop, null when none is.
TQtMainThreadLoop* InstalledQtMainThreadLoop();

} // namespace korvandi
