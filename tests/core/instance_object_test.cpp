/*
 * Tests the life of instance objects: creation through class information or a factory, reference
 * counting, locks, message queues and destruction across threads. Probe classes differ in their
 * queue kind and in whether they are counted, and report what happens to them to a probe reached
 * through a global pointer. The fixture sets that pointer before an object is made and waits for
 * the dispatcher to become idle before clearing it. Messages are posted to an object's handle,
 * RunUntilIdle lets them arrive, and the recorded events, thread names and counts are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "core/object/factory_class.h"
#include "core/object/instance_object.h"
#include "core/object/message_queue.h"
#include "platform/platform.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/test_recorder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Counts lives and records what the object saw; a test sets the hooks it needs.
struct TProbe {
    // Atomic because objects may be destroyed on a dispatcher or queue thread while the test reads
    // the counts.
    std::atomic<int> constructed{0}, destroyed{0};
    // Holds whether the object was already marked as destroying when its destructor body began.
    std::atomic<bool> destroyingBeforeDestructor{false};
    TRecorder<> events;
    std::function<void(const TRef<IBaseMessage>&)> onMessage;
    TRecorder<> destructorThreads;
};
// Class information creates the objects, so they find the probe here and not through a constructor
// argument. One must be set while a probe object lives.
TProbe* gProbe = nullptr;

// The constructor and destructor count lives, and the three message overrides record their order.
// The hook in the probe lets a test run its own code inside the handler.
class TProbeObject : public TMutexInstanceObject {
public:
    static const TClassInfo ClassInfo;
    explicit TProbeObject(const TCreateArgs& iArgs) : TMutexInstanceObject(iArgs) {
        ++gProbe->constructed;
        if (iArgs.Parameters) fParameterCount = static_cast<int>(iArgs.Parameters->size());
        // A reference taken and dropped while constructing must not free the object.
        TRef<IInterface> self(static_cast<IInterface*>(this));
    }
    ~TProbeObject() override {
        TProbe* probe = gProbe;
        probe->destroyingBeforeDestructor = IsDestroying();
        ++probe->destroyed;
        probe->destructorThreads.Add(GetCurrentThreadName()); // last: the test may end once it sees this
    }
    void MarkDestroyingForTest() { SetDestroying(); }
    // Stays -1 when no parameter list was passed, which tells that case from an empty list, which
    // would give 0.
    int fParameterCount = -1;

protected:
    void BeforeHandleMessage() override { gProbe->events.Add("before"); }
    void AfterHandleMessage() override { gProbe->events.Add("after"); }
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override {
        gProbe->events.Add(iMessage->GetMessageType());
        if (gProbe->onMessage) gProbe->onMessage(iMessage);
    }
};
const TClassInfo TProbeObject::ClassInfo = TClassInfo::Of<TProbeObject>("TProbeObject");

// The same object with a queue of each kind, and a class that is not counted.
#define PROBE_CLASS(Name, ...)                                                                               \
    class Name : public TProbeObject {                                                                       \
    public:                                                                                                  \
        static const TClassInfo ClassInfo;                                                                   \
        using TProbeObject::TProbeObject;                                                                    \
    };                                                                                                       \
    const TClassInfo Name::ClassInfo = TClassInfo::Of<Name>(#Name) __VA_ARGS__;
// The macro defines a subclass and its class information, and pastes the remaining arguments after
// TClassInfo::Of as chained calls. The first line thus ends in
// Of<TDefaultQueueProbe>("TDefaultQueueProbe").Queue(TQueueKind::qkDefault). The macro brings its
// own semicolon.
PROBE_CLASS(TDefaultQueueProbe, .Queue(TQueueKind::qkDefault))
PROBE_CLASS(TThreadQueueProbe, .Queue(TQueueKind::qkThread))
PROBE_CLASS(TUncountedProbe, .NotRefCounted().Queue(TQueueKind::qkDefault))
PROBE_CLASS(TDescribedProbe, .ClassID("Described")
                                 .Description("A described probe")
                                 .TypeDescription("Probe")
                                 .Category("Tests")
                                 .Priority(7))

class InstanceObjectTest : public testing::Test {
protected:
    InstanceObjectTest() { gProbe = &fProbe; }
    ~InstanceObjectTest() override { gProbe = nullptr; }
    // Runs before the destructor clears gProbe, so objects that are still waiting to be destroyed
    // can report to it.
    void TearDown() override { RunUntilIdle(); }
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }
    // Declared before the instance and therefore destroyed after it.
    TProbe fProbe;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

TRef<IBaseMessage> Msg(const std::string& iType) {
    return TBaseMessage::Create(iType, 1);
}

} // namespace

TEST_F(InstanceObjectTest, CountedObjectGoesExactlyOnceWithItsLastReference) {
    auto object = CreateObject<TProbeObject>(fInstance);
    EXPECT_EQ(fProbe.constructed, 1);
    // The second interface holds its own reference to the same object, so the object outlives the
    // Reset of the first one below.
    TRef<IDebugObject> asDebug = Supports<IDebugObject>(object);
    ASSERT_TRUE(asDebug);
    EXPECT_EQ(asDebug->GetObjectInfo(), "TProbeObject");
    TProbeObject* raw = object.Get();
    object.Reset();
    EXPECT_EQ(fProbe.destroyed, 0);
    // A counted object that is still referenced refuses to be freed by hand. The exception leaves
    // it usable, and the last Reset destroys it.
    EXPECT_THROW(raw->Free(), EInvalidPointer);
    EXPECT_EQ(fProbe.destroyed, 0); // intact after the refused Free
    asDebug.Reset();
    EXPECT_EQ(fProbe.destroyed, 1);
    EXPECT_TRUE(fProbe.destroyingBeforeDestructor);
}

TEST_F(InstanceObjectTest, UncountedObjectOutlivesItsReferencesUntilFreed) {
    auto object = CreateObject<TUncountedProbe>(fInstance);
    TUncountedProbe* raw = object.Get();
    // Both calls report 0 because nothing is counted, so dropping the last TRef does not destroy
    // the object and Free has to.
    EXPECT_EQ(raw->_AddRef(), 0);
    EXPECT_EQ(raw->_Release(), 0);
    object.Reset();
    EXPECT_EQ(fProbe.destroyed, 0);
    raw->Free();
    EXPECT_EQ(fProbe.destroyed, 1);
}

TEST_F(InstanceObjectTest, ClassOperationsDefaultToTheClassNameAndFactoryAdapterForwards) {
    const TClassInfo& plain = TProbeObject::ClassInfo;
    EXPECT_EQ(plain.GetClassID(), "TProbeObject");
    EXPECT_EQ(plain.GetClassDescription(), "TProbeObject");
    EXPECT_EQ(plain.GetClassTypeDescription(), "Unknown (TProbeObject)");
    EXPECT_EQ(plain.GetClassCategory(), "");
    EXPECT_EQ(plain.GetClassPriority(), 0);

    auto factoryClass = TDescribedProbe::ClassInfo.GetFactoryClass();
    EXPECT_EQ(factoryClass->GetClassID(), "Described");
    EXPECT_EQ(factoryClass->GetClassDescription(), "A described probe");
    EXPECT_EQ(factoryClass->GetClassTypeDescription(), "Probe");
    EXPECT_EQ(factoryClass->GetClassCategory(), "Tests");
    EXPECT_EQ(factoryClass->GetClassPriority(), 7);

    TRef<IInterface> made = factoryClass->CreateInstance(fInstance);
    auto* object = dynamic_cast<TDescribedProbe*>(made.Get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstance(), TRef<IInstanceData>(fInstance));
    EXPECT_EQ(object->GetObjectClassID(), "Described");
    // CreateInstance passes no parameter list, so the constructor left the count at -1.
    EXPECT_EQ(object->fParameterCount, -1);

    // The assignment lets go of the first object, so the raw pointer into it has to be taken again
    // before use.
    made = factoryClass->CreateInstanceWithParameters(fInstance, {1, "two"});
    object = dynamic_cast<TDescribedProbe*>(made.Get());
    ASSERT_NE(object, nullptr); // the same class as Create; it may read the parameters
    EXPECT_EQ(object->fParameterCount, 2);
    made.Reset();
    EXPECT_EQ(fProbe.constructed, fProbe.destroyed);
}

TEST_F(InstanceObjectTest, LocksAreOwnOrShared) {
    auto a = CreateObject<TProbeObject>(fInstance);
    auto b = CreateObject<TProbeObject>(fInstance);
    EXPECT_NE(a->GetLock(), b->GetLock());
    auto part = CreateObjectWithLock<TProbeObject>(fInstance, a->GetLock());
    EXPECT_EQ(part->GetLock(), a->GetLock());
    // A null lock is not kept: the object gets one of its own.
    EXPECT_TRUE(CreateObjectWithLock<TProbeObject>(fInstance, nullptr)->GetLock());
}

TEST_F(InstanceObjectTest, HandleMessageRunsBetweenHooksAndNeverOnADestroyingObject) {
    TLogCapture log;
    auto object = CreateObject<TProbeObject>(fInstance);
    EXPECT_THROW(object->GetMessageHandle(), EAssertionFailed); // no queue

    // The hook after the handler must run even when the handler throws, and the exception still
    // reaches the direct caller.
    fProbe.onMessage = [](const TRef<IBaseMessage>&) { throw EMessage("failed"); };
    EXPECT_THROW(object->ReceiveMessage(Msg("A")), EMessage);
    EXPECT_EQ(fProbe.events.Items(), (std::vector<std::string>{"before", "A", "after"}));

    object->MarkDestroyingForTest();
    object->ReceiveMessage(Msg("B"));
    // The count stays at the three events of message A: on an object being destroyed, not even the
    // hook before the handler runs.
    EXPECT_EQ(fProbe.events.Count(), 3u);
}

TEST_F(InstanceObjectTest, DefaultQueueMadeOnFirstUseIsOneQueueForRacingThreads) {
    auto object = CreateObject<TDefaultQueueProbe>(fInstance);
    // Holds the threads back until all eight exist, so that their first calls for the handle
    // overlap as far as possible.
    TSignal go;
    std::vector<TMessageHandle> handles(8);
    std::vector<std::thread> threads;
    // Each thread writes to an element of its own. The vector has its full size from the start, so
    // the references stay valid.
    for (auto& handle : handles)
        threads.emplace_back([&] {
            go.Wait();
            handle = object->GetMessageHandle();
        });
    go.Set();
    for (auto& t : threads)
        t.join();
    EXPECT_NE(handles[0], 0u);
    // A thread that lost the race must get the handle of the queue that stayed, not that of one it
    // made itself.
    EXPECT_EQ(std::count(handles.begin(), handles.end(), handles[0]), 8);
    // The queue that stayed is bound to the object.
    Dispatcher().PostMessage(handles[0], Msg("A"));
    RunUntilIdle();
    ASSERT_GE(fProbe.events.Count(), 3u);
    EXPECT_EQ(fProbe.events.Items(), (std::vector<std::string>{"before", "A", "after"}));
}

TEST_F(InstanceObjectTest, QueuedMessagesReachTheHandlerOnTheQueuesThread) {
    TLogCapture log;
    auto object = CreateObject<TThreadQueueProbe>(fInstance);
    TRecorder<> threads;
    fProbe.onMessage = [&](const TRef<IBaseMessage>& m) {
        threads.Add(GetCurrentThreadName());
        if (m->GetMessageType() == "fail") throw EMessage("handler failed");
    };
    // The first handler call throws. The queue has to log that and carry on, so that B still
    // arrives as the second entry.
    Dispatcher().PostMessage(object->GetMessageHandle(), Msg("fail"));
    Dispatcher().PostMessage(object->GetMessageHandle(), Msg("B"));
    RunUntilIdle();
    ASSERT_GE(threads.Count(), 2u);
    EXPECT_EQ(threads.Items()[1], "MessageThread TThreadQueueProbe");
    EXPECT_EQ(log.fEntries.Items(), std::vector<std::string>{"handler failed"});
}

TEST_F(InstanceObjectTest, NoDestructorRunsWhileAHandlerRuns) {
    // A counted object whose last outside reference goes is kept by its running
    // handler; an uncounted one freed meanwhile waits for the handler.
    struct Case {
        std::function<TRef<TProbeObject>()> make;
        std::function<void(TRef<TProbeObject>&)> drop;
    };
    // The uncounted case detaches the pointer before Free, because a TRef still holding it would
    // later call _Release on a destroyed object.
    const std::vector<Case> cases = {
        {[&] { return TRef<TProbeObject>(CreateObject<TDefaultQueueProbe>(fInstance)); },
         [](TRef<TProbeObject>& o) { o.Reset(); }},
        {[&] { return TRef<TProbeObject>(CreateObject<TUncountedProbe>(fInstance)); },
         [](TRef<TProbeObject>& o) { o.Detach()->Free(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - &cases[0]);
        auto object = c.make();
        TSignal running, release;
        // Starts as true, so the test fails if the handler never gets to its own check.
        std::atomic<bool> destructorRanDuringHandler{true};
        const int destroyedBefore = fProbe.destroyed;
        // The handler reports that it runs, waits for the release, then yields many times to give
        // the dropping thread a chance to destroy the object too early. The count is read while
        // the handler is still running.
        fProbe.onMessage = [&](const TRef<IBaseMessage>&) {
            running.Set();
            release.Wait();
            for (int i = 0; i < 100; ++i)
                std::this_thread::yield();
            destructorRanDuringHandler = fProbe.destroyed > destroyedBefore;
        };
        Dispatcher().PostMessage(object->GetMessageHandle(), Msg("A"));
        // This has to return while the handler is still waiting, since the release is given
        // further down.
        RunUntilIdle();
        ASSERT_TRUE(running.IsSet());
        // The drop happens on another thread because freeing the uncounted object may block until
        // the handler has ended.
        std::thread dropper([&] { c.drop(object); });
        release.Set();
        dropper.join();
        RunUntilIdle();
        // By now the destructor must have run: one more entry than before this case, so 1 after
        // the first and 2 after the second.
        ASSERT_GE(fProbe.destructorThreads.Count(), static_cast<size_t>(destroyedBefore + 1));
        EXPECT_FALSE(destructorRanDuringHandler);
        // The hook refers to signals and flags that go at the end of this pass, so it must not
        // stay set.
        fProbe.onMessage = nullptr;
    }
}

TEST_F(InstanceObjectTest, ObjectReleasedByItsOwnHandlerIsDestroyedOffItsQueueThread) {
    // Table over the queue kinds: the last reference goes inside the handler.
    struct Case {
        std::function<TRef<TProbeObject>()> make;
    };
    const std::vector<Case> cases = {
        {[&] { return TRef<TProbeObject>(CreateObject<TDefaultQueueProbe>(fInstance)); }},
        {[&] { return TRef<TProbeObject>(CreateObject<TThreadQueueProbe>(fInstance)); }}};
    size_t expected = 0;
    for (const auto& c : cases) {
        TRef<TProbeObject> holder = c.make();
        // Taken before the post because the handler gives up the holder, which is the test's one
        // reference to the object.
        const TMessageHandle handle = holder->GetMessageHandle();
        // From here on the object lives just as long as the queue holds it for the running
        // handler, so its end falls in the queue's own work.
        fProbe.onMessage = [&](const TRef<IBaseMessage>&) { holder.Reset(); };
        Dispatcher().PostMessage(handle, Msg("drop"));
        RunUntilIdle();
        ASSERT_GE(fProbe.destructorThreads.Count(), static_cast<size_t>(++expected));
        // Either way the destructor ran on the dispatcher's thread, never on the
        // thread queue's own (which cannot wait for itself).
        EXPECT_EQ(fProbe.destructorThreads.Items().back(), TMessageDispatcher::kDispatchThreadName);
    }
}
