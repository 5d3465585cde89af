#pragma once

// TInstanceObject: the base of nearly every domain object. It belongs to one
// application instance, may own a message queue (chosen by its class
// descriptor), is reference counted (unless its class says otherwise) and is
// made through its class descriptor (class_info.h).
//
// A default queue is made on first use (its handle asked for, or an
// observable subscribing it): most objects made by the thousand, such as
// list items and their sub-lists, are never sent a message. Queues of the
// other kinds are made with the object, as their thread or window must be.
//
// Life: under construction (count 1, held by the maker), alive (count =
// references), destroying, gone. Destruction runs in two steps: when the last
// reference goes, BeforeDestruction runs, the object is marked destroying and
// its queue is deleted, which waits for a handler running on another thread;
// only then do the C++ destructors run. When the last reference goes on the
// object's own queue thread, the destruction is handed to the dispatcher's
// thread, since a thread cannot wait for itself.

#include <atomic>
#include <memory>
#include <string>

#include "core/base/mutex.h"
#include "core/object/base_message.h"
#include "core/object/class_info.h"
#include "core/object/instance_data.h"

namespace korvandi {

class TMessageQueue;

class IDebugObject : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{3E66E147-6DE4-4D16-A786-1519A88ED38A}");
    virtual std::string GetObjectInfo() = 0;
};

class TInstanceObject : public virtual IInterface, public IDebugObject {
public:
    TInstanceObject(const TInstanceObject&) = delete;
    TInstanceObject& operator=(const TInstanceObject&) = delete;

    int32_t _AddRef() override;
    int32_t _Release() override;
    // The class name.
    std::string GetObjectInfo() override;

    const TClassInfo& GetClass() const { return fClass; }
    std::string GetObjectClassID() const { return fClass.GetClassID(); }
    std::string GetObjectClassDescription() const { return fClass.GetClassDescription(); }
    const TRef<IInstanceData>& GetInstance() const { return fInstance; }
    // The dispatcher handle of the object's queue (made now if need be);
    // raises EAssertionFailed for an object whose class has no queue.
    TMessageHandle GetMessageHandle() const;
    // The entry through which the queue hands over each message: dropped when
    // the object is destroying, else HandleMessage between the Before and After
    // hooks (After runs also when the handler raises).
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage);
    bool IsDestroying() const { return fDestroying.load(std::memory_order_acquire); }
    // Acquire: a caller that sees others' references gone also sees what they did.
    int32_t RefCount() const { return fRefCount.load(std::memory_order_acquire); }

    // Explicit destruction: for classes that are not counted, by their owner.
    // A counted object that is still referenced raises EInvalidPointer and
    // stays intact.
    void Free();

protected:
    explicit TInstanceObject(const TCreateArgs& iArgs);
    ~TInstanceObject() override;

    // Runs once the most derived constructor has finished (virtual calls work);
    // messages reach the object from here on.
    virtual void AfterConstruction() {}
    // First step of destruction, while the object is whole and before its queue
    // goes. Overrides call the base last.
    virtual void BeforeDestruction();
    virtual void BeforeHandleMessage() {}
    virtual void AfterHandleMessage() {}
    virtual void HandleMessage(const TRef<IBaseMessage>& iMessage) {}

    // The object's queue, made now if need be; null for a class without one.
    TMessageQueue* GetMessageQueue() const;
    // The queue if it was made; for undoing what only a made queue can have done.
    TMessageQueue* ExistingMessageQueue() const { return fQueue.load(std::memory_order_acquire); }
    void SetDestroying() { fDestroying.store(true, std::memory_order_release); }

private:
    friend class TClassInfo;
    void CompleteConstruction();
    // Takes a reference unless the count is already 0 (the object is going).
    bool TryAddRef();
    void LastReferenceGone();
    void Destroy();
    void QueueMessage(const TRef<IBaseMessage>& iMessage);
    // Binds the queue's handler to this object; once construction is complete.
    void BindQueue(TMessageQueue& iQueue) const;
    TMessageQueue* MakeDefaultQueue() const;

    std::atomic<int32_t> fRefCount{1};
    const TClassInfo& fClass;
    TRef<IInstanceData> fInstance;
    // Owned; set once (any thread may make it first), cleared by Destroy.
    mutable std::atomic<TMessageQueue*> fQueue{nullptr};
    std::atomic<bool> fConstructed{false};
    std::atomic<bool> fDestroying{false};
};

// An instance object with a lock (IMutex), possibly shared with other objects.
class TBaseMutexInstanceObject : public TInstanceObject {
public:
    void BeginRead() { fLock->BeginRead(); }
    void EndRead() { fLock->EndRead(); }
    const TRef<IMutex>& GetLock() const { return fLock; }

protected:
    // Takes the lock of the arguments (null unless the object was made with
    // CreateWithLock / CreateObjectWithLock).
    explicit TBaseMutexInstanceObject(const TCreateArgs& iArgs) : TInstanceObject(iArgs), fLock(iArgs.Lock) {}
    TRef<IMutex> fLock;
};

// Every object has a lock: the one it was created with, or a TMutex of its own.
class TMutexInstanceObject : public TBaseMutexInstanceObject {
protected:
    explicit TMutexInstanceObject(const TCreateArgs& iArgs) : TBaseMutexInstanceObject(iArgs) {
        if (!fLock) fLock = TMutex::Create();
    }
};

} // namespace korvandi
