/*
 * Keeps each item's customized flag in step with its content. When an item is added,
 * CreateMetadata remembers it and AssignMetadata stores its hash as the original; when it changes
 * later, HandleItemChange compares the current hash with that original. The wait flags are kept
 * apart from this and reach the start time calculation through GetBacktimingOptions.
 */
#include "dbadmin/database_playlist.h"

#include "core/object/factory.h"

namespace korvandi {

const TClassInfo TDatabasePlaylist::ClassInfo = ListClassInfo<TDatabasePlaylist>("TDatabasePlaylist");

TDatabasePlaylist::TDatabasePlaylist(const TCreateArgs& iArgs) : TPlaylist(iArgs) {}

TRef<TDatabasePlaylist> TDatabasePlaylist::Create(const TRef<IInstanceData>& iInstance,
                                                  const std::string& iDatabaseUniqueID) {
    TRef<TDatabasePlaylist> result = CreateObject<TDatabasePlaylist>(iInstance);
    result->fDatabaseUniqueID = iDatabaseUniqueID;
    return result;
}

uint8_t TDatabasePlaylist::GetFixedTimeWait() {
    return GetByteLocked(fFixedTimeWait);
}

void TDatabasePlaylist::SetFixedTimeWait(uint8_t iValue) {
    SetByteChanged(fFixedTimeWait, iValue, kAllChangeFlags);
}

TRef<IBaseList> TDatabasePlaylist::CreateEmpty() {
    return TRef<IBaseList>(Create(GetInstance(), GetDatabaseUniqueID()));
}

TRef<IInterface> TDatabasePlaylist::CreateMetadata(const TRef<IInterface>& iItem) {
    // AssignMetadata is given only metadata, so the item is left here for it. This has to happen
    // before the base class goes on.
    fNewItem = Supports<IPlaylistItem>(iItem);
    return TPlaylist::CreateMetadata(iItem);
}

void TDatabasePlaylist::AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) {
    TPlaylist::AssignMetadata(iSource, iTarget);
    // Moved out, so that the field doesn't hold on to the item after its use.
    const TRef<IPlaylistItem> item = std::move(fNewItem);
    const TRef<IPlaylistItemMetadata> metadata = Supports<IPlaylistItemMetadata>(iTarget);
    // A hash that is already there after the base class's assignment stays, so the item is still
    // compared with its earlier content.
    if (metadata && item && metadata->GetOriginalHash().empty()) metadata->SetOriginalHash(item->GetHash());
}

void TDatabasePlaylist::HandleItemChange(uint32_t iFlags, TObjectID iSender) {
    TPlaylist::HandleItemChange(iFlags, iSender);
    TUpdateBracket bracket(*this);
    const int index = IndexOfObjectID(iSender);
    if (index < 0) return;
    const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(ItemAt(index));
    const TRef<IPlaylistItemMetadata> metadata = Supports<IPlaylistItemMetadata>(MetadataAt(index));
    if (!item || !metadata) return;
    const std::string original = metadata->GetOriginalHash();
    // Without an original there is nothing to compare with, and the flags stay as they are.
    if (original.empty()) return;
    const bool same = original == item->GetHash();
    TPlaylistItemFlags flags = metadata->GetFlags();
    // Flags are written only when they flip. An item edited back to its original content loses the
    // mark again.
    if (!flags.Contains(pifCustomized) && !same) {
        flags.Include(pifCustomized);
        metadata->SetFlags(flags);
    } else if (flags.Contains(pifCustomized) && same) {
        flags.Exclude(pifCustomized);
        metadata->SetFlags(flags);
    }
}

TBacktimingOptions TDatabasePlaylist::GetBacktimingOptions() {
    TBacktimingOptions result;
    // The bits are independent: 0x3 waits for both kinds, 0 for neither.
    if (fFixedTimeWait & kWaitForHardFixedTime) result.Include(btoWaitHard);
    if (fFixedTimeWait & kWaitForSoftFixedTime) result.Include(btoWaitSoft);
    return result;
}

bool IsCustomizedItem(IPlaylist& iPlaylist, int iIndex) {
    const TRef<IPlaylistItemMetadata> metadata = iPlaylist.GetMetadata(iIndex);
    return metadata && metadata->GetFlags().Contains(pifCustomized);
}

} // namespace korvandi
