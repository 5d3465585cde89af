#pragma once

// Reading and writing playlists in files goes through filters registered
// with the factory: importers under IPlaylistImporter, exporters under
// IPlaylistExporter. A playlist takes the first registered class whose
// extension test accepts the file's extension (without the dot, upper-cased)
// and makes a new filter object for each load or save.

#include <string>

#include "core/factory_class.h"
#include "core/playlist_contracts.h"

namespace korvandi {

class IStrings;

// A filter class as the factory holds it.
class IFileStorageClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{FCB6EDF8-98A7-4556-B005-F2F313C1B108}");
    // iExtension without its dot, upper-cased.
    virtual bool SupportsExtension(const std::string& iExtension) = 0;
    // Dialog filters as description=pattern pairs.
    virtual TRef<IStrings> GetFileFilter() = 0;
};

class IPlaylistStorage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{CAB7CB72-4909-4B60-8AA0-175606FE0E0D}");
};

class IPlaylistImporter : public virtual IPlaylistStorage {
public:
    static constexpr TGUID IID = GUID("{1136BC59-4818-45FC-8081-BB6BBC121E17}");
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

} // namespace korvandi
