#pragma once

// The playlist item as every subsystem sees it. Item classes are registered
// with the factory under IPlaylistItem's GUID; the playlist model
// (src/playlist) implements the item kinds.

#include <cstdint>
#include <set>
#include <string>

#include "core/base/enums_item.h"
#include "core/base/enums_system.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "core/base/variant.h"
#include "core/object/factory_class.h"
#include "core/object/persistent_list.h"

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

// Factory categories without methods: item kinds a user may add by hand, item
// kinds a database template may add, cue points a user may add.
class IAddablePlaylistItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{D74131BA-3E15-4E0E-98DA-53792C55F130}");
};
class IDBAddablePlaylistItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4FAC831D-72F9-490A-9E6E-EF66CF734198}");
};
class IAddableCueDataItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{D297E19B-096C-43EC-86E7-F8011FFA131E}");
};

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
    // As stored: placeholders stay unexpanded when the item has pioExpandVariables.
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

// Where one entry of a multi playlist lies on its time line.
class IMultiPlaylistItemMetadata : public virtual IPersistentListItemMetadata {
public:
    static constexpr TGUID IID = GUID("{18882988-23EC-4D69-8B56-1D5B4BC484EF}");
    // How many containers were expanded on the way to the entry, counted
    // from the level the caller gave.
    virtual int GetLevel() = 0;
    virtual void SetLevel(int iValue) = 0;
    // 0 is the common output.
    virtual TRegion GetRegion() = 0;
    virtual void SetRegion(TRegion iValue) = 0;
    virtual bool GetExpanded() = 0;
    virtual void SetExpanded(bool iValue) = 0;
    // Seconds: where position 0 of the item's audio lies on the time line.
    virtual TTimeValue GetOffset() = 0;
    virtual void SetOffset(TTimeValue iValue) = 0;
};

// Cueable items laid out on one time line, to be played or rendered as one
// stream (the audio of containers, the mixdown). Its entries are the items
// themselves, not copies. Made by the factory.
class IMultiPlaylist : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}");
    virtual TRef<IPlaylistItem> GetItem(int iIndex) = 0;
    virtual TRef<IMultiPlaylistItemMetadata> GetMetadata(int iIndex) = 0;
    // The latest end of an entry: its offset plus its effective playback duration.
    virtual TTimeValue GetDuration() = 0;
    // The regions of all entries.
    virtual TRegions GetRegions() = 0;
    // Adds the item at iOffset; with iExpand a container or region container
    // adds its content instead, one level deeper.
    virtual void AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand, TRegion iRegion,
                         int iLevel) = 0;
    // Adds the items one after the other from iOffset, each one's audible
    // start at the previous one's end plus iExtraOffset. Raises at the first
    // item that is not cueable; the items before it stay.
    virtual void AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand, TRegion iRegion,
                             int iLevel, TTimeValue iExtraOffset) = 0;
    // A new list of the lines of a CUE sheet for iFilename, a rendering of
    // the time line from iMinCueIn on: one track per entry of the types and
    // regions given.
    virtual TRef<IStrings> CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                          const TRegions& iRegions, TPlaylistItemTypes iItemTypes) = 0;
};

// An item that plays its inner playlist of cueable items as one item.
// Callers change the content by changing that playlist.
class IContainerPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{BC717A27-DBCF-4C14-A876-E477EBF0C807}");
    // Created with the item and never replaced.
    virtual TRef<IPlaylist> GetPlaylist() = 0;
    virtual TTimeValue GetInnerFadeDuration() = 0;
    virtual void SetInnerFadeDuration(TTimeValue iValue) = 0;
};

// Regional variants of one programme element: one content playlist per
// region 1..255, all played at once, each on its region's output. Region 0
// (the common output) is refused with ERangeError.
class IRegionContainerPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{C1FB0CE2-DC04-4010-B633-123FBC30CAFB}");
    // Whether the region's content exists and holds an item.
    virtual bool HasContent(TRegion iRegion) = 0;
    // The region's content, created empty on first request.
    virtual TRef<IPlaylist> GetContent(TRegion iRegion) = 0;
    virtual TAutoFillMethod GetAutoFill() = 0;
    virtual void SetAutoFill(TAutoFillMethod iValue) = 0;
};

// The instance's one bin of items taken off the on-air playlists, newest
// first, holding at most MaxSize items (no limit when 0 or less).
class IRecycleBinPlaylist : public virtual IPlaylist {
public:
    static constexpr TGUID IID = GUID("{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}");
    virtual int GetMaxSize() = 0;
    virtual void SetMaxSize(int iValue) = 0;
};

// Item kinds are told apart by these interfaces, never by class id or item type.

// Where automation stops; backtiming measures the time since the last one.
class IBreakPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{100FEBDC-5A8F-4BA6-9300-2A71CC878A2E}");
};

// A text command run by the remote controller when automation reaches it.
class ICommandPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{9407BADF-A30E-43DC-A438-3EC7A3C1573F}");
    virtual std::string GetCommand() = 0;
    virtual void SetCommand(const std::string& iValue) = 0;
};

// A placeholder with a duration that is counted but never played.
class IDummyPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{9EEAA260-FBB4-46C4-9078-89CE1C5A119C}");
};

// A pause of its Duration, cued and played like a short file.
class ISilencePlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{DA02B967-3352-4158-B11E-DE91B3D5FB2C}");
};

// Silence until the player stops it or a fade-out has run.
class IInfiniteSilencePlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{44FDF9CB-E8AD-422F-8A9B-E2624D57C1DE}");
};

// An item whose audio is reached through a URL.
class IURLPlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{BFB5D018-66D4-4349-8638-C76ECCA907FE}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
};

// A live network stream.
class IStreamPlaylistItem : public virtual IURLPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{9BAA87CB-EE1C-49FB-8007-4C458E5F5D6F}");
    // Seconds without connection after which the stream's source ends; 0 waits for ever.
    virtual int32_t GetTimeout() = 0;
    virtual void SetTimeout(int32_t iValue) = 0;
};

// An audio file decoded straight from its URL.
class INetworkFilePlaylistItem : public virtual IURLPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{DCD53D3C-6FA3-4B4A-8E69-6A72E1165606}");
};

// The class ids of the container kinds, which the model knows only by their interfaces.
inline constexpr const char* kContainerClassID = "Container";
inline constexpr const char* kRegionContainerClassID = "RegionContainer";

} // namespace korvandi
