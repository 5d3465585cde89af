#pragma once

// Message queues: the receiver an object registers with the dispatcher, and
// the choice of the thread its messages are handled in. A queue owns its
// registration; its handle is its owner's message handle.
//   TDefaultMessageQueue  handled on the dispatcher's "DispatchThread"
//   TThreadMessageQueue   handled on a thread of its own, "MessageThread <owner class>"
//   TVCLMessageQueue      handled on the main thread (see main_thread.h)
// An EMessage that escapes a handler is written to the system log as an error.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/interfaced_object.h"
#include "core/base/lazy_deque.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"

namespace korvandi {

class IMessageDispatcher;
class IObservable;
class IMainThreadWindow;
class TSimpleThread;

// The configuration switch that makes GUI queues also drain every 1000 ms.
inline constexpr const char* kMessageQueuePollingSection = "Options";
inline constexpr const char* kMessageQueuePollingKey = "MessageQueuePolling";
inline constexpr uint64_t kMessageQueuePollingIntervalMs = 1000;
// The instance reads the switch from its configuration and sets it here;
// GUI queues created afterwards follow it. Off until set.
void SetMessageQueuePolling(bool iValue);
bool GetMessageQueuePolling();

class TMessageQueue : public TSemiInterfacedObject {
public:
    using TOnMessage = std::function<void(const TRef<IBaseMessage>&)>;

    ~TMessageQueue() override;

    TMessageHandle GetHandle() const { return fHandle; }
    // The handler; unset, messages are taken and dropped.
    void SetOnMessage(TOnMessage iHandler);
    void SetCatchAll(bool iValue);
    // The types the queue takes from broadcasts (null: all); see
    // IMessageDispatcher::SetCatchAllFilter.
    void SetCatchAllFilter(std::shared_ptr<const TMessageTypeFilter> iTypes);
    // How many messages the queue has taken into its pending list (the
    // queues that keep one: thread and main-thread queues).
    uint64_t GetPendingCount();
    // Adds or removes the queue's handle as an observer; null is ignored.
    void Subscribe(IObservable* iObservable);
    void Unsubscribe(IObservable* iObservable);
    // Set when destruction begins; from then on messages are dropped.
    bool Destroying() const { return fDestroying.load(std::memory_order_acquire); }
    // Whether the caller runs on a thread that this queue's destruction would
    // have to wait for (its own thread).
    virtual bool IsOwnThread() const { return false; }

protected:
    TMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName);
    // Registers Deliver with the dispatcher.
    void Register(bool iDirect);
    // Marks the queue destroying and unregisters it, waiting for a callback the
    // DispatchThread runs. Every derived destructor calls it first, so no
    // callback reaches a half-destroyed queue.
    void Unregister();
    // The dispatcher's callback.
    virtual void Deliver(const TRef<IBaseMessage>& iMessage) = 0;
    // Calls the handler; an EMessage goes to the system log, others pass on.
    static void Handle(const TOnMessage& iHandler, const TRef<IBaseMessage>& iMessage);
    TOnMessage Handler();
    // The pending messages of the kinds that keep them. Append answers whether
    // the list was empty; Take moves out the first message (if any) with the
    // handler to call, and answers how many are left.
    bool AppendPending(const TRef<IBaseMessage>& iMessage);
    int TakePending(TRef<IBaseMessage>& oMessage, TOnMessage& oHandler);
    IMessageDispatcher& Dispatcher();

    const std::string fOwnerClassName;

private:
    // Guards the handler and the pending messages.
    std::mutex fLock;
    TRef<IInstanceData> fInstance;
    TLazyDeque<TRef<IBaseMessage>> fPending;
    uint64_t fPendingCount = 0;
    TMessageHandle fHandle = 0;
    std::atomic<bool> fDestroying{false};
    TOnMessage fOnMessage;
};

class TDefaultMessageQueue final : public TMessageQueue {
public:
    TDefaultMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName);
    ~TDefaultMessageQueue() override;

protected:
    void Deliver(const TRef<IBaseMessage>& iMessage) override;
};

class TThreadMessageQueue final : public TMessageQueue {
public:
    static constexpr const char* kThreadNamePrefix = "MessageThread ";

    // Created suspended, the thread starts with Start; messages delivered
    // before then wait for it.
    TThreadMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName,
                        bool iCreateSuspended = false);
    // Must not run on the queue's own thread.
    ~TThreadMessageQueue() override;
    void Start();
    bool IsOwnThread() const override;

protected:
    void Deliver(const TRef<IBaseMessage>& iMessage) override;

private:
    void Loop();

    std::unique_ptr<TSimpleThread> fThread;
};

class TVCLMessageQueue final : public TMessageQueue {
public:
    // Created and destroyed in the main thread.
    TVCLMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName);
    ~TVCLMessageQueue() override;

    // Main thread: handles one pending message; answers how many are left.
    int ProcessOne();

protected:
    void Deliver(const TRef<IBaseMessage>& iMessage) override;

private:
    void WindowProc();

    std::unique_ptr<IMainThreadWindow> fWindow;
    // Cleared when the queue goes, so a window procedure whose handler
    // destroyed the queue stops at once.
    std::shared_ptr<std::atomic<bool>> fAlive;
};

} // namespace korvandi
