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
    // The raw tag of the file named in its handler's syntax; empty when the
    // handler reads none.
    virtual std::string GetFileTagData(const std::string& iTag) = 0;
};

} // namespace korvandi
