/*
 * Keeps raw pointers and counted references in two arrays under one mutex and presents them as a
 * single index range. Look-ups hand out counted references, built while the mutex is held.
 */
#include "core/object/client_list.h"

#include <algorithm>

#include "core/object/base_list.h"

namespace korvandi {

int TClientList::GetCount() {
    std::lock_guard lock(fLock);
    // The mutex is not recursive, so methods already holding it call CountLocked, never GetCount.
    return CountLocked();
}

void TClientList::Add(IInterface* iObject) {
    std::lock_guard lock(fLock);
    fWeak.push_back(iObject);
}

void TClientList::AddStrong(const TRef<IInterface>& iObject) {
    std::lock_guard lock(fLock);
    fStrong.push_back(iObject);
}

void TClientList::Insert(int iIndex, IInterface* iObject) {
    std::lock_guard lock(fLock);
    if (iIndex < 0 || iIndex > static_cast<int>(fWeak.size())) RaiseListIndexError(iIndex);
    fWeak.insert(fWeak.begin() + iIndex, iObject);
}

void TClientList::Remove(IInterface* iObject) {
    // A strong entry is let go after the lock: its object may leave the list as it goes.
    TRef<IInterface> released;
    // Locals are destroyed in reverse order, so the lock, declared after released, opens before
    // the reference drops. Otherwise an object calling Remove from its destructor would deadlock.
    std::lock_guard lock(fLock);
    // Entries match by pointer value, so pass the same interface pointer that was listed; an
    // unlisted one changes nothing.
    if (auto it = std::find(fWeak.begin(), fWeak.end(), iObject); it != fWeak.end()) fWeak.erase(it);
    auto it = std::find_if(fStrong.begin(), fStrong.end(),
                           [iObject](const TRef<IInterface>& iEntry) { return iEntry.Get() == iObject; });
    if (it != fStrong.end()) {
        released = std::move(*it);
        fStrong.erase(it);
    }
}

TRef<IInterface> TClientList::GetItem(int iIndex) {
    std::unique_lock lock(fLock);
    if (iIndex < 0 || iIndex >= CountLocked()) {
        lock.unlock();
        RaiseListIndexError(iIndex);
    }
    const auto index = static_cast<size_t>(iIndex);
    // With 2 weak and 3 strong entries, index 3 is fStrong[1].
    return index < fWeak.size() ? TRef<IInterface>(fWeak[index]) : fStrong[index - fWeak.size()];
}

TRef<IClientList> TClientList::Clone() {
    TRef<TClientList> clone = MakeRef<TClientList>();
    // Nobody else has the clone yet, so only this list's lock is needed. Later changes to either
    // list leave the other alone.
    std::lock_guard lock(fLock);
    clone->fWeak = fWeak;
    clone->fStrong = fStrong;
    return clone;
}

std::vector<TRef<IInterface>> TClientList::CloneStrong() {
    std::lock_guard lock(fLock);
    std::vector<TRef<IInterface>> result(fWeak.begin(), fWeak.end());
    result.insert(result.end(), fStrong.begin(), fStrong.end());
    return result;
}

} // namespace korvandi
