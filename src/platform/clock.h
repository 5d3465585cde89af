#pragma once

// The one clock of the process. Every read of the tick count or of the current
// date and time, and every timed wait, goes through it, so that tests can swap
// in a virtual clock and drive time by hand.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace korvandi {

// Days since 1899-12-30, local time; the fraction is the time of day.
using TDateTime = double;

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; never decreases, never wraps.
    virtual uint64_t Ticks() = 0;
    // The same count in microseconds (Ticks() is this divided by 1000), for
    // timing finer than a millisecond: the time of an audio block, a start
    // scheduled to the frame. A clock without a finer count gives its
    // milliseconds.
    virtual uint64_t MicroTicks() { return Ticks() * 1000; }
    // The current local date and time.
    virtual TDateTime Now() = 0;
    // Waits on iCondition (with iLock held on entry and on return) until
    // iDone() is true or the tick count reaches iDeadline. Returns iDone().
    virtual bool WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock,
                           uint64_t iDeadline, const std::function<bool()>& iDone) = 0;
    // Sleeps for the given milliseconds of this clock's time.
    virtual void Sleep(uint64_t iMilliseconds) = 0;
};

// The process clock: the system clock unless a test installed another.
IClock& Clock();
// Installs a clock for the process (nullptr restores the system clock). The
// caller keeps ownership and must restore before the clock dies.
void SetClock(IClock* iClock);

// Shorthands over the process clock.
inline uint64_t TickCount() { return Clock().Ticks(); }
inline uint64_t MicroTickCount() { return Clock().MicroTicks(); }
inline TDateTime Now() { return Clock().Now(); }

// The real clock: CLOCK_MONOTONIC ticks and the system's local time.
class TSystemClock final : public IClock {
public:
    uint64_t Ticks() override;
    // Never locks: the audio devices read it on their real-time threads.
    uint64_t MicroTicks() override;
    TDateTime Now() override;
    bool WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock, uint64_t iDeadline,
                   const std::function<bool()>& iDone) override;
    void Sleep(uint64_t iMilliseconds) override;
};

// A clock that only moves when told. Threads waiting through it wake when an
// advance passes their deadline. AdvanceToNextDeadline is the settle barrier:
// it waits (in real time) until the given number of threads are blocked in a
// wait of this clock, then jumps to the earliest of their deadlines.
class TVirtualClock final : public IClock {
public:
    explicit TVirtualClock(uint64_t iStartTicks = 1000, TDateTime iStartNow = 46000.5);
    ~TVirtualClock() override;

    uint64_t Ticks() override;
    TDateTime Now() override;
    bool WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock, uint64_t iDeadline,
                   const std::function<bool()>& iDone) override;
    void Sleep(uint64_t iMilliseconds) override;

    // Moves time forward; Now() moves by the same amount. Takes the lock of
    // each waiter it makes due, so the caller must hold none of those.
    void Advance(uint64_t iMilliseconds);
    // Sets the date and time without moving the tick count.
    void SetNow(TDateTime iNow);
    // Number of threads currently blocked in WaitUntil or Sleep of this clock.
    // A thread whose deadline has passed is not counted (it is about to run);
    // one woken through its condition counts until it runs again, so after
    // waking a thread wait for its result before settling.
    int WaitingCount();
    // How many waits of this clock have begun so far. A thread that wakes to
    // work must begin a new wait to sleep again, so when the number is the
    // same before and after a look at the threads and every thread was
    // waiting at both ends, none of them did anything in between.
    uint64_t WaitsBegun();
    // Waits until at least iWaiters threads are blocked (giving up after
    // iRealTimeoutMs of real time), then advances to the earliest deadline.
    // Returns false when the threads did not settle or nobody has a deadline.
    bool AdvanceToNextDeadline(int iWaiters, uint64_t iRealTimeoutMs = 5000);

private:
    struct State;
    State* fState;
};

// RAII: installs a clock for a scope.
class TScopedClock {
public:
    explicit TScopedClock(IClock& iClock) { SetClock(&iClock); }
    ~TScopedClock() { SetClock(nullptr); }
    TScopedClock(const TScopedClock&) = delete;
    TScopedClock& operator=(const TScopedClock&) = delete;
};

// A wake-up event whose timed waits go through the process clock.
class TEvent {
public:
    explicit TEvent(bool iManualReset = false, bool iInitialState = false);
    void Set();
    void Reset();
    // Waits until the event is set or the time-out passes; an auto-reset event
    // is reset by the wait that sees it. A time-out of kInfinite waits for ever.
    bool WaitFor(uint64_t iTimeoutMs);
    static constexpr uint64_t kInfinite = UINT64_MAX;

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    bool fManualReset;
    bool fSignalled;
};

} // namespace korvandi
