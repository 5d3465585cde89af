#include "audio/sound/sync_relay.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/sound/render_wake.h"
#include "core/base/system_log.h"

namespace korvandi {

namespace {

void DeleteChain(TRetired* iObject) {
    while (iObject) {
        TRetired* next = iObject->fNextRetired;
        delete iObject;
        iObject = next;
    }
}

// Handles are unique across relays, so a stale one never reaches a stranger.
// Relaxed: only uniqueness matters.
std::atomic<uint64_t> gNextSync{1};

} // namespace

// ---------------------------------------------------------------------------
// TRenderOutbox

TRenderOutbox::~TRenderOutbox() {
    DeleteChain(TakeRetired());
}

void TRenderOutbox::Post(const TSyncEvent& iEvent) {
    if (fStagedCount == kStageCapacity) {
        Publish();
        fNews = true; // for the Publish the renderer makes
    }
    // Insertion keeps the stage sorted by frame, equal frames in posting order.
    int i = fStagedCount++;
    for (; i > 0 && fStaged[i - 1].MixerFrame > iEvent.MixerFrame; --i)
        fStaged[i] = fStaged[i - 1];
    fStaged[i] = iEvent;
}

bool TRenderOutbox::Publish() {
    for (int i = 0; i < fStagedCount; ++i)
        if (!fEvents.Push(fStaged[i])) fDropped.fetch_add(1, std::memory_order_relaxed);
    const bool news = fNews || fStagedCount > 0;
    fStagedCount = 0;
    fNews = false;
    return news;
}

void TRenderOutbox::Retire(TRetired* iObject) {
    fNews = true;
    // Relaxed load: the value only seeds the compare-exchange, which re-reads it.
    TRetired* head = fRetired.load(std::memory_order_relaxed);
    do {
        iObject->fNextRetired = head;
        // Release: the object and its link are complete before the relay takes them.
    } while (
        !fRetired.compare_exchange_weak(head, iObject, std::memory_order_release, std::memory_order_relaxed));
}

TRetired* TRenderOutbox::TakeRetired() {
    // Acquire pairs with Retire's release: the objects are seen whole before deletion.
    return fRetired.exchange(nullptr, std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// TSyncRelay
//
// The thread holds the core by a counted reference of its own, so the handle
// may go away on the relay thread (a callback dropping the last mixer) while
// the thread finishes its pass.

struct TSyncRelay::TCore {
    struct TEntry {
        std::shared_ptr<const TSyncCallback> Callback;
        bool OneShot = false;
    };

    std::mutex Mutex; // the outbox list, the end and the pass counters
    std::condition_variable Passed;
    bool Terminated = false;
    bool Exited = false;
    uint64_t PassesStarted = 0;
    uint64_t PassesDone = 0;
    std::vector<TRenderOutbox*> Outboxes;
    std::thread::id ThreadID;
    // The relay thread's sleep, and whether a pass is asked for.
    TRenderWake Wake{std::make_shared<TThreadRecord>("snd relay", "TSyncRelay")};
    std::atomic<bool> Kicked{false};

    // Held while a callback runs, so RemoveCallback waits for it; re-entrant so
    // a callback may add or remove handles.
    std::recursive_mutex CallbackMutex;
    std::unordered_map<uint64_t, TEntry> Callbacks;

    // Relay thread only.
    std::vector<TSyncEvent> Pending;

    void Run();
    void Pass();
    void Deliver(const TSyncEvent& iEvent);
};

void TSyncRelay::TCore::Run() {
    std::unique_lock lock(Mutex);
    while (!Terminated) {
        ++PassesStarted;
        lock.unlock();
        Pass();
        lock.lock();
        ++PassesDone;
        Passed.notify_all();
        if (Terminated) break;
        lock.unlock();
        Wake.WaitFor([this] {
            // Acquire pairs with Kick's release: what was posted before it is seen.
            if (Kicked.exchange(false, std::memory_order_acquire)) return true;
            std::lock_guard guard(Mutex);
            return Terminated;
        });
        lock.lock();
    }
    Exited = true;
    Passed.notify_all();
}

void TSyncRelay::TCore::Pass() {
    TRetired* retired = nullptr;
    {
        std::lock_guard lock(Mutex);
        for (TRenderOutbox* outbox : Outboxes) {
            TSyncEvent event;
            while (outbox->TakeEvent(event))
                Pending.push_back(event);
            TRetired* chain = outbox->TakeRetired();
            while (chain) {
                TRetired* next = chain->fNextRetired;
                chain->fNextRetired = retired;
                retired = chain;
                chain = next;
            }
        }
    }
    // Outside the lock: deleting a retired channel may drop the last reference
    // to a mixer, whose destructor detaches its outbox.
    DeleteChain(retired);
    for (const TSyncEvent& event : Pending)
        Deliver(event);
    Pending.clear();
}

void TSyncRelay::TCore::Deliver(const TSyncEvent& iEvent) {
    std::lock_guard lock(CallbackMutex);
    auto it = Callbacks.find(iEvent.Sync);
    if (it == Callbacks.end()) return; // removed meanwhile: dropped
    // A copy of the reference, so a callback that removes its own handle does
    // not destroy the function it is running in.
    std::shared_ptr<const TSyncCallback> callback = it->second.Callback;
    if (it->second.OneShot) Callbacks.erase(it);
    try {
        (*callback)(iEvent);
    } catch (const std::exception& e) {
        SystemLogError(std::string("Sync callback failed: ") + e.what());
    } catch (...) {
        SystemLogError("Sync callback failed");
    }
}

std::shared_ptr<TSyncRelay> TSyncRelay::Shared() {
    static std::mutex mutex;
    static std::weak_ptr<TSyncRelay> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<TSyncRelay> relay = shared.lock();
    if (!relay) {
        relay = std::make_shared<TSyncRelay>();
        shared = relay;
    }
    return relay;
}

TSyncRelay::TSyncRelay() : fCore(std::make_shared<TCore>()) {
    std::lock_guard lock(fCore->Mutex);
    std::thread thread = StartRegisteredThread(fCore->Wake.Record(), [core = fCore] { core->Run(); });
    fCore->ThreadID = thread.get_id();
    thread.detach(); // the destructor waits for Exited instead, unless it runs on this thread
}

TSyncRelay::~TSyncRelay() {
    std::unique_lock lock(fCore->Mutex);
    fCore->Terminated = true;
    fCore->Wake.Wake();
    if (fCore->ThreadID == std::this_thread::get_id()) return;
    // After Exited the thread touches nothing but its own core, which it keeps
    // alive; in particular it no longer waits on the clock.
    fCore->Passed.wait(lock, [this] { return fCore->Exited; });
}

uint64_t TSyncRelay::AddCallback(TSyncCallback iCallback, bool iOneShot) {
    const uint64_t sync = gNextSync.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(fCore->CallbackMutex);
    fCore->Callbacks.emplace(
        sync, TCore::TEntry{std::make_shared<const TSyncCallback>(std::move(iCallback)), iOneShot});
    return sync;
}

void TSyncRelay::RemoveCallback(uint64_t iSync) {
    std::lock_guard lock(fCore->CallbackMutex);
    fCore->Callbacks.erase(iSync);
}

void TSyncRelay::Attach(TRenderOutbox* iOutbox) {
    std::lock_guard lock(fCore->Mutex);
    fCore->Outboxes.push_back(iOutbox);
}

void TSyncRelay::Detach(TRenderOutbox* iOutbox) {
    std::lock_guard lock(fCore->Mutex);
    std::erase(fCore->Outboxes, iOutbox);
}

void TSyncRelay::Kick() {
    // Release: what the caller posted is seen by the pass the kick asks for.
    fCore->Kicked.store(true, std::memory_order_release);
    fCore->Wake.Wake();
}

void TSyncRelay::Flush() {
    std::unique_lock lock(fCore->Mutex);
    if (fCore->ThreadID == std::this_thread::get_id()) return;
    // The next pass to start begins after this call, so it sees all that was posted before.
    const uint64_t wanted = fCore->PassesStarted + 1;
    Kick();
    fCore->Passed.wait(lock, [&] { return fCore->PassesDone >= wanted || fCore->Terminated; });
}

} // namespace korvandi
