#include "core/instance_object.h"

#include "core/configuration.h"
#include "core/errors.h"
#include "core/message_dispatcher.h"
#include "core/message_queue.h"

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
        break;
    case TQueueKind::qkDefault:
        fQueue = std::make_unique<TDefaultMessageQueue>(fInstance, owner);
        break;
    case TQueueKind::qkThread:
        fQueue = std::make_unique<TThreadMessageQueue>(fInstance, owner, true);
        break;
    case TQueueKind::qkMainThread:
        fQueue = std::make_unique<TVCLMessageQueue>(fInstance, owner);
        break;
    }
}

TInstanceObject::~TInstanceObject() = default;

void TInstanceObject::CompleteConstruction() {
    try {
        if (fQueue) {
            fQueue->SetOnMessage([this](const TRef<IBaseMessage>& m) { QueueMessage(m); });
            if (auto* threadQueue = dynamic_cast<TThreadMessageQueue*>(fQueue.get())) threadQueue->Start();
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

void TInstanceObject::LastReferenceGone() {
    if (fQueue && fQueue->IsOwnThread()) {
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
    fQueue.reset();
    delete this;
}

TMessageHandle TInstanceObject::GetMessageHandle() const {
    if (!fQueue) throw EAssertionFailed(kUnitName);
    return fQueue->GetHandle();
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

IConfiguration& ConfigOf(IInstanceData& iInstance) {
    const TRef<IConfiguration> config = iInstance.GetConfig();
    if (!config) throw EAssertionFailed("instance_data");
    // The instance holds its store until Finalize, and objects that read it are gone by then.
    return *config;
}

} // namespace korvandi
