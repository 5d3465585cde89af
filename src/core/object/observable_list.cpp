#include "core/object/observable_list.h"

#include "core/object/dispatch_batch.h"
#include "core/object/message_queue.h"

namespace korvandi {

namespace {

// A close with nothing of its own to announce (iChangeFlags), inside the
// handling of a message after which the DispatchThread's batch holds more for
// the list, keeps what it gathered for the last of them: a burst of item
// changes (a change made to every item at once) makes one announcement and
// one recalculation. Any other close announces all that waits.
bool HoldsBurst(uint32_t iChangeFlags, const TMessageQueue* iQueue) {
    return iChangeFlags == 0 && iQueue && MoreQueuedFor(iQueue->GetHandle());
}

} // namespace

// --- TPendingChanges ---------------------------------------------------------

void TPendingChanges::Add(TObjectID iID, uint32_t iFlags) {
    auto [found, added] = fIndex.try_emplace(iID, fEntries.size());
    if (!added) {
        TEntry& old = fEntries[*found];
        old.Live = false;
        iFlags |= old.Flags;
        *found = fEntries.size();
    }
    fEntries.push_back(TEntry{iID, iFlags, true});
    // One item changing many times in a long bracket leaves dead entries: drop them now and then.
    if (fEntries.size() > 2 * fIndex.size() + 64) {
        size_t kept = 0;
        for (const TEntry& entry : fEntries)
            if (entry.Live) {
                fIndex[entry.ID] = kept;
                fEntries[kept++] = entry;
            }
        fEntries.resize(kept);
    }
}

std::vector<std::pair<TObjectID, uint32_t>> TPendingChanges::Take() {
    std::vector<std::pair<TObjectID, uint32_t>> result;
    result.reserve(fIndex.size());
    for (const TEntry& entry : fEntries)
        if (entry.Live) result.emplace_back(entry.ID, entry.Flags);
    fEntries.clear();
    fIndex.clear();
    return result;
}

// --- TObservableList ---------------------------------------------------------

int TObservableList::IndexOfID(TObjectID iID) {
    TReadLock lock(*fLock);
    return IndexOfObjectID(iID);
}

TRef<IObservable> TObservableList::FindByID(TObjectID iID) {
    TReadLock lock(*fLock);
    return TRef<IObservable>(FindItemByObjectID(iID));
}

TRef<IObservable> TObservableList::FindByMetadataID(TObjectID iID) {
    TReadLock lock(*fLock);
    return TRef<IObservable>(FindItemByMetadataObjectID(iID));
}

void TObservableList::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseList::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type != fItemChangeType && type != fMetadataChangeType) return;
    const auto flags =
        iMessage->GetDataCount() > 0 ? static_cast<uint32_t>(iMessage->GetData(0).AsInteger()) : 0u;
    if (type == fItemChangeType)
        HandleItemChange(flags, iMessage->GetSender());
    else
        HandleMetadataChange(flags, iMessage->GetSender());
}

void TObservableList::HandleItemChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    if (FindItemByObjectID(iSender)) fPendingItemChanges.Add(iSender, iFlags);
}

void TObservableList::HandleMetadataChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    if (IObservable* item = FindItemByMetadataObjectID(iSender))
        fPendingMetadataChanges.Add(item->GetObjectID(), iFlags);
}

void TObservableList::HasChanges(bool& ioChanged) {
    TBaseList::HasChanges(ioChanged);
    if (!fPendingItemChanges.Empty() && !HoldsBurst(GetChangeFlags(), ExistingMessageQueue())) ioChanged = true;
}

void TObservableList::NotifyChange() {
    TBaseList::NotifyChange();
    if (HoldsBurst(GetChangeFlags(), ExistingMessageQueue())) return;
    for (const auto& [id, flags] : fPendingItemChanges.Take())
        NotifyWithData(fListItemChangeType, {TVariant(id), TVariant(flags)});
    for (const auto& [id, flags] : fPendingMetadataChanges.Take())
        NotifyWithData(fListMetadataChangeType, {TVariant(id), TVariant(flags)});
}

} // namespace korvandi
