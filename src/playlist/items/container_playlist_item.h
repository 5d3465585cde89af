#pragma once

// Items that play a block of other items as one. An aggregated item lays its
// content out on one time line (a multi playlist, multi_playlist.h) and lets
// the player's devices build the mixed audio from it; the container is the
// plain kind with one inner playlist, the region container
// (region_container_playlist_item.h) has one per regional output.
//
// A container follows its inner playlist: its Duration is the inner
// playlist's and its start-next point lies where the inner playlist's last
// item would let the next one start. Its cue data lists one entry per inner
// item (the item's metadata in the inner playlist), so it is never saved.
//
//   <PlaylistItem Class="Container">...item and cue positions...
//     <Playlist><PlaylistItem Class="File">...</PlaylistItem>...</Playlist>
//     <InnerFadeDuration>2.000</InnerFadeDuration>
//   </PlaylistItem>
//
// The item, its inner playlists and their metadata share one lock, so
// locking the item locks its content. No item ever holds itself, directly or
// inside another container: such an add is refused. The check looks at a
// record of which item's content holds which item, kept under a lock of its
// own, so it never takes the lock of an enclosing item while the content's
// lock is held (readers lock enclosing items first).

#include <vector>

#include "core/object/message_queue.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"

namespace korvandi {

inline constexpr const char* kInnerFadeDurationNodeName = "InnerFadeDuration";
inline constexpr TTimeValue kDefaultInnerFadeDuration = 2.0;
inline constexpr const char* kCueDataItemDescription = "Description";
// Shown translated.
inline constexpr const char* kContainerIsEmpty = "Container is empty.";
inline constexpr const char* kItemInsideItself = "A %s cannot be placed inside itself.";

// A playlist that holds part of an item's content: only cueable items, start
// times counted from the item's own start, and never the item itself.
class TContentPlaylist : public TOnlyCueablePlaylist {
public:
    using TOnlyCueablePlaylist::TOnlyCueablePlaylist;

    // Ties the list to its item (identity only, for the nesting check); the
    // item unties it before it goes.
    void SetOwner(const IPlaylistItem* iOwner);

protected:
    // Refuses the owner and any item that holds it.
    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    TDateTime GetBacktimingReferenceTime() override { return 0; }
    void BeforeDestruction() override;

private:
    // Under the list's lock: records or forgets every entry as held by iOwner.
    void RecordEntries(const IPlaylistItem* iOwner, bool iHeld);

    const IPlaylistItem* fOwner = nullptr;
};

class TAggregatedPlaylistItem : public TCueablePlaylistItem {
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;

    // A new multi playlist of everything the item plays, flattened.
    virtual TRef<IMultiPlaylist> GetAggregatedPlaylist() = 0;

    // One multi source per region on that region's output, under one slave
    // source when there is not exactly one; a multi-region device builds it
    // all at once.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    // A change of a content playlist is a change of the content.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    // Under the lock: the duration and start-next point from the content,
    // run when the update bracket closes with the content changed.
    virtual void UpdateFromContent() = 0;
    void IncUpdateState() override;
    // A new content playlist of class T tied to this item and followed by it.
    template <class T> TRef<T> CreateContent() {
        TRef<T> result = CreateObjectWithLock<T>(GetInstance(), GetLock());
        result->SetOwner(this);
        GetMessageQueue()->Subscribe(result.Get());
        return result;
    }
    // Unties and stops following a content playlist.
    void ReleaseContent(TContentPlaylist& iList);
};

// The inner playlist of a container: its entries' metadata make up the
// container's cue data.
class TContainerPlaylist final : public TContentPlaylist {
public:
    static const TClassInfo ClassInfo;
    using TContentPlaylist::TContentPlaylist;

    void SetCueData(TRef<ICueData> iCueData) { fCueData = std::move(iCueData); }

protected:
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;

private:
    TRef<ICueData> fCueData;
};

// An inner item's metadata, also a cue point of the container: where the
// item starts in the container, named by the item's title.
class TContainerPlaylistItemMetadata final : public TPlaylistItemMetadata, public virtual ICueDataItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItemMetadata::TPlaylistItemMetadata;

    void SetItem(TRef<IPlaylistItem> iItem) { fItem = std::move(iItem); }

    std::string GetDescription() override { return kCueDataItemDescription; }
    TTimeValue GetPosition() override { return GetOffset(); }
    // The position follows the item's place in the list.
    void SetPosition(TTimeValue iValue) override {}
    std::string GetParameters() override { return fItem ? fItem->GetTitle() : std::string(); }

private:
    TRef<IPlaylistItem> fItem;
};

class TContainerPlaylistItem final : public TAggregatedPlaylistItem, public virtual IContainerPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TContainerPlaylistItem(const TCreateArgs& iArgs);

    TRef<IPlaylist> GetPlaylist() override;
    TTimeValue GetInnerFadeDuration() override { return GetTimeValueLocked(fInnerFadeDuration); }
    void SetInnerFadeDuration(TTimeValue iValue) override {
        SetTimeValueChanged(fInnerFadeDuration, iValue, AllPlaylistItemChangedDetails);
    }
    // Its cue data is derived from the inner playlist, never stored.
    TPlaylistItemCapabilities GetCapabilities() override {
        return TAggregatedPlaylistItem::GetCapabilities().Exclude(picPersistentCueData);
    }
    TRegions GetRegions(TRegion iDefault) override;
    TRef<IMultiPlaylist> GetAggregatedPlaylist() override;

protected:
    void UpdateFromContent() override;
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    void BeforeDestruction() override;

private:
    const TRef<TContainerPlaylist> fPlaylist;
    TTimeValue fInnerFadeDuration = kDefaultInnerFadeDuration;
};

} // namespace korvandi
