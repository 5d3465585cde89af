#pragma once

// CachedCast: dynamic_cast for the hot paths of lists, which ask every item
// and metadata object they store for the same few interfaces. A cast through
// the virtual bases of the object model walks the whole class hierarchy each
// time; its result only depends on the object's dynamic type, which the
// vtable pointer of the source sub-object identifies (construction vtables
// included). So each thread keeps the last few results per pair of types,
// keyed by that pointer, as the distance between source and target. This
// holds while no code is unloaded: the program loads no libraries at run time.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korvandi {

template <class To, class From> To* CachedCast(From* iObject) {
    static_assert(std::is_polymorphic_v<From> && !std::is_const_v<From>);
    if (!iObject) return nullptr;
    struct TSlot {
        const void* VTable = nullptr;
        std::ptrdiff_t Delta = 0;
        bool Found = false;
    };
    // Sets of two, so two classes that meet in a set do not push each other out.
    constexpr int kSetBits = 6;
    thread_local TSlot cache[2 << kSetBits];
    thread_local uint8_t next[1 << kSetBits];
    const void* vtable = *reinterpret_cast<const void* const*>(iObject);
    const size_t set = (reinterpret_cast<uintptr_t>(vtable) * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits);
    for (size_t way = 0; way < 2; ++way) {
        const TSlot& slot = cache[2 * set + way];
        if (slot.VTable != vtable) continue;
        if (!slot.Found) return nullptr;
        return reinterpret_cast<To*>(reinterpret_cast<char*>(iObject) + slot.Delta);
    }
    To* result = dynamic_cast<To*>(iObject);
    TSlot& slot = cache[2 * set + next[set]];
    next[set] ^= 1;
    slot.VTable = vtable;
    slot.Found = result != nullptr;
    slot.Delta = result ? reinterpret_cast<const char*>(result) - reinterpret_cast<const char*>(iObject) : 0;
    return result;
}

} // namespace korvandi
