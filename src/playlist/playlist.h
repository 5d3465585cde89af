#pragma once

// TPlaylist: the ordered list of playlist items every part of the system
// exchanges (on-air playlists, container contents, database hours, the
// recycle bin, the clipboard). Beside each item it keeps a metadata object
// of its own (playlist_item_metadata.h) with the item's unique ID, state and
// calculated start times. Whenever its outermost update bracket closes with
// changes it recalculates every start time (backtiming, see backtiming.cpp).
//
// Its XML element, the body of a single-playlist document:
//   <Playlist Title="..." BaseTime="yyyy-mm-dd hh:nn:ss" Tag="7">
//     <PlaylistItem Class="File" ID="{...}" OriginalHash="..." State="History" Customized="true">
//       ...the item's own content...
//     </PlaylistItem>
//   </Playlist>
// The playlist's attributes are written only when set (BaseTime > 0, Tag > 0);
// the per-item attributes only when the list is saved with metadata. The base
// time's time part is left out at exactly midnight.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/flat_map.h"
#include "core/contracts/playlist_contracts.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

inline constexpr const char* kMsgPlaylistChange = "PLAYLIST_CHANGE";
inline constexpr const char* kMsgPlaylistListItemChange = "PLAYLIST_ITEMCHANGE";
inline constexpr const char* kMsgPlaylistMetadataChange = "PLAYLIST_METADATACHANGE";
// Change detail of "PLAYLIST_CHANGE": only start times were recalculated.
inline constexpr uint32_t cdPLBacktiming = 0x2;

inline constexpr const char* kPlaylistNodeName = "Playlist";
inline constexpr const char* kPlaylistTitleAttribute = "Title";
inline constexpr const char* kPlaylistBaseTimeAttribute = "BaseTime";
inline constexpr const char* kPlaylistTagAttribute = "Tag";

// Shown translated.
inline constexpr const char* kUnknownFileExtension = "Unknown file extension: %s";
inline constexpr const char* kUnknownFileExtensionSave = "Unknown file extension.";
inline constexpr const char* kErrorLoadingPlaylist = "Error loading playlist: %s";
inline constexpr const char* kErrorSavingPlaylist = "Error saving playlist: %s";
inline constexpr const char* kInvalidItemType =
    "The item '%s' has an invalid type and cannot be added to this playlist.";
inline constexpr const char* kSkipUnknownStartTime =
    "Cannot skip to %s: the start time of item %d is not known";
inline constexpr const char* kNotAPlaylistItem = "Only playlist items can be added to a playlist";
inline constexpr const char* kUnreadableBaseTime = "Playlist base time '%s' cannot be read; using none";

// What a playlist's owner tells backtiming: whether to wait for hard or soft
// fixed times, and whether it runs live (remaining times from the players).
enum TBacktimingOption : uint8_t { btoWaitHard, btoWaitSoft, btoLive };
template <> inline constexpr int EnumCount<TBacktimingOption> = btoLive + 1;
using TBacktimingOptions = TSet<TBacktimingOption, 8>;

// Where an item stands in a player, as the playout engine tells backtiming.
struct TItemPlayerInfo {
    // In a player that is playing or fading.
    bool InPlayer = false;
    // Seconds; the position is 0 when the source cannot be positioned.
    TTimeValue Position = 0;
    TTimeValue StartPosition = 0;
    TDateTime StartTime = 0;
    // Not started by the list yet, but heard since StartTime (FakeNow days):
    // a gapless start that fired where the item before it handed over.
    bool Sounding = false;
};

// What a backtiming pass reads of a player: its item, whether it plays it
// and from where it started it.
struct TPlayerBacktimingKey {
    const IPlaylistItem* Item = nullptr;
    bool InPlayer = false;
    TTimeValue StartPosition = 0;
    friend bool operator==(const TPlayerBacktimingKey&, const TPlayerBacktimingKey&) = default;
};

// A time of day t (0 <= t < 1) placed on the date nearest to iReference;
// exactly half a day ahead counts as ahead.
TDateTime AdjustFixTimeToDay(TDateTime iReference, TDateTime iTime);
// The minutes and seconds of iTime placed in the hour nearest to iReference;
// exactly half an hour ahead counts as ahead.
TDateTime AdjustFixTimeToHour(TDateTime iReference, TDateTime iTime);

// The playlist in a file, as the importer its extension names reads it: the
// importer's own list, not a copy. Raises kErrorLoadingPlaylist with the cause.
TRef<IPlaylist> ReadPlaylistFile(const TRef<IInstanceData>& iInstance, const std::string& iFilename,
                                 const TRef<IDatabase>& iReferenceDatabase = nullptr,
                                 const TRef<IProgressIndicator>& iProgressIndicator = nullptr);

namespace backtiming {
struct TCache;
}

class TPlaylist : public TPersistentList, public virtual IPlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylist(const TCreateArgs& iArgs);

    // IPlaylist
    TRef<IPlaylistItem> GetItem(int iIndex) override;
    TRef<IPlaylistItemMetadata> GetMetadata(int iIndex) override;
    TRef<IPlaylistItemMetadata> GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) override;
    int GetHistoryCount() override;
    TTimeValue GetDuration() override { return GetTimeValueLocked(fDuration); }
    TTimeValue GetEffectiveDuration() override { return GetTimeValueLocked(fEffectiveDuration); }
    TTimeValue GetActiveDuration() override { return GetTimeValueLocked(fActiveDuration); }
    int InsertFile(int iIndex, const std::string& iFilename) override;
    int InsertDirectory(int iIndex, const std::string& iDirectory) override;
    int InsertFiles(int iIndex, const TRef<IStrings>& iFiles) override;
    int InsertFilesEx(int iIndex, const TRef<IStrings>& iFiles,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
    bool ErrorCheck() override;
    void SkipToTime(TDateTime iTime) override;
    TRef<IPlaylistItem> GetNext(const TRef<IPlaylistItem>& iItem) override;
    TDateTime GetStartTime(int iIndex, TStartTimeType iType) override;
    TDateTime GetBaseTime() override { return GetDateTimeLocked(fBaseTime); }
    void SetBaseTime(TDateTime iValue) override { SetDateTimeChanged(fBaseTime, iValue, kAllChangeFlags); }
    TDateTime GetBacktimingBaseTime() override { return GetDateTimeLocked(fBacktimingBaseTime); }
    TDateTime GetEndTime() override { return GetDateTimeLocked(fEndTime); }
    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, kAllChangeFlags); }
    int GetTag() override { return GetIntegerLocked(fTag); }
    void SetTag(int iValue) override { SetIntegerChanged(fTag, iValue, kAllChangeFlags); }
    int GetRemainingCount() override { return GetIntegerLocked(fRemainingCount); }
    TRegions GetRegions(TRegion iDefault) override;
    void LoadFromFileEx(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                        const TRef<IProgressIndicator>& iProgressIndicator) override;

    // IPersistentList
    TGUID GetItemGUID() override { return IPlaylistItem::IID; }
    std::string GetXMLNodeName() override { return kPlaylistNodeName; }
    TGUID GetGUID() override { return IPlaylist::IID; }
    // Through the filters chosen by the file's extension.
    void LoadFromFile(const std::string& iFilename) override;
    void SaveToFile(const std::string& iFilename) override;

    // What backtiming leaves beside the interface's totals, and what the
    // playout engine's playlists read on the class.
    TTimeValue GetRemainingTime() { return GetTimeValueLocked(fRemainingTime); }
    TDateTime GetNextFixTime() { return GetDateTimeLocked(fNextFixTime); }
    TRef<IPlaylistItem> GetNextFixItem() { return GetLocked(fNextFixItem); }
    // Items in the history state anywhere in the list.
    int GetTotalHistoryCount();
    // Counts every change to the items, their metadata or their order (not
    // what backtiming writes): what was worked out from the items at one
    // count holds as long as the count stays.
    uint64_t ItemChanges() const { return fItemChanges; }

    void Clear() override;

protected:
    // The hooks through which derived playlists steer backtiming. The base:
    // no item is in a player, the pass runs, no options, BaseTime. The pass
    // asks GetItemPlayerInfo only of the items GetPlayersBacktimingKey names.
    virtual TItemPlayerInfo GetItemPlayerInfo(int iIndex);
    // The players as the pass reads them; none for the base.
    virtual std::vector<TPlayerBacktimingKey> GetPlayersBacktimingKey() { return {}; }
    // Whether Invalidate means "work the times out again". A list whose
    // invalidations only wake its own steps answers false: the pass then
    // runs again only when something it reads has changed.
    virtual bool InvalidateRedoesBacktiming() { return true; }
    // Whether the pass marks the items that follow a linked one (history
    // passed over) as in its chain.
    virtual bool MarksLinkChain() { return false; }
    // The pass itself; the caller holds the write lock.
    virtual void UpdateBacktiming(TDateTime iReference);
    virtual TBacktimingOptions GetBacktimingOptions();
    virtual TDateTime GetBacktimingReferenceTime();

    // Unlocked, for the playlist's own locked sections and its subclasses'.
    IPlaylistItem& ItemUnlocked(int iIndex) const;
    // GetTotalHistoryCount under the write lock, counted again only after a change.
    int HistoryCountUnlocked();
    // Every item in the history, counted; the caller holds the lock.
    int CountHistoryUnlocked();
    TPlaylistItemMetadata& MetadataUnlocked(int iIndex) const;

    void IncUpdateState() override;
    // Refuses anything that is not a playlist item.
    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    void ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                   int iNewIndex) override;
    void AssignItems(const TRef<IBaseList>& iSource) override;
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;
    void HandleMetadataChange(uint32_t iFlags, TObjectID iSender) override;
    void HandleItemChange(uint32_t iFlags, TObjectID iSender) override;
    std::string GetItemClassName(const TRef<IXMLElement>& iElement) override;
    void LoadItems(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveItems(const TRef<IXMLDocument>& iDocument, const std::string& iNodeName,
                                bool iWithMetadata) override;
    void SaveItemMetadata(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iItemElement,
                          const TRef<IPersistentListItemMetadata>& iMetadata,
                          const TRef<IPersistentListItem>& iItem) override;
    void LoadMetadata(const TRef<IXMLNode>& iItemNode, const TRef<IPersistentListItem>& iItem,
                      const TRef<IPersistentListItemMetadata>& iMetadata) override;
    TCopyStep ReadCopy(const TRef<IPersistentList>& iSource, bool iWithMetadata) override;
    void BeforeDestruction() override;

private:
    // Gives the metadata a fresh ID when its own is empty or another of
    // this list's metadata has it. The ID counts are rebuilt when stale.
    void EnsureUniqueID(IPlaylistItemMetadata& ioMetadata);
    void CountID(const std::string& iID, int iDelta);
    void RebuildIDCounts();
    // InsertDirectory with the folders already entered on the way (symbolic link loops).
    int InsertDirectoryTracked(int iIndex, const std::string& iDirectory,
                               std::vector<std::string>& ioEntered);
    int InsertFilesTracked(int iIndex, const TRef<IStrings>& iFiles,
                           const TRef<IProgressIndicator>& iProgress, std::vector<std::string>& ioEntered);

    std::string fTitle;
    TDateTime fBaseTime = 0;
    int32_t fTag = 0;
    // Written by backtiming.
    TTimeValue fDuration = 0;
    TTimeValue fEffectiveDuration = 0;
    TTimeValue fActiveDuration = 0;
    int32_t fRemainingCount = 0;
    TDateTime fBacktimingBaseTime = 0;
    TDateTime fEndTime = kUnknownStartTime;
    TTimeValue fRemainingTime = 0;
    TDateTime fNextFixTime = 0;
    TRef<IPlaylistItem> fNextFixItem;

    // What the last pass read beside its items' own values, with the count
    // of changes to the items (ItemChanges): a pass that would read what the
    // last one read is not run again. A pass over a long list visits every
    // item, and one item's end on air asks for several passes of which most
    // find nothing new.
    struct TBacktimingKey {
        uint64_t Changes = 0;
        TBacktimingOptions Options;
        TDateTime Reference = 0;
        TDateTime BaseTime = 0;
        std::vector<TPlayerBacktimingKey> Players;
        friend bool operator==(const TBacktimingKey&, const TBacktimingKey&) = default;
    };
    void CountItemChange() { ++fItemChanges; }
    uint64_t fItemChanges = 0;
    int fHistoryCount = 0;
    std::optional<uint64_t> fHistoryCountAt;
    std::optional<TBacktimingKey> fLastBacktiming;
    // The last pass placed a fixed time from the clock (nothing before it
    // had a real start): its result holds only for its moment.
    bool fLastBacktimingUsedNow = false;
    bool fLastBacktimingAbsolute = false;
    // Set while the pass stores its results: what it writes is no change to read.
    bool fStoringBacktiming = false;
    // What the pass read of each item and worked out, kept from pass to pass
    // (backtiming.cpp), and what the list tells it meanwhile: an item or
    // metadata that changed (by object id), a metadata that left the list
    // (from iIndex), the first place where an item came or moved.
    std::shared_ptr<backtiming::TCache> fBacktimingCache;
    void NoteBacktimingChange(TObjectID iID);
    void NoteBacktimingRemoval(const void* iMetadata, bool iClearing, int iIndex);
    void NoteBacktimingOrder(int iFrom);
    void ForgetBacktimingInputs();
    // Brings the kept entries in line with the list's iCount items.
    void AlignBacktimingEntries(int iCount);
    // The items in the history state, from the kept entries brought in line;
    // -1 when there are none to use.
    int KeptHistoryCount();

    // The entries as the playlist uses them, in list order, kept by the
    // add, remove and move hooks under the write lock: the pass visits every
    // item, and casting through the virtual bases each time costs more than
    // the pass itself.
    struct TTypedEntry {
        IPlaylistItem* Item;
        TPlaylistItemMetadata* Metadata;
    };
    TTypedEntry TypedEntry(int iIndex) const;
    void RebuildTypedEntries();
    std::vector<TTypedEntry> fTypedEntries;

    // How many of the list's metadata objects hold each unique ID; valid
    // unless an ID changed behind the list's back.
    // IDs in the canonical GUID form (nearly all) are kept as their 128 bits:
    // no string is copied or hashed for them.
    class TIDCounts {
    public:
        void Add(const std::string& iID, int iDelta);
        bool Contains(const std::string& iID) const;
        void Clear();

    private:
        struct TKey {
            uint64_t High, Low;
            friend bool operator==(const TKey&, const TKey&) = default;
        };
        struct THash {
            size_t operator()(const TKey& iKey) const {
                return iKey.High ^ (iKey.Low * 0x9E3779B97F4A7C15ull);
            }
        };
        static bool ToKey(const std::string& iID, TKey& oKey);
        TFlatMap<TKey, int, THash> fGUIDs;
        std::unordered_map<std::string, int> fOthers;
    };
    TIDCounts fIDCounts;
    bool fIDCountsValid = true;
    // Set while the list changes an ID itself and keeps the counts.
    bool fChangingID = false;
    // Set while a loaded item is added; its ID is checked once it is read.
    bool fLoadingItems = false;
};

// A playlist that never calculates start times (scratch lists, copies).
class TTemporaryPlaylist : public TPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TPlaylist::TPlaylist;

protected:
    void UpdateBacktiming(TDateTime iReference) override {}
};

// A playlist that holds only cueable items; the content of containers.
class TOnlyCueablePlaylist : public TPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TPlaylist::TPlaylist;

protected:
    // Raises EMessage kInvalidItemType for an item that is not cueable.
    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
};

} // namespace korvandi
