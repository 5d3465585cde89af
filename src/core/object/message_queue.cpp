/*
 * Passes messages from the dispatcher to a replaceable handler, either straight from the
 * dispatcher's callback or through a pending list. The default queue registers as not direct, so
 * its Deliver calls the handler itself. The other two register as direct: their Deliver runs in
 * the posting thread, appends to the list and wakes a thread or a main-thread window, which then
 * takes messages out one at a time. The lock guards the list and the handler but is released
 * before a handler runs, so a handler may post to its own queue or replace itself.
 */
#include "core/object/message_queue.h"

#include "core/base/errors.h"
#include "core/base/main_thread.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/object/message_dispatcher.h"
#include "core/object/observable.h"

namespace korvandi {

namespace {

constexpr uint64_t kThreadQueueIdleMs = 10000;
const char* const kUnitName = "MessageQueue";

std::atomic<bool> gMessageQueuePolling{false};

} // namespace

void SetMessageQueuePolling(bool iValue) {
    gMessageQueuePolling = iValue;
}
bool GetMessageQueuePolling() {
    return gMessageQueuePolling;
}

// --- TMessageQueue ---------------------------------------------------------

TMessageQueue::TMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName)
    : fOwnerClassName(std::move(iOwnerClassName)), fInstance(std::move(iInstance)) {}

TMessageQueue::~TMessageQueue() {
    Unregister();
}

IMessageDispatcher& TMessageQueue::Dispatcher() {
    return *fInstance->GetMessageDispatcher();
}

void TMessageQueue::Register(bool iDirect) {
    // The callback holds a bare pointer to the queue, so it must be unregistered before the queue
    // goes. The derived constructors make this call because Deliver is still pure virtual while
    // the base is being constructed.
    fHandle = Dispatcher().CreateQueue([this](const TRef<IBaseMessage>& m) { Deliver(m); }, iDirect);
}

void TMessageQueue::Unregister() {
    // The first call does the work; the one from the base destructor then finds the flag set and
    // returns. Setting the flag before DeleteQueue lets Deliver drop messages that arrive
    // meanwhile.
    if (fDestroying.exchange(true, std::memory_order_acq_rel)) return;
    if (fHandle) Dispatcher().DeleteQueue(fHandle);
}

void TMessageQueue::SetOnMessage(TOnMessage iHandler) {
    std::lock_guard lock(fLock);
    fOnMessage = std::move(iHandler);
}

TMessageQueue::TOnMessage TMessageQueue::Handler() {
    std::lock_guard lock(fLock);
    // A copy, so the handler being called survives a SetOnMessage during the call.
    return fOnMessage;
}

bool TMessageQueue::AppendPending(const TRef<IBaseMessage>& iMessage) {
    std::lock_guard lock(fLock);
    const bool wasEmpty = fPending.empty();
    fPending.push_back(iMessage);
    // Counts arrivals and is not lowered by TakePending: three appended and two taken still gives
    // 3.
    ++fPendingCount;
    return wasEmpty;
}

int TMessageQueue::TakePending(TRef<IBaseMessage>& oMessage, TOnMessage& oHandler) {
    std::lock_guard lock(fLock);
    if (!fPending.empty()) {
        oMessage = std::move(fPending.front());
        fPending.pop_front();
        oHandler = fOnMessage;
    }
    // 0 means either that the last message was just taken or that there was none; a null oMessage
    // tells the two apart.
    return static_cast<int>(fPending.size());
}

void TMessageQueue::SetCatchAll(bool iValue) {
    Dispatcher().SetCatchAll(fHandle, iValue);
}

void TMessageQueue::SetCatchAllFilter(std::shared_ptr<const TMessageTypeFilter> iTypes) {
    Dispatcher().SetCatchAllFilter(fHandle, std::move(iTypes));
}

uint64_t TMessageQueue::GetPendingCount() {
    std::lock_guard lock(fLock);
    return fPendingCount;
}

void TMessageQueue::Subscribe(IObservable* iObservable) {
    if (iObservable) iObservable->AddObserver(fHandle);
}

void TMessageQueue::Unsubscribe(IObservable* iObservable) {
    if (iObservable) iObservable->RemoveObserver(fHandle);
}

void TMessageQueue::Handle(const TOnMessage& iHandler, const TRef<IBaseMessage>& iMessage) {
    try {
        iHandler(iMessage);
    } catch (const EMessage& e) {
        SystemLogError(e.Message());
    }
}

// --- TDefaultMessageQueue ----------------------------------------------------

TDefaultMessageQueue::TDefaultMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName)
    : TMessageQueue(std::move(iInstance), std::move(iOwnerClassName)) {
    Register(false);
}

TDefaultMessageQueue::~TDefaultMessageQueue() {
    Unregister();
}

void TDefaultMessageQueue::Deliver(const TRef<IBaseMessage>& iMessage) {
    TOnMessage handler = Handler();
    if (!handler) return;
    if (!InDispatchCallback()) throw EAssertionFailed(kUnitName);
    // The handler may destroy this queue's owner and with it the queue:
    // nothing here touches the queue after it.
    Handle(handler, iMessage);
}

// --- TThreadMessageQueue -----------------------------------------------------

TThreadMessageQueue::TThreadMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName,
                                         bool iCreateSuspended)
    : TMessageQueue(std::move(iInstance), std::move(iOwnerClassName)) {
    Register(true);
    // Loop reads fThread, so the pointer is assigned before Start lets the thread run.
    fThread = std::make_unique<TSimpleThread>(
        true, [this] { Loop(); }, kThreadNamePrefix + fOwnerClassName, fOwnerClassName);
    if (!iCreateSuspended) fThread->Start();
}

TThreadMessageQueue::~TThreadMessageQueue() {
    // Deliver uses fThread under the dispatcher's receiver lock, which DeleteQueue also takes, so
    // a delivery in progress on another thread finishes before the thread is torn down.
    Unregister();
    fThread->TerminateAndWait();
}

void TThreadMessageQueue::Start() {
    fThread->Start();
}

bool TThreadMessageQueue::IsOwnThread() const {
    return fThread->IsCurrentThread();
}

void TThreadMessageQueue::Deliver(const TRef<IBaseMessage>& iMessage) {
    if (Destroying()) return;
    // The thread drains the list before it sleeps: only filling an empty list wakes it.
    if (AppendPending(iMessage)) fThread->WakeUp();
}

void TThreadMessageQueue::Loop() {
    while (!fThread->Terminated()) {
        TRef<IBaseMessage> message;
        TOnMessage handler;
        TakePending(message, handler);
        if (!message) {
            fThread->Sleep(kThreadQueueIdleMs);
            continue;
        }
        // The message has already left the list, so without a handler it is lost, not kept for a
        // later one.
        if (Destroying() || !handler) continue;
        try {
            Handle(handler, message);
        } catch (...) {
            // Swallowed: the thread goes on with the next message.
        }
    }
}

// --- TVCLMessageQueue --------------------------------------------------------

TVCLMessageQueue::TVCLMessageQueue(TRef<IInstanceData> iInstance, std::string iOwnerClassName)
    : TMessageQueue(std::move(iInstance), std::move(iOwnerClassName)),
      fAlive(std::make_shared<std::atomic<bool>>(true)) {
    // The window must exist before Register, since Deliver posts to it. The polling switch is read
    // once, here.
    fWindow = MainThreadLoop().CreateWindow([this] { WindowProc(); },
                                            GetMessageQueuePolling() ? kMessageQueuePollingIntervalMs : 0);
    Register(true);
}

TVCLMessageQueue::~TVCLMessageQueue() {
    Unregister();
    *fAlive = false;
    fWindow.reset();
}

void TVCLMessageQueue::Deliver(const TRef<IBaseMessage>& iMessage) {
    if (Destroying()) return;
    AppendPending(iMessage);
    // Posts for every message, not just the first, because WindowProc may return with messages
    // left and count on a waiting post.
    fWindow->Post();
}

int TVCLMessageQueue::ProcessOne() {
    if (Destroying()) return 0;
    TRef<IBaseMessage> message;
    TOnMessage handler;
    // Read before the handler runs, so messages it adds are not counted; with three pending,
    // successive calls return 2, 1 and 0.
    const int left = TakePending(message, handler);
    // Other exceptions reach the main thread's own exception handling. The
    // handler may destroy the queue: only locals are used after it.
    if (message && handler) Handle(handler, message);
    return left;
}

void TVCLMessageQueue::WindowProc() {
    // The local copy keeps the flag readable after a handler has destroyed the queue; it is tested
    // before fWindow or ProcessOne is used again.
    auto alive = fAlive;
    while (*alive) {
        if (ProcessOne() == 0 || !*alive) return;
        // A waiting post resumes the draining, so the event loop runs in between.
        if (fWindow->PostPending()) return;
    }
}

} // namespace korvandi
