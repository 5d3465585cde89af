#pragma once

// The one clock of the process. Every read of the tick count or of the current
// date and time, and every timed wait, goes through it, so that tests can swap
// in a virtual clock and drive time by hand.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/exception.h"
#include "platform/thread_registry.h"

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
    // The calling thread waits outside the program until a call returns that
    // gives up by itself at iDeadline of this clock (TTimedOutsideWait). The
    // result is for EndOutsideWait.
    virtual void* BeginOutsideWait(uint64_t iDeadline);
    virtual void EndOutsideWait(void* iToken);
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

// The program's threads did not all come to wait within the real-time limit
// of RunUntilIdle: something runs away, or waits for what never comes. The
// message names the busy threads.
class EIdleTimeout : public Exception {
public:
    using Exception::Exception;
};

// Waits (in real time, woken as threads begin to wait) until every registered
// thread waits, under whichever clock; raises EIdleTimeout after iLimit. Not
// for a registered thread, which would wait for itself.
void WaitUntilIdle(std::chrono::milliseconds iLimit);

// A TOutsideWait of a call that looks at the process clock now and then by
// itself (a network library's interrupt check) and gives up once the tick
// count reaches iDeadline (kNoDeadline: never). Under a virtual clock the
// deadline is one of the clock's waits: Step and AdvanceTo stop at it and mark
// the thread busy there, so the thread is seen to give up at that very tick,
// and the next idle point comes once it has.
class TTimedOutsideWait {
public:
    explicit TTimedOutsideWait(uint64_t iDeadline)
        : fClock(Clock()), fToken(fClock.BeginOutsideWait(iDeadline)) {}
    ~TTimedOutsideWait() { fClock.EndOutsideWait(fToken); }
    TTimedOutsideWait(const TTimedOutsideWait&) = delete;
    TTimedOutsideWait& operator=(const TTimedOutsideWait&) = delete;

private:
    IClock& fClock;
    void* const fToken;
};

// A clock that only moves when told. Threads waiting through it wake when an
// advance passes their deadline, and count as busy (thread_registry.h) from
// that moment until they wait again. RunUntilIdle is the barrier of a test:
// it returns once every registered thread waits, on this clock or for work;
// Step and AdvanceTo move time from one such idle point to the next.
class TVirtualClock final : public IClock {
public:
    // The real time a test gives the threads to come to rest at each idle
    // point before EIdleTimeout: generous, for a sanitizer build.
    static constexpr std::chrono::milliseconds kIdleLimit{60'000};
    // kIdleLimit grown with the machine's load (machine_load.h): on a machine
    // that other work keeps busy, a thread that runs a long piece of work
    // (a script that recurses until its stack is full) gets the cores it
    // needs only in part. The waits below use it when given no limit.
    static std::chrono::milliseconds IdleLimit();

    explicit TVirtualClock(uint64_t iStartTicks = 1000, TDateTime iStartNow = 46000.5);
    ~TVirtualClock() override;

    uint64_t Ticks() override;
    TDateTime Now() override;
    bool WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock, uint64_t iDeadline,
                   const std::function<bool()>& iDone) override;
    void Sleep(uint64_t iMilliseconds) override;
    void* BeginOutsideWait(uint64_t iDeadline) override;
    void EndOutsideWait(void* iToken) override;

    // Moves time forward; Now() moves by the same amount. Takes the lock of
    // each waiter it makes due, so the caller must hold none of those. Does
    // not wait for the woken threads: RunUntilIdle does.
    void Advance(uint64_t iMilliseconds);
    // Waits (in real time, woken as threads begin to wait) until every
    // registered thread waits, on this clock or for work. Raises EIdleTimeout
    // after iLimit. Called by a thread that is not registered (the test's):
    // a registered one would wait for itself.
    void RunUntilIdle(std::chrono::milliseconds iLimit = IdleLimit());
    // Moves time iMilliseconds forward, only ever at an idle point: runs until
    // idle, jumps to the earliest deadline of a waiting thread (or the end,
    // when that comes first), runs until idle again, and so on. So each
    // thread wakes at its own deadline and sees the clock at that moment;
    // threads due at the same moment wake one at a time, in the order of
    // their waits, each at an idle point.
    void Step(uint64_t iMilliseconds, std::chrono::milliseconds iLimit = IdleLimit());
    // The same up to the tick count iTicks (none when it has passed).
    void AdvanceTo(uint64_t iTicks, std::chrono::milliseconds iLimit = IdleLimit());
    // The earliest deadline of a thread waiting on this clock that is still
    // ahead; kNoDeadline when no thread waits with one.
    uint64_t NextDeadline();
    // Sets the date and time without moving the tick count.
    void SetNow(TDateTime iNow);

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
    // The registered threads waiting now, which Set marks busy.
    std::vector<TThreadRecord*> fWaiters;
};

} // namespace korvandi
