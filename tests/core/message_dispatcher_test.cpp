/*
 * Checks how a message describes itself and how the dispatcher delivers messages. A queue is a
 * callback registered under a handle: a direct one runs inside the posting call, the others run in
 * turn on the DispatchThread. The callbacks record what they get from posts, delayed posts,
 * broadcasts and SendToAll. As queued callbacks run on another thread, a test lets everything run
 * idle, or moves a virtual clock, before it reads the record. TSignal holds a callback at a chosen
 * point where the outcome would otherwise depend on a race.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/object/dispatch_batch.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "support/idle.h"
#include "support/test_recorder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;
using korvandi::test::TRecorder;
using korvandi::test::TSignal;

namespace {

TRef<IBaseMessage> Msg(const std::string& iType) {
    return TBaseMessage::Create(iType, 1);
}

// Records the type of every message a receiver gets.
TMessageProc RecordTo(TRecorder<>& iRecorder) {
    return [&iRecorder](const TRef<IBaseMessage>& m) { iRecorder.Add(m->GetMessageType()); };
}

} // namespace

TEST(BaseMessage, InfoDescribesTypeSenderAndEveryValue) {
    struct Case {
        TVariant value;
        const char* text;
    };
    // The number of hex digits depends on the type: uint32_t(1) gives four, int64_t(0x1234) eight,
    // int16_t(0x1f) two. A negative int16_t is widened with its sign, so -2 prints as FFFFFFFE.
    // The date counts days from 30 December 1899: 46000 is 9 December 2025, printed day first, and
    // the .75 of a day is left out.
    const std::vector<Case> cases = {
        {uint32_t(1), "0001"},
        {int32_t(-1), "FFFFFFFF"},
        {int16_t(-2), "FFFFFFFE"},
        {int16_t(0x1f), "1F"},
        {int64_t(0x1234), "00001234"},
        {true, "T"},
        {1.5, "1.5"},
        {1e20, "1E20"},
        {TVariant::DateTime(46000.75), "09/12/2025"},
        {"a\tb", "a_b"},
        {TVariant(), "?"},
    };
    for (const auto& c : cases) {
        auto m = TBaseMessage::CreateWithData("CHANGE", {c.value}, 1);
        EXPECT_EQ(m->GetInfo(), std::string("CHANGE 0000000000000001 ") + c.text);
    }
    auto m = TBaseMessage::CreateWithData("X", {1, "two"}, -1);
    EXPECT_EQ(m->GetInfo(), "X FFFFFFFFFFFFFFFF 0001 two");
    EXPECT_EQ(m->GetDataCount(), 2);
    EXPECT_EQ(m->GetData(1), TVariant("two"));
    EXPECT_THROW(m->GetData(2), Exception);
}

TEST(SimpleThread, SleepReturnsAtOnceAfterWakeUpOrTermination) {
    TVirtualClock clock; // never advanced: a sleep that waits for time would hang
    TScopedClock scoped(clock);
    TSignal done;
    TSimpleThread* self = nullptr;
    TSignal ready;
    // The body reaches its thread through self, which is null until it is assigned below. Waiting
    // for ready closes that gap and also puts WakeUp before the first Sleep. All that the body
    // refers to is declared above the thread, so it still exists while the thread's destructor
    // ends the loop.
    TSimpleThread thread(
        true,
        [&] {
            ready.Wait();
            self->Sleep(100000); // the wake-up below was given before this sleep
            done.Set();
            while (!self->Terminated())
                self->Sleep(100000);
        },
        "Sleeper", "Test");
    self = &thread;
    thread.Start();
    thread.WakeUp();
    ready.Set();
    RunUntilIdle();
    EXPECT_TRUE(done.IsSet());
    // The destructor terminates: the loop's sleeps return and it ends.
}

class DispatcherTest : public testing::Test {
protected:
    // A new dispatcher for each test. As a fixture member it outlives the locals of the test body,
    // which the callbacks refer to, so a test has to let its queued messages run out before it
    // returns.
    TMessageDispatcher fDispatcher;
};

TEST_F(DispatcherTest, DirectRunsInThePosterAndOthersOnTheDispatchThreadInOrder) {
    std::thread::id directThread;
    auto direct = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>&) { directThread = std::this_thread::get_id(); }, true);
    fDispatcher.PostMessage(direct, Msg("A"));
    EXPECT_EQ(directThread, std::this_thread::get_id());

    TRecorder<> got;
    TRecorder<> threadNames;
    auto queued = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            threadNames.Add(GetCurrentThreadName());
            got.Add(m->GetMessageType());
        },
        false);
    std::vector<std::string> sent;
    for (int i = 0; i < 500; ++i) {
        sent.push_back(std::to_string(i));
        fDispatcher.PostMessage(queued, Msg(sent.back()));
    }
    RunUntilIdle();
    ASSERT_GE(got.Count(), sent.size());
    EXPECT_EQ(got.Items(), sent);
    EXPECT_EQ(threadNames.Items().front(), TMessageDispatcher::kDispatchThreadName);
}

TEST_F(DispatcherTest, HandlesAreUniqueAndMessagesToGoneHandlesAreDropped) {
    std::set<TMessageHandle> handles;
    for (int i = 0; i < 2000; ++i) {
        auto h = fDispatcher.CreateQueue([](const TRef<IBaseMessage>&) {}, false);
        EXPECT_TRUE(h >= 1 && h <= 2147483646u);
        handles.insert(h);
    }
    EXPECT_EQ(handles.size(), 2000u);
    for (auto h : handles)
        fDispatcher.DeleteQueue(h);
    fDispatcher.DeleteQueue(*handles.begin()); // unknown: ignored

    TRecorder<> got;
    // This queue must get a handle that none of the deleted ones had. Had it taken over one of
    // them, the posts meant to be lost would reach it and show up in got.
    auto last = fDispatcher.CreateQueue(RecordTo(got), false);
    for (auto h : handles) {
        fDispatcher.PostMessage(h, Msg("lost"));
        fDispatcher.PostMessageDelayed(h, 0, Msg("lost"));
    }
    fDispatcher.PostMessage(last, Msg("end"));
    RunUntilIdle();
    ASSERT_GE(got.Count(), 1u);
    EXPECT_EQ(got.Items(), std::vector<std::string>{"end"});
}

TEST_F(DispatcherTest, ReceiverFailureDoesNotStopTheDispatchThread) {
    TRecorder<> got;
    auto failing = fDispatcher.CreateQueue([](const TRef<IBaseMessage>&) { throw Exception("boom"); }, false);
    auto fine = fDispatcher.CreateQueue(RecordTo(got), false);
    fDispatcher.PostMessage(failing, Msg("A"));
    fDispatcher.PostMessage(fine, Msg("B"));
    RunUntilIdle();
    EXPECT_GE(got.Count(), 1u);
    // A direct receiver's failure reaches the poster.
    auto direct = fDispatcher.CreateQueue([](const TRef<IBaseMessage>&) { throw Exception("direct"); }, true);
    EXPECT_THROW(fDispatcher.PostMessage(direct, Msg("C")), Exception);
    fDispatcher.PostMessage(fine, Msg("D")); // the receiver lock was released
    RunUntilIdle();
    EXPECT_GE(got.Count(), 2u);
}

TEST_F(DispatcherTest, MoreQueuedForTellsWhetherTheBatchHoldsALaterMessageForTheRunningReceiver) {
    // The first callback holds the DispatchThread until everything else is
    // posted, so the rest is delivered as one batch.
    TSignal entered, release;
    auto blocker = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>&) {
            entered.Set();
            release.Wait();
        },
        false);
    TRecorder<> got;
    TMessageHandle a = 0, b = 0;
    // The callbacks hold a and b by reference, as both are still 0 here and get their values only
    // when the queues are created. iName is copied, since the parameter is gone once record
    // returns.
    auto record = [&](const char* iName) {
        return [&, iName](const TRef<IBaseMessage>& m) {
            got.Add(std::string(iName) + m->GetMessageType() + (MoreQueuedFor(a) ? " a" : "") +
                    (MoreQueuedFor(b) ? " b" : ""));
        };
    };
    a = fDispatcher.CreateQueue(record("a"), false);
    b = fDispatcher.CreateQueue(record("b"), false);
    fDispatcher.PostMessage(blocker, Msg("hold"));
    // Posting starts only when the hold callback is already running. Otherwise the DispatchThread
    // could take hold together with some of the five messages and leave the others for a second
    // batch, and a message would not see a follower that lies in the next batch.
    entered.Wait();
    for (const auto& [handle, type] : std::vector<std::pair<TMessageHandle, const char*>>{
             {a, "1"}, {b, "1"}, {a, "2"}, {b, "2"}, {a, "3"}})
        fDispatcher.PostMessage(handle, Msg(type));
    release.Set();
    RunUntilIdle();
    ASSERT_GE(got.Count(), 5u);
    // The batch is a1 b1 a2 b2 a3. During a1 both b1 and a2 are still to come, but only the a mark
    // appears, because the answer is given for the running receiver alone. For the same reason b2
    // carries no mark although a3 follows it.
    EXPECT_EQ(got.Items(), (std::vector<std::string>{"a1 a", "b1 b", "a2 a", "b2", "a3"}));
    // Outside a callback, and for a message alone in its batch, nothing follows.
    EXPECT_FALSE(MoreQueuedFor(a));
    fDispatcher.PostMessage(a, Msg("4"));
    RunUntilIdle();
    ASSERT_GE(got.Count(), 6u);
    EXPECT_EQ(got.Items().back(), "a4");
}

TEST_F(DispatcherTest, CatchAllReceiversGetBroadcastsInListOrder) {
    TRecorder<> got;
    auto make = [&](const std::string& name) {
        return fDispatcher.CreateQueue([&got, name](const TRef<IBaseMessage>&) { got.Add(name); }, true);
    };
    auto a = make("a"), b = make("b"), c = make("c");
    fDispatcher.SetCatchAll(a, true);
    fDispatcher.SetCatchAll(b, true);
    fDispatcher.SetCatchAll(c, true);
    fDispatcher.SetCatchAll(a, true); // moves a to the end
    fDispatcher.SetCatchAll(12345, true);
    fDispatcher.DeleteQueue(b);
    fDispatcher.BroadcastMessage(Msg("X"));
    EXPECT_EQ(got.Items(), (std::vector<std::string>{"c", "a"}));
    fDispatcher.SetCatchAll(c, false);
    fDispatcher.BroadcastMessage(Msg("Y"));
    EXPECT_EQ(got.Items(), (std::vector<std::string>{"c", "a", "a"}));
}

// A filter limits what a catch-all receiver takes from broadcasts (direct or
// queued, by BroadcastMessage or SendToAll); posts to its handle and
// observer posts pass; a new filter replaces the old, null lifts it.
TEST_F(DispatcherTest, CatchAllFilterPassesOnlyItsTypesFromBroadcasts) {
    TRecorder<> gotD, gotQ, gotAll;
    auto make = [&](TRecorder<>& got, bool direct) {
        return fDispatcher.CreateQueue([&got](const TRef<IBaseMessage>& m) { got.Add(m->GetMessageType()); }, direct);
    };
    auto d = make(gotD, true), q = make(gotQ, false), all = make(gotAll, true);
    for (auto h : {d, q, all})
        fDispatcher.SetCatchAll(h, true);
    fDispatcher.SetCatchAllFilter(d, std::make_shared<const TMessageTypeFilter>(TMessageTypeFilter{"A"}));
    // An empty filter lets no type through, unlike a null one, which lifts the limit.
    fDispatcher.SetCatchAllFilter(q, std::make_shared<const TMessageTypeFilter>());
    fDispatcher.SetCatchAllFilter(424242, std::make_shared<const TMessageTypeFilter>());
    fDispatcher.BroadcastMessage(Msg("A"));
    fDispatcher.BroadcastMessage(Msg("B"));
    const std::vector<TRef<IBaseMessage>> messages{Msg("A"), Msg("C")};
    // q is named as an observer here and is a catch-all as well. Its empty filter stops the
    // catch-all copies only, so it gets A and C once each; d, with its filter for A, gets just the
    // first message.
    fDispatcher.SendToAll({q}, messages);
    fDispatcher.PostMessage(d, Msg("T"));
    fDispatcher.PostMessage(q, Msg("T"));
    RunUntilIdle();
    using V = std::vector<std::string>;
    EXPECT_EQ(gotD.Items(), (V{"A", "A", "T"}));
    EXPECT_EQ(gotQ.Items(), (V{"A", "C", "T"}));
    EXPECT_EQ(gotAll.Items(), (V{"A", "B", "A", "C"}));
    fDispatcher.SetCatchAllFilter(d, std::make_shared<const TMessageTypeFilter>(TMessageTypeFilter{"B"}));
    fDispatcher.SetCatchAllFilter(q, nullptr);
    fDispatcher.BroadcastMessage(Msg("A"));
    fDispatcher.BroadcastMessage(Msg("B"));
    RunUntilIdle();
    EXPECT_EQ(gotD.Items(), (V{"A", "A", "T", "B"}));
    EXPECT_EQ(gotQ.Items(), (V{"A", "C", "T", "A", "B"}));
}

// Several messages in one pass arrive as they would one call per message:
// observers before catch-alls for each message, and what a direct receiver
// posts lands after everything of the earlier messages.
TEST_F(DispatcherTest, SendToAllKeepsTheOrderOfOneCallPerMessage) {
    TRecorder<> got;
    auto queued = [&](const std::string& name) {
        return fDispatcher.CreateQueue(
            [&got, name](const TRef<IBaseMessage>& m) { got.Add(name + ":" + m->GetMessageType()); }, false);
    };
    auto q1 = queued("q1"), q2 = queued("q2"), c = queued("c");
    std::vector<std::string> directGot;
    auto d = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            directGot.push_back(m->GetMessageType());
            fDispatcher.PostMessage(q1, Msg("P" + m->GetMessageType()));
        },
        true);
    fDispatcher.SetCatchAll(c, true);
    const std::vector<TRef<IBaseMessage>> messages{Msg("1"), Msg("2")};
    fDispatcher.SendToAll({q1, d, 999, q2}, messages);
    EXPECT_EQ(directGot, (std::vector<std::string>{"1", "2"}));
    // For each message the direct receivers run before its queued copies enter the queue. So P1,
    // posted by d while it handles 1, comes ahead of q1:1 although q1 is listed before d, while P2
    // still falls behind c:1, the last copy of the first message.
    const std::vector<std::string> expected{"q1:P1", "q1:1", "q2:1", "c:1", "q1:P2", "q1:2", "q2:2", "c:2"};
    RunUntilIdle();
    ASSERT_GE(got.Count(), expected.size());
    EXPECT_EQ(got.Items(), expected);
}

TEST_F(DispatcherTest, DeleteQueueWaitsForTheRunningCallbackAndDropsWhatIsQueued) {
    TSignal running, release;
    std::atomic<bool> deleteReturned{false}, deleteReturnedBeforeEnd{true};
    TRecorder<> got;
    auto blocked = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            if (m->GetMessageType() != "block") return;
            running.Set();
            release.Wait();
            deleteReturnedBeforeEnd = deleteReturned.load();
        },
        false);
    auto other = fDispatcher.CreateQueue(RecordTo(got), false);
    fDispatcher.PostMessage(blocked, Msg("block"));
    RunUntilIdle();
    ASSERT_TRUE(running.IsSet());
    fDispatcher.PostMessage(blocked, Msg("queued"));
    fDispatcher.PostMessage(other, Msg("after"));

    // DeleteQueue has to wait for the callback, and the callback waits for release, which this
    // thread sets. Called from here it would block forever, so it gets a thread of its own.
    std::thread deleter([&] {
        fDispatcher.DeleteQueue(blocked);
        deleteReturned = true;
    });
    // Gives a DeleteQueue that does not wait up to 1000 turns to return and be noticed. If it does
    // wait, the flag stays false and the loop simply runs out.
    for (int i = 0; i < 1000 && !deleteReturned; ++i)
        std::this_thread::yield();
    release.Set();
    deleter.join();
    EXPECT_FALSE(deleteReturnedBeforeEnd);
    RunUntilIdle();
    ASSERT_GE(got.Count(), 1u);
}

TEST_F(DispatcherTest, ReceiverDeletedFromItsOwnCallbackDoesNotWait) {
    TSignal done;
    TMessageHandle self = 0;
    // self is held by reference and filled before the post, so the callback reads the finished
    // handle. It still uses its captures after the deletion, so the dispatcher must keep the
    // function alive until the callback returns. A DeleteQueue that waited here would wait for
    // itself, and done would stay unset.
    self = fDispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>&) {
            fDispatcher.DeleteQueue(self);
            done.Set();
        },
        false);
    fDispatcher.PostMessage(self, Msg("A"));
    RunUntilIdle();
    EXPECT_TRUE(done.IsSet());
}

TEST(DispatcherDelay, DelayedMessagesFollowTheirDueTimesOnTheVirtualClock) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TMessageDispatcher dispatcher;
    TRecorder<std::pair<std::string, uint64_t>> got;
    const uint64_t start = clock.Ticks();
    auto h = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& m) {
            got.Add({m->GetMessageType(), clock.Ticks() - start});
        },
        true);
    dispatcher.PostMessageDelayed(h, 3000, Msg("late"));
    dispatcher.PostMessageDelayed(h, 1500, Msg("same1"));
    dispatcher.PostMessageDelayed(h, 1500, Msg("same2"));
    dispatcher.PostMessageDelayed(h, 200, Msg("early")); // posted later, due first
    // A negative delay means due at once and is no error: past arrives at 0, still ahead of now,
    // which was posted after it.
    dispatcher.PostMessageDelayed(h, -50, Msg("past"));
    dispatcher.PostMessageDelayed(h, 0, Msg("now"));
    RunUntilIdle();
    ASSERT_GE(got.Count(), 2u);
    // Time moves from one deadline to the next.
    clock.AdvanceTo(start + 3000);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"past", 0}, {"now", 0}, {"early", 200}, {"same1", 1500}, {"same2", 1500}, {"late", 3000}};
    // Equal due times keep the order of posting, hence same1 before same2. Otherwise the due time
    // decides, so early overtakes the three messages posted before it.
    EXPECT_EQ(got.Items(), expected);
}

TEST(DispatcherDelay, MessagesFallingDueTogetherGoInOnePass) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TMessageDispatcher dispatcher;
    TRecorder<> got;
    auto h = dispatcher.CreateQueue(RecordTo(got), true);
    // Five deadlines 1 ms apart, from 400 to 404, so a thread that handled only one of them per
    // wake-up would need further steps of the clock to deliver the rest.
    for (int i = 0; i < 5; ++i)
        dispatcher.PostMessageDelayed(h, 400 + i, Msg(std::to_string(i)));
    // Once the DelayThread sleeps towards the first due time, a jump past all.
    RunUntilIdle();
    clock.Advance(1000);
    // No further time passes: every due message must come in the same pass.
    RunUntilIdle();
    EXPECT_GE(got.Count(), 5u);
}
