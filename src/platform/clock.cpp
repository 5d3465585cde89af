#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <list>

namespace korvandi {

namespace {

// Deadlines further away than this are waited for without a time-out, so the
// conversion to the system clock's nanoseconds cannot overflow (about 30,000 years).
constexpr uint64_t kUnboundedDeadline = 1'000'000'000'000'000ULL;

constexpr double kMsPerDay = 86'400'000.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

// Acquire/release pairs with SetClock, so a clock installed on one thread is
// seen fully constructed by every thread that reads it.
std::atomic<IClock*> gClock{nullptr};

// Constant-initialised, so it is usable before any dynamic initialiser runs.
constinit TSystemClock gSystemClock;

uint64_t SaturatingAdd(uint64_t iA, uint64_t iB) {
    return iB > std::numeric_limits<uint64_t>::max() - iA ? std::numeric_limits<uint64_t>::max() : iA + iB;
}

} // namespace

IClock& Clock() {
    IClock* clock = gClock.load(std::memory_order_acquire);
    return clock ? *clock : gSystemClock;
}

void SetClock(IClock* iClock) {
    gClock.store(iClock, std::memory_order_release);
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
    int64_t days = localSeconds / 86400;
    int64_t secondOfDay = localSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const int64_t msOfDay = secondOfDay * 1000 + ts.tv_nsec / 1'000'000;
    return static_cast<double>(days + kUnixEpochDays) + static_cast<double>(msOfDay) / kMsPerDay;
}

bool TSystemClock::WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock,
                             uint64_t iDeadline, const std::function<bool()>& iDone) {
    if (iDeadline >= kUnboundedDeadline) {
        iCondition.wait(iLock, iDone);
        return true;
    }
    // libstdc++'s steady_clock is CLOCK_MONOTONIC, the same base as Ticks(),
    // and its condition variable waits on that clock, so wall-clock jumps
    // neither shorten nor stretch the wait.
    const std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(iDeadline)};
    return iCondition.wait_until(iLock, deadline, iDone);
}

void TSystemClock::Sleep(uint64_t iMilliseconds) {
    const uint64_t deadline = SaturatingAdd(Ticks(), iMilliseconds);
    timespec ts{static_cast<time_t>(std::min(deadline, kUnboundedDeadline) / 1000),
                static_cast<long>(deadline % 1000) * 1'000'000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// ---------------------------------------------------------------------------
// TVirtualClock
//
// A waiter registers itself (deadline and condition variable) while it waits.
// An advance notifies the condition variables of the waiters it makes due;
// that notification is only a fast path: a waiter that checks the time just
// before the advance and blocks just after it would miss it, so waiters also
// re-check in short real-time slices. Registration ends under the clock's
// mutex, so a waiter's condition variable outlives every notification.

namespace {

struct TWaiter {
    uint64_t deadline;
    std::condition_variable* condition;
};

constexpr std::chrono::milliseconds kRecheckSlice{2};

} // namespace

struct TVirtualClock::State {
    std::mutex mutex;
    // Told when a waiter registers, for AdvanceToNextDeadline.
    std::condition_variable waitersChanged;
    uint64_t ticks;
    TDateTime nowBase;
    uint64_t nowBaseTicks;
    std::list<TWaiter> waiters;

    // Waiters whose deadline is still ahead; due ones are about to run.
    int BlockedCount() const {
        return static_cast<int>(std::count_if(waiters.begin(), waiters.end(),
                                              [&](const TWaiter& w) { return w.deadline > ticks; }));
    }

    void AdvanceTo(uint64_t iTicks) {
        ticks = iTicks;
        for (TWaiter& w : waiters)
            if (w.deadline <= ticks) w.condition->notify_all();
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
    return fState->nowBase + static_cast<double>(fState->ticks - fState->nowBaseTicks) / kMsPerDay;
}

bool TVirtualClock::WaitUntil(std::condition_variable& iCondition, std::unique_lock<std::mutex>& iLock,
                              uint64_t iDeadline, const std::function<bool()>& iDone) {
    // The caller holds iLock, so whoever makes iDone() true cannot do so
    // between this check and the registration: a registered waiter is one that
    // really has to wait.
    if (iDone()) return true;
    std::list<TWaiter>::iterator self;
    {
        std::lock_guard lock(fState->mutex);
        if (fState->ticks >= iDeadline) return false;
        self = fState->waiters.insert(fState->waiters.end(), TWaiter{iDeadline, &iCondition});
        fState->waitersChanged.notify_all();
    }
    bool done = false;
    for (;;) {
        iCondition.wait_for(iLock, kRecheckSlice);
        if ((done = iDone())) break;
        std::lock_guard lock(fState->mutex);
        if (fState->ticks >= iDeadline) break;
    }
    std::lock_guard lock(fState->mutex);
    fState->waiters.erase(self);
    return done;
}

void TVirtualClock::Sleep(uint64_t iMilliseconds) {
    std::mutex mutex;
    std::condition_variable condition;
    std::unique_lock lock(mutex);
    WaitUntil(condition, lock, SaturatingAdd(Ticks(), iMilliseconds), [] { return false; });
}

void TVirtualClock::Advance(uint64_t iMilliseconds) {
    std::lock_guard lock(fState->mutex);
    fState->AdvanceTo(SaturatingAdd(fState->ticks, iMilliseconds));
}

void TVirtualClock::SetNow(TDateTime iNow) {
    std::lock_guard lock(fState->mutex);
    fState->nowBase = iNow;
    fState->nowBaseTicks = fState->ticks;
}

int TVirtualClock::WaitingCount() {
    std::lock_guard lock(fState->mutex);
    return fState->BlockedCount();
}

bool TVirtualClock::AdvanceToNextDeadline(int iWaiters, uint64_t iRealTimeoutMs) {
    std::unique_lock lock(fState->mutex);
    const bool settled = fState->waitersChanged.wait_for(lock, std::chrono::milliseconds(iRealTimeoutMs),
                                                         [&] { return fState->BlockedCount() >= iWaiters; });
    if (!settled) return false;
    uint64_t next = std::numeric_limits<uint64_t>::max();
    for (const TWaiter& w : fState->waiters)
        if (w.deadline > fState->ticks) next = std::min(next, w.deadline);
    if (next >= kUnboundedDeadline) return false;
    fState->AdvanceTo(next);
    return true;
}

// ---------------------------------------------------------------------------
// TEvent

TEvent::TEvent(bool iManualReset, bool iInitialState)
    : fManualReset(iManualReset), fSignalled(iInitialState) {}

void TEvent::Set() {
    std::lock_guard lock(fMutex);
    fSignalled = true;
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
    if (!clock.WaitUntil(fCondition, lock, deadline, [this] { return fSignalled; })) return false;
    if (!fManualReset) fSignalled = false;
    return true;
}

} // namespace korvandi
