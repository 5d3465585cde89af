#pragma once

// Reading and writing playlists in files goes through filters registered
// with the factory: importers under IPlaylistImporter, exporters under
// IPlaylistExporter. A playlist takes the first registered class whose
// extension test accepts the file's extension (without the dot, upper-cased)
// and makes a new filter object for each load or save; filters keep no state.
//
// This file holds the bases every file filter derives from and the filters
// of the system's own documents: the single playlist document (kvp) both
// ways, and the first on-air playlist out of a desktop or desktop template
// (kvd, kvt). The foreign formats have files of their own (m3u_playlist_filter.h,
// html_playlist_exporter.h, custom_text_playlist_exporter.h).

#include <string>
#include <utility>
#include <vector>

#include "core/contracts/playlist_contracts.h"
#include "core/object/factory_class.h"
#include "core/object/instance_object.h"
#include "playlist/formats/playlist_filter_class.h"

namespace korvandi {

class IFactory;
class IStrings;

class IPlaylistStorage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{CAB7CB72-4909-4B60-8AA0-175606FE0E0D}");
};

class IPlaylistImporter : public virtual IPlaylistStorage {
public:
    static constexpr TGUID IID = kPlaylistImporterKey;
    // A new playlist with the file's content; both references may be null.
    virtual TRef<IPlaylist> LoadPlaylist(const std::string& iFilename,
                                         const TRef<IDatabase>& iReferenceDatabase,
                                         const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

class IPlaylistExporter : public virtual IPlaylistStorage {
public:
    static constexpr TGUID IID = GUID("{D843028E-068C-4B91-8064-EB89D5413EFA}");
    // Writes the playlist to the file, replacing it.
    virtual void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                              const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

// Shown translated.
inline constexpr const char* kPlaylistImportTypeDescription = "Playlist import filter";
inline constexpr const char* kPlaylistExportTypeDescription = "Playlist export filter";
// Not translated.
inline constexpr const char* kNoPlaylistInDesktop = "Cannot find playlist in desktop file.";

// Where a desktop document keeps its on-air playlists: one "PlaybackControl"
// element per playlist under the root, each with its "Playlist" element.
inline constexpr const char* kDesktopRootNode = "Korvandi";
inline constexpr const char* kDesktopPlaybackControlNode = "PlaybackControl";
inline constexpr const char* kDesktopPlaylistPath = "/Korvandi/PlaybackControl/Playlist";

// The base of every file filter. Filters hold no state of their own.
class TBaseFileStorage : public TInstanceObject {
protected:
    using TInstanceObject::TInstanceObject;
};

class TBasePlaylistImporter : public TBaseFileStorage, public virtual IPlaylistImporter {
protected:
    using TBaseFileStorage::TBaseFileStorage;
};

class TBasePlaylistExporter : public TBaseFileStorage, public virtual IPlaylistExporter {
protected:
    using TBaseFileStorage::TBaseFileStorage;
};

// The descriptor of a filter class.
template <class T>
TClassInfo FileStorageClassInfo(std::string iClassName, std::string iClassID, std::string iDescription,
                                bool iImporter) {
    TClassInfo result = TClassInfo::Of<T>(std::move(iClassName));
    result.ClassID(std::move(iClassID))
        .Description(std::move(iDescription))
        .TypeDescription(iImporter ? kPlaylistImportTypeDescription : kPlaylistExportTypeDescription);
    return result;
}

// The single playlist document: the playlist element as the document element.
class TKVPPlaylistImporter final : public TBasePlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TKVPPlaylistImporter(const TCreateArgs& iArgs) : TBasePlaylistImporter(iArgs) {}
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// Writes the items without their per-item metadata, indented.
class TKVPPlaylistExporter final : public TBasePlaylistExporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TKVPPlaylistExporter(const TCreateArgs& iArgs) : TBasePlaylistExporter(iArgs) {}
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// The first on-air playlist of a desktop or desktop template. It reads the
// document as it lies in the file and needs nothing of the playout engine.
class TKVDPlaylistImporter final : public TBasePlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TFileStorageTraits Storage;
    explicit TKVDPlaylistImporter(const TCreateArgs& iArgs) : TBasePlaylistImporter(iArgs) {}
    // Raises kNoPlaylistInDesktop when the document holds no on-air playlist.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// A new item of the registered item class with that id (a kind the model
// knows only by its interface); raises "Invalid PlaylistItem Class: %s".
TRef<IPlaylistItem> CreateItemOfClass(const TRef<IInstanceData>& iInstance, const std::string& iClassID);

// Inside a catch block: the message of the exception being handled, whatever was thrown.
std::string FailureText();

// Registers the playlist filters of the system, in this order: kvp import,
// kvp export, kvd import, m3u import, m3u export, html export, text export.
void RegisterPlaylistFilters(IFactory& iFactory);

} // namespace korvandi
