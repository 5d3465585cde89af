#pragma once

// The playlist item as every subsystem sees it. Item classes are registered
// with the factory under IPlaylistItem's GUID; the playlist model
// (src/playlist) implements the item kinds.

#include <cstdint>
#include <set>
#include <string>

#include "core/enums_item.h"
#include "core/persistent_list.h"
#include "core/time_value.h"
#include "core/value_conversions.h"
#include "core/variant.h"

namespace korvandi {

class IActionList;
class IAudioDevice;
class IDatabase;
class IPlaylistItemMetadata;
class IProgressIndicator;
class IAudioDeviceList;
class IAudioSource;
class ICueData;
class IEnvelope;
class IFilePlaylistItem;
class IInlineData;
class IStrings;

using TRegion = uint8_t;
using TRegions = std::set<TRegion>;

inline constexpr const char* kItemNotPlayable = "Item is not playable";
inline constexpr const char* kItemNotCueable = "Item is not cueable";
inline constexpr const char* kItemNoAutoCue = "Item does not support auto cue";

class IPlaylistItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}");

    // The artist list itself, every call under the item's lock.
    virtual TRef<IStrings> GetArtists() = 0;
    // The artists that are not empty, joined by "/".
    virtual std::string GetArtistsString() = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetComment() = 0;
    virtual void SetComment(const std::string& iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    virtual TTimeValue GetDuration() = 0;
    virtual void SetDuration(TTimeValue iValue) = 0;
    virtual TTimeValue GetEffectivePlaybackDuration() = 0;
    virtual TTimeValue GetEffectivePlaybackEnd() = 0;
    virtual TTimeValue GetEffectiveDisplayDuration() = 0;
    virtual TTimeValue GetEffectiveDisplayEnd() = 0;
    virtual TTimeValue GetHearableDuration() = 0;
    virtual std::string GetEndType() = 0;
    virtual void SetEndType(const std::string& iValue) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor iValue) = 0;
    virtual bool GetColored() = 0;
    virtual void SetColored(bool iValue) = 0;
    virtual std::string GetDatabase() = 0;
    virtual void SetDatabase(const std::string& iValue) = 0;
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(const std::string& iValue) = 0;
    virtual std::string GetPersistentDatabaseID() = 0;
    virtual void SetPersistentDatabaseID(const std::string& iValue) = 0;
    virtual std::string GetExternalID() = 0;
    virtual void SetExternalID(const std::string& iValue) = 0;
    // The attribute list (name=value lines) itself, every call under the item's lock.
    virtual TRef<IStrings> GetAttributes() = 0;
    virtual TPlaylistItemCapabilities GetCapabilities() = 0;
    virtual TPlaylistItemOptions GetOptions() = 0;
    virtual void SetOptions(TPlaylistItemOptions iValue) = 0;
    virtual TTiming GetTiming() = 0;
    virtual void SetTiming(TTiming iValue) = 0;
    // Only the time of day counts.
    virtual TDateTime GetFixTime() = 0;
    virtual void SetFixTime(TDateTime iValue) = 0;
    // The class id.
    virtual std::string GetXMLNodeName() = 0;
    // The item as a document text without the parts in iFilter.
    virtual std::string GetFilteredXML(TPlaylistItemDataFilter iFilter) = 0;
    // The item's element without the parts in iFilter, created in iDocument but not placed.
    virtual TRef<IXMLElement> SaveAsFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                TPlaylistItemDataFilter iFilter) = 0;
    virtual bool ErrorCheck() = 0;
    virtual TRef<IEnvelope> GetVolumeEnvelope() = 0;
    virtual std::string GetIconFilename() = 0;
    virtual void SetIconFilename(const std::string& iValue) = 0;
    virtual TRef<IInlineData> GetIconData() = 0;
    // "class display name (title)".
    virtual std::string GetSummary() = 0;
    virtual bool IsPlayable() = 0;
    virtual bool IsCueable() = 0;
    virtual bool IsFile() = 0;
    virtual TRef<IFilePlaylistItem> AsFile() = 0;
    virtual TRegions GetRegions(TRegion iDefault) = 0;

    // Playable items only; the others raise kItemNotPlayable.
    virtual TRef<IActionList> GetStartActions() = 0;
    virtual TRef<IActionList> GetStopActions() = 0;
    virtual TTimeValue GetFadeDuration() = 0;
    virtual void SetFadeDuration(TTimeValue iValue) = 0;
    virtual float GetAmplification() = 0;
    virtual void SetAmplification(float iValue) = 0;
    virtual TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                           const TRef<IAudioDeviceList>& iRegionDevices) = 0;

    // Cueable items only; the others raise kItemNotCueable.
    virtual TTimeValue GetCuePosition(TCuePositionType iType) = 0;
    virtual void SetCuePosition(TCuePositionType iType, TTimeValue iValue) = 0;
    virtual TRef<ICueData> GetCueData() = 0;
    virtual float GetPitch() = 0;
    virtual void SetPitch(float iValue) = 0;
    virtual float GetTempo() = 0;
    virtual void SetTempo(float iValue) = 0;
    // Raises on every item: callers change the envelope GetVolumeEnvelope returns.
    virtual void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) = 0;
    virtual TTimeValue GetFadeEnd() = 0;
    // Items that support auto cue only; the others raise kItemNoAutoCue.
    virtual void AutoSearchPosition(TCuePositionType iType) = 0;
};

// An item that plays an audio file.
class IFilePlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{25B41388-72A2-41CE-A08C-6D976D3ADF62}");
    // As stored: placeholders stay unexpanded when the item has pioExpandVariables.
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
};

// A point where automation stops; backtiming measures the time since the last one.
class IBreakPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{100FEBDC-5A8F-4BA6-9300-2A71CC878A2E}");
};

// An ordered list of playlist items with per-item metadata and calculated
// start times (src/playlist/playlist.h). Operations marked "read lock" run
// under the list's read lock; changing ones in its update bracket.
class IPlaylist : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{080ABDEE-191D-4702-9A5E-C4BFE8EA815F}");
    virtual TRef<IPlaylistItem> GetItem(int iIndex) = 0;
    virtual TRef<IPlaylistItemMetadata> GetMetadata(int iIndex) = 0;
    // The metadata of the first position holding the item object, or null.
    virtual TRef<IPlaylistItemMetadata> GetMetadataOfItem(const TRef<IPlaylistItem>& iItem) = 0;
    // Items in the history state at the top of the list, up to the first in another state.
    virtual int GetHistoryCount() = 0;
    virtual TTimeValue GetDuration() = 0;
    virtual TTimeValue GetEffectiveDuration() = 0;
    virtual TTimeValue GetActiveDuration() = 0;
    // Each returns the number of items inserted at iIndex.
    virtual int InsertFile(int iIndex, const std::string& iFilename) = 0;
    virtual int InsertDirectory(int iIndex, const std::string& iDirectory) = 0;
    virtual int InsertFiles(int iIndex, const TRef<IStrings>& iFiles) = 0;
    virtual int InsertFilesEx(int iIndex, const TRef<IStrings>& iFiles,
                              const TRef<IProgressIndicator>& iProgressIndicator) = 0;
    // Checks every item, marking the failing ones; true when all pass.
    virtual bool ErrorCheck() = 0;
    // Drops the items before the one that plays at iTime.
    virtual void SkipToTime(TDateTime iTime) = 0;
    // The item after the first position holding iItem; null when absent or last.
    virtual TRef<IPlaylistItem> GetNext(const TRef<IPlaylistItem>& iItem) = 0;
    virtual TDateTime GetStartTime(int iIndex, TStartTimeType iType) = 0;
    virtual TDateTime GetBaseTime() = 0;
    virtual void SetBaseTime(TDateTime iValue) = 0;
    virtual TDateTime GetBacktimingBaseTime() = 0;
    virtual TDateTime GetEndTime() = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual int GetTag() = 0;
    virtual void SetTag(int iValue) = 0;
    virtual int GetRemainingCount() = 0;
    virtual TRegions GetRegions(TRegion iDefault) = 0;
    // Replaces the content by the file's playlist, read by the import filter
    // for its extension. Both references may be null.
    virtual void LoadFromFileEx(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// The instance's one bin of items taken off the on-air playlists, newest
// first, holding at most MaxSize items (no limit when 0 or less).
class IRecycleBinPlaylist : public virtual IPlaylist {
public:
    static constexpr TGUID IID = GUID("{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}");
    virtual int GetMaxSize() = 0;
    virtual void SetMaxSize(int iValue) = 0;
};

} // namespace korvandi
