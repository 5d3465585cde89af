#include "core/object/instance_object.h"

#include "core/base/errors.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"

namespace korvandi {

namespace {
const char* const kUnitName = "InstanceObject";
} // namespace

TInstanceObject::TInstanceObject(const TCreateArgs& iArgs) : fClass(iArgs.Class), fInstance(iArgs.Instance) {
    // The queue kind comes from the most derived class's descriptor. Its
    // handler is bound only when construction is complete.
    const std::string& owner = fClass.GetClassName();
    switch (fClass.GetQueueKind()) {
    case TQueueKind::qkNone:
    case TQueueKind::qkDefault:
        break;
    case TQueueKind::qkThread:
        fQueue.store(new TThreadMessageQueue(fInstance, owner, true), std::memory_order_release);
        break;
    case TQueueKind::qkMainThread:
        fQueue.store(new TVCLMessageQueue(fInstance, owner), std::memory_order_release);
        break;
    }
}

TInstanceObject::~TInstanceObject() {
    // Destroy has taken the queue already; this is for a constructor that failed.
    delete fQueue.exchange(nullptr, std::memory_order_acq_rel);
}

void TInstanceObject::CompleteConstruction() {
    try {
        // Sequentially consistent with MakeDefaultQueue: a queue made meanwhile
        // on another thread is bound by one side or by both.
        fConstructed.store(true);
        if (TMessageQueue* queue = fQueue.load()) {
            BindQueue(*queue);
            if (auto* threadQueue = dynamic_cast<TThreadMessageQueue*>(queue)) threadQueue->Start();
        }
        AfterConstruction();
    } catch (...) {
        Destroy();
        throw;
    }
    // The count stays 1: the maker hands that reference to the creator.
}

int32_t TInstanceObject::_AddRef() {
    if (!fClass.IsRefCounted()) return 0;
    // Relaxed: a new reference is made from an existing one.
    return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TInstanceObject::_Release() {
    if (!fClass.IsRefCounted()) return 0;
    // Acquire-release: the destroying thread sees every write made under the
    // references dropped before.
    const int32_t count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) LastReferenceGone();
    return count;
}

bool TInstanceObject::TryAddRef() {
    return IncrementUnlessZero(fRefCount);
}

void TInstanceObject::BindQueue(TMessageQueue& iQueue) const {
    auto* self = const_cast<TInstanceObject*>(this);
    iQueue.SetOnMessage([self](const TRef<IBaseMessage>& m) { self->QueueMessage(m); });
}

TMessageQueue* TInstanceObject::MakeDefaultQueue() const {
    auto made = std::make_unique<TDefaultMessageQueue>(fInstance, fClass.GetClassName());
    TMessageQueue* existing = nullptr;
    // Two threads may get here at once: the first queue stays, the other one
    // unregisters again before anyone has seen its handle.
    if (!fQueue.compare_exchange_strong(existing, made.get())) return existing;
    TMessageQueue* queue = made.release();
    if (fConstructed.load()) BindQueue(*queue);
    return queue;
}

TMessageQueue* TInstanceObject::GetMessageQueue() const {
    if (TMessageQueue* queue = fQueue.load(std::memory_order_acquire)) return queue;
    if (fClass.GetQueueKind() != TQueueKind::qkDefault) return nullptr;
    return MakeDefaultQueue();
}

void TInstanceObject::LastReferenceGone() {
    TMessageQueue* queue = ExistingMessageQueue();
    if (queue && queue->IsOwnThread()) {
        // Deleting the queue would wait for this very thread.
        fInstance->GetMessageDispatcher()->RunOnDispatchThread([this] { Destroy(); });
        return;
    }
    Destroy();
}

void TInstanceObject::Free() {
    if (fClass.IsRefCounted() && fRefCount.load(std::memory_order_acquire) != 0) throw EInvalidPointer();
    LastReferenceGone();
}

void TInstanceObject::BeforeDestruction() {
    SetDestroying();
}

void TInstanceObject::Destroy() {
    // References taken and dropped from here on cannot start a second destruction.
    fRefCount.fetch_add(1, std::memory_order_relaxed);
    try {
        BeforeDestruction();
    } catch (...) {
        // The object goes regardless; a failing hook must not leak it.
    }
    SetDestroying();
    // Unregisters and waits for a handler still running on another thread.
    delete fQueue.exchange(nullptr, std::memory_order_acq_rel);
    delete this;
}

TMessageHandle TInstanceObject::GetMessageHandle() const {
    TMessageQueue* queue = GetMessageQueue();
    if (!queue) throw EAssertionFailed(kUnitName);
    return queue->GetHandle();
}

std::string TInstanceObject::GetObjectInfo() {
    return fClass.GetClassName();
}

void TInstanceObject::QueueMessage(const TRef<IBaseMessage>& iMessage) {
    // Holds the object for the handler, so a handler that drops the last
    // other reference does not free it underneath. An object already on its
    // way out (count 0) takes no more messages.
    TRef<IInterface> keep;
    if (fClass.IsRefCounted()) {
        if (!TryAddRef()) return;
        keep = TRef<IInterface>::Adopt(this);
    }
    ReceiveMessage(iMessage);
    // Releasing `keep` may destroy the object: nothing follows it.
}

void TInstanceObject::ReceiveMessage(const TRef<IBaseMessage>& iMessage) {
    if (IsDestroying()) return;
    BeforeHandleMessage();
    try {
        if (!IsDestroying()) HandleMessage(iMessage);
    } catch (...) {
        AfterHandleMessage();
        throw;
    }
    AfterHandleMessage();
}

} // namespace korvandi
