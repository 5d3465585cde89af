#pragma once

// A wake-up that a renderer may give. The woken thread is one of the
// program's (in the thread registry) that waits for work only; it sleeps on a
// counter that every wake moves on. A wake, made after the work is stored,
// marks the thread busy, moves the counter and wakes it through the system:
// no lock and no allocation, so a sound server's callback may give it. No
// wake is lost between the sleeper's last look at its work and its sleep: the
// sleep compares the counter with the value read before that look and
// returns at once when it moved. The mark comes before the counter moves, so
// a sleeper that read the new count was marked busy before: its own mark of
// waiting fails on the ticket the wake moved, or comes after the wake's and
// stands. (A wake's mark landing after the sleeper's, while the sleeper
// already read the new count, would leave it asleep on a count that no longer
// moves, counted busy for good.) The sleeper has no deadline, so it sleeps
// alike under every clock, and a test's idle point comes once it sleeps.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/thread_registry.h"

namespace korvandi {

class TRenderWake {
public:
    explicit TRenderWake(std::shared_ptr<TThreadRecord> iRecord) : fRecord(std::move(iRecord)) {}
    TRenderWake(const TRenderWake&) = delete;
    TRenderWake& operator=(const TRenderWake&) = delete;

    const std::shared_ptr<TThreadRecord>& Record() const { return fRecord; }

    // Any thread, the renderer included, once the work is stored.
    void Wake() noexcept {
        fRecord->Wake();
        // Release: the work stored before, and the mark, are seen by a
        // sleeper that sees the new count.
        fCount.fetch_add(1, std::memory_order_release);
        fCount.notify_one();
    }

    // The record's own thread: returns once iHasWork() answers true, sleeping
    // until a wake while it answers false.
    template <class F> void WaitFor(F&& iHasWork) {
        for (;;) {
            const uint64_t ticket = fRecord->Ticket();
            // Acquire pairs with Wake's release.
            const uint32_t seen = fCount.load(std::memory_order_acquire);
            if (iHasWork()) return;
            if (!fRecord->BeginWait(ticket, kNoDeadline)) continue; // woken since the look
            fCount.wait(seen, std::memory_order_acquire);
            fRecord->EndWait();
        }
    }

    // For a sleeper whose work is looked at elsewhere: the wakes so far, read
    // before that look ...
    uint32_t Count() const {
        // Acquire pairs with Wake's release.
        return fCount.load(std::memory_order_acquire);
    }
    // ... and, when it found nothing, the sleep until the next wake after
    // iSeen was read (none at once when one came meanwhile).
    void WaitPast(uint32_t iSeen) {
        for (;;) {
            const uint64_t ticket = fRecord->Ticket();
            if (Count() != iSeen) return;
            if (!fRecord->BeginWait(ticket, kNoDeadline)) continue; // woken since the look
            fCount.wait(iSeen, std::memory_order_acquire);
            fRecord->EndWait();
        }
    }

private:
    const std::shared_ptr<TThreadRecord> fRecord;
    std::atomic<uint32_t> fCount{0};
};

// The wake of a renderer that parked a mixer (TMixer::Park) and sleeps.
// Besides waking it, it notes the clock's tick of the first wake since the
// renderer last asked, so that the renderer reckons the silence it slept
// through up to the moment the news came, not up to when it got to run.
// Control threads only: the wake reads the clock.
class TParkWake {
public:
    explicit TParkWake(std::shared_ptr<TThreadRecord> iRecord) : fWake(std::move(iRecord)) {}
    TParkWake(const TParkWake&) = delete;
    TParkWake& operator=(const TParkWake&) = delete;

    void Wake() {
        uint64_t none = kNoDeadline;
        // Relaxed: the tick travels with the count, whose release orders it.
        fFirstTicks.compare_exchange_strong(none, Clock().Ticks(), std::memory_order_relaxed);
        fWake.Wake();
    }
    uint32_t Count() const { return fWake.Count(); }
    void WaitPast(uint32_t iSeen) { fWake.WaitPast(iSeen); }
    // The renderer: the tick of the first wake since the last call
    // (kNoDeadline: none), forgotten as it is read.
    uint64_t TakeFirstTicks() { return fFirstTicks.exchange(kNoDeadline, std::memory_order_relaxed); }

private:
    TRenderWake fWake;
    std::atomic<uint64_t> fFirstTicks{kNoDeadline};
};

} // namespace korvandi
