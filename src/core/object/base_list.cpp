/*
 * Keeps an ordered list of interface references, each with its metadata, and reports changes
 * through the update object beneath it. Insertions end in DoInsert and StoreEntry, and removals in
 * TakeEntry, so the entries, the two ID maps and the place counters stay in step. Hooks run around
 * each change, and the later ones subscribe the list's queue to observable items or unsubscribe
 * it. Bulk operations copy their source with Snapshot before they insert. The entry array is
 * changed only under fArrayLock, which lets IndexOf scan it without the object's lock.
 */
#include "core/object/base_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/cached_cast.h"
#include "core/base/diff_lists.h"
#include "core/object/message_queue.h"

namespace korvandi {

void RaiseListIndexError(int iIndex) {
    throw EListError(fmt::format(fmt::runtime(kListIndexError), iIndex));
}

namespace {

// The -1 marks an object that is not observable; StoreEntry and TakeEntry keep such metadata out
// of the metadata map.
TObjectID ObjectIDOf(const TRef<IInterface>& iObject) {
    auto* observable = CachedCast<IObservable>(iObject.Get());
    return observable ? observable->GetObjectID() : -1;
}

} // namespace

TBaseList::TBaseList(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    SetChangeMessageType(kMsgListChange);
}

// --- storage -----------------------------------------------------------------

void TBaseList::CheckIndex(int iIndex, int iLimit) const {
    if (iIndex < 0 || iIndex >= iLimit) RaiseListIndexError(iIndex);
}

const TRef<IInterface>& TBaseList::ItemAt(int iIndex) const {
    CheckIndex(iIndex, static_cast<int>(fEntries.size()));
    return fEntries[iIndex].Item;
}

const TRef<IInterface>& TBaseList::MetadataAt(int iIndex) const {
    CheckIndex(iIndex, static_cast<int>(fEntries.size()));
    return fEntries[iIndex].Metadata;
}

// Only the array insertion needs fArrayLock, since IndexOf reads nothing else under it. The IDs
// are copied first because the entry is moved away.
void TBaseList::StoreEntry(int iIndex, TEntry iEntry, IObservable* iObservable) {
    const TObjectID itemID = iEntry.ItemID, metadataID = iEntry.MetadataID;
    IObservable* observable = iObservable;
    {
        std::lock_guard lock(fArrayLock);
        fEntries.insert(iIndex, std::move(iEntry));
    }
    if (observable) {
        // A new ID starts at 0 and is raised to 1; each further place of the same item counts as
        // repeated. The number of entries thus equals distinct IDs plus repeated places plus
        // uncounted places: for A, A and a non-observable X that is 1 + 1 + 1 = 3.
        if (++fItemsByID.try_emplace(itemID, TObservedItem{observable, 0}).first->Count > 1) ++fRepeatedPlaces;
        if (metadataID >= 0) fItemsByMetadataID[metadataID] = observable;
    } else {
        ++fUncountedPlaces;
    }
}

// Reverses StoreEntry and hands the entry to the caller, so the item's reference is not dropped
// while fArrayLock is held.
TBaseList::TEntry TBaseList::TakeEntry(int iIndex) {
    TEntry entry;
    {
        std::lock_guard lock(fArrayLock);
        entry = std::move(fEntries[iIndex]);
        fEntries.erase(iIndex);
    }
    if (TObservedItem* found = fItemsByID.find(entry.ItemID)) {
        // With A in two places the first removal lowers Count to 1 and takes back one repeated
        // place; the second reaches 0 and erases the ID.
        if (--found->Count == 0)
            fItemsByID.erase(entry.ItemID);
        else
            --fRepeatedPlaces;
    } else {
        --fUncountedPlaces;
    }
    if (entry.MetadataID >= 0) fItemsByMetadataID.erase(entry.MetadataID);
    return entry;
}

int TBaseList::OccurrencesOf(TObjectID iID) const {
    const TObservedItem* found = fItemsByID.find(iID);
    return found ? found->Count : 0;
}

IObservable* TBaseList::FindItemByObjectID(TObjectID iID) const {
    const TObservedItem* found = fItemsByID.find(iID);
    return found ? found->Item : nullptr;
}

IObservable* TBaseList::FindItemByMetadataObjectID(TObjectID iMetadataID) const {
    IObservable* const* found = fItemsByMetadataID.find(iMetadataID);
    return found ? *found : nullptr;
}

int TBaseList::IndexOfObjectID(TObjectID iID) const {
    // Non-observable entries carry the ID -1, so without this test a search for -1 would find the
    // first of them.
    if (iID < 0) return -1;
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].ItemID == iID) return static_cast<int>(i);
    return -1;
}

// The copy holds its own references and is complete before the caller changes anything. Appending
// a list to itself therefore ends: A, B becomes A, B, A, B. A null source gives an empty snapshot.
TBaseList::TSnapshot TBaseList::Snapshot(const TRef<IBaseList>& iSource, bool iWithMetadata) {
    TSnapshot result;
    if (!iSource) return result;
    TReadBracket read(*iSource);
    const int count = iSource->GetCount();
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.emplace_back(iSource->GetListItem(i),
                            iWithMetadata ? iSource->GetListItemMetadata(i) : nullptr);
    return result;
}

// --- hooks -------------------------------------------------------------------

void TBaseList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {
    // The entry just stored knows whether the item is observable: no second look-up.
    if (iIndex < 0 || iIndex >= static_cast<int>(fEntries.size())) return;
    const TEntry& entry = fEntries[iIndex];
    // Subscribes only if the given place really holds this item, because the count below is looked
    // up through that entry.
    if (entry.Item.Get() != iItem.Get()) return;
    const TObservedItem* found = fItemsByID.find(entry.ItemID);
    // From the second place on the item is already subscribed.
    if (!found || found->Count != 1) return;
    // The queue is made here, for the first observable item.
    if (TMessageQueue* queue = GetMessageQueue()) queue->Subscribe(found->Item);
}

void TBaseList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                            bool iClearing) {
    // A queue never made subscribed to nothing.
    TMessageQueue* queue = ExistingMessageQueue();
    auto* observable = CachedCast<IObservable>(iItem.Get());
    // TakeEntry has already lowered the count, so 0 means the last place is gone. While the item
    // is still listed elsewhere the subscription has to stay.
    if (queue && observable && OccurrencesOf(observable->GetObjectID()) == 0) queue->Unsubscribe(observable);
}

void TBaseList::AssignItems(const TRef<IBaseList>& iSource) {
    for (const auto& [item, metadata] : Snapshot(iSource, true))
        AddWithMetadata(item, metadata);
}

// --- changing ----------------------------------------------------------------

TRef<IBaseList> TBaseList::CreateEmpty() {
    // Goes through the class descriptor of this object, so a derived list yields an empty list of
    // its own class.
    return Supports<IBaseList>(GetClass().Create(GetInstance()));
}

int TBaseList::Add(const TRef<IInterface>& iItem) {
    return AddWithMetadata(iItem, nullptr);
}

int TBaseList::AddWithMetadata(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata) {
    TUpdateBracket bracket(*this);
    return DoInsert(static_cast<int>(fEntries.size()), iItem, iMetadata);
}

void TBaseList::Insert(int iIndex, const TRef<IInterface>& iItem) {
    InsertWithMetadata(iIndex, iItem, nullptr);
}

void TBaseList::InsertWithMetadata(int iIndex, const TRef<IInterface>& iItem,
                                   const TRef<IInterface>& iMetadata) {
    TUpdateBracket bracket(*this);
    // The limit is one above the count, so an index equal to the count is valid and appends.
    CheckIndex(iIndex, static_cast<int>(fEntries.size()) + 1);
    DoInsert(iIndex, iItem, iMetadata);
}

// Does not check the index; callers have done so. Metadata creation and ItemAdding come before
// StoreEntry, so an exception from them leaves the entry out of the list.
int TBaseList::DoInsert(int iIndex, const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata) {
    TRef<IInterface> metadata = CreateMetadata(iItem);
    AssignMetadata(iMetadata, metadata);
    ItemAdding(iItem, metadata, iIndex);
    auto* observable = CachedCast<IObservable>(iItem.Get());
    const TObjectID itemID = observable ? observable->GetObjectID() : -1;
    StoreEntry(iIndex, TEntry{iItem, metadata, itemID, ObjectIDOf(metadata)}, observable);
    ItemAdded(iItem, metadata, iIndex);
    AddChangeFlags(cdBLContent);
    return iIndex;
}

// The new index is the item's final position, counted after it has been taken out: moving 0 to 2
// in A, B, C, D gives B, C, A, D. The ID maps and counters stay untouched because the same items
// remain.
void TBaseList::Move(int iOldIndex, int iNewIndex) {
    TUpdateBracket bracket(*this);
    const int count = static_cast<int>(fEntries.size());
    CheckIndex(iOldIndex, count);
    CheckIndex(iNewIndex, count);
    const TRef<IInterface> item = fEntries[iOldIndex].Item, metadata = fEntries[iOldIndex].Metadata;
    ItemMoving(item, metadata, iOldIndex, iNewIndex);
    {
        // One lock spans the removal and the reinsertion, so IndexOf cannot run in between and
        // miss the item.
        std::lock_guard lock(fArrayLock);
        TEntry entry = std::move(fEntries[iOldIndex]);
        fEntries.erase(iOldIndex);
        fEntries.insert(iNewIndex, std::move(entry));
    }
    ItemMoved(item, metadata, iOldIndex, iNewIndex);
    AddChangeFlags(cdBLContent);
}

bool TBaseList::Delete(int iIndex) {
    TUpdateBracket bracket(*this);
    CheckIndex(iIndex, static_cast<int>(fEntries.size()));
    bool accept = true;
    const bool destroying = IsDestroying();
    // ItemRemoving can refuse by clearing accept. During destruction neither hook runs and the
    // removal cannot be refused.
    if (!destroying) ItemRemoving(fEntries[iIndex].Item, fEntries[iIndex].Metadata, iIndex, false, accept);
    if (accept) {
        // The local entry keeps item and metadata alive until ItemRemoved has returned.
        TEntry entry = TakeEntry(iIndex);
        if (!destroying) ItemRemoved(entry.Item, entry.Metadata, iIndex, false);
    }
    AddChangeFlags(cdBLContent);
    return accept;
}

void TBaseList::Remove(const TRef<IInterface>& iItem) {
    TUpdateBracket bracket(*this);
    IInterface* identity = iItem.Get();
    // A refused occurrence stays; the search goes on behind it.
    for (size_t i = 0; i < fEntries.size();) {
        // After a deletion the next entry has moved down to i, so the index advances only when the
        // entry stays.
        if (fEntries[i].Item.Get() != identity || !Delete(static_cast<int>(i))) ++i;
    }
}

void TBaseList::Clear() {
    TUpdateBracket bracket(*this);
    const size_t before = fEntries.size();
    const bool destroying = IsDestroying();
    for (size_t i = 0; i < fEntries.size();) {
        bool accept = true;
        const int index = static_cast<int>(i);
        if (!destroying) ItemRemoving(fEntries[i].Item, fEntries[i].Metadata, index, true, accept);
        // Refused items stay and are stepped over, so the list may not be empty afterwards.
        if (!accept) {
            ++i;
            continue;
        }
        TEntry entry = TakeEntry(index);
        if (!destroying) ItemRemoved(entry.Item, entry.Metadata, index, true);
    }
    if (fEntries.size() != before) AddChangeFlags(cdBLContent);
}

void TBaseList::Assign(const TRef<IBaseList>& iValue) {
    TUpdateBracket bracket(*this);
    // Clearing first would empty the source too.
    if (dynamic_cast<IInterface*>(iValue.Get()) == static_cast<IInterface*>(this)) return;
    // Items that refuse removal remain in front of the assigned ones. A null source just clears.
    Clear();
    AssignItems(iValue);
}

void TBaseList::Append(const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(*this);
    for (const auto& [item, metadata] : Snapshot(iValue, iWithMetadata))
        AddWithMetadata(item, metadata);
}

void TBaseList::InsertList(int iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(*this);
    // An index past the end appends instead of raising. A negative one is caught by
    // InsertWithMetadata once there is an item to insert.
    if (iIndex >= static_cast<int>(fEntries.size())) {
        Append(iValue, iWithMetadata);
        return;
    }
    int index = iIndex;
    for (const auto& [item, metadata] : Snapshot(iValue, iWithMetadata))
        InsertWithMetadata(index++, item, metadata);
}

// Turns the list into iValue with few changes. From A, B, C to B, D, C the common part is B, C: A
// is deleted, then D is inserted at 1. Common items are neither removed nor added, so their hooks
// do not run and they keep their present metadata.
void TBaseList::Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(*this);
    const TSnapshot target = Snapshot(iValue, iWithMetadata);
    // Items are compared by pointer. The references in target keep the pointers in b valid while
    // entries are deleted.
    std::vector<IInterface*> a, b;
    a.reserve(fEntries.size());
    for (const TEntry& entry : fEntries)
        a.push_back(entry.Item.Get());
    b.reserve(target.size());
    for (const auto& entry : target)
        b.push_back(entry.first.Get());
    const std::vector<IInterface*> common = DiffLists(a, b);

    // Deletion: what is not part of the common subsequence goes. An item whose
    // removal is refused stays where it is and is passed over.
    size_t c = 0;
    for (size_t k = 0; k < fEntries.size();) {
        if (c < common.size() && fEntries[k].Item.Get() == common[c]) {
            ++k;
            ++c;
        } else if (!Delete(static_cast<int>(k))) {
            ++k;
        }
    }
    // Insertion: the common items are in place; the others of iValue go in
    // between them, after any refused item that stayed before them.
    size_t at = 0, p = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        if (p < common.size() && b[j] == common[p]) {
            // Steps over refused items standing before the common one, so that at ends up just
            // behind it.
            while (at < fEntries.size() && fEntries[at].Item.Get() != common[p])
                ++at;
            ++at;
            ++p;
        } else {
            InsertWithMetadata(static_cast<int>(at++), target[j].first, target[j].second);
        }
    }
}

// --- reading -----------------------------------------------------------------

int TBaseList::GetCount() {
    TReadLock lock(*fLock);
    return static_cast<int>(fEntries.size());
}

// Takes fArrayLock instead of the object's lock. The index can be outdated once the call returns,
// unless the caller keeps the list from changing.
int TBaseList::IndexOf(const TRef<IInterface>& iItem) {
    IInterface* identity = iItem.Get();
    std::lock_guard lock(fArrayLock);
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Item.Get() == identity) return static_cast<int>(i);
    return -1;
}

TRef<IInterface> TBaseList::GetListItem(int iIndex) {
    TReadLock lock(*fLock);
    return ItemAt(iIndex);
}

TRef<IInterface> TBaseList::GetListItemMetadata(int iIndex) {
    TReadLock lock(*fLock);
    return MetadataAt(iIndex);
}

// iIndex counts only the matching items, from 0: if the items at 1 and 3 support the interface,
// index 1 returns the one at 3. Too few matches raise an error.
TRef<IInterface> TBaseList::FindItemByGUID(const TGUID& iIID, int iIndex) {
    {
        TReadLock lock(*fLock);
        int found = 0;
        for (const TEntry& entry : fEntries)
            if (SupportsGUID(entry.Item.Get(), iIID) && found++ == iIndex) return entry.Item;
    }
    throw EListError(kNoSuchItem);
}

// --- destruction -------------------------------------------------------------

void TBaseList::BeforeDestruction() {
    // Comes first so that a Delete or Clear reached from here on skips the removal hooks.
    MarkDestroying();
    TLazyDeque<TEntry> entries;
    fLock->BeginWrite();
    {
        std::lock_guard lock(fArrayLock);
        // The swap empties the list in one step, so whoever looks while the items are being
        // released finds no entries. ItemRemoving and ItemRemoved are not called for them.
        entries.swap(fEntries);
    }
    fItemsByID.clear();
    fItemsByMetadataID.clear();
    fRepeatedPlaces = fUncountedPlaces = 0;
    fLock->EndWrite();
    // Released outside the lock: an item may go with its last reference.
    entries.clear();
    TUpdateObject::BeforeDestruction();
}

} // namespace korvandi
