#pragma once

// Where a library below the editing windows keeps the maker of a window that
// an upper library supplies once, at its registration, and any thread may
// read afterwards.

#include <mutex>
#include <utility>

namespace korvandi {

template <class TMaker> class TMakerSlot {
public:
    void Set(TMaker iMaker) {
        std::lock_guard lock(fLock);
        fMaker = std::move(iMaker);
    }
    // A copy, so that the maker runs outside the lock.
    TMaker Get() const {
        std::lock_guard lock(fLock);
        return fMaker;
    }

private:
    mutable std::mutex fLock;
    TMaker fMaker;
};

} // namespace korvandi
