#pragma once

// Import of show files of the DigAS broadcast system: an XML list of a
// programme's items ("SHOW" holding one "ITEM" per item). Items with an audio
// file go through the full file import; items without one become empty
// containers that keep the slot and its title.
//
//   <SHOW><ITEM><AUDIO><FILENAME>/audio/news.mp3</FILENAME></AUDIO>
//     <TITLE>News</TITLE><AUTHOR>Desk</AUTHOR><FLAGS><STARTTYPE>0</STARTTYPE></FLAGS></ITEM></SHOW>

#include <string>

#include "core/object/instance_object.h"
#include "core/object/module.h"
#include "playlist/formats/playlist_storage.h"

namespace korvandi {

inline constexpr const char* kDigASExtension = "XML";
inline constexpr const char* kDigASFilterDescription = "DigAS Show";
inline constexpr const char* kDigASFilterPattern = "*.xml";
inline constexpr const char* kInvalidDigASShow = "Not a valid DigAS Show file. Invalid start tag \"%s\"";
// Shown translated.
inline constexpr const char* kDigASModuleDescription = "DigAS Import";

class TDigASPlaylistImporter final : public TInstanceObject, public virtual IPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    explicit TDigASPlaylistImporter(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // Raises the XML error for a file that does not parse and
    // kInvalidDigASShow for another root element. A missing audio file still
    // gives an item. The reference database and progress indicator are not used.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;
};

// Registers the importer.
class TDigASModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDigASModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
