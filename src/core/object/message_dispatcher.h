#pragma once

// The message dispatcher: receivers registered under random handles, served
// at once in the sender's thread (direct) or later on the "DispatchThread";
// delayed posts wait for the "DelayThread".

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/simple_thread.h"
#include "core/object/base_message.h"
#include "platform/platform.h"

namespace korvandi {

// The message types a catch-all receiver takes from broadcasts.
using TMessageTypeFilter = std::unordered_set<std::string>;

class IMessageDispatcher : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{E978F611-0B4A-4427-AC1F-EB44E0934AF2}");
    virtual TMessageHandle CreateQueue(TMessageProc iProc, bool iDirect) = 0;
    // After it returns the callback is not running on the DispatchThread (unless
    // called from that callback) and is not called again. Unknown handles are ignored.
    virtual void DeleteQueue(TMessageHandle iHandle) = 0;
    // Messages for handles that are not registered are dropped quietly.
    virtual void PostMessage(TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage) = 0;
    // PostMessage to each handle in turn, with one hold of each lock: an
    // object telling many observers does not fight the DispatchThread for
    // the locks once per observer.
    virtual void PostMessageToAll(const std::vector<TMessageHandle>& iHandles,
                                  const TRef<IBaseMessage>& iMessage) = 0;
    // Each message in turn goes to the handles and then to the catch-all
    // receivers, in the order that PostMessageToAll followed by
    // BroadcastMessage gives, message by message. The DispatchThread's share
    // is queued at once and the thread woken once, so a burst of messages
    // does not pay the locking and the wake-up per message.
    virtual void SendToAll(const std::vector<TMessageHandle>& iHandles,
                           std::span<const TRef<IBaseMessage>> iMessages) = 0;
    // iDelay in milliseconds; 0 or negative means at the DelayThread's next pass.
    virtual void PostMessageDelayed(TMessageHandle iHandle, int iDelay,
                                    const TRef<IBaseMessage>& iMessage) = 0;
    // To every catch-all receiver, in the order they were set.
    virtual void BroadcastMessage(const TRef<IBaseMessage>& iMessage) = 0;
    virtual void SetCatchAll(TMessageHandle iHandle, bool iValue) = 0;
    // Limits what a catch-all receiver takes from broadcasts to the types in
    // iTypes (null: every type). Broadcasts of other types are not handed to
    // it at all; messages posted to its handle always are. Kept while the
    // receiver exists; unregistered handles are ignored.
    virtual void SetCatchAllFilter(TMessageHandle iHandle, std::shared_ptr<const TMessageTypeFilter> iTypes) = 0;

    // Runs a task on the DispatchThread, after the callback running now. Used to
    // destroy an object whose last reference went on its own queue's thread,
    // which cannot wait for itself. Tasks still pending run when the
    // dispatcher is destroyed.
    virtual void RunOnDispatchThread(std::function<void()> iTask) = 0;
};

// True while the calling thread runs a receiver's callback for the
// DispatchThread of any dispatcher.
bool InDispatchCallback();

// True while any dispatcher has a catch-all receiver. A sender without
// observers may skip making a message that nobody would receive.
bool AnyCatchAllReceivers();

class TMessageDispatcher final : public TSemiInterfacedObject, public IMessageDispatcher {
public:
    static constexpr const char* kDispatchThreadName = "DispatchThread";
    static constexpr const char* kDelayThreadName = "DelayThread";

    TMessageDispatcher();
    // Stops the DelayThread, then the DispatchThread; queued and delayed
    // messages are dropped.
    ~TMessageDispatcher() override;

    TMessageHandle CreateQueue(TMessageProc iProc, bool iDirect) override;
    void DeleteQueue(TMessageHandle iHandle) override;
    void PostMessage(TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage) override;
    void PostMessageToAll(const std::vector<TMessageHandle>& iHandles,
                          const TRef<IBaseMessage>& iMessage) override;
    void SendToAll(const std::vector<TMessageHandle>& iHandles,
                   std::span<const TRef<IBaseMessage>> iMessages) override;
    void PostMessageDelayed(TMessageHandle iHandle, int iDelay, const TRef<IBaseMessage>& iMessage) override;
    void BroadcastMessage(const TRef<IBaseMessage>& iMessage) override;
    void SetCatchAll(TMessageHandle iHandle, bool iValue) override;
    void SetCatchAllFilter(TMessageHandle iHandle, std::shared_ptr<const TMessageTypeFilter> iTypes) override;
    void RunOnDispatchThread(std::function<void()> iTask) override;
    // Whether the caller runs on the DispatchThread or the DelayThread, which
    // the destructor would have to wait for.
    bool IsOwnThread() const;

private:
    struct TMessageQueueInfo {
        bool Direct;
        TMessageProc Proc;
        // Under the receiver lock.
        std::shared_ptr<const TMessageTypeFilter> CatchAllFilter;
    };
    struct TDispatchQueueEntry {
        TMessageHandle Handle;
        TRef<IBaseMessage> Message;
    };
    struct TDelayQueueEntry {
        TMessageHandle Handle;
        TRef<IBaseMessage> Message;
    };

    void Deliver(TMessageHandle iHandle, const TRef<IBaseMessage>& iMessage);
    void PostToMany(const std::vector<TMessageHandle>& iHandles,
                    std::span<const TRef<IBaseMessage>> iMessages, bool iCatchAll);
    // Appends to the dispatch queue, waking the DispatchThread if it was empty.
    void Enqueue(std::span<TDispatchQueueEntry> ioEntries);
    void DispatchLoop();
    void DelayLoop();
    void CallReceiver(const TDispatchQueueEntry& iEntry);
    void RunTasks(std::vector<std::function<void()>>& ioTasks);

    // Lock order: receiver lock, then the active lock or the dispatch queue
    // lock. The delay lock is never held while another is taken.
    TCriticalSection fReceiverLock;
    std::unordered_map<TMessageHandle, std::shared_ptr<TMessageQueueInfo>> fReceivers;
    std::vector<TMessageHandle> fCatchAll;

    std::mutex fDispatchQueueLock;
    // A vector, swapped with the DispatchThread's batch: both keep their
    // capacity, so posting allocates nothing once traffic has run a while.
    std::vector<TDispatchQueueEntry> fDispatchQueue;
    std::vector<std::function<void()>> fTasks;

    std::mutex fDelayLock;
    // Due tick to entry; equal due times keep their posting order.
    std::multimap<int64_t, TDelayQueueEntry> fDelayList;

    // The handle whose callback the DispatchThread runs, 0 when none; set
    // under the receiver lock. Clearing it takes the active lock and signals
    // only when DeleteQueue waits (fActiveWaiters), so the common case costs
    // no lock per message.
    std::atomic<TMessageHandle> fActiveHandle{0};
    std::atomic<int> fActiveWaiters{0};
    std::mutex fActiveLock;
    std::condition_variable fActiveDone;

    std::unique_ptr<TSimpleThread> fDispatchThread;
    std::unique_ptr<TSimpleThread> fDelayThread;
};

} // namespace korvandi
