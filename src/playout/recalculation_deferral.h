#pragma once

// The recalculation a playback control's message thread puts off while it
// works in messages that only tell of changes (a player's, an item's). Such
// messages come in bursts (a load, a start, an end, and the echoes of the
// recalculation's own changes), and with a long list each recalculation is
// dear: a burst is worked in once, when a message the control posted to its
// own queue behind the burst arrives, or before the next message of another
// kind (a command, an event, a finished file read), which thus sees the
// list as it was recalculated.

#include <atomic>
#include <thread>
#include <utility>

namespace korvandi {

class TRecalculationDeferral {
public:
    // Marks the calling thread as working in a message that only tells of a
    // change, for the scope's life; the bracket of that work closes inside it.
    class TScope {
    public:
        explicit TScope(TRecalculationDeferral& iOwner) : fOwner(iOwner) {
            fOwner.fThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~TScope() { fOwner.fThread.store(std::thread::id(), std::memory_order_relaxed); }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TRecalculationDeferral& fOwner;
    };

    // At the close of a bracket that calls for a recalculation: true when it
    // is put off (on the thread of a scope only); iPost then runs when no
    // message that ends the burst is on its way yet.
    template <class F>
    bool Defer(F&& iPost) {
        if (fThread.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
        fDue = true;
        if (!std::exchange(fPosted, true)) iPost();
        return true;
    }
    // True, once, when a recalculation was put off; iArrived when the
    // message that ends a burst is the one being worked in.
    bool TakeDue(bool iArrived) {
        if (iArrived) fPosted = false;
        return std::exchange(fDue, false);
    }

private:
    std::atomic<std::thread::id> fThread{};
    // Both only on the message thread.
    bool fDue = false;
    bool fPosted = false;
};

} // namespace korvandi
