/*
 * Checks three kinds of message queue that differ in the thread that runs their handler:
 * TThreadMessageQueue has a thread of its own, TDefaultMessageQueue is served by the
 * DispatchThread, and TVCLMessageQueue waits until the main thread pumps. A message is posted to
 * the queue's handle through the fake instance's dispatcher and ends in the function given to
 * SetOnMessage. The tests record what arrives and compare it once the threads are idle or the pump
 * has returned. The virtual clock stands still unless a test moves it, which makes delays and
 * timers exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/errors.h"
#include "core/base/main_thread.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/object/message_queue.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/test_recorder.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TRef<IBaseMessage> QueueMsg(const std::string& iType) {
    return TBaseMessage::Create(iType, 7);
}

// Every thread the test starts waits on the virtual clock, which outlives them.
class MessageQueueTest : public testing::Test {
protected:
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }
    // Keep the order of these three. Members are destroyed from the last to the first, so the
    // fixture lets go of the instance while the clock is still in force, then the scope ends, and
    // the clock itself goes last.
    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

} // namespace

TEST_F(MessageQueueTest, ThreadQueueHandlesOnItsOwnNamedThreadInOrder) {
    TThreadMessageQueue queue(fInstance, "TPlaybackControl");
    TRecorder<> got;
    TRecorder<> threads;
    queue.SetOnMessage([&](const TRef<IBaseMessage>& m) {
        threads.Add(GetCurrentThreadName());
        got.Add(m->GetMessageType());
    });
    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i) {
        sent.push_back(std::to_string(i));
        Dispatcher().PostMessage(queue.GetHandle(), QueueMsg(sent.back()));
    }
    RunUntilIdle();
    ASSERT_GE(got.Count(), sent.size());
    EXPECT_EQ(got.Items(), sent);
    EXPECT_EQ(threads.Items().front(), "MessageThread TPlaybackControl");
    EXPECT_NE(threads.Items().front(), GetCurrentThreadName());
}

TEST_F(MessageQueueTest, EMessageIsLoggedAndTheQueueGoesOn) {
    TLogCapture log;
    TDefaultMessageQueue defaultQueue(fInstance, "TOwner");
    TThreadMessageQueue threadQueue(fInstance, "TOwner");
    TRecorder<> got;
    for (TMessageQueue* queue :
         {static_cast<TMessageQueue*>(&defaultQueue), static_cast<TMessageQueue*>(&threadQueue)}) {
        queue->SetOnMessage([&](const TRef<IBaseMessage>& m) {
            // EMessage gets logged with its text, while the plain Exception leaves no entry.
            // Neither stops the queue, so next arrives each time.
            if (m->GetMessageType() == "fail") throw EMessage("x");
            if (m->GetMessageType() == "other") throw Exception("not logged");
            got.Add(m->GetMessageType());
        });
        Dispatcher().PostMessage(queue->GetHandle(), QueueMsg("fail"));
        Dispatcher().PostMessage(queue->GetHandle(), QueueMsg("other"));
        Dispatcher().PostMessage(queue->GetHandle(), QueueMsg("next"));
    }
    RunUntilIdle();
    ASSERT_GE(got.Count(), 2u);
    EXPECT_EQ(log.fEntries.Items(), (std::vector<std::string>{"x", "x"}));
}

TEST_F(MessageQueueTest, QueueWithoutHandlerTakesAndDropsMessages) {
    TRecorder<> got;
    auto record = [&](const TRef<IBaseMessage>& m) { got.Add(m->GetMessageType()); };
    TDefaultMessageQueue defaultQueue(fInstance, "TOwner");
    TDefaultMessageQueue sentinel(fInstance, "TOwner");
    sentinel.SetOnMessage(record);
    Dispatcher().PostMessage(defaultQueue.GetHandle(), QueueMsg("dropped"));
    // The DispatchThread serves default queues in posting order: once the
    // sentinel has its message, the first one has been taken.
    Dispatcher().PostMessage(sentinel.GetHandle(), QueueMsg("sentinel"));
    RunUntilIdle();
    ASSERT_GE(got.Count(), 1u);
    // Set only now that the first message is known to be taken; a handler set earlier could still
    // have recorded dropped.
    defaultQueue.SetOnMessage(record);
    Dispatcher().PostMessage(defaultQueue.GetHandle(), QueueMsg("kept"));
    RunUntilIdle();
    ASSERT_GE(got.Count(), 2u);

    TVCLMessageQueue mainQueue(fInstance, "TForm");
    Dispatcher().PostMessage(mainQueue.GetHandle(), QueueMsg("dropped"));
    ProcessMainThreadMessages();
    mainQueue.SetOnMessage(record);
    Dispatcher().PostMessage(mainQueue.GetHandle(), QueueMsg("kept"));
    ProcessMainThreadMessages();
    EXPECT_EQ(got.Items(), (std::vector<std::string>{"sentinel", "kept", "kept"}));
}

TEST_F(MessageQueueTest, DestroyedThreadQueueHandlesNothingMore) {
    auto queue = std::make_unique<TThreadMessageQueue>(fInstance, "TOwner");
    TSignal running, release;
    std::atomic<int> handled{0};
    queue->SetOnMessage([&](const TRef<IBaseMessage>& m) {
        if (m->GetMessageType() == "block") {
            running.Set();
            release.Wait();
        }
        ++handled;
    });
    const TMessageHandle handle = queue->GetHandle();
    Dispatcher().PostMessage(handle, QueueMsg("block"));
    RunUntilIdle();
    ASSERT_TRUE(running.IsSet());
    Dispatcher().PostMessage(handle, QueueMsg("pending"));
    // The destroyer's reset() empties the unique_ptr, so the loop below needs a pointer of its own
    // to watch the queue.
    TThreadMessageQueue* raw = queue.get();
    std::thread destroyer([&] { queue.reset(); });
    // The destruction waits for the running handler, so the queue stays whole meanwhile.
    while (!raw->Destroying())
        std::this_thread::yield();
    // By now the destruction has begun, so the queue's thread ends after the running handler and
    // leaves pending alone. Released earlier, it could have taken pending first, and handled would
    // be 2.
    release.Set();
    destroyer.join();
    Dispatcher().PostMessage(handle, QueueMsg("late"));
    EXPECT_EQ(handled, 1);
}

TEST_F(MessageQueueTest, MainThreadQueueDrainsWhenPumpedAndByItsPollingTimer) {
    TRecorder<> got;
    auto handler = [&](const TRef<IBaseMessage>& m) { got.Add(m->GetMessageType()); };
    {
        TVCLMessageQueue queue(fInstance, "TForm");
        queue.SetOnMessage(handler);
        std::thread poster([&] {
            for (const char* t : {"a", "b", "c"})
                Dispatcher().PostMessage(queue.GetHandle(), QueueMsg(t));
        });
        poster.join();
        EXPECT_EQ(got.Count(), 0u); // nothing runs until the main thread pumps
        ProcessMainThreadMessages();
        EXPECT_EQ(got.Items(), (std::vector<std::string>{"a", "b", "c"}));
    }

    // A loop that loses every post: only the polling timer drains the queue.
    struct TLossyLoop : IMainThreadLoop, IMainThreadWindow {
        // Keeps the drain function and the polling interval for the test to call and inspect, and
        // hands back a window whose Post does nothing.
        std::unique_ptr<IMainThreadWindow> CreateWindow(std::function<void()> p, uint64_t ms) override {
            proc = std::move(p);
            polling = ms;
            return std::unique_ptr<IMainThreadWindow>(new TWindowRef);
        }
        struct TWindowRef : IMainThreadWindow {
            void Post() override {}
            bool PostPending() override { return false; }
            void PollAt(uint64_t) override {}
        };
        void Post() override {}
        bool PostPending() override { return false; }
        void PollAt(uint64_t) override {}
        std::function<void()> proc;
        uint64_t polling = 0;
    } lossy;
    SetMessageQueuePolling(true);
    SetMainThreadLoop(&lossy);
    {
        TVCLMessageQueue queue(fInstance, "TForm");
        // The queue took its loop and its polling setting when it was constructed, so both globals
        // can go back at once and do not leak into queues made later.
        SetMainThreadLoop(nullptr);
        SetMessageQueuePolling(false);
        queue.SetOnMessage(handler);
        EXPECT_EQ(lossy.polling, 1000u);
        for (const char* t : {"d", "e"})
            Dispatcher().PostMessage(queue.GetHandle(), QueueMsg(t));
        // A single tick has to empty the queue and not just take one message: d and e both arrive
        // from this one call.
        lossy.proc(); // the timer's tick
        EXPECT_EQ(got.Items(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    }

    // The built-in loop's polling timer runs on the process clock.
    SetMessageQueuePolling(true);
    TVCLMessageQueue queue(fInstance, "TForm");
    SetMessageQueuePolling(false);
    // Nothing is posted to this queue, so the counts come from the timer alone: 0 while the clock
    // stands still, and 1 for the tick once the 1000 ms are over.
    EXPECT_EQ(ProcessMainThreadMessages(), 0);
    fClock.Advance(1000);
    EXPECT_EQ(ProcessMainThreadMessages(), 1);
}

TEST_F(MessageQueueTest, AMinuteOfDelayedMessagesAndThreadLoopsRunsOnTheVirtualClock) {
    TVirtualClock& clock = fClock;
    IMessageDispatcher& dispatcher = Dispatcher();
    TRecorder<> got;
    TThreadMessageQueue queue(fInstance, "TOwner");
    queue.SetOnMessage([&](const TRef<IBaseMessage>& m) { got.Add(m->GetMessageType()); });
    std::vector<uint64_t> loopTicks;
    std::atomic<size_t> loopCount{0};
    TSimpleThread* loopThread = nullptr;
    TSignal loopReady;
    TSimpleThread loop(
        true,
        [&] {
            loopReady.Wait();
            while (!loopThread->Terminated()) {
                loopThread->Sleep(100);
                // Termination ends a sleep early. Without this second look the last turn could
                // record a tick off the 100 ms step and break the check of the gaps below.
                if (!loopThread->Terminated()) {
                    loopTicks.push_back(clock.Ticks());
                    loopCount.fetch_add(1, std::memory_order_relaxed);
                }
            }
        },
        "Loop", "Test");
    loopThread = &loop;
    std::vector<std::string> sent;
    // Posted in reverse, from 60 s down to 1 s, so the right order can come only from the due
    // times. The clock stands still meanwhile, so the delays all count from the same tick. sent is
    // filled from the front and ends up ascending.
    for (int second = 60; second >= 1; --second) {
        dispatcher.PostMessageDelayed(queue.GetHandle(), second * 1000, QueueMsg(std::to_string(second)));
        sent.insert(sent.begin(), std::to_string(second));
    }
    const uint64_t start = clock.Ticks();
    const auto realStart = std::chrono::steady_clock::now();
    loop.Start();
    loopReady.Set();
    // From deadline to deadline, each an idle point.
    clock.AdvanceTo(start + 60000);
    // After this the loop thread has ended, so loopTicks, a plain vector, can be read without a
    // lock.
    loop.TerminateAndWait();
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart)
            .count();
    EXPECT_EQ(got.Items(), sent);
    EXPECT_GE(clock.Ticks() - start, 60000u);
    // 60000 ms in steps of 100 ms give 600 ticks.
    ASSERT_GE(loopTicks.size(), 600u);
    for (size_t i = 1; i < loopTicks.size(); ++i)
        ASSERT_EQ(loopTicks[i] - loopTicks[i - 1], 100u) << i;
    // Real time goes into the test report only; nothing is asserted on it, as it depends on the
    // machine.
    RecordProperty("RealMilliseconds", std::to_string(realMs));
}
