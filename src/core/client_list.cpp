/*
 * Keeps two lists under one index range, plain pointers first and counted references after them,
 * so adding or removing a plain pointer shifts the index of every counted entry.
 */
#include "core/client_list.h"

#include <algorithm>

#include "core/base_list.h"

namespace korvandi {

int TClientList::GetCount() {
    return static_cast<int>(fWeak.size() + fStrong.size());
}

void TClientList::Add(IInterface* iObject) {
    fWeak.push_back(iObject);
}

void TClientList::AddStrong(const TRef<IInterface>& iObject) {
    fStrong.push_back(iObject);
}

void TClientList::Insert(int iIndex, IInterface* iObject) {
    // The range covers the plain pointers only; an index equal to their number appends behind the
    // last one.
    if (iIndex < 0 || iIndex > static_cast<int>(fWeak.size())) RaiseListIndexError(iIndex);
    fWeak.insert(fWeak.begin() + iIndex, iObject);
}

void TClientList::Remove(IInterface* iObject) {
    // Drops at most one entry from each list, so an object added twice with Add stays once; an
    // unknown object changes nothing.
    if (auto it = std::find(fWeak.begin(), fWeak.end(), iObject); it != fWeak.end()) fWeak.erase(it);
    auto it = std::find_if(fStrong.begin(), fStrong.end(),
                           [iObject](const TRef<IInterface>& iEntry) { return iEntry.Get() == iObject; });
    if (it != fStrong.end()) fStrong.erase(it);
}

TRef<IInterface> TClientList::GetItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) RaiseListIndexError(iIndex);
    const auto index = static_cast<size_t>(iIndex);
    // With two plain pointers, index 3 yields fStrong[1].
    return index < fWeak.size() ? TRef<IInterface>(fWeak[index]) : fStrong[index - fWeak.size()];
}

TRef<IClientList> TClientList::Clone() {
    TRef<TClientList> clone = MakeRef<TClientList>();
    clone->fWeak = fWeak;
    clone->fStrong = fStrong;
    return clone;
}

std::vector<TRef<IInterface>> TClientList::CloneStrong() {
    std::vector<TRef<IInterface>> result(fWeak.begin(), fWeak.end());
    result.insert(result.end(), fStrong.begin(), fStrong.end());
    return result;
}

} // namespace korvandi
