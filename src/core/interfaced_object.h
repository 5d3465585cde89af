#pragma once

// A minimal counted object: implements IInterface with an atomic count and
// deletes itself when the last reference goes. The count starts at 0; the
// first TRef that takes the object raises it to 1.

#include <atomic>
#include <cstdint>

#include "core/interface.h"

namespace korvandi {

class TInterfacedObject : public virtual IInterface {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    // Taking a reference needs no ordering: the caller already holds one.
    int32_t _AddRef() override { return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Release orders every earlier use of the object before its deletion.
    int32_t _Release() override {
        const int32_t count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

protected:
    ~TInterfacedObject() override = default;

private:
    std::atomic<int32_t> fRefCount{0};
};

} // namespace korvandi
