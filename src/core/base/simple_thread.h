#pragma once

// TSimpleThread: a named thread that runs one loop procedure, which loops
// until the thread is terminated and sleeps on a wake-up event in between.
// Sleeps run on the process clock, so a virtual clock drives them in tests.
// The thread is in the thread registry (platform/thread_registry.h) while it
// runs: waiting while it sleeps, busy from the WakeUp that hands it work.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

namespace korvandi {

class TThreadRecord;

class TSimpleThread {
public:
    using TProc = std::function<void()>;

    // The name is given to the system thread (it keeps 15 characters); the
    // name and the owner (the class it works for) are the thread's entry in
    // the thread registry, and neither may be empty.
    TSimpleThread(bool iCreateSuspended, TProc iProc, std::string iName, std::string iOwner);
    // Terminates, wakes and waits for the loop procedure to return. Must not
    // run on the thread itself: a thread cannot wait for itself.
    ~TSimpleThread();
    TSimpleThread(const TSimpleThread&) = delete;
    TSimpleThread& operator=(const TSimpleThread&) = delete;

    // Starts a thread created suspended; does nothing when it runs already.
    void Start();
    // Returns at once when the thread was told to terminate; otherwise waits
    // until WakeUp or until iMilliseconds pass. A wake-up given while the
    // thread was not sleeping is kept: the next Sleep returns at once.
    void Sleep(uint64_t iMilliseconds);
    // The same until the clock's tick count reaches iDeadline: a wait worked
    // out from an earlier reading of the clock does not grow by the time
    // since.
    void SleepUntil(uint64_t iDeadline);
    // Hands the thread work: it counts as busy from this call on.
    void WakeUp();
    // Tells the loop to end (and wakes it); does not wait.
    void Terminate();
    bool Terminated() const;
    // Terminates and waits for the loop procedure to return.
    void TerminateAndWait();
    // Whether the caller runs on this thread.
    bool IsCurrentThread() const;
    // The thread's entry in the thread registry, for a wake of its own
    // (TRenderWake) that the loop sleeps on besides Sleep.
    const std::shared_ptr<TThreadRecord>& Record() const { return fRecord; }

private:
    TProc fProc;
    const std::shared_ptr<TThreadRecord> fRecord;
    mutable std::mutex fMutex;
    std::condition_variable fWake;
    bool fWakeRequested = false;
    // Under fMutex: the thread waits in Sleep.
    bool fSleeping = false;
    // Written under fMutex (the sleep waits on it); read without it, as loops
    // ask once per unit of work.
    std::atomic<bool> fTerminated{false};
    std::thread fThread;
    std::atomic<std::thread::id> fThreadID;
};

} // namespace korvandi
