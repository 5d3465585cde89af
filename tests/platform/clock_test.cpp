/*
 * Checks the virtual and the system clock through GetTickCount64, Now and the waits of TEvent. The
 * virtual tests install a TVirtualClock with a TScopedClock, start registered threads that sleep
 * or wait on it, and move time from the test's own thread. The system tests run in real time and
 * so compare within tolerances.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/day_constants.h"
#include "platform/platform.h"

using namespace korvandi;

TEST(VirtualClock, DrivesTickCountAndNow) {
    TVirtualClock clock(5000, 46000.25);
    TScopedClock scoped(clock);
    EXPECT_EQ(GetTickCount64(), 5000u);
    EXPECT_DOUBLE_EQ(Now(), 46000.25);

    clock.Advance(90'000);
    EXPECT_EQ(GetTickCount64(), 95'000u);
    // 90 seconds are about 0.00104 of a day. The tolerance of 1e-9 day is under 0.1 ms, so even
    // one lost tick would show.
    EXPECT_NEAR(Now(), 46000.25 + 90'000.0 / kMillisecondsPerDay, 1e-9);

    // Setting the date moves no ticks; later advances move both again.
    clock.SetNow(45000.0);
    EXPECT_EQ(GetTickCount64(), 95'000u);
    clock.Advance(1);
    EXPECT_NEAR(Now(), 45000.0 + 1.0 / kMillisecondsPerDay, 1e-9);

    // A million small steps add up without drift.
    for (int i = 0; i < 1'000'000; ++i)
        clock.Advance(1);
    EXPECT_NEAR(Now(), 45000.0 + 1'000'001.0 / kMillisecondsPerDay, 1e-9);
}

TEST(VirtualClock, ScopedClockRestoresTheSystemClock) {
    {
        TVirtualClock clock(7);
        // Declared after the clock, so it is destroyed first and the system clock is back before
        // the virtual one goes away.
        TScopedClock scoped(clock);
        EXPECT_EQ(&Clock(), &clock);
    }
    EXPECT_NE(dynamic_cast<TSystemClock*>(&Clock()), nullptr);
}

TEST(VirtualClock, SixtySecondWaitEndsAtOnceOnTheNextDeadline) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TEvent event;
    const uint64_t start = GetTickCount64();
    bool signalled = true;
    uint64_t wokeAt = 0;
    std::thread waiter = StartRegisteredThread(std::make_shared<TThreadRecord>("Waiter", "Test"), [&] {
        signalled = event.WaitFor(60'000);
        wokeAt = GetTickCount64();
    });
    clock.Step(60'000);
    // The join must come before the checks: signalled and wokeAt are plain variables written by
    // the waiter.
    waiter.join();
    EXPECT_FALSE(signalled);
    EXPECT_EQ(wokeAt, start + 60'000);
    EXPECT_EQ(clock.NextDeadline(), kNoDeadline); // the wait left the clock
}

TEST(VirtualClock, StepsThroughDeadlinesInOrder) {
    TVirtualClock clock(0);
    TScopedClock scoped(clock);
    TEvent stop(true);
    std::vector<uint64_t> sleeperWakes;
    std::thread sleeper = StartRegisteredThread(std::make_shared<TThreadRecord>("Sleeper", "Test"), [&] {
        for (int i = 0; i < 3; ++i) {
            Clock().Sleep(100);
            sleeperWakes.push_back(GetTickCount64());
        }
    });
    bool stopSeen = false;
    std::thread idler = StartRegisteredThread(std::make_shared<TThreadRecord>("Idler", "Test"),
                                              [&] { stopSeen = stop.WaitFor(TEvent::kInfinite); });

    // The idler waits without a deadline: it counts as idle but never
    // decides where time jumps to.
    clock.Step(300);
    sleeper.join();
    // Each sleep starts at the tick where the last one ended. A single jump to 300 would have put
    // 300 in the first entry.
    EXPECT_EQ(sleeperWakes, (std::vector<uint64_t>{100, 200, 300}));
    EXPECT_EQ(clock.NextDeadline(), kNoDeadline) << "only a wait without deadline is left";
    // The idler has no deadline, so without this its join would never return.
    stop.Set();
    idler.join();
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(GetTickCount64(), 300u);
}

TEST(Event, AutoResetIsConsumedByOneWaitManualResetStays) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TEvent autoReset(false, true);
    EXPECT_TRUE(autoReset.WaitFor(0));
    EXPECT_FALSE(autoReset.WaitFor(0));

    TEvent manual(true);
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(0));
    // A wait of 0 only polls, so the ticks still stand where a default-constructed clock starts.
    EXPECT_EQ(clock.Ticks(), 1000u);
}

TEST(SystemClock, TimedWaitExpiresOnTheMonotonicClock) {
    TEvent event;
    const uint64_t start = GetTickCount64();
    EXPECT_FALSE(event.WaitFor(5));
    const uint64_t waited = GetTickCount64() - start;
    EXPECT_GE(waited, 5u);
    // The upper bound is loose because a loaded machine may wake the thread late.
    EXPECT_LT(waited, 5000u);
    event.Set();
    EXPECT_TRUE(event.WaitFor(TEvent::kInfinite));
}

TEST(SystemClock, ConcurrentTickReadersNeverSeeTimeGoBack) {
    std::vector<std::thread> readers;
    std::vector<int> backwards(4, 0);
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            uint64_t last = GetTickCount64();
            for (int i = 0; i < 100'000; ++i) {
                const uint64_t now = GetTickCount64();
                // Equal readings are fine, as many reads fall within one millisecond. Each thread
                // counts in its own element, read only after the joins.
                if (now < last) ++backwards[r];
                last = now;
            }
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(backwards, std::vector<int>(4, 0));
}

// Now() is local time: switching the time zone moves it by the zone's offset.
TEST(SystemClock, NowIsLocalTimeAsDaysSince1899) {
    const char* saved = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string savedTZ = saved ? saved : "";
    TSystemClock clock;

    setenv("TZ", "UTC0", 1);
    tzset();
    const double utc = clock.Now();
    // 25569 is the day number of 1 January 1970 counted from 30 December 1899. std::time drops the
    // fraction of a second, hence the two-second tolerance.
    const double expected = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    EXPECT_NEAR(utc, expected, 2.0 / 86400);

    setenv("TZ", "EAT-3", 1); // three hours east of Greenwich, no daylight saving
    tzset();
    EXPECT_NEAR(clock.Now() - utc, 3.0 / 24, 2.0 / 86400);

    if (saved)
        setenv("TZ", savedTZ.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to reread TZ, or later tests in this process could keep the changed zone.
    tzset();
}
