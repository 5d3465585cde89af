#pragma once

// TFlatMap: a hash map in one array (open addressing, linear probing,
// backward-shift deletion), for the indexes lists keep with an entry per
// item. A node-based map allocates and frees every entry, which is what
// loading and dropping a long playlist spent most of its time on.
//
// Keys and values are copied or moved within the array: pointers to values
// stay valid only until the next insertion or erasure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace korvandi {

template <class K, class V, class H = std::hash<K>> class TFlatMap {
public:
    size_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }

    V* find(const K& iKey) {
        const size_t slot = Lookup(iKey);
        return slot == kNone ? nullptr : &fSlots[slot].Value;
    }
    const V* find(const K& iKey) const { return const_cast<TFlatMap*>(this)->find(iKey); }
    bool contains(const K& iKey) const { return Lookup(iKey) != kNone; }

    // The value under the key, inserted as iValue when the key is new, and
    // whether it was inserted.
    std::pair<V*, bool> try_emplace(const K& iKey, V iValue) {
        if ((fCount + 1) * 4 > fSlots.size() * 3) Grow();
        size_t slot = Home(iKey);
        while (fSlots[slot].Used) {
            if (fSlots[slot].Key == iKey) return {&fSlots[slot].Value, false};
            slot = (slot + 1) & Mask();
        }
        fSlots[slot].Key = iKey;
        fSlots[slot].Value = std::move(iValue);
        fSlots[slot].Used = true;
        ++fCount;
        return {&fSlots[slot].Value, true};
    }
    V& operator[](const K& iKey) { return *try_emplace(iKey, V{}).first; }

    // Whether the key was there.
    bool erase(const K& iKey) {
        size_t hole = Lookup(iKey);
        if (hole == kNone) return false;
        // Entries behind the hole that would no longer be found move into it.
        for (size_t next = (hole + 1) & Mask(); fSlots[next].Used; next = (next + 1) & Mask()) {
            const size_t home = Home(fSlots[next].Key);
            const bool stays = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (stays) continue;
            fSlots[hole].Key = std::move(fSlots[next].Key);
            fSlots[hole].Value = std::move(fSlots[next].Value);
            hole = next;
        }
        fSlots[hole] = TSlot();
        --fCount;
        return true;
    }

    // Each key with its value, in no order.
    template <class F> void for_each(F&& iVisit) const {
        for (const TSlot& slot : fSlots)
            if (slot.Used) iVisit(slot.Key, slot.Value);
    }

    // A small table is kept for the next use; a large one is given back.
    void clear() {
        if (fCount == 0) return;
        if (fSlots.size() <= kKeptSlots)
            for (TSlot& slot : fSlots)
                slot = TSlot();
        else
            std::vector<TSlot>().swap(fSlots);
        fCount = 0;
    }

private:
    struct TSlot {
        K Key{};
        V Value{};
        bool Used = false;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kKeptSlots = 64;

    size_t Mask() const { return fSlots.size() - 1; }
    // The hash spread over the bits: identity hashes of ids would crowd.
    size_t Home(const K& iKey) const {
        uint64_t h = static_cast<uint64_t>(H{}(iKey));
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<size_t>(h) & Mask();
    }
    size_t Lookup(const K& iKey) const {
        if (fCount == 0) return kNone;
        for (size_t slot = Home(iKey); fSlots[slot].Used; slot = (slot + 1) & Mask())
            if (fSlots[slot].Key == iKey) return slot;
        return kNone;
    }
    void Grow() {
        std::vector<TSlot> old;
        old.swap(fSlots);
        fSlots.resize(old.empty() ? 16 : old.size() * 2);
        fCount = 0;
        for (TSlot& slot : old)
            if (slot.Used) try_emplace(slot.Key, std::move(slot.Value));
    }

    std::vector<TSlot> fSlots;
    size_t fCount = 0;
};

} // namespace korvandi
