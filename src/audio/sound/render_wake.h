#pragma once

// A wake-up that a renderer may give. The woken thread is one of the
// program's (in the thread registry) that waits for work only; it sleeps on a
// counter that every wake moves on. A wake, made after the work is stored,
// moves the counter, marks the thread busy and wakes it through the system:
// no lock and no allocation, so a sound server's callback may give it. No
// wake is lost between the sleeper's last look at its work and its sleep: the
// sleep compares the counter with the value read before that look and
// returns at once when it moved. The sleeper has no deadline, so it sleeps
// alike under every clock, and a test's idle point comes once it sleeps.

#include <atomic>
#include <cstdint>
#include <memory>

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
        // Release: the work stored before is seen by a sleeper that sees the new count.
        fCount.fetch_add(1, std::memory_order_release);
        fRecord->Wake();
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

private:
    const std::shared_ptr<TThreadRecord> fRecord;
    std::atomic<uint32_t> fCount{0};
};

} // namespace korvandi
