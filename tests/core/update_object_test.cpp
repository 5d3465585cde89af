#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/object/update_object.h"
#include "platform/platform.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/test_recorder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr uint32_t cdA = 0x1;
constexpr uint32_t cdB = 0x2;

class TSample : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TSample(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
        // A parameter "silent" makes changes go unannounced.
        if (iArgs.Parameters && !iArgs.Parameters->empty() && (*iArgs.Parameters)[0] == TVariant("silent"))
            SetChangeMessageType("");
    }
    void SetA(int32_t v) { SetIntegerChanged(fA, v, cdA); }
    void SetB(const std::string& v) { SetStringChanged(fB, v, cdB); }
    int32_t GetA() { return GetIntegerLocked(fA); }
    using TUpdateObject::MarkDestroying;
    std::function<void()> onDoEndUpdate;
    std::function<void(TSample&)> onMessage;

protected:
    void DoEndUpdate() override {
        if (onDoEndUpdate) onDoEndUpdate();
    }
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override {
        TUpdateObject::HandleMessage(iMessage);
        if (onMessage) onMessage(*this);
    }

private:
    int32_t fA = 0;
    std::string fB;
};
const TClassInfo TSample::ClassInfo = TClassInfo::Of<TSample>("TSample").Queue(TQueueKind::qkThread);

// An observer that runs in the sender's thread and records "TYPE data" and the thread.
struct TObserver {
    TObserver(IMessageDispatcher& iDispatcher) : dispatcher(iDispatcher) {
        handle = dispatcher.CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                std::string text = m->GetMessageType();
                for (int i = 0; i < m->GetDataCount(); ++i)
                    text += " " + std::to_string(m->GetData(i).AsInteger());
                threads.Add(GetCurrentThreadName()); // first: tests wait on `got`
                got.Add(text);
            },
            true);
    }
    ~TObserver() { dispatcher.DeleteQueue(handle); }
    IMessageDispatcher& dispatcher;
    TMessageHandle handle;
    TRecorder<> got;
    TRecorder<> threads;
};

class UpdateObjectTest : public testing::Test {
protected:
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TSample> fObject = CreateObject<TSample>(fInstance);
    TObserver fObserver{Dispatcher()};
    TObserver fCatchAll{Dispatcher()};
    void SetUp() override {
        fObject->AddObserver(fObserver.handle);
        Dispatcher().SetCatchAll(fCatchAll.handle, true);
    }
    void TearDown() override {
        fObject.Reset();
        RunUntilIdle();
    }
};

const std::string kChangeAB = "CHANGE " + std::to_string(cdA | cdB);

} // namespace

TEST_F(UpdateObjectTest, NestedBracketsAnnounceOnceWithTheUnionOfTheirChanges) {
    const int32_t state = fObject->GetUpdateState();
    fObject->BeginUpdate();
    fObject->BeginUpdate();
    fObject->SetA(5);
    fObject->BeginUpdate();
    fObject->SetB("x");
    fObject->EndUpdate();
    fObject->EndUpdate();
    EXPECT_EQ(fObserver.got.Count(), 0u);
    fObject->EndUpdate();
    EXPECT_EQ(fObserver.got.Items(), std::vector<std::string>{kChangeAB});
    EXPECT_EQ(fCatchAll.got.Items(), std::vector<std::string>{kChangeAB});
    EXPECT_EQ(fObject->GetUpdateState(), state + 1);
    EXPECT_EQ(fObject->GetA(), 5);
}

TEST_F(UpdateObjectTest, UnchangedValuesAndEmptyBracketsAnnounceNothing) {
    fObject->SetA(0);
    fObject->SetB("");
    fObject->BeginUpdate();
    fObject->EndUpdate();
    EXPECT_EQ(fObserver.got.Count(), 0u);
    EXPECT_EQ(fObject->GetUpdateState(), 0);

    fObject->Invalidate();
    EXPECT_EQ(fObserver.got.Items(), std::vector<std::string>{"CHANGE " + std::to_string(cdForceUpdate)});
    EXPECT_EQ(fObject->GetUpdateState(), 1);

    auto silent = TSample::ClassInfo.CreateWithParameters(fInstance, {"silent"});
    auto* s = dynamic_cast<TSample*>(silent.Get());
    s->AddObserver(fObserver.handle);
    s->SetA(1);
    EXPECT_EQ(s->GetUpdateState(), 1); // counted, not announced
    EXPECT_EQ(fObserver.got.Count(), 1u);
}

// An object nobody observes still tells the catch-all receivers, for as long
// as there is one, however often it was set.
TEST_F(UpdateObjectTest, CatchAllReceiversHearObjectsWithoutObservers) {
    auto unobserved = CreateObject<TSample>(fInstance);
    unobserved->SetA(1);
    EXPECT_EQ(fCatchAll.got.Items(), std::vector<std::string>{"CHANGE " + std::to_string(cdA)});
    Dispatcher().SetCatchAll(fCatchAll.handle, true);
    Dispatcher().SetCatchAll(fCatchAll.handle, false);
    unobserved->SetA(2);
    EXPECT_EQ(fCatchAll.got.Count(), 1u);
    Dispatcher().SetCatchAll(fCatchAll.handle, true);
    unobserved->SetB("b");
    EXPECT_EQ(fCatchAll.got.Count(), 2u);
    EXPECT_EQ(fObserver.got.Count(), 0u);
}

TEST_F(UpdateObjectTest, AHandleAddedTwiceHearsTwiceAndGoesWithOneRemove) {
    fObject->AddObserver(fObserver.handle);
    fObject->SetA(1);
    EXPECT_EQ(fObserver.got.Count(), 2u);
    fObject->RemoveObserver(fObserver.handle);
    fObject->RemoveObserver(12345);
    fObject->SetA(2);
    EXPECT_EQ(fObserver.got.Count(), 2u);
    EXPECT_EQ(fCatchAll.got.Count(), 2u); // catch-all receivers hear every change
}

TEST_F(UpdateObjectTest, ChangesOfAHandlerAreAnnouncedAfterItInItsThread) {
    std::atomic<bool> handlerReturned{false};
    fObject->onMessage = [&](TSample& self) {
        self.BeginUpdate(); // nested inside the bracket of the message
        self.SetA(7);
        self.EndUpdate();
        self.SetB("y");
        handlerReturned = fObserver.got.Count() == 0;
    };
    Dispatcher().PostMessage(fObject->GetMessageHandle(), TBaseMessage::Create("EXECUTE", 1));
    RunUntilIdle();
    ASSERT_GE(fObserver.got.Count(), 1u);
    EXPECT_TRUE(handlerReturned);
    EXPECT_EQ(fObserver.got.Items(), std::vector<std::string>{kChangeAB});
    EXPECT_EQ(fObserver.threads.Items()[0], "MessageThread TSample");
}

TEST_F(UpdateObjectTest, QueryUpdateStateIsAnsweredToEveryObserver) {
    fObject->SetA(1);
    fObject->SetA(2);
    Dispatcher().PostMessage(fObject->GetMessageHandle(), TBaseMessage::Create(kMsgQueryUpdateState, 1));
    RunUntilIdle();
    ASSERT_GE(fCatchAll.got.Count(), 3u);
    EXPECT_EQ(fObserver.got.Items().back(), std::string(kMsgUpdateState) + " 2");
    EXPECT_EQ(fCatchAll.got.Items().back(), std::string(kMsgUpdateState) + " 2");
}

TEST_F(UpdateObjectTest, FailedCloseKeepsTheFlagsAndReleasesTheLock) {
    fObject->onDoEndUpdate = [] { throw Exception("close failed"); };
    EXPECT_THROW(fObject->SetA(3), Exception);
    EXPECT_EQ(fObserver.got.Count(), 0u);
    // The lock was released: another thread can take it.
    std::thread([&] {
        fObject->BeginRead();
        fObject->EndRead();
    }).join();
    fObject->onDoEndUpdate = nullptr;
    fObject->SetB("z");
    EXPECT_EQ(fObserver.got.Items(), std::vector<std::string>{kChangeAB});
}

TEST_F(UpdateObjectTest, ADestroyingObjectChangesButNeverAnnounces) {
    fObject->MarkDestroying();
    fObject->SetA(9);
    EXPECT_EQ(fObject->GetA(), 9);
    EXPECT_EQ(fObserver.got.Count(), 0u);
    EXPECT_EQ(fObject->GetUpdateState(), 0);
}

TEST_F(UpdateObjectTest, SharedLockLocksObjectsTogether) {
    auto other = CreateObject<TSample>(fInstance);
    other->SetSharedLock(fObject->GetLock());
    EXPECT_EQ(other->GetLock(), fObject->GetLock());
    // A bracket on one holds off readers of the other.
    fObject->BeginUpdate();
    EXPECT_TRUE(WaitsForRelease(
        [&] {
            other->BeginRead();
            other->EndRead();
        },
        [&] { fObject->EndUpdate(); }));
}

TEST(UpdateObjectIds, IdsAreNeverNegativeAndDiffer) {
    auto instance = TFakeInstance::Create();
    std::set<TObjectID> ids;
    for (int i = 0; i < 200; ++i) {
        auto object = CreateObject<TSample>(instance);
        EXPECT_GE(object->GetObjectID(), 0);
        ids.insert(object->GetObjectID());
    }
    EXPECT_EQ(ids.size(), 200u);
}
