#pragma once

// The exported playlist (".kvpe"): a single playlist document that travels to
// another machine together with its audio. Exporting copies every local file
// the playlist uses into the document's folder and writes the file items with
// the bare file names; importing points them at the files beside the
// document. Neither direction keeps links to a music database, which would
// mean nothing on the other machine.

#include <string>

#include "core/object/instance_object.h"
#include "core/object/module.h"
#include "platform/exception.h"
#include "playlist/formats/playlist_storage.h"

namespace korvandi {

inline constexpr const char* kKVPEExtension = "KVPE";
inline constexpr const char* kKVPEFilterDescription = "Korvandi exported playlist";
inline constexpr const char* kKVPEFilterPattern = "*.kvpe";
// Shown translated.
inline constexpr const char* kCopyFilesTitle = "Copy files...";
inline constexpr const char* kErrorCopyingFile = "Error copying %s to %s: %s";
inline constexpr const char* kProcessAborted = "Process aborted.";
inline constexpr const char* kPlaylistExportModuleDescription = "KVPE Playlist Export";

// The user chose to abort a long operation.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

class TKVPEPlaylistExporter final : public TInstanceObject, public virtual IPlaylistExporter {
public:
    static const TClassInfo ClassInfo;
    explicit TKVPEPlaylistExporter(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // The playlist given stays unchanged. A file that cannot be copied is put
    // to the user (skip, retry, abort); aborting writes no document and
    // raises EAbort. Local files of one name from different folders are
    // copied under distinct names ("Song (2).mp3"), so no item ends up
    // playing another item's audio.
    void SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                      const TRef<IProgressIndicator>& iProgressIndicator) override;
};

class TKVPEPlaylistImporter final : public TInstanceObject, public virtual IPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    explicit TKVPEPlaylistImporter(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // The reference database and the progress indicator are not used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// Registers the two filters.
class TPlaylistExportModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistExportModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
