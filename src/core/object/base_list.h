#pragma once

// TBaseList: an update object holding interface items in order, each with a
// metadata object of the list's own (a playlist keeps an item's place-specific
// state there). Every change runs in the list's update bracket and calls
// overridable hooks, so derived lists can refuse items, track them or keep
// derived state; the list announces its own changes as "LIST_CHANGE".
//
// Items are compared by identity: the object itself, whichever interface of it
// is passed. Reads take the read side of the lock, except IndexOf, which only
// takes the item array's own small lock (a leaf lock, taken after any other).
//
// The list subscribes its queue to observable items, so their change messages
// reach it (on the DispatchThread for the default queue). Lists describe their
// class with ListClassInfo, which gives them that queue.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/flat_map.h"
#include "core/base/interface_query.h"
#include "core/base/lazy_deque.h"
#include "core/object/update_object.h"

namespace korvandi {

inline constexpr const char* kMsgListChange = "LIST_CHANGE";
// The list's change bit for any change of its items.
inline constexpr uint32_t cdBLContent = 0x1;

inline constexpr std::string_view kListIndexError = "List index out of bounds ({})";
inline constexpr const char* kNoSuchItem = "No such item";

class EListError : public Exception {
public:
    using Exception::Exception;
};
// EListError with kListIndexError for the index.
[[noreturn]] void RaiseListIndexError(int iIndex);

class IBaseList : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{B8EEB016-F9C8-4F8A-8175-A55202865C00}");
    // A new, empty list of the same class bound to the same instance.
    virtual TRef<IBaseList> CreateEmpty() = 0;
    virtual int GetCount() = 0;
    virtual int Add(const TRef<IInterface>& iItem) = 0;
    // The given metadata is copied into the list's own metadata object, never stored.
    virtual int AddWithMetadata(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata) = 0;
    // iIndex from 0 to GetCount.
    virtual void Insert(int iIndex, const TRef<IInterface>& iItem) = 0;
    virtual void InsertWithMetadata(int iIndex, const TRef<IInterface>& iItem,
                                    const TRef<IInterface>& iMetadata) = 0;
    // iNewIndex is an index of the list after the item was taken out.
    virtual void Move(int iOldIndex, int iNewIndex) = 0;
    // False when the list refused to let the item go.
    virtual bool Delete(int iIndex) = 0;
    // Removes every occurrence the list lets go.
    virtual void Remove(const TRef<IInterface>& iItem) = 0;
    virtual void Clear() = 0;
    virtual void Assign(const TRef<IBaseList>& iValue) = 0;
    virtual void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    virtual void InsertList(int iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    // Makes the list hold iValue's items in iValue's order, deleting and
    // inserting only what differs: items in both keep their metadata.
    virtual void Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) = 0;
    // The first occurrence, or -1.
    virtual int IndexOf(const TRef<IInterface>& iItem) = 0;
    virtual TRef<IInterface> GetListItem(int iIndex) = 0;
    virtual TRef<IInterface> GetListItemMetadata(int iIndex) = 0;
    // The iIndex-th (from 0) of the items that support the interface iIID;
    // raises "No such item" when there are not that many.
    virtual TRef<IInterface> FindItemByGUID(const TGUID& iIID, int iIndex) = 0;
};

template <class I> TRef<I> FindItemByGUID(IBaseList& iList, int iIndex) {
    return Supports<I>(iList.FindItemByGUID(I::IID, iIndex));
}

// Scoped brackets over an update object's lock.
class TReadBracket {
public:
    explicit TReadBracket(IUpdateObject& iObject) : fObject(iObject) { fObject.BeginRead(); }
    ~TReadBracket() { fObject.EndRead(); }
    TReadBracket(const TReadBracket&) = delete;
    TReadBracket& operator=(const TReadBracket&) = delete;

private:
    IUpdateObject& fObject;
};

class TUpdateBracket {
public:
    explicit TUpdateBracket(IUpdateObject& iObject) : fObject(iObject) { fObject.BeginUpdate(); }
    // Closing may announce, and announcing may raise; a bracket left by an
    // exception must not raise again.
    ~TUpdateBracket() noexcept(false) {
        if (std::uncaught_exceptions() > fUncaught) {
            try {
                fObject.EndUpdate();
            } catch (...) {
            }
        } else {
            fObject.EndUpdate();
        }
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    IUpdateObject& fObject;
    int fUncaught = std::uncaught_exceptions();
};

// The descriptor of a list class: lists get a default message queue.
template <class T> TClassInfo ListClassInfo(std::string iClassName) {
    TClassInfo result = TClassInfo::Of<T>(std::move(iClassName));
    result.Queue(TQueueKind::qkDefault);
    return result;
}

class TBaseList : public TUpdateObject, public virtual IBaseList {
public:
    TRef<IBaseList> CreateEmpty() override;
    int GetCount() override;
    int Add(const TRef<IInterface>& iItem) override;
    int AddWithMetadata(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata) override;
    void Insert(int iIndex, const TRef<IInterface>& iItem) override;
    void InsertWithMetadata(int iIndex, const TRef<IInterface>& iItem,
                            const TRef<IInterface>& iMetadata) override;
    void Move(int iOldIndex, int iNewIndex) override;
    bool Delete(int iIndex) override;
    void Remove(const TRef<IInterface>& iItem) override;
    void Clear() override;
    void Assign(const TRef<IBaseList>& iValue) override;
    void Append(const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    void InsertList(int iIndex, const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    void Sync(const TRef<IBaseList>& iValue, bool iWithMetadata) override;
    int IndexOf(const TRef<IInterface>& iItem) override;
    TRef<IInterface> GetListItem(int iIndex) override;
    TRef<IInterface> GetListItemMetadata(int iIndex) override;
    TRef<IInterface> FindItemByGUID(const TGUID& iIID, int iIndex) override;

protected:
    explicit TBaseList(const TCreateArgs& iArgs);

    // The hooks run inside the list's bracket. Removal hooks do not run while
    // the list is being destroyed. Adding refuses by raising; ItemAdded and
    // ItemRemoved overrides call the base.
    virtual void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {}
    // Subscribes the queue to an observable item (once per item, however often it stands).
    virtual void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex);
    // oAccept starts true; clearing it keeps the item.
    virtual void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                              bool iClearing, bool& oAccept) {}
    // Unsubscribes the queue once the item's last occurrence is gone.
    virtual void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                             bool iClearing);
    virtual void ItemMoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                            int iNewIndex) {}
    virtual void ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                           int iNewIndex) {}
    // Copies the source's items with their metadata (Assign's second step).
    virtual void AssignItems(const TRef<IBaseList>& iSource);
    // The list's own metadata object for a new item; none in the base.
    virtual TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) { return nullptr; }
    // Copies given metadata into the list's new metadata object.
    virtual void AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) {}

    // Drops items and metadata without hooks; the list is destroying.
    void BeforeDestruction() override;

    // Under the list's lock: the item and metadata at an index (checked), and
    // look-ups by object id (observable items and metadata only).
    const TRef<IInterface>& ItemAt(int iIndex) const;
    int CountUnlocked() const { return static_cast<int>(fEntries.size()); }
    const TRef<IInterface>& MetadataAt(int iIndex) const;
    IObservable* FindItemByObjectID(TObjectID iID) const;
    IObservable* FindItemByMetadataObjectID(TObjectID iMetadataID) const;
    // The places of an observable item.
    int OccurrencesOf(TObjectID iID) const;
    int IndexOfObjectID(TObjectID iID) const;
    // Whether some item may stand in the list more than once: an observable
    // item that does, or an item that is not observable (its places are not
    // counted). False lets a reader take each place for the item's only one.
    bool MayRepeatItems() const { return fRepeatedPlaces > 0 || fUncountedPlaces > 0; }
    // Calls iVisit(item, metadata) for every entry in order, under the lock.
    template <class F> void ForEachEntry(F&& iVisit) const {
        for (const TEntry& entry : fEntries)
            iVisit(entry.Item, entry.Metadata);
    }

private:
    struct TEntry {
        TRef<IInterface> Item;
        TRef<IInterface> Metadata;
        // Object ids of observable items and metadata; -1 for others (ids are never negative).
        TObjectID ItemID = -1;
        TObjectID MetadataID = -1;
    };
    struct TObservedItem {
        IObservable* Item = nullptr;
        int Count = 0;
    };
    using TSnapshot = std::vector<std::pair<TRef<IInterface>, TRef<IInterface>>>;

    void CheckIndex(int iIndex, int iLimit) const;
    int DoInsert(int iIndex, const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata);
    // Stores and takes out entries, keeping the id indexes; the writer holds the write lock.
    void StoreEntry(int iIndex, TEntry iEntry, IObservable* iObservable);
    TEntry TakeEntry(int iIndex);
    // The items (and metadata) of iSource, read in its read bracket.
    static TSnapshot Snapshot(const TRef<IBaseList>& iSource, bool iWithMetadata);

    // Written under the write lock and fArrayLock; read under the list's lock,
    // or under fArrayLock alone (IndexOf). A deque: clearing takes items from the front.
    TLazyDeque<TEntry> fEntries;
    mutable std::mutex fArrayLock;
    // Under the list's lock.
    TFlatMap<TObjectID, TObservedItem> fItemsByID;
    // Places of observable items beyond each item's first, and places of
    // items that are not observable; kept with fItemsByID.
    int fRepeatedPlaces = 0;
    int fUncountedPlaces = 0;
    TFlatMap<TObjectID, IObservable*> fItemsByMetadataID;
};

} // namespace korvandi
