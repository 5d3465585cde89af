#pragma once

// The road from the render thread to the rest of the program. Rendering
// detects syncs at their exact frame and posts them, with objects it has
// retired, to its mixer's outbox; it never calls anyone and never frees
// memory. The relay thread empties every outbox: it deletes the retired
// objects and calls the registered sync callbacks, where allocating, locking
// and posting messages are allowed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/sound/sound_types.h"
#include "audio/sound/spsc_ring.h"

namespace korvandi {

enum class TSyncKind : uint8_t {
    Position, // the channel's position reached a frame
    End,      // the channel ended: its source ran out or it reached its end frame
    SlideEnd, // a slide of one of the channel's attributes ended
};

struct TSyncEvent {
    uint64_t Sync = 0; // the handle SetSync returned
    TSyncKind Kind = TSyncKind::Position;
    TFrames Position = 0;   // the channel's position when it happened
    TFrames MixerFrame = 0; // the frame of the mixer's output at which it happened
};

using TSyncCallback = std::function<void(const TSyncEvent&)>;

// Base of the objects the render thread lets go of; the relay deletes them.
class TRetired {
public:
    virtual ~TRetired() = default;
    TRetired* fNextRetired = nullptr;
};

// What one renderer hands to the relay. The event ring has one producer (the
// thread rendering the mixer) and one consumer (the relay).
class TRenderOutbox {
public:
    explicit TRenderOutbox(size_t iEventCapacity) : fEvents(iEventCapacity) {}
    // Deletes what the relay has not taken yet.
    ~TRenderOutbox();

    // Render side: never blocks or allocates. Events of a block are held back
    // and handed over in the order of their frames when the block is done
    // (the renderer visits channel by channel, not frame by frame). A full
    // ring drops an event and counts it.
    void Post(const TSyncEvent& iEvent);
    // True when events or retired objects were handed over since the last
    // call: the relay has work.
    bool Publish();
    void Retire(TRetired* iObject);

    // Relay side.
    bool TakeEvent(TSyncEvent& oEvent) { return fEvents.Pop(oEvent); }
    TRetired* TakeRetired();
    uint64_t DroppedEvents() const { return fDropped.load(std::memory_order_relaxed); }

private:
    static constexpr int kStageCapacity = 256;
    TSyncEvent fStaged[kStageCapacity];
    int fStagedCount = 0;
    bool fNews = false; // render side: something was handed over since Publish
    TSpscRing<TSyncEvent> fEvents;
    // A lock-free stack: the renderer pushes, the relay takes the whole list at once
    // (so no element is ever popped alone, and ABA cannot arise).
    std::atomic<TRetired*> fRetired{nullptr};
    // A statistic only: relaxed.
    std::atomic<uint64_t> fDropped{0};
};

// The relay thread. Mixers share one while any of them lives (Shared); the
// thread ends with the last of them. It sleeps until it is kicked: by a
// mixer whose block handed it events or retired objects, or by Flush.
class TSyncRelay {
public:
    static std::shared_ptr<TSyncRelay> Shared();

    TSyncRelay();
    // Ends the thread. Safe on the relay thread itself (a callback that drops
    // the last mixer): the thread then finishes its pass and ends on its own.
    ~TSyncRelay();
    TSyncRelay(const TSyncRelay&) = delete;
    TSyncRelay& operator=(const TSyncRelay&) = delete;

    // A new sync handle whose events go to iCallback. A one-shot handle is
    // forgotten after its first call.
    uint64_t AddCallback(TSyncCallback iCallback, bool iOneShot);
    // Forgets a handle; once this returns, its callback is neither running
    // (unless on this very thread, from inside it) nor called again.
    void RemoveCallback(uint64_t iSync);

    void Attach(TRenderOutbox* iOutbox);
    // After this returns the relay no longer touches the outbox.
    void Detach(TRenderOutbox* iOutbox);

    // Wakes the relay for a pass over the outboxes. Never locks or
    // allocates: a renderer calls it (a sound card's callback too).
    void Kick();
    // Waits until everything posted before the call has been delivered and
    // deleted. Does nothing on the relay thread.
    void Flush();

private:
    struct TCore;
    std::shared_ptr<TCore> fCore;
};

} // namespace korvandi
