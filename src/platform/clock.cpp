#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "platform/day_constants.h"
#include "platform/exception.h"
#include "platform/machine_load.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

// Deadlines further away than this are waited for without a time-out, so the
// conversion to the system clock's nanoseconds cannot overflow (about 30,000 years).
constexpr uint64_t kUnboundedDeadline = 1'000'000'000'000'000ULL;

// Acquire/release pairs with SetClock, so a clock installed on one thread is
// seen fully constructed by every thread that reads it.
std::atomic<IClock*> gClock{nullptr};

// Constant-initialised, so it is usable before any dynamic initialiser runs,
// and never destroyed (like the thread registry): a thread still waiting when
// the process exits (a dispatcher whose instance was not let go) reads it
// while the static destructors run.
union TLastingSystemClock {
    constexpr TLastingSystemClock() : Clock() {}
    ~TLastingSystemClock() {}
    TSystemClock Clock;
};
constinit TLastingSystemClock gSystemClock;

uint64_t SaturatingAdd(uint64_t iA, uint64_t iB) {
    return iB > std::numeric_limits<uint64_t>::max() - iA ? std::numeric_limits<uint64_t>::max() : iA + iB;
}

} // namespace

IClock& Clock() {
    IClock* clock = gClock.load(std::memory_order_acquire);
    return clock ? *clock : gSystemClock.Clock;
}

void SetClock(IClock* iClock) {
    gClock.store(iClock, std::memory_order_release);
}

// The system clock's outside wait: the thread's mark alone; the call looks
// at the real time itself.
void* IClock::BeginOutsideWait(uint64_t iDeadline) {
    TThreadRecord* const self = CurrentThreadRecord();
    if (self) self->BeginWait(self->Ticket(), iDeadline);
    return self;
}

void IClock::EndOutsideWait(void* iToken) {
    if (iToken) static_cast<TThreadRecord*>(iToken)->EndWait();
}

// ---------------------------------------------------------------------------
// TSystemClock

uint64_t TSystemClock::Ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

uint64_t TSystemClock::MicroTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

TDateTime TSystemClock::Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    // Seconds since 1970 on the local wall clock; split into whole days and
    // milliseconds of the day so the fraction is exact to the millisecond.
    const int64_t localSeconds = static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff;
    int64_t days = localSeconds / kSecondsPerDay;
    int64_t secondOfDay = localSeconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const int64_t msOfDay = secondOfDay * 1000 + ts.tv_nsec / 1'000'000;
    return static_cast<double>(days + kUnixEpochDays) + static_cast<double>(msOfDay) / kMillisecondsPerDay;
}

bool TSystemClock::WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock,
                             uint64_t iDeadline, const std::function<bool()>& iDone) {
    // libstdc++'s steady_clock is CLOCK_MONOTONIC, the same base as Ticks(),
    // and its condition variable waits on that clock, so wall-clock jumps
    // neither shorten nor stretch the wait.
    const bool unbounded = iDeadline >= kUnboundedDeadline;
    const std::chrono::steady_clock::time_point deadline{
        std::chrono::milliseconds(unbounded ? 0 : iDeadline)};
    TThreadRecord* const self = CurrentThreadRecord();
    if (!self) {
        if (unbounded) {
            iCondition.wait(iLock, iDone);
            return true;
        }
        return iCondition.wait_until(iLock, deadline, iDone);
    }
    // A registered thread counts as waiting while it sleeps here (see
    // thread_registry.h): the ticket is read before each look at iDone.
    for (;;) {
        const uint64_t ticket = self->Ticket();
        if (iDone()) return true;
        if (!unbounded && Ticks() >= iDeadline) return false;
        if (!self->BeginWait(ticket, unbounded ? kNoDeadline : iDeadline)) continue;
        if (unbounded)
            iCondition.wait(iLock);
        else
            iCondition.wait_until(iLock, deadline);
        self->EndWait();
    }
}

void TSystemClock::Sleep(uint64_t iMilliseconds) {
    if (CurrentThreadRecord()) {
        // Through a wait, so the thread counts as waiting on the clock.
        std::mutex mutex;
        std::condition_variable condition;
        std::unique_lock lock(mutex);
        WaitUntil(condition, lock, SaturatingAdd(Ticks(), iMilliseconds), [] { return false; });
        return;
    }
    const uint64_t deadline = SaturatingAdd(Ticks(), iMilliseconds);
    timespec ts{static_cast<time_t>(std::min(deadline, kUnboundedDeadline) / 1000),
                static_cast<long>(deadline % 1000) * 1'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// ---------------------------------------------------------------------------
// TVirtualClock
//
// A waiter registers itself (deadline, condition variable and its lock)
// while it waits. An advance notes the waiters it makes due under the clock's
// mutex and tells them after releasing it, so they do not wake only to block
// on that mutex. Before telling one it takes the waiter's lock: the waiter
// holds that lock from its last look at the time until it blocks, so the
// notification cannot fall between the two. A noted waiter stays registered
// (its condition variable alive) until it has been told.

namespace {

struct TWaiter {
    uint64_t deadline;
    std::condition_variable* condition;
    std::mutex* lock;
    // The waiting thread's record; null for a thread not registered.
    TThreadRecord* record;
    // Advances about to tell this waiter: raised under the clock's mutex,
    // lowered by the advance once it no longer touches the waiter.
    std::atomic<int> pins{0};
    // Told that its deadline came (under the clock's mutex).
    bool told = false;
};

// An outside wait with a deadline: a waiter of the clock whose condition
// nobody waits on; an advance that makes it due marks the thread busy.
struct TOutsideSlot {
    std::mutex lock;
    std::condition_variable condition;
    TThreadRecord* record = nullptr;
    bool listed = false;
    std::list<TWaiter>::iterator me;
};

// Only a safety net for an owner that changes the awaited state without its
// lock; the clock's own notifications are never lost.
constexpr std::chrono::milliseconds kRecheckSlice{20};

} // namespace

struct TVirtualClock::State {
    std::mutex mutex;
    uint64_t ticks;
    TDateTime nowBase;
    uint64_t nowBaseTicks;
    std::list<TWaiter> waiters;
    // Waiters that ended, kept for later waits: once as many threads have
    // waited at once, a wait allocates nothing, so a test that counts the
    // allocations of a thread sleeping on this clock sees only its work.
    std::list<TWaiter> spare;

    // Under the mutex: a new waiter at the end of the list.
    std::list<TWaiter>::iterator AddWaiter() {
        if (spare.empty()) return waiters.emplace(waiters.end());
        waiters.splice(waiters.end(), spare, spare.begin());
        const auto waiter = std::prev(waiters.end());
        waiter->told = false;
        return waiter;
    }
    // Under the mutex, once no advance pins it: the waiter is gone.
    void RemoveWaiter(std::list<TWaiter>::iterator iWaiter) { spare.splice(spare.begin(), waiters, iWaiter); }

    // Under the mutex: moves the time and notes the waiters now due.
    std::vector<TWaiter*> AdvanceTo(uint64_t iTicks) {
        ticks = iTicks;
        std::vector<TWaiter*> due;
        for (TWaiter& w : waiters)
            if (w.deadline <= ticks) due.push_back(Note(w));
        return due;
    }
    // Under the mutex: notes one waiter to be told.
    static TWaiter* Note(TWaiter& ioWaiter) {
        ioWaiter.pins.fetch_add(1, std::memory_order_relaxed); // ordered by the mutex
        ioWaiter.told = true;
        // Busy from this moment, before it has woken.
        if (ioWaiter.record) ioWaiter.record->Wake();
        return &ioWaiter;
    }
    // Under the mutex: the due waiter not told yet with the earliest
    // deadline, of those the one that began to wait first; null when none.
    TWaiter* FirstDue() {
        TWaiter* first = nullptr;
        for (TWaiter& w : waiters)
            if (!w.told && w.deadline <= ticks && (!first || w.deadline < first->deadline)) first = &w;
        return first;
    }
    // Under the mutex: the earliest deadline still ahead, kUnboundedDeadline
    // when no waiter has one.
    uint64_t NextDeadline() const {
        uint64_t next = kUnboundedDeadline;
        for (const TWaiter& w : waiters)
            if (w.deadline > ticks) next = std::min(next, w.deadline);
        return next;
    }
    // Without the mutex: tells the noted waiters.
    static void Tell(const std::vector<TWaiter*>& iDue) {
        for (TWaiter* w : iDue) {
            { std::lock_guard waiterLock(*w->lock); }
            w->condition->notify_all();
            // Release: done with the waiter before it may go.
            w->pins.fetch_sub(1, std::memory_order_release);
        }
    }
};

TVirtualClock::TVirtualClock(uint64_t iStartTicks, TDateTime iStartNow) : fState(new State) {
    fState->ticks = iStartTicks;
    fState->nowBase = iStartNow;
    fState->nowBaseTicks = iStartTicks;
}

TVirtualClock::~TVirtualClock() {
    delete fState;
}

uint64_t TVirtualClock::Ticks() {
    std::lock_guard lock(fState->mutex);
    return fState->ticks;
}

TDateTime TVirtualClock::Now() {
    std::lock_guard lock(fState->mutex);
    // Derived from the tick count rather than summed per advance, so many
    // small advances add no rounding drift.
    return fState->nowBase + static_cast<double>(fState->ticks - fState->nowBaseTicks) / kMillisecondsPerDay;
}

bool TVirtualClock::WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock,
                              uint64_t iDeadline, const std::function<bool()>& iDone) {
    TThreadRecord* const self = CurrentThreadRecord();
    // The caller holds iLock, so whoever makes iDone() true cannot do so
    // between this check and the registration: a registered waiter is one that
    // really has to wait.
    uint64_t ticket = self ? self->Ticket() : 0;
    if (iDone()) return true;
    std::list<TWaiter>::iterator me;
    {
        std::lock_guard lock(fState->mutex);
        if (fState->ticks >= iDeadline) return false;
        me = fState->AddWaiter();
        me->deadline = iDeadline;
        me->condition = &iCondition;
        me->lock = iLock.mutex();
        me->record = self;
    }
    bool done = false;
    for (bool first = true;; first = false) {
        if (!first) {
            ticket = self ? self->Ticket() : 0;
            if ((done = iDone())) break;
        }
        {
            // Marked waiting under the clock's mutex: an advance that makes
            // this wait due either came first (and ends it here) or marks the
            // thread busy again.
            std::lock_guard lock(fState->mutex);
            if (fState->ticks >= iDeadline) break;
            if (self && !self->BeginWait(ticket, iDeadline >= kUnboundedDeadline ? kNoDeadline : iDeadline))
                continue; // woken since the look: look again
        }
        // A registered thread sleeps until it is woken (by the owner or by an
        // advance), which marks it busy; the slice only looks for an owner
        // that changed the awaited state without waking it.
        do
            iCondition.wait_for(iLock, kRecheckSlice);
        while (self && self->Waiting() && !iDone());
    }
    if (self) self->EndWait();
    std::unique_lock lock(fState->mutex);
    // Acquire pairs with Tell's release. Only advances holding the mutex pin,
    // so once the count is 0 here none will touch this waiter again.
    if (me->pins.load(std::memory_order_acquire) > 0) {
        // An advance is about to tell us and needs our lock for it (a moment).
        lock.unlock();
        iLock.unlock();
        for (;;) {
            lock.lock();
            if (me->pins.load(std::memory_order_acquire) == 0) break;
            lock.unlock();
            std::this_thread::yield();
        }
        fState->RemoveWaiter(me);
        lock.unlock();
        iLock.lock();
        return iDone();
    }
    fState->RemoveWaiter(me);
    return done;
}

void TVirtualClock::Sleep(uint64_t iMilliseconds) {
    std::mutex mutex;
    std::condition_variable condition;
    std::unique_lock lock(mutex);
    WaitUntil(condition, lock, SaturatingAdd(Ticks(), iMilliseconds), [] { return false; });
}

void* TVirtualClock::BeginOutsideWait(uint64_t iDeadline) {
    TThreadRecord* const self = CurrentThreadRecord();
    if (!self) return nullptr;
    const uint64_t ticket = self->Ticket();
    auto slot = std::make_unique<TOutsideSlot>();
    slot->record = self;
    std::lock_guard lock(fState->mutex);
    // Due already: the call gives up at its first look, busy until then.
    if (iDeadline != kNoDeadline && fState->ticks >= iDeadline) return nullptr;
    if (iDeadline != kNoDeadline) {
        slot->me = fState->AddWaiter();
        slot->me->deadline = iDeadline;
        slot->me->condition = &slot->condition;
        slot->me->lock = &slot->lock;
        slot->me->record = self;
        slot->listed = true;
    }
    // Under the clock's mutex, as in WaitUntil: an advance that makes the
    // deadline due comes after the mark and clears it.
    self->BeginWait(ticket, iDeadline);
    return slot.release();
}

void TVirtualClock::EndOutsideWait(void* iToken) {
    if (!iToken) return;
    const std::unique_ptr<TOutsideSlot> slot(static_cast<TOutsideSlot*>(iToken));
    slot->record->EndWait();
    if (!slot->listed) return;
    std::unique_lock lock(fState->mutex);
    // An advance telling the slot needs it a moment longer (see WaitUntil).
    while (slot->me->pins.load(std::memory_order_acquire) > 0) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    fState->RemoveWaiter(slot->me);
}

void TVirtualClock::Advance(uint64_t iMilliseconds) {
    std::vector<TWaiter*> due;
    {
        std::lock_guard lock(fState->mutex);
        due = fState->AdvanceTo(SaturatingAdd(fState->ticks, iMilliseconds));
    }
    State::Tell(due);
}

void TVirtualClock::SetNow(TDateTime iNow) {
    std::lock_guard lock(fState->mutex);
    fState->nowBase = iNow;
    fState->nowBaseTicks = fState->ticks;
}

void WaitUntilIdle(std::chrono::milliseconds iLimit) {
    if (CurrentThreadRecord())
        throw Exception("A wait for idle on the registered thread \"" + CurrentThreadRecord()->Name() +
                        "\", which would wait for itself");
    if (!WaitUntilAllThreadsWait(iLimit))
        throw EIdleTimeout("The threads did not go idle within " + std::to_string(iLimit.count() / 1000) +
                           " s at tick " + std::to_string(Clock().Ticks()) +
                           "; busy: " + DescribeBusyThreads());
}

std::chrono::milliseconds TVirtualClock::IdleLimit() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit * MachineLoad());
}

void TVirtualClock::RunUntilIdle(std::chrono::milliseconds iLimit) {
    WaitUntilIdle(iLimit);
}

void TVirtualClock::Step(uint64_t iMilliseconds, std::chrono::milliseconds iLimit) {
    AdvanceTo(SaturatingAdd(Ticks(), iMilliseconds), iLimit);
}

// Waiters due at the same moment are woken one at a time, each at an idle
// point, in the order of their deadlines and then of their waits: what the
// threads do at one moment does not depend on how the system schedules them.
void TVirtualClock::AdvanceTo(uint64_t iTicks, std::chrono::milliseconds iLimit) {
    for (;;) {
        RunUntilIdle(iLimit);
        TWaiter* due;
        {
            std::lock_guard lock(fState->mutex);
            due = fState->FirstDue();
            if (!due) {
                if (fState->ticks >= iTicks) return;
                fState->ticks = std::min(fState->NextDeadline(), iTicks);
                due = fState->FirstDue();
                if (!due) continue;
            }
            State::Note(*due);
        }
        State::Tell({due});
    }
}

uint64_t TVirtualClock::NextDeadline() {
    std::lock_guard lock(fState->mutex);
    const uint64_t next = fState->NextDeadline();
    return next >= kUnboundedDeadline ? kNoDeadline : next;
}

// ---------------------------------------------------------------------------
// TEvent

TEvent::TEvent(bool iManualReset, bool iInitialState)
    : fManualReset(iManualReset), fSignalled(iInitialState) {}

void TEvent::Set() {
    std::lock_guard lock(fMutex);
    fSignalled = true;
    for (TThreadRecord* waiter : fWaiters)
        waiter->Wake();
    fCondition.notify_all();
}

void TEvent::Reset() {
    std::lock_guard lock(fMutex);
    fSignalled = false;
}

bool TEvent::WaitFor(uint64_t iTimeoutMs) {
    IClock& clock = Clock();
    std::unique_lock lock(fMutex);
    const uint64_t deadline = iTimeoutMs == kInfinite ? std::numeric_limits<uint64_t>::max()
                                                      : SaturatingAdd(clock.Ticks(), iTimeoutMs);
    // A registered waiter is known to Set, which marks it busy.
    TThreadRecord* const self = CurrentThreadRecord();
    if (self) fWaiters.push_back(self);
    const bool signalled = clock.WaitUntil(fCondition, lock, deadline, [this] { return fSignalled; });
    if (self) std::erase(fWaiters, self);
    if (!signalled) return false;
    if (!fManualReset) fSignalled = false;
    return true;
}

} // namespace korvandi
