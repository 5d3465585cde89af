/*
 * Checks a ring for one producer and one consumer, first step by step on a single thread and then
 * between two. The first test also uses the in-place calls, where BeginWrite or Front gives a slot
 * and CommitWrite or PopFront finishes with it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audio/sound/spsc_ring.h"

using namespace korvandi;

TEST(SpscRing, RefusesWhenFullAndKeepsOrderInPlace) {
    TSpscRing<int> ring(3); // rounded up to 4
    ASSERT_EQ(ring.Capacity(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ring.Push(i));
    EXPECT_FALSE(ring.Push(99));
    EXPECT_EQ(ring.BeginWrite(), nullptr);

    // A slot read in place stays the consumer's until PopFront.
    int* front = ring.Front();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(*front, 0);
    EXPECT_FALSE(ring.Push(99));
    ring.PopFront();
    int* slot = ring.BeginWrite();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(ring.SlotIndex(slot), 0u); // the freed slot, reused
    *slot = 4;
    ring.CommitWrite();

    int value = -1;
    // 0 went with PopFront and 4 took its slot, so 1 to 4 remain.
    for (int expected = 1; expected <= 4; ++expected) {
        ASSERT_TRUE(ring.Pop(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(ring.Pop(value));
}

TEST(SpscRing, CarriesEveryElementAcrossThreadsInOrder) {
    struct TItem {
        uint64_t Value;
        uint64_t Check;
    };
    TSpscRing<TItem> ring(16);
    constexpr uint64_t kCount = 200000;
    std::thread producer([&] {
        // The counter moves on after a successful push alone, so a full ring makes the producer
        // retry the same value.
        for (uint64_t i = 0; i < kCount;)
            if (ring.Push({i, ~i})) ++i;
    });
    uint64_t next = 0;
    bool intact = true;
    while (next < kCount) {
        TItem item;
        if (!ring.Pop(item)) continue;
        intact = intact && item.Value == next && item.Check == ~next;
        ++next;
    }
    producer.join();
    EXPECT_TRUE(intact);
}
