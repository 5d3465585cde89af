#pragma once

// The recalculation a playback control puts off while its message thread
// works in messages that only tell of changes (a player's, an item's), and
// while its prebuffer thread hands over a source it built. Such messages
// come in bursts (a load, a start, an end, and the echoes of the
// recalculation's own changes), and with a long list each recalculation is
// dear: the burst is worked in once, on the message thread, when a message
// the control posted to its own queue behind the burst arrives, or before
// the next message of another kind (a command, an event, a finished file
// read), which thus sees the list as it was recalculated.

#include <atomic>
#include <utility>

namespace korvandi {

class TRecalculationDeferral {
public:
    // Marks the calling thread, for the scope's life, as working in a change
    // that need not be recalculated at once (a message that only tells of a
    // change, a prebuffered source handed over); the bracket of that work
    // closes inside the scope.
    class TScope {
    public:
        explicit TScope(const TRecalculationDeferral& iOwner) : fOuter(std::exchange(sDeferring, &iOwner)) {}
        ~TScope() { sDeferring = fOuter; }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        const TRecalculationDeferral* fOuter;
    };

    // At the close of a bracket that calls for a recalculation: true when it
    // is put off (on the thread of a scope only); iPost then runs when no
    // message that ends the burst is on its way yet.
    template <class F>
    bool Defer(F&& iPost) {
        if (sDeferring != this) return false;
        fDue.store(true);
        if (!fPosted.exchange(true)) iPost();
        return true;
    }
    // On the message thread: true, once, when a recalculation was put off;
    // iArrived when the message that ends a burst is the one being worked
    // in. A recalculation put off meanwhile on another thread posts again.
    bool TakeDue(bool iArrived) {
        if (iArrived) fPosted.store(false);
        return fDue.exchange(false);
    }

private:
    // The deferral whose scope the calling thread is in.
    static inline thread_local const TRecalculationDeferral* sDeferring = nullptr;
    std::atomic<bool> fDue{false};
    std::atomic<bool> fPosted{false};
};

} // namespace korvandi
