#pragma once

// What changed between an old and a new version of a playlist (an hour on
// air against a fresh one from the music database): each row of the comparer
// is an item of either playlist with what happened to it. Items are told
// apart by a checksum of their summary text, so two items of one class and
// title count as the same item. The two checksum sequences are matched by
// their longest common subsequence; unmatched items found on both sides are
// reported as moved.

#include <cstdint>

#include "playlist/playlist.h"

namespace korvandi {

enum TPlaylistChangeKind : uint8_t {
    // In both playlists at corresponding places.
    pckUnchanged,
    // Only in the new playlist.
    pckAdded,
    // Only in the old playlist.
    pckDeleted,
    // In both, but not at corresponding places.
    pckMoved
};

// One row of a comparison.
class IPlaylistComparerItemMetadata : public virtual IPlaylistItemMetadata {
public:
    static constexpr TGUID IID = GUID("{7F6F87D2-DE1C-409B-AA06-50852433B6CA}");
    // Null for an added row.
    virtual TRef<IPlaylistItem> GetOldItem() = 0;
    virtual void SetOldItem(const TRef<IPlaylistItem>& iValue) = 0;
    // Null for a deleted row.
    virtual TRef<IPlaylistItem> GetNewItem() = 0;
    virtual void SetNewItem(const TRef<IPlaylistItem>& iValue) = 0;
    virtual TRef<IPlaylistItemMetadata> GetOldMetadata() = 0;
    virtual void SetOldMetadata(const TRef<IPlaylistItemMetadata>& iValue) = 0;
    virtual TRef<IPlaylistItemMetadata> GetNewMetadata() = 0;
    virtual void SetNewMetadata(const TRef<IPlaylistItemMetadata>& iValue) = 0;
    virtual TPlaylistChangeKind GetChangeKind() = 0;
    virtual void SetChangeKind(TPlaylistChangeKind iValue) = 0;
    // Kept and copied for whoever marks rows; the comparison leaves it false.
    virtual bool GetFlagged() = 0;
    virtual void SetFlagged(bool iValue) = 0;
    // The checksum the row was matched by.
    virtual int32_t GetItemHash() = 0;
    virtual void SetItemHash(int32_t iValue) = 0;
};

class IPlaylistComparer : public virtual IPlaylist {
public:
    static constexpr TGUID IID = GUID("{7A4142CA-F1E9-4E19-9F8A-B1CEFA4A4A94}");
    // Replaces the rows by the comparison of the two playlists.
    virtual void Compare(const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew) = 0;
};

class TPlaylistComparerItemMetadata final : public TPlaylistItemMetadata,
                                            public virtual IPlaylistComparerItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistComparerItemMetadata(const TCreateArgs& iArgs) : TPlaylistItemMetadata(iArgs) {}

    TRef<IPlaylistItem> GetOldItem() override { return GetLocked(fOldItem); }
    void SetOldItem(const TRef<IPlaylistItem>& iValue) override {
        SetChanged(fOldItem, iValue, kAllChangeFlags);
    }
    TRef<IPlaylistItem> GetNewItem() override { return GetLocked(fNewItem); }
    void SetNewItem(const TRef<IPlaylistItem>& iValue) override {
        SetChanged(fNewItem, iValue, kAllChangeFlags);
    }
    TRef<IPlaylistItemMetadata> GetOldMetadata() override { return GetLocked(fOldMetadata); }
    void SetOldMetadata(const TRef<IPlaylistItemMetadata>& iValue) override {
        SetChanged(fOldMetadata, iValue, kAllChangeFlags);
    }
    TRef<IPlaylistItemMetadata> GetNewMetadata() override { return GetLocked(fNewMetadata); }
    void SetNewMetadata(const TRef<IPlaylistItemMetadata>& iValue) override {
        SetChanged(fNewMetadata, iValue, kAllChangeFlags);
    }
    TPlaylistChangeKind GetChangeKind() override { return GetLocked(fChangeKind); }
    void SetChangeKind(TPlaylistChangeKind iValue) override {
        SetEnumChanged(fChangeKind, iValue, kAllChangeFlags);
    }
    bool GetFlagged() override { return GetBooleanLocked(fFlagged); }
    void SetFlagged(bool iValue) override { SetBooleanChanged(fFlagged, iValue, kAllChangeFlags); }
    int32_t GetItemHash() override { return GetIntegerLocked(fItemHash); }
    void SetItemHash(int32_t iValue) override { SetIntegerChanged(fItemHash, iValue, kAllChangeFlags); }

protected:
    // Copies the row but not its checksum.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;

private:
    TRef<IPlaylistItem> fOldItem;
    TRef<IPlaylistItem> fNewItem;
    TRef<IPlaylistItemMetadata> fOldMetadata;
    TRef<IPlaylistItemMetadata> fNewMetadata;
    TPlaylistChangeKind fChangeKind = pckUnchanged;
    bool fFlagged = false;
    int32_t fItemHash = 0;
};

// Its items are the rows: the items of the compared playlists themselves,
// not copies.
class TPlaylistComparer final : public TPlaylist, public virtual IPlaylistComparer {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistComparer(const TCreateArgs& iArgs) : TPlaylist(iArgs) {}

    // Holds both playlists' read locks while it reads them and its own
    // write lock throughout; announces one change.
    void Compare(const TRef<IPlaylist>& iOld, const TRef<IPlaylist>& iNew) override;

protected:
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;
};

// The CRC-32 of the item's summary text.
int32_t ComputeItemHash(IPlaylistItem& iItem);

} // namespace korvandi
