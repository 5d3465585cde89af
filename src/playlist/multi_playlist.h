#pragma once

// TMultiPlaylist: cueable items laid out on one time line, the form in which
// the audio engine plays a container and the mixdown renders a playlist.
// Each entry is the item itself (not a copy) with the offset at which its
// audio's position 0 lies on the line, its region and its nesting level.
// Adding a playlist chains its items: each one's audible start (its cue-in)
// meets the previous one's effective end. Containers and region containers
// can be expanded into their content on the way.
//
// The list has no start times, title or base time. Its XML element is
// "MultiPlaylist"; the entries' metadata is not part of it.

#include "core/contracts/playlist_contracts.h"
#include "core/object/persistent_list.h"

namespace korvandi {

inline constexpr const char* kMultiPlaylistNodeName = "MultiPlaylist";
inline constexpr const char* kItemNotCueableFormat = "Item '%s' is not cueable.";

class TMultiPlaylistItemMetadata final : public TPersistentListItemMetadata,
                                         public virtual IMultiPlaylistItemMetadata {
public:
    static const TClassInfo ClassInfo;
    explicit TMultiPlaylistItemMetadata(const TCreateArgs& iArgs) : TPersistentListItemMetadata(iArgs) {}

    int GetLevel() override { return GetIntegerLocked(fLevel); }
    void SetLevel(int iValue) override { SetIntegerChanged(fLevel, iValue, kAllChangeFlags); }
    TRegion GetRegion() override { return GetByteLocked(fRegion); }
    void SetRegion(TRegion iValue) override { SetByteChanged(fRegion, iValue, kAllChangeFlags); }
    bool GetExpanded() override { return GetBooleanLocked(fExpanded); }
    void SetExpanded(bool iValue) override { SetBooleanChanged(fExpanded, iValue, kAllChangeFlags); }
    TTimeValue GetOffset() override { return GetTimeValueLocked(fOffset); }
    void SetOffset(TTimeValue iValue) override { SetTimeValueChanged(fOffset, iValue, kAllChangeFlags); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;

private:
    int32_t fLevel = 0;
    TRegion fRegion = 0;
    bool fExpanded = false;
    TTimeValue fOffset = 0;
};

class TMultiPlaylist final : public TPersistentList, public virtual IMultiPlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TMultiPlaylist(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

    TRef<IPlaylistItem> GetItem(int iIndex) override;
    TRef<IMultiPlaylistItemMetadata> GetMetadata(int iIndex) override;
    TTimeValue GetDuration() override { return GetTimeValueLocked(fDuration); }
    TRegions GetRegions() override;
    void AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand, TRegion iRegion,
                 int iLevel) override;
    void AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand, TRegion iRegion,
                     int iLevel, TTimeValue iExtraOffset) override;
    TRef<IStrings> CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                  const TRegions& iRegions, TPlaylistItemTypes iItemTypes) override;

    TGUID GetItemGUID() override { return IPlaylistItem::IID; }
    std::string GetXMLNodeName() override { return kMultiPlaylistNodeName; }
    TGUID GetGUID() override { return IMultiPlaylist::IID; }

protected:
    // Recomputes Duration.
    void IncUpdateState() override;
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;

private:
    TTimeValue fDuration = 0;
};

// The INDEX time of a CUE sheet for a position in seconds: whole minutes
// (more than two digits past 99), seconds and frames of 1/75 s.
std::string CueSheetIndexTime(TTimeValue iPosition);
// A title or performer as a CUE sheet line can hold it: a double quote would
// end the quoted text early and a line break would start a new command.
std::string CueSheetText(const std::string& iText);

} // namespace korvandi
