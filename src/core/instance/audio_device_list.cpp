#include "core/instance/audio_device_list.h"

#include <algorithm>

namespace korvandi {

const TClassInfo TAudioDeviceList::ClassInfo = ListClassInfo<TAudioDeviceList>("TAudioDeviceList");

TRef<IAudioDevice> TAudioDeviceList::GetItem(int iIndex) {
    TReadBracket bracket(*this);
    return Supports<IAudioDevice>(GetListItem(iIndex));
}

void TAudioDeviceList::Complete() {
    std::vector<TFill> fills;
    {
        std::lock_guard lock(fFillsLock);
        for (const TOwnedFill& each : fFills)
            fills.push_back(each.Fill);
    }
    for (const TFill& fill : fills)
        fill();
}

void TAudioDeviceList::SetFill(const void* iOwner, TFill iFill) {
    TFill removed;
    std::lock_guard lock(fFillsLock);
    const auto found = std::find_if(fFills.begin(), fFills.end(),
                                    [iOwner](const TOwnedFill& iEach) { return iEach.Owner == iOwner; });
    if (found != fFills.end()) {
        // What the fill holds goes after the lock.
        removed = std::move(found->Fill);
        if (iFill)
            found->Fill = std::move(iFill);
        else
            fFills.erase(found);
    } else if (iFill) {
        fFills.push_back({iOwner, std::move(iFill)});
    }
}

void TAudioDeviceList::BeforeDestruction() {
    std::vector<TOwnedFill> fills;
    {
        std::lock_guard lock(fFillsLock);
        fills.swap(fFills);
    }
    fills.clear();
    TBaseList::BeforeDestruction();
}

} // namespace korvandi
