// TLazyDeque: a std::deque made on the first insertion.
//
// An empty std::deque already allocates its map and a first block; objects
// made by the thousand (list items, their action lists, message queues) mostly
// keep their deques empty, so they hold none until one is needed.

#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace korvandi {

template <class T> class TLazyDeque {
public:
    using TDeque = std::deque<T>;

    size_t size() const { return fDeque ? fDeque->size() : 0; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t iIndex) { return (*fDeque)[iIndex]; }
    const T& operator[](size_t iIndex) const { return (*fDeque)[iIndex]; }
    T& front() { return fDeque->front(); }
    typename TDeque::const_iterator begin() const { return Items().begin(); }
    typename TDeque::const_iterator end() const { return Items().end(); }

    void push_back(T iItem) { Made().push_back(std::move(iItem)); }
    void pop_front() { fDeque->pop_front(); }
    void insert(size_t iIndex, T iItem) {
        TDeque& items = Made();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(iIndex), std::move(iItem));
    }
    void erase(size_t iIndex) { fDeque->erase(fDeque->begin() + static_cast<std::ptrdiff_t>(iIndex)); }
    // Destroys the items in order and gives the storage back.
    void clear() { fDeque.reset(); }
    void swap(TLazyDeque& ioOther) noexcept { fDeque.swap(ioOther.fDeque); }

private:
    TDeque& Made() {
        if (!fDeque) fDeque = std::make_unique<TDeque>();
        return *fDeque;
    }
    const TDeque& Items() const {
        // Never destroyed, so lists can still be walked during static destruction.
        static const TDeque* const empty = new TDeque;
        return fDeque ? *fDeque : *empty;
    }

    std::unique_ptr<TDeque> fDeque;
};

} // namespace korvandi
