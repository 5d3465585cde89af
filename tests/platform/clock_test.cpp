#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/platform.h"

using namespace korvandi;

namespace {

constexpr double kMsPerDay = 86'400'000.0;

} // namespace

TEST(VirtualClock, DrivesTickCountAndNow) {
    TVirtualClock clock(5000, 46000.25);
    TScopedClock scoped(clock);
    EXPECT_EQ(GetTickCount64(), 5000u);
    EXPECT_DOUBLE_EQ(Now(), 46000.25);

    clock.Advance(90'000);
    EXPECT_EQ(GetTickCount64(), 95'000u);
    EXPECT_NEAR(Now(), 46000.25 + 90'000 / kMsPerDay, 1e-9);

    // Setting the date moves no ticks; later advances move both again.
    clock.SetNow(45000.0);
    EXPECT_EQ(GetTickCount64(), 95'000u);
    clock.Advance(1);
    EXPECT_NEAR(Now(), 45000.0 + 1 / kMsPerDay, 1e-9);

    // A million small steps add up without drift.
    for (int i = 0; i < 1'000'000; ++i)
        clock.Advance(1);
    EXPECT_NEAR(Now(), 45000.0 + 1'000'001 / kMsPerDay, 1e-9);
}

TEST(VirtualClock, ScopedClockRestoresTheSystemClock) {
    {
        TVirtualClock clock(7);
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
    std::thread waiter([&] {
        signalled = event.WaitFor(60'000);
        wokeAt = GetTickCount64();
    });
    ASSERT_TRUE(clock.AdvanceToNextDeadline(1));
    waiter.join();
    EXPECT_FALSE(signalled);
    EXPECT_EQ(wokeAt, start + 60'000);
    EXPECT_EQ(clock.WaitingCount(), 0);
}

TEST(VirtualClock, SettleBarrierStepsThroughDeadlinesInOrder) {
    TVirtualClock clock(0);
    TScopedClock scoped(clock);
    TEvent stop(true);
    std::vector<uint64_t> sleeperWakes;
    std::thread sleeper([&] {
        for (int i = 0; i < 3; ++i) {
            Clock().Sleep(100);
            sleeperWakes.push_back(GetTickCount64());
        }
    });
    bool stopSeen = false;
    std::thread idler([&] { stopSeen = stop.WaitFor(TEvent::kInfinite); });

    // The idler waits without a deadline: it counts as settled but never
    // decides where time jumps to.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(clock.AdvanceToNextDeadline(2)) << i;
    sleeper.join();
    EXPECT_EQ(sleeperWakes, (std::vector<uint64_t>{100, 200, 300}));

    EXPECT_FALSE(clock.AdvanceToNextDeadline(1)) << "only a wait without deadline is left";
    stop.Set();
    idler.join();
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(GetTickCount64(), 300u);
}

// A thread that wakes to work must begin a new wait to sleep again; a wait
// that ends at once (its deadline passed, or nothing to wait for) is none.
TEST(VirtualClock, CountsTheWaitsBegun) {
    TVirtualClock clock(0);
    TScopedClock scoped(clock);
    EXPECT_EQ(clock.WaitsBegun(), 0u);
    TEvent set(true, true);
    EXPECT_TRUE(set.WaitFor(100));
    Clock().Sleep(0);
    EXPECT_EQ(clock.WaitsBegun(), 0u);
    std::thread sleeper([] {
        Clock().Sleep(10);
        Clock().Sleep(10);
    });
    for (uint64_t begun = 1; begun <= 2; ++begun) {
        ASSERT_TRUE(clock.AdvanceToNextDeadline(1));
        EXPECT_GE(clock.WaitsBegun(), begun);
    }
    sleeper.join();
    EXPECT_EQ(clock.WaitsBegun(), 2u);
    EXPECT_EQ(clock.WaitingCount(), 0);
}

TEST(VirtualClock, BarrierGivesUpWhenTooFewThreadsWait) {
    TVirtualClock clock;
    EXPECT_FALSE(clock.AdvanceToNextDeadline(1, 0));
    EXPECT_EQ(clock.Ticks(), 1000u);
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
    EXPECT_EQ(clock.Ticks(), 1000u);
}

TEST(SystemClock, TimedWaitExpiresOnTheMonotonicClock) {
    TEvent event;
    const uint64_t start = GetTickCount64();
    EXPECT_FALSE(event.WaitFor(5));
    const uint64_t waited = GetTickCount64() - start;
    EXPECT_GE(waited, 5u);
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
    const std::string savedTZ = saved ? saved : "";
    TSystemClock clock;

    setenv("TZ", "UTC0", 1);
    tzset();
    const double utc = clock.Now();
    const double expected = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    EXPECT_NEAR(utc, expected, 2.0 / 86400);

    setenv("TZ", "EAT-3", 1); // three hours east of Greenwich, no daylight saving
    tzset();
    EXPECT_NEAR(clock.Now() - utc, 3.0 / 24, 2.0 / 86400);

    if (saved)
        setenv("TZ", savedTZ.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
