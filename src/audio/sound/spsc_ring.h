#pragma once

// A fixed-capacity ring for one producer thread and one consumer thread. All
// memory is allocated by the constructor; pushing and popping never allocate,
// lock or wait, so either side may be the render thread.
//
// Besides whole-element Push/Pop, each side can work in place: the producer
// fills the slot BeginWrite gives and publishes it with CommitWrite; the
// consumer reads the slot Front gives and frees it with PopFront. A slot stays
// the consumer's until PopFront, so its contents (or data kept beside the ring
// under SlotIndex) can be read across several calls.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace korvandi {

template <class T> class TSpscRing {
public:
    // The capacity is rounded up to a power of two.
    explicit TSpscRing(size_t iCapacity) {
        // Here rather than at class scope, so a class may hold a ring of a type
        // that is still incomplete where the member is declared.
        static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied as plain bytes");
        size_t capacity = 1;
        while (capacity < iCapacity)
            capacity <<= 1;
        fSlots = std::make_unique<T[]>(capacity);
        fMask = capacity - 1;
    }
    TSpscRing(const TSpscRing&) = delete;
    TSpscRing& operator=(const TSpscRing&) = delete;

    size_t Capacity() const { return fMask + 1; }

    // Producer side ---------------------------------------------------------

    // The slot to fill next, or nullptr when the ring is full.
    T* BeginWrite() {
        // Relaxed: only this thread writes fTail.
        const size_t tail = fTail.load(std::memory_order_relaxed);
        // Acquire pairs with the consumer's release in PopFront: the consumer has
        // finished reading a slot before the producer may overwrite it.
        if (tail - fHead.load(std::memory_order_acquire) > fMask) return nullptr;
        return &fSlots[tail & fMask];
    }
    // Publishes the slot BeginWrite gave.
    void CommitWrite() {
        // Release: the slot's contents are visible before the consumer sees it counted.
        fTail.store(fTail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    bool Push(const T& iValue) {
        T* slot = BeginWrite();
        if (!slot) return false;
        *slot = iValue;
        CommitWrite();
        return true;
    }

    // Room that is certainly free (the consumer may free more meanwhile).
    size_t Free() const {
        // Relaxed: only this thread writes fTail. Acquire: as in BeginWrite.
        return Capacity() - (fTail.load(std::memory_order_relaxed) - fHead.load(std::memory_order_acquire));
    }
    // Copies in as many of iCount elements as there is room for; returns that number.
    size_t PushSome(const T* iValues, size_t iCount) {
        // Relaxed: only this thread writes fTail. Acquire: as in BeginWrite.
        const size_t tail = fTail.load(std::memory_order_relaxed);
        const size_t count = std::min(iCount, Capacity() - (tail - fHead.load(std::memory_order_acquire)));
        CopyIn(iValues, tail, count);
        // Release: as in CommitWrite.
        fTail.store(tail + count, std::memory_order_release);
        return count;
    }

    // Consumer side ---------------------------------------------------------

    // The oldest element, or nullptr when the ring is empty.
    T* Front() {
        // Relaxed: only this thread writes fHead.
        const size_t head = fHead.load(std::memory_order_relaxed);
        // Acquire pairs with CommitWrite's release: the slot's contents are complete.
        if (head == fTail.load(std::memory_order_acquire)) return nullptr;
        return &fSlots[head & fMask];
    }
    // Frees the element Front gave.
    void PopFront() {
        // Release: our reads of the slot happen before the producer reuses it.
        fHead.store(fHead.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    bool Pop(T& oValue) {
        T* slot = Front();
        if (!slot) return false;
        oValue = *slot;
        PopFront();
        return true;
    }

    // Elements that are certainly there (the producer may add more meanwhile).
    size_t Available() const {
        // Acquire: as in Front. Relaxed: only this thread writes fHead.
        return fTail.load(std::memory_order_acquire) - fHead.load(std::memory_order_relaxed);
    }
    // Copies out up to iCount elements; returns how many there were.
    size_t PopSome(T* oValues, size_t iCount) {
        // Relaxed: only this thread writes fHead. Acquire: as in Front.
        const size_t head = fHead.load(std::memory_order_relaxed);
        const size_t count = std::min(iCount, fTail.load(std::memory_order_acquire) - head);
        CopyOut(oValues, head, count);
        // Release: as in PopFront.
        fHead.store(head + count, std::memory_order_release);
        return count;
    }

    // Either side ------------------------------------------------------------

    // Position of a slot in the ring, for data kept in a parallel array.
    size_t SlotIndex(const T* iSlot) const { return static_cast<size_t>(iSlot - fSlots.get()); }
    // A snapshot that may be stale by the time it is used.
    size_t SizeApprox() const {
        // Relaxed: a hint only; neither side relies on it for ordering.
        return fTail.load(std::memory_order_relaxed) - fHead.load(std::memory_order_relaxed);
    }

private:
    // Runs of elements that may wrap round the end of the slots.
    void CopyIn(const T* iValues, size_t iFrom, size_t iCount) {
        const size_t start = iFrom & fMask;
        const size_t first = std::min(iCount, Capacity() - start);
        std::memcpy(&fSlots[start], iValues, first * sizeof(T));
        std::memcpy(&fSlots[0], iValues + first, (iCount - first) * sizeof(T));
    }
    void CopyOut(T* oValues, size_t iFrom, size_t iCount) const {
        const size_t start = iFrom & fMask;
        const size_t first = std::min(iCount, Capacity() - start);
        std::memcpy(oValues, &fSlots[start], first * sizeof(T));
        std::memcpy(oValues + first, &fSlots[0], (iCount - first) * sizeof(T));
    }

    std::unique_ptr<T[]> fSlots;
    size_t fMask = 0;
    // Counters only grow (64 bits never wrap in practice); index = counter & fMask.
    // Each on its own cache line, so the two sides do not share one.
    alignas(64) std::atomic<size_t> fHead{0}; // written by the consumer only
    alignas(64) std::atomic<size_t> fTail{0}; // written by the producer only
};

} // namespace korvandi
