#pragma once

// The two plain implementations of IInterface: a counted object that frees
// itself with its last reference, and a "semi" object whose owner frees it.

#include <atomic>
#include <cstdint>

#include "core/base/interface.h"

namespace korvandi {

// Raises a reference count unless it is 0, in one atomic step. Acquire on
// success, as for any new owner; relaxed on failure, since the object is then
// left alone.
inline bool IncrementUnlessZero(std::atomic<int32_t>& ioCount) {
    int32_t count = ioCount.load(std::memory_order_relaxed);
    while (count > 0)
        if (ioCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                          std::memory_order_relaxed))
            return true;
    return false;
}

// A reference-counted object. The count starts at 1 so that references taken
// and dropped inside the constructor cannot free the half-built object; the
// maker (MakeRef) adopts that first reference.
class TInterfacedObject : public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    int32_t _AddRef() override {
        // Relaxed: taking another reference needs a reference already, which
        // orders it after the object's construction.
        return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    int32_t _Release() override {
        // Acquire-release: the thread that frees must see every write made by
        // the threads that dropped their references before it.
        int32_t count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }
    // Acquire: a caller that sees others' references gone also sees what they did.
    int32_t RefCount() const { return fRefCount.load(std::memory_order_acquire); }
    // Takes a reference unless the count is already 0 (the object is going).
    // For registers that list objects without holding them: they may meet an
    // object whose destructor waits for the register's lock.
    bool TryAddRef() { return IncrementUnlessZero(fRefCount); }

protected:
    ~TInterfacedObject() override = default;

private:
    std::atomic<int32_t> fRefCount{1};
};

// Creates a counted object and hands back its first reference.
template <class T, class... Args> TRef<T> MakeRef(Args&&... iArgs) {
    return TRef<T>::Adopt(new T(std::forward<Args>(iArgs)...));
}

// Implements IInterface without counting: references never keep it alive and
// never free it. Its owner creates and destroys it explicitly.
class TSemiInterfacedObject : public virtual IInterface {
public:
    TSemiInterfacedObject() = default;
    TSemiInterfacedObject(const TSemiInterfacedObject&) = delete;
    TSemiInterfacedObject& operator=(const TSemiInterfacedObject&) = delete;
    ~TSemiInterfacedObject() override = default;

    int32_t _AddRef() override { return 0; }
    int32_t _Release() override { return 0; }
};

} // namespace korvandi
