#pragma once

// The factory: the class registry and object maker of one application
// instance, as its users see it (TFactory, instance_factory.h, is the
// instance's own). Modules register their classes under the GUID of the interface
// they implement, each with a priority; consumers ask for the classes of an
// interface in priority order, create one of them, or create a playlist item
// from its XML by the class id it carries. The instance owns its factory and
// frees it; references to it do not count.
//
// Registrations are only ever added, while the modules initialise; lookups
// dominate, so the registry sits behind a multi-reader lock. Classes are
// initialised inside the write lock; objects are created outside any lock.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_system.h"
#include "core/base/interfaced_object.h"
#include "core/base/xml_document.h"
#include "core/object/factory_class.h"

namespace korvandi {

class IActionList;
class IEventList;
class IEventListItem;
class IConfiguration;
class IContainerPlaylistItem;
class IFilePlaylistItem;
class IMultiPlaylist;
class IPlaylist;
class IPlaylistItem;
class IRegionContainerPlaylistItem;

using TFactoryClassList = std::vector<TRef<IFactoryClass>>;

inline constexpr const char* kFactoryIndexError = "Factory: List index out of bounds.";
// Shown translated.
inline constexpr std::string_view kInvalidPlaylistItemClass = "Invalid PlaylistItem Class: {}";
// An item element of this name names its class in its "Class" attribute;
// any other element is named after its class.
inline constexpr const char* kPlaylistItemNodeName = "PlaylistItem";
// The class id of file items.
inline constexpr std::string_view kFileClassID = "File";

// The class id an item element names: its "Class" attribute in a
// "PlaylistItem" element, else the element's own name; the ids of older file
// item kinds all read as "File".
std::string ItemClassIDOf(const TRef<IXMLNode>& iNode);

// Where the file import settings are kept, in the main category: one on/off
// key per option and the default item type by name in "FileImport", the
// folder of item metadata documents in "Options".
inline constexpr std::string_view kFileImportSection = "FileImport";
inline constexpr std::string_view kDefaultItemTypeKey = "DefaultItemType";
inline constexpr std::string_view kKMDFolderSection = "Options";
inline constexpr std::string_view kKMDFolderKey = "KMDFolder";
inline constexpr TFileImportOptions kDefaultFileImportOptions = {
    fioImportComment,          fioImportTags,       fioTildeAsFadeOut,
    fioStripWhitespace,        fioImportReplayGain, fioReplayGainPreventClipping,
    fioArtistTitleFromFilename};
static_assert(kDefaultFileImportOptions.Mask() == 7043);

inline constexpr const char* kNoActionListClass = "No action list class is available";
inline constexpr const char* kNoEventListClass = "No event list class is available";

class IFactory : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{A541E681-9795-469C-8303-E40C637A923E}");

    // New empty playlists of the instance: one that calculates start times and one that does not.
    virtual TRef<IPlaylist> CreatePlaylist() = 0;
    virtual TRef<IPlaylist> CreateTemporaryPlaylist() = 0;
    // A new, empty time line of cueable items.
    virtual TRef<IMultiPlaylist> CreateMultiPlaylist() = 0;
    // New, empty items of the two container kinds.
    virtual TRef<IContainerPlaylistItem> CreateContainerPlaylistItem() = 0;
    virtual TRef<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem() = 0;
    // A file item for the file, filled by the import tasks: a database that
    // knows the file, else the item metadata document, else the item data in
    // the file's tag, else duration, native tags, tilde markers and automatic
    // cueing; a CUE sheet beside the file in every case but the first two.
    // Failures of the tasks after the metadata document are swallowed.
    virtual TRef<IFilePlaylistItem> CreateFilePlaylistItem(const std::string& iFilename,
                                                           TFileImportTasks iTasks) = 0;
    // A dummy item made from a ".txt" file (its "#TITLE", "#ARTIST" and
    // "#DURATION" lines set those fields, the other lines are its comment),
    // else the file item of CreateFilePlaylistItem. A text file that cannot
    // be read raises the string list's file error.
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromFile(const std::string& iFilename,
                                                           TFileImportTasks iTasks) = 0;
    // A new playlist loaded from the file through the import filter for its extension.
    virtual TRef<IPlaylist> CreatePlaylistFromFile(const std::string& iFilename) = 0;
    // A new item of the class the element names, read from it. Raises
    // "Invalid PlaylistItem Class: %s" when no item class has that id.
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromXML(const TRef<IXMLNode>& iNode) = 0;
    // The same from a document text; a text that does not parse raises the XML error.
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromXMLString(std::string_view iXML) = 0;
    // The classes registered under iIID, in registry order (possibly none).
    virtual TFactoryClassList GetClasses(const TGUID& iIID) = 0;
    // A new object of the iIndex-th (from 0) class registered under iIID;
    // raises EListError "Factory: List index out of bounds." past the last.
    virtual TRef<IInterface> CreateObject(const TGUID& iIID, int iIndex) = 0;
    virtual TRef<IXMLDocument> CreateXMLDocument() = 0;
    virtual TRef<IXMLDocument> CreateXMLDocumentFromString(std::string_view iString) = 0;
    // A new, empty action list of the first class registered under
    // IActionList's GUID, else of the playlist model (playlist_makers.h).
    virtual TRef<IActionList> CreateActionList() = 0;
    // A new, empty event list and a new event with its defaults, made by the
    // playout engine (playlist_makers.h).
    virtual TRef<IEventList> CreateEventList() = 0;
    virtual TRef<IEventListItem> CreateEventListItem() = 0;
    // Initialises the class for the instance and files it under iIID: before
    // the first entry of lower priority, so equal priorities keep their order.
    virtual void RegisterClass(const TGUID& iIID, const TRef<IFactoryClass>& iClass, int iPriority) = 0;

    // The file import settings that file items and file type handlers read.
    // The setters change only the factory's copy; whoever calls them writes
    // the configuration.
    virtual TFileImportOptions GetFileImportOptions() = 0;
    virtual void SetFileImportOptions(TFileImportOptions iValue) = 0;
    virtual TPlaylistItemType GetDefaultItemType() = 0;
    virtual void SetDefaultItemType(TPlaylistItemType iValue) = 0;
    // Empty when no central folder is set.
    virtual std::string GetKMDFolder() = 0;
    virtual void SetKMDFolder(const std::string& iValue) = 0;
};

} // namespace korvandi
