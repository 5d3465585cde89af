#pragma once

// The playlist item as every subsystem sees it. Item classes are registered
// with the factory under IPlaylistItem's GUID; the playlist model
// (src/playlist) implements the item kinds.

#include <cstdint>
#include <set>
#include <string>

#include "core/enums_item.h"
#include "core/enums_system.h"
#include "core/factory_class.h"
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

class IFileTypeHandler;

// An item that plays an audio file: a local file, a file on a web or FTP
// server ("http:", "https:", "ftp:") or one served by the database server
// ("dbserver:").
class IFilePlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{25B41388-72A2-41CE-A08C-6D976D3ADF62}");
    virtual std::string GetFilename() = 0;
    // A different name drops the cached file type handler.
    virtual void SetFilename(const std::string& iValue) = 0;
    virtual TFileLocationType GetLocationType() = 0;
    // The name as set (what plays).
    virtual std::string GetEffectiveFilename() = 0;
    // One raw tag of the file in its handler's syntax; empty when the handler cannot tell.
    virtual std::string GetFileTagData(const std::string& iTag) = 0;
    // Reads the item metadata document of a local file; false when there is none.
    virtual bool LoadKMD() = 0;
    // Writes the item metadata document of a local file; nothing for the others.
    virtual void SaveKMD() = 0;
    // Sets the positions a "~seconds" suffix of the file name gives; returns those set.
    virtual TCuePositionTypes UpdateTilde() = 0;
    // The handler of the registered class that claims the item best; one
    // without capabilities when no class claims it.
    virtual TRef<IFileTypeHandler> GetFileTypeHandler() = 0;
};

// Reads and writes the tags of one kind of audio file for the one file item
// it is bound to. Handler classes are registered with the factory under IID.
// A caller calls an operation only when GetCapabilities holds its value.
class IFileTypeHandler : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{CF882EA3-2608-46F9-9B0C-BA0FF86F97D2}");
    // Done once, by the item, right after the handler is made.
    virtual void SetItem(const TRef<IFilePlaylistItem>& iItem) = 0;
    virtual TFileTypeHandlerCapabilities GetCapabilities() = 0;
    virtual void ReadDuration() = 0;
    // True when the file carried the item data the system stores in it and
    // the item now holds it.
    virtual bool ReadTags() = 0;
    virtual void WriteTags() = 0;
    // The format's own tags, as far as the factory's file import options allow.
    virtual void ReadNativeTags() = 0;
    virtual std::string GetTagData(const std::string& iTag) = 0;
};

// A registered file type handler class.
class IFileTypeHandlerClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{27F03197-60FE-4C44-9DEA-FAE500B36BFC}");
    // 0: not supported; the highest score wins, the earlier class on a tie.
    virtual int SupportsItem(const TRef<IFilePlaylistItem>& iItem) = 0;
};

// An item whose cue data list takes the tracks of a CUE sheet (the file
// item); the core reaches the cue data through it.
class ICueSheetImport : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{2C0E5B7D-91A4-4F6B-8D3E-5A7C1E9F0B24}");
    // Replaces the item's cue data entries by the sheet's audio tracks.
    virtual void LoadFromCueSheet(const std::string& iFilename) = 0;
};

// A registered file filter class (playlist import and export filters): the
// extensions it handles and the file dialog filters it offers.
class IFileStorageClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{FCB6EDF8-98A7-4556-B005-F2F313C1B108}");
    // iExtension without its dot; compared upper-cased.
    virtual bool SupportsExtension(const std::string& iExtension) = 0;
    // A new list of description=pattern pairs.
    virtual TRef<IStrings> GetFileFilter() = 0;
};

// The key under which playlist import filters are registered.
inline constexpr TGUID kPlaylistImporterKey = GUID("{1136BC59-4818-45FC-8081-BB6BBC121E17}");

// The registered class of file items.
class IFilePlaylistItemClass : public virtual IFactoryClass {
public:
    virtual bool SupportsExtension(const std::string& iExtension) = 0;
};

} // namespace korvandi
