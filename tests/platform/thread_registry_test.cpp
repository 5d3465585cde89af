#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/thread_registry.h"

using namespace korvandi;

namespace {

std::thread Start(const std::string& iName, std::function<void()> iProc, const std::string& iOwner = "Test") {
    return StartRegisteredThread(std::make_shared<TThreadRecord>(iName, iOwner), std::move(iProc));
}

std::vector<TThreadInfo> Named(const std::string& iName) {
    std::vector<TThreadInfo> result;
    for (const TThreadInfo& info : RegisteredThreads())
        if (info.Name == iName) result.push_back(info);
    return result;
}

} // namespace

// A thread is in the registry from its start to its end, with its name and
// owner; it waits while it sleeps through the clock (with its deadline, or
// none for a wait for work) and is busy otherwise.
TEST(ThreadRegistry, KnowsEachThreadAndWhetherItWaits) {
    TVirtualClock clock(0);
    TScopedClock scoped(clock);
    TEvent work;
    std::promise<void> leave;
    std::shared_future<void> left = leave.get_future().share();
    std::thread thread = Start(
        "Worker",
        [&] {
            Clock().Sleep(40);
            work.WaitFor(TEvent::kInfinite);
            left.wait(); // not a wait of the clock: busy
        },
        "TOwner");
    clock.RunUntilIdle();
    ASSERT_EQ(Named("Worker").size(), 1u);
    EXPECT_EQ(Named("Worker")[0].Owner, "TOwner");
    EXPECT_TRUE(Named("Worker")[0].Waiting);
    EXPECT_EQ(Named("Worker")[0].Deadline, 40u);

    clock.Step(40);
    EXPECT_TRUE(Named("Worker")[0].Waiting);
    EXPECT_EQ(Named("Worker")[0].Deadline, kNoDeadline);
    EXPECT_EQ(BusyThreadCount(), 0);

    work.Set();
    EXPECT_EQ(BusyThreadCount(), 1);
    EXPECT_FALSE(Named("Worker")[0].Waiting);
    EXPECT_THROW(clock.RunUntilIdle(std::chrono::milliseconds(50)), EIdleTimeout);
    leave.set_value();
    thread.join();
    EXPECT_TRUE(Named("Worker").empty());
    EXPECT_EQ(BusyThreadCount(), 0);
}

// Handing work marks the thread busy at that moment, not when it wakes: right
// after the post the count says so, however late the thread runs.
TEST(ThreadRegistry, APostMarksTheWaitingThreadBusyBeforeItWakes) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TEvent work;
    std::mutex gate;
    std::unique_lock held(gate);
    std::thread thread = Start("Receiver", [&] {
        work.WaitFor(TEvent::kInfinite);
        std::lock_guard through(gate); // busy while blocked here
    });
    clock.RunUntilIdle();
    work.Set();
    // Either not woken yet or blocked on the gate: busy in both cases.
    EXPECT_EQ(BusyThreadCount(), 1);
    EXPECT_EQ(DescribeBusyThreads(), "Receiver (Test)");
    held.unlock();
    thread.join();
}

// A wake that comes after the thread read its ticket but before it marks
// itself waiting makes the mark fail, so the thread looks again instead of
// sleeping through its work.
TEST(ThreadRegistry, AWakeBetweenTheLookAndTheMarkIsNotLost) {
    std::shared_ptr<TThreadRecord> record = std::make_shared<TThreadRecord>("Looker", "Test");
    std::promise<uint64_t> ticketRead;
    std::promise<void> woken;
    std::promise<bool> marked;
    std::thread thread = StartRegisteredThread(record, [&] {
        const uint64_t ticket = CurrentThreadRecord()->Ticket();
        ticketRead.set_value(ticket);
        woken.get_future().wait();
        marked.set_value(CurrentThreadRecord()->BeginWait(ticket, kNoDeadline));
    });
    ticketRead.get_future().wait();
    record->Wake();
    woken.set_value();
    EXPECT_FALSE(marked.get_future().get());
    thread.join();
    EXPECT_FALSE(record->Registered());
    EXPECT_EQ(BusyThreadCount(), 0);
}

// Two threads hand work to each other a thousand times and a third is woken
// without any lock (as a renderer wakes its decoder); a single run until idle
// returns only once all of it is done, every time.
TEST(VirtualClock, RunUntilIdleWaitsForWorkThatThreadsHandEachOther) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    constexpr int kRounds = 1000;
    TEvent ping, pong;
    std::atomic<int> pings{0}, pongs{0};
    std::atomic<bool> stop{false};
    std::mutex lockFreeMutex;
    std::condition_variable lockFreeWake;
    std::atomic<int> posted{0}, taken{0};
    std::shared_ptr<TThreadRecord> lockFreeRecord = std::make_shared<TThreadRecord>("LockFree", "Test");

    std::thread a = Start("Ping", [&] {
        while (ping.WaitFor(TEvent::kInfinite) && !stop) {
            ++pings;
            // Each round also wakes the lock-free thread, without its lock.
            posted.fetch_add(1);
            lockFreeRecord->Wake();
            lockFreeWake.notify_one();
            if (pings < kRounds) pong.Set();
        }
    });
    std::thread b = Start("Pong", [&] {
        while (pong.WaitFor(TEvent::kInfinite) && !stop) {
            ++pongs;
            ping.Set();
        }
    });
    std::thread c = StartRegisteredThread(lockFreeRecord, [&] {
        std::unique_lock lock(lockFreeMutex);
        while (!stop) {
            Clock().WaitUntil(lockFreeWake, lock, kNoDeadline, [&] { return stop || taken < posted; });
            while (taken < posted)
                ++taken;
        }
    });
    for (int trial = 0; trial < 3; ++trial) {
        pings = 0;
        pongs = 0;
        ping.Set();
        clock.RunUntilIdle();
        EXPECT_EQ(pings, kRounds) << trial;
        EXPECT_EQ(pongs, kRounds - 1) << trial;
        EXPECT_EQ(taken.load(), posted.load()) << trial;
    }
    stop = true;
    ping.Set();
    pong.Set();
    {
        std::lock_guard lock(lockFreeMutex);
        lockFreeRecord->Wake();
    }
    lockFreeWake.notify_one();
    a.join();
    b.join();
    c.join();
}

// Time moves only at idle points, to each deadline in turn, so each thread
// wakes at its own deadline and what it hands on is done before time moves
// again.
TEST(VirtualClock, StepWakesEachThreadAtItsOwnDeadline) {
    TVirtualClock clock(0);
    TScopedClock scoped(clock);
    std::mutex mutex;
    std::vector<std::string> heard;
    auto note = [&](const std::string& iWhat) {
        std::lock_guard lock(mutex);
        heard.push_back(iWhat + "@" + std::to_string(Clock().Ticks()));
    };
    TEvent relay;
    std::atomic<bool> stop{false};
    std::thread three = Start("Three", [&] {
        for (int i = 0; i < 3; ++i) {
            Clock().Sleep(3);
            note("3");
            relay.Set();
        }
    });
    std::thread five = Start("Five", [&] {
        for (int i = 0; i < 2; ++i) {
            Clock().Sleep(5);
            note("5");
        }
    });
    std::thread relayed = Start("Relayed", [&] {
        while (relay.WaitFor(TEvent::kInfinite) && !stop)
            note("r");
    });
    clock.Step(9);
    EXPECT_EQ(heard, (std::vector<std::string>{"3@3", "r@3", "5@5", "3@6", "r@6", "3@9", "r@9"}));
    EXPECT_EQ(clock.Ticks(), 9u);
    clock.AdvanceTo(12);
    EXPECT_EQ(heard.back(), "5@10");
    EXPECT_EQ(clock.Ticks(), 12u);
    clock.AdvanceTo(5); // in the past: nothing moves
    EXPECT_EQ(clock.Ticks(), 12u);
    EXPECT_EQ(clock.NextDeadline(), kNoDeadline);
    stop = true;
    relay.Set();
    three.join();
    five.join();
    relayed.join();
}

// A thread that never comes to rest fails the test with its name, after the
// real-time limit, instead of letting it go on with a guess.
TEST(VirtualClock, RunUntilIdleNamesTheThreadThatNeverRests) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    std::atomic<bool> stop{false};
    std::thread spinner = Start(
        "Spinner",
        [&] {
            while (!stop)
                std::this_thread::yield();
        },
        "TRunaway");
    try {
        clock.RunUntilIdle(std::chrono::milliseconds(100));
        ADD_FAILURE() << "no failure";
    } catch (const EIdleTimeout& e) {
        EXPECT_NE(e.Message().find("busy: Spinner (TRunaway)"), std::string::npos) << e.Message();
    }
    stop = true;
    spinner.join();
    clock.RunUntilIdle();
}

// The marks do not depend on the virtual clock: under the system clock a
// thread waiting for work counts as waiting too.
TEST(SystemClock, MarksRegisteredThreadsWaiting) {
    TEvent work;
    std::thread thread = Start("SystemWaiter", [&] { work.WaitFor(TEvent::kInfinite); });
    EXPECT_TRUE(WaitUntilAllThreadsWait(std::chrono::seconds(60)));
    ASSERT_EQ(Named("SystemWaiter").size(), 1u);
    EXPECT_TRUE(Named("SystemWaiter")[0].Waiting);
    work.Set();
    thread.join();
    EXPECT_TRUE(Named("SystemWaiter").empty());
}
