#include "core/instance/audio_device_list.h"

#include <algorithm>

namespace korvandi {

namespace {

// The device lists whose brackets this thread holds (one entry per bracket),
// and whether it runs fills now.
thread_local std::vector<const TAudioDeviceList*> tBrackets;
thread_local bool tFilling = false;

} // namespace

const TClassInfo TAudioDeviceList::ClassInfo = ListClassInfo<TAudioDeviceList>("TAudioDeviceList");

bool TAudioDeviceList::InBracket() const {
    return std::find(tBrackets.begin(), tBrackets.end(), this) != tBrackets.end();
}

void TAudioDeviceList::Entered() {
    tBrackets.push_back(this);
}

void TAudioDeviceList::Left() {
    const auto found = std::find(tBrackets.rbegin(), tBrackets.rend(), this);
    if (found != tBrackets.rend()) tBrackets.erase(std::next(found).base());
}

void TAudioDeviceList::Complete() {
    const uint64_t generation = fFillGeneration.load(std::memory_order_acquire);
    if (fCompletedGeneration.load(std::memory_order_acquire) == generation) return;
    // A read inside the list's bracket or inside a fill (a fill's insert
    // announces the change) would take a fill's locks after the list's: the
    // outermost read completed the list, or the fill under way brings the
    // devices in.
    if (tFilling || InBracket()) return;
    std::vector<TFill> fills;
    uint64_t seen;
    {
        std::lock_guard lock(fFillsLock);
        seen = fFillGeneration.load(std::memory_order_relaxed);
        for (const TOwnedFill& each : fFills)
            fills.push_back(each.Fill);
    }
    {
        tFilling = true;
        struct TFilling {
            ~TFilling() { tFilling = false; }
        } filling;
        // A fill another thread runs meanwhile is waited for inside the
        // fill (its module's probe), so the devices are in when this returns.
        for (const TFill& fill : fills)
            fill();
    }
    // A fill left while these ran keeps the list incomplete.
    uint64_t completed = fCompletedGeneration.load(std::memory_order_relaxed);
    while (completed < seen &&
           !fCompletedGeneration.compare_exchange_weak(completed, seen, std::memory_order_release,
                                                       std::memory_order_relaxed)) {
    }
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
    fFillGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void TAudioDeviceList::BeginRead() {
    Complete();
    TBaseList::BeginRead();
    Entered();
}

void TAudioDeviceList::EndRead() {
    Left();
    TBaseList::EndRead();
}

void TAudioDeviceList::BeginUpdate() {
    TBaseList::BeginUpdate();
    Entered();
}

void TAudioDeviceList::EndUpdate() {
    // Closing announces the change, still inside the bracket.
    struct TLeave {
        TAudioDeviceList& List;
        ~TLeave() { List.Left(); }
    } leave{*this};
    TBaseList::EndUpdate();
}

int TAudioDeviceList::GetCount() {
    Complete();
    return TBaseList::GetCount();
}

int TAudioDeviceList::IndexOf(const TRef<IInterface>& iItem) {
    Complete();
    return TBaseList::IndexOf(iItem);
}

TRef<IInterface> TAudioDeviceList::GetListItem(int iIndex) {
    Complete();
    return TBaseList::GetListItem(iIndex);
}

TRef<IInterface> TAudioDeviceList::GetListItemMetadata(int iIndex) {
    Complete();
    return TBaseList::GetListItemMetadata(iIndex);
}

TRef<IInterface> TAudioDeviceList::FindItemByGUID(const TGUID& iIID, int iIndex) {
    Complete();
    return TBaseList::FindItemByGUID(iIID, iIndex);
}

TRef<IAudioDevice> TAudioDeviceList::GetItem(int iIndex) {
    return Supports<IAudioDevice>(GetListItem(iIndex));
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
