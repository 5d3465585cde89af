#include "core/object/message_dispatcher.h"

#include "core/object/dispatch_batch.h"

#include <algorithm>
#include <utility>

#include "core/base/random.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

constexpr uint64_t kDispatchIdleMs = 10000;
constexpr uint64_t kDelayIdleMs = 1000;
// Handles are drawn from 1 to 2147483646.
constexpr uint32_t kHandleRange = 2147483646;

thread_local int tDispatchCallbackDepth = 0;
// The handle whose callback the DispatchThread runs on this thread, 0 when
// none, and whether a later message for it waits in the batch.
thread_local TMessageHandle tRunningHandle = 0;
thread_local bool tRunningMoreFollow = false;

// Catch-all receivers of all dispatchers; changed under each dispatcher's receiver lock.
std::atomic<int> gCatchAllCount{0};

} // namespace

bool InDispatchCallback() {
    return tDispatchCallbackDepth > 0;
}

bool MoreQueuedFor(TMessageHandle iHandle) {
    return iHandle != 0 && tRunningHandle == iHandle && tRunningMoreFollow;
}

namespace {

// Marks each entry of iBatch that a later entry for its handle follows.
template <class TEntry>
void MarkFollowed(const std::vector<TEntry>& iBatch, std::vector<uint8_t>& oFollowed,
                  std::vector<std::pair<TMessageHandle, size_t>>& ioSorted) {
    oFollowed.assign(iBatch.size(), 0);
    if (iBatch.size() < 2) return;
    ioSorted.clear();
    for (size_t i = 0; i < iBatch.size(); ++i)
        ioSorted.emplace_back(iBatch[i].Handle, i);
    std::sort(ioSorted.begin(), ioSorted.end());
    for (size_t i = 0; i + 1 < ioSorted.size(); ++i)
        if (ioSorted[i].first == ioSorted[i + 1].first) oFollowed[ioSorted[i].second] = 1;
}

} // namespace

bool AnyCatchAllReceivers() {
    return gCatchAllCount.load() > 0;
}

TMessageDispatcher::TMessageDispatcher() {
    fDispatchThread = std::make_unique<TSimpleThread>(
        true, [this] { DispatchLoop(); }, kDispatchThreadName, "TMessageDispatcher");
    fDelayThread = std::make_unique<TSimpleThread>(
        true, [this] { DelayLoop(); }, kDelayThreadName, "TMessageDispatcher");
    fDispatchThread->Start();
    fDelayThread->Start();
}

TMessageDispatcher::~TMessageDispatcher() {
    fDelayThread->TerminateAndWait();
    fDispatchThread->TerminateAndWait();
    // Destructions handed to the DispatchThread must still happen.
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(fDispatchQueueLock);
        tasks.swap(fTasks);
        fDispatchQueue.clear();
    }
    RunTasks(tasks);
    fDelayList.clear();
    {
        std::lock_guard lock(fReceiverLock);
        gCatchAllCount -= static_cast<int>(fCatchAll.size());
        fCatchAll.clear();
    }
}

bool TMessageDispatcher::IsOwnThread() const {
    return fDispatchThread->IsCurrentThread() || fDelayThread->IsCurrentThread();
}

TMessageHandle TMessageDispatcher::CreateQueue(TMessageProc iProc, bool iDirect) {
    auto info = std::make_shared<TMessageQueueInfo>(TMessageQueueInfo{iDirect, std::move(iProc), nullptr});
    std::lock_guard lock(fReceiverLock);
    TMessageHandle handle;
    do
        handle = RandomBelow(kHandleRange) + 1;
    while (fReceivers.contains(handle));
    fReceivers.emplace(handle, std::move(info));
    return handle;
}

void TMessageDispatcher::DeleteQueue(TMessageHandle iHandle) {
    std::shared_ptr<TMessageQueueInfo> removed;
    bool mustWait = false;
    {
        std::lock_guard lock(fReceiverLock);
        auto it = fReceivers.find(iHandle);
        if (it != fReceivers.end()) {
            gCatchAllCount -= static_cast<int>(std::erase(fCatchAll, iHandle));
            removed = std::move(it->second);
            fReceivers.erase(it);
        }
        mustWait = fActiveHandle.load() == iHandle && iHandle != 0 && !fDispatchThread->IsCurrentThread();
    }
    if (mustWait) {
        // The record is gone, so the DispatchThread starts no new callback for
        // the handle; wait for the one it runs now. The waiter count is raised
        // before the handle is looked at, and the DispatchThread clears the
        // handle before it reads the count (both sequentially consistent), so
        // either this sees the handle cleared or the DispatchThread signals.
        std::unique_lock active(fActiveLock);
        ++fActiveWaiters;
        fActiveDone.wait(active, [&] { return fActiveHandle.load() != iHandle; });
        --fActiveWaiters;
    }
    // The callback (and what it holds) goes outside every lock.
    removed.reset();
}

void TMessageDispatcher::Deliver(TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage) {
    std::unique_lock lock(fReceiverLock);
    auto it = fReceivers.find(iHandle);
    if (it == fReceivers.end()) return;
    if (it->second->Direct) {
        // Direct receivers run here, inside the receiver lock; held by a copy
        // so a receiver that deletes itself does not free the running callback.
        auto info = it->second;
        info->Proc(iMessage);
        return;
    }
    lock.unlock();
    TDispatchQueueEntry entry{iHandle, iMessage};
    Enqueue({&entry, 1});
}

void TMessageDispatcher::Enqueue(std::span<TDispatchQueueEntry> ioEntries) {
    if (ioEntries.empty()) return;
    bool wasEmpty;
    {
        std::lock_guard queueLock(fDispatchQueueLock);
        wasEmpty = fDispatchQueue.empty();
        fDispatchQueue.insert(fDispatchQueue.end(), std::make_move_iterator(ioEntries.begin()),
                              std::make_move_iterator(ioEntries.end()));
    }
    // The DispatchThread drains the queue before it sleeps, so only the post
    // that fills an empty queue needs to wake it.
    if (wasEmpty) fDispatchThread->WakeUp();
}

void TMessageDispatcher::PostMessage(TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage) {
    Deliver(iHandle, iMessage);
}

void TMessageDispatcher::PostMessageToAll(const std::vector<TMessageHandle>& iHandles,
                                          const TRef<IBaseMessage>& iMessage) {
    PostToMany(iHandles, {&iMessage, 1}, false);
}

void TMessageDispatcher::SendToAll(const std::vector<TMessageHandle>& iHandles,
                                   std::span<const TRef<IBaseMessage>> iMessages) {
    PostToMany(iHandles, iMessages, true);
}

// Direct receivers run in their turn under the receiver lock, as Deliver runs
// them; the others are gathered and queued together at the end. For a
// message's handles the queued entries go after the direct receivers of that
// message, as with PostMessageToAll; each catch-all receiver comes in turn, as
// with BroadcastMessage. So that what a direct receiver posts lands where it
// did with one call per message, the entries that would already be queued by
// then are queued before it runs.
void TMessageDispatcher::PostToMany(const std::vector<TMessageHandle>& iHandles,
                                    std::span<const TRef<IBaseMessage>> iMessages, bool iCatchAll) {
    std::vector<TDispatchQueueEntry> pending;
    pending.reserve(iHandles.size() * iMessages.size());
    // pending[0, settled) is what would already be queued at this point.
    size_t settled = 0;
    auto queueSettled = [&] {
        if (settled == 0) return;
        Enqueue({pending.data(), settled});
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(settled));
        settled = 0;
    };
    // The type of the message being broadcast, read once and only when a
    // catch-all receiver has a filter.
    std::string type;
    bool typeRead = false;
    auto deliverOne = [&](TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage, bool iBroadcast) {
        auto it = fReceivers.find(iHandle);
        if (it == fReceivers.end()) return;
        if (iBroadcast && it->second->CatchAllFilter) {
            if (!typeRead) {
                type = iMessage->GetMessageType();
                typeRead = true;
            }
            if (!it->second->CatchAllFilter->contains(type)) return;
        }
        if (it->second->Direct) {
            queueSettled();
            // Held by a copy so a receiver that deletes itself does not free
            // the running callback.
            auto info = it->second;
            info->Proc(iMessage);
        } else {
            pending.push_back({iHandle, iMessage});
        }
    };
    {
        std::lock_guard lock(fReceiverLock);
        try {
            // A direct receiver may change the catch-all list (re-entrant
            // lock), so each message walks a copy.
            std::vector<TMessageHandle> catchAll;
            for (const TRef<IBaseMessage>& message : iMessages) {
                settled = pending.size();
                for (TMessageHandle handle : iHandles)
                    deliverOne(handle, message, false);
                if (!iCatchAll) continue;
                typeRead = false;
                catchAll = fCatchAll;
                for (TMessageHandle handle : catchAll) {
                    settled = pending.size();
                    deliverOne(handle, message, true);
                }
            }
        } catch (...) {
            // A direct receiver failed: what was posted before its message
            // still goes out, the rest is dropped with the failure.
            queueSettled();
            throw;
        }
    }
    settled = pending.size();
    queueSettled();
}

void TMessageDispatcher::PostMessageDelayed(TMessageHandle iHandle, int iDelay,
                                            const TRef<IBaseMessage>& iMessage) {
    const int64_t due = static_cast<int64_t>(TickCount()) + iDelay;
    {
        std::lock_guard lock(fDelayLock);
        fDelayList.emplace(due, TDelayQueueEntry{iHandle, iMessage});
    }
    fDelayThread->WakeUp();
}

void TMessageDispatcher::BroadcastMessage(const TRef<IBaseMessage>& iMessage) {
    PostToMany({}, {&iMessage, 1}, true);
}

void TMessageDispatcher::SetCatchAll(TMessageHandle iHandle, bool iValue) {
    std::lock_guard lock(fReceiverLock);
    if (!fReceivers.contains(iHandle)) return;
    gCatchAllCount -= static_cast<int>(std::erase(fCatchAll, iHandle));
    if (iValue) {
        fCatchAll.push_back(iHandle);
        ++gCatchAllCount;
    }
}

void TMessageDispatcher::SetCatchAllFilter(TMessageHandle iHandle, std::shared_ptr<const TMessageTypeFilter> iTypes) {
    std::shared_ptr<const TMessageTypeFilter> previous;
    {
        std::lock_guard lock(fReceiverLock);
        auto it = fReceivers.find(iHandle);
        if (it == fReceivers.end()) return;
        previous = std::exchange(it->second->CatchAllFilter, std::move(iTypes));
    }
    // The old set goes outside the lock.
}

void TMessageDispatcher::RunOnDispatchThread(std::function<void()> iTask) {
    {
        std::lock_guard lock(fDispatchQueueLock);
        fTasks.push_back(std::move(iTask));
    }
    fDispatchThread->WakeUp();
}

void TMessageDispatcher::RunTasks(std::vector<std::function<void()>>& ioTasks) {
    for (auto& task : ioTasks) {
        try {
            task();
        } catch (...) {
            // A failing task must not end the thread.
        }
    }
    ioTasks.clear();
}

void TMessageDispatcher::CallReceiver(const TDispatchQueueEntry& iEntry) {
    std::shared_ptr<TMessageQueueInfo> info;
    {
        std::lock_guard lock(fReceiverLock);
        auto it = fReceivers.find(iEntry.Handle);
        if (it == fReceivers.end()) return;
        info = it->second;
        // Set while the receiver lock is held, so DeleteQueue either removed
        // the record first or sees the handle active and waits. DeleteQueue
        // reads it under that lock too, so no stronger ordering is needed.
        fActiveHandle.store(iEntry.Handle, std::memory_order_relaxed);
    }
    ++tDispatchCallbackDepth;
    try {
        info->Proc(iEntry.Message);
    } catch (...) {
        // Receivers' failures stop here; the next message is delivered.
    }
    --tDispatchCallbackDepth;
    info.reset();
    fActiveHandle.store(0);
    if (fActiveWaiters.load() > 0) {
        // Taking the lock once makes sure a waiter that saw the handle still
        // set is already waiting, so the signal reaches it.
        { std::lock_guard active(fActiveLock); }
        fActiveDone.notify_all();
    }
}

void TMessageDispatcher::DispatchLoop() {
    std::vector<TDispatchQueueEntry> batch;
    std::vector<std::function<void()>> tasks;
    // Which entries of the batch a later entry for their handle follows, and
    // the scratch of marking them; both keep their capacity.
    std::vector<uint8_t> followed;
    std::vector<std::pair<TMessageHandle, size_t>> sorted;
    while (!fDispatchThread->Terminated()) {
        {
            std::lock_guard lock(fDispatchQueueLock);
            batch.swap(fDispatchQueue);
            tasks.swap(fTasks);
        }
        if (batch.empty() && tasks.empty()) {
            fDispatchThread->Sleep(kDispatchIdleMs);
            continue;
        }
        MarkFollowed(batch, followed, sorted);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (fDispatchThread->Terminated()) break;
            tRunningHandle = batch[i].Handle;
            tRunningMoreFollow = followed[i] != 0;
            CallReceiver(batch[i]);
        }
        tRunningHandle = 0;
        tRunningMoreFollow = false;
        batch.clear();
        RunTasks(tasks);
    }
}

void TMessageDispatcher::DelayLoop() {
    std::vector<TDelayQueueEntry> due;
    while (!fDelayThread->Terminated()) {
        uint64_t until;
        {
            std::lock_guard lock(fDelayLock);
            const auto now = static_cast<int64_t>(TickCount());
            // Everything that has fallen due goes in this pass, in due order.
            auto end = fDelayList.upper_bound(now);
            for (auto it = fDelayList.begin(); it != end; ++it)
                due.push_back(std::move(it->second));
            fDelayList.erase(fDelayList.begin(), end);
            // A moment of the clock, not a span: time passing before the
            // sleep begins does not put the next message off.
            until = static_cast<uint64_t>(now) + kDelayIdleMs;
            if (!fDelayList.empty()) until = std::min<uint64_t>(fDelayList.begin()->first, until);
        }
        if (due.empty()) {
            fDelayThread->SleepUntil(until);
            continue;
        }
        // Delivered outside the delay lock, so a direct receiver may post
        // delayed messages; then the wait is computed afresh.
        for (const auto& entry : due) {
            if (fDelayThread->Terminated()) break;
            try {
                Deliver(entry.Handle, entry.Message);
            } catch (...) {
                // A direct receiver's failure must not end the thread.
            }
        }
        due.clear();
    }
}

} // namespace korvandi
