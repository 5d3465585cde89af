#pragma once

// TLazyRef: a reference to a part of an object that is made on first use.
// Items are made by the ten thousand when a playlist loads, and most never
// touch their envelope or action lists: making those up front cost more than
// the rest of the item.
//
// Any thread may ask first; two threads racing both make a part and the one
// stored first stays, the other is dropped. A part is published only once its
// maker has finished with it (a subscription, say), so whoever sees it sees it
// complete. Once made, a part stays until the owner goes.

#include <atomic>

#include "core/base/interface.h"

namespace korvandi {

template <class T> class TLazyRef {
public:
    TLazyRef() = default;
    TLazyRef(const TLazyRef&) = delete;
    TLazyRef& operator=(const TLazyRef&) = delete;
    ~TLazyRef() {
        if (T* object = fObject.exchange(nullptr, std::memory_order_acq_rel)) object->_Release();
    }

    // The part if it was made; valid as long as the owner lives.
    T* Peek() const { return fObject.load(std::memory_order_acquire); }

    // The part, made with iMake (returning TRef<T>) if need be.
    template <class F> T& Get(F&& iMake) {
        if (T* existing = Peek()) return *existing;
        TRef<T> made = iMake();
        T* expected = nullptr;
        if (fObject.compare_exchange_strong(expected, made.Get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            return *made.Detach();
        }
        // Another thread stored its part first; ours goes with `made`.
        return *expected;
    }

private:
    std::atomic<T*> fObject{nullptr};
};

} // namespace korvandi
