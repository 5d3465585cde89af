#pragma once

// Replaces the global allocation functions of the test binary with ones over
// malloc and free that call korvandi::test::OnAllocation() first, so a test
// can count the allocations it cares about. Include this header in exactly
// one file of a binary, and define OnAllocation there. Every form of new and
// delete is replaced, the nothrow ones too, so memory is never allocated by
// one family and freed by the other (AddressSanitizer checks that).

#include <cstddef>
#include <cstdlib>
#include <new>

namespace korvandi::test {

// Called on the allocating thread before every allocation.
void OnAllocation();

namespace replaced_allocation {

inline void* Allocate(std::size_t iSize, std::size_t iAlignment = 0) {
    OnAllocation();
    if (iSize == 0) iSize = 1;
    void* memory = iAlignment > alignof(std::max_align_t)
                       ? std::aligned_alloc(iAlignment, (iSize + iAlignment - 1) / iAlignment * iAlignment)
                       : std::malloc(iSize);
    if (!memory) throw std::bad_alloc();
    return memory;
}

inline void* AllocateNoThrow(std::size_t iSize) noexcept {
    try {
        return Allocate(iSize);
    } catch (...) {
        return nullptr;
    }
}

} // namespace replaced_allocation
} // namespace korvandi::test

void* operator new(std::size_t iSize) {
    return korvandi::test::replaced_allocation::Allocate(iSize);
}
void* operator new[](std::size_t iSize) {
    return korvandi::test::replaced_allocation::Allocate(iSize);
}
void* operator new(std::size_t iSize, std::align_val_t iAlign) {
    return korvandi::test::replaced_allocation::Allocate(iSize, static_cast<std::size_t>(iAlign));
}
void* operator new[](std::size_t iSize, std::align_val_t iAlign) {
    return korvandi::test::replaced_allocation::Allocate(iSize, static_cast<std::size_t>(iAlign));
}
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
    return korvandi::test::replaced_allocation::AllocateNoThrow(iSize);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
    return korvandi::test::replaced_allocation::AllocateNoThrow(iSize);
}
void operator delete(void* iMemory) noexcept {
    std::free(iMemory);
}
void operator delete[](void* iMemory) noexcept {
    std::free(iMemory);
}
void operator delete(void* iMemory, std::size_t) noexcept {
    std::free(iMemory);
}
void operator delete[](void* iMemory, std::size_t) noexcept {
    std::free(iMemory);
}
void operator delete(void* iMemory, std::align_val_t) noexcept {
    std::free(iMemory);
}
void operator delete[](void* iMemory, std::align_val_t) noexcept {
    std::free(iMemory);
}
void operator delete(void* iMemory, std::size_t, std::align_val_t) noexcept {
    std::free(iMemory);
}
void operator delete[](void* iMemory, std::size_t, std::align_val_t) noexcept {
    std::free(iMemory);
}
void operator delete(void* iMemory, const std::nothrow_t&) noexcept {
    std::free(iMemory);
}
void operator delete[](void* iMemory, const std::nothrow_t&) noexcept {
    std::free(iMemory);
}
