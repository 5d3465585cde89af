#pragma once

// The one way the database program runs long work off the GUI thread: the
// mini scheduler, the storage scan, imports and deletes, the library's
// exports and imports, mass edits and the progress window's work.
//
// A run goes on a registered thread of its own. What it reports reaches the
// main thread as calls posted through a main-thread window, one after the
// other in posting order (a call that opens a message box lets the next ones
// through its event loop, still in order); the end comes last, with the
// failure of the work if any. Cancel only asks: the work looks at
// Canceled() between its steps, so a cancelled run ends after the step under
// way. Work that needs an answer of the GUI thread (a question to the user)
// waits for it with Call; a cancel or the end of the worker releases it.
// Destroying the worker cancels, waits for the thread and drops what it had
// posted and was not delivered yet.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace korvandi {

class IMainThreadWindow;

class TDBWorker {
public:
    using TWork = std::function<void(TDBWorker&)>;
    // Main thread, after every call the run posted; the work's exception or null.
    using TDone = std::function<void(std::exception_ptr)>;

    // iOwner names the class the runs work for in the thread registry.
    explicit TDBWorker(std::string iOwner);
    ~TDBWorker();
    TDBWorker(const TDBWorker&) = delete;
    TDBWorker& operator=(const TDBWorker&) = delete;

    // Main thread: runs iWork on a thread named iName. A run still under way
    // is waited for first (its posts stay queued before the new run's).
    void Start(const std::string& iName, TWork iWork, TDone iDone = {});
    // Main thread: a run was started and its end not yet delivered.
    bool Running() const { return fRunning; }
    // Any thread: the work stops at its next look.
    void Cancel();
    bool Canceled() const { return fCancel.load(); }
    // For work that takes a stop flag of its own.
    const std::atomic<bool>& CancelFlag() const { return fCancel; }
    // Main thread: waits until the thread has returned; what it posted may
    // still be waiting for delivery. Releases a Call the thread waits in.
    void Wait();

    // Worker thread: iCall runs on the main thread after what was posted before.
    void Post(std::function<void()> iCall);
    // Worker thread: runs iCall on the main thread and waits for it. Answers
    // false, without iCall having run, when the run was cancelled meanwhile
    // or the main thread waits for the worker.
    bool Call(std::function<void()> iCall);

private:
    struct TCall;
    void Deliver();
    void ReleaseCalls();

    const std::string fOwner;
    std::atomic<bool> fCancel{false};
    bool fRunning = false;
    uint64_t fRun = 0;
    std::mutex fMutex;
    std::deque<std::function<void()>> fPending;
    // The Call the worker waits in, if any.
    std::shared_ptr<TCall> fWaiting;
    bool fJoining = false; // under fMutex: the main thread waits for the thread
    std::unique_ptr<IMainThreadWindow> fWindow;
    std::thread fThread;
};

} // namespace korvandi
