#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "core/base/mutex.h"
#include "support/test_signal.h"

using namespace korvandi;
using korvandi::test::TSignal;

TEST(Mutex, HolderReentersBothSidesAndMustLeaveEach) {
    for (auto lock : {TMutex::Create(), TRWMutex::Create()}) {
        EXPECT_TRUE(lock->BeginWrite());
        lock->BeginRead();
        EXPECT_TRUE(lock->BeginWrite());
        lock->EndWrite();
        lock->EndRead();

        // Still held once: another thread's writer must wait for the last EndWrite.
        EXPECT_TRUE(korvandi::test::WaitsForRelease(
            [&] {
                lock->BeginWrite();
                lock->EndWrite();
            },
            [&] { lock->EndWrite(); }));
    }
}

TEST(RWMutex, ReadersShareTheLock) {
    auto lock = TRWMutex::Create();
    std::latch bothInside(2);
    auto reader = [&] {
        lock->BeginRead();
        bothInside.arrive_and_wait(); // deadlocks if readers excluded each other
        lock->EndRead();
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
}

TEST(RWMutex, TwoUpgradingReadersBothGetTheWriteSideOneAfterTheOther) {
    auto lock = TRWMutex::Create();
    std::latch bothReading(2);
    std::atomic<int> writers{0}, maxWriters{0}, undisturbed{0};
    auto upgrader = [&] {
        lock->BeginRead();
        bothReading.arrive_and_wait();
        if (lock->BeginWrite()) ++undisturbed;
        int now = ++writers;
        maxWriters = std::max(maxWriters.load(), now);
        std::this_thread::yield();
        --writers;
        lock->EndWrite();
        lock->EndRead(); // the read side came back with the write side
    };
    std::thread a(upgrader), b(upgrader);
    a.join();
    b.join();
    EXPECT_EQ(maxWriters, 1);
    // The second writer is told that the first one came in while it waited.
    EXPECT_EQ(undisturbed, 1);
    // Nothing is held any more.
    std::thread([&] {
        EXPECT_TRUE(lock->BeginWrite());
        lock->EndWrite();
    }).join();
}
