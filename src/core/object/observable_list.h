#pragma once

// TObservableList: a list of observable items that re-announces their changes.
// Within one outermost bracket of the list, any number of changes of an item
// become one "LIST_ITEMCHANGE" (item id, the union of its flags), placed at the
// item's latest change; changes of item metadata likewise become one
// "LIST_METADATACHANGE" per item. They follow the list's own "LIST_CHANGE".

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/flat_map.h"
#include "core/object/base_list.h"

namespace korvandi {

inline constexpr const char* kMsgListItemChange = "LIST_ITEMCHANGE";
inline constexpr const char* kMsgMetadataChange = "METADATA_CHANGE";
inline constexpr const char* kMsgListMetadataChange = "LIST_METADATACHANGE";

class IObservableList : public virtual IBaseList {
public:
    static constexpr TGUID IID = GUID("{E9CE75BB-0A06-4CF6-B03F-CF9D7FFA642B}");
    // The first item with that object id, or -1.
    virtual int IndexOfID(TObjectID iID) = 0;
    virtual TRef<IObservable> FindByID(TObjectID iID) = 0;
    // The item whose metadata has the object id.
    virtual TRef<IObservable> FindByMetadataID(TObjectID iID) = 0;
};

// Changes gathered per object id, in the order of each id's latest change.
class TPendingChanges {
public:
    // Moves the id's entry to the end, with iFlags added to what it had.
    void Add(TObjectID iID, uint32_t iFlags);
    bool Empty() const { return fIndex.empty(); }
    // The entries in order; the list is empty afterwards.
    std::vector<std::pair<TObjectID, uint32_t>> Take();

private:
    struct TEntry {
        TObjectID ID;
        uint32_t Flags;
        bool Live;
    };
    std::vector<TEntry> fEntries;
    // Position of each id's live entry.
    TFlatMap<TObjectID, size_t> fIndex;
};

class TObservableList : public TBaseList, public virtual IObservableList {
public:
    int IndexOfID(TObjectID iID) override;
    TRef<IObservable> FindByID(TObjectID iID) override;
    TRef<IObservable> FindByMetadataID(TObjectID iID) override;

protected:
    explicit TObservableList(const TCreateArgs& iArgs) : TBaseList(iArgs) {}

    // Gathers a change of an item of this list (others are ignored).
    virtual void HandleItemChange(uint32_t iFlags, TObjectID iSender);
    // Gathers a change of the metadata object with the id iSender, keyed by its item.
    virtual void HandleMetadataChange(uint32_t iFlags, TObjectID iSender);

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    // Pending item changes count as changes; pending metadata changes alone do not.
    void HasChanges(bool& ioChanged) override;
    void NotifyChange() override;

    // The types heard from items and sent for them (the database list hears
    // its members' own change type, for instance).
    void SetItemChangeType(std::string iValue) { fItemChangeType = std::move(iValue); }
    void SetListItemChangeType(std::string iValue) { fListItemChangeType = std::move(iValue); }
    void SetListMetadataChangeType(std::string iValue) { fListMetadataChangeType = std::move(iValue); }

private:
    // All under the list's write lock.
    std::string fItemChangeType = kMsgChange;
    std::string fListItemChangeType = kMsgListItemChange;
    TPendingChanges fPendingItemChanges;
    std::string fMetadataChangeType = kMsgMetadataChange;
    std::string fListMetadataChangeType = kMsgListMetadataChange;
    TPendingChanges fPendingMetadataChanges;
};

} // namespace korvandi
