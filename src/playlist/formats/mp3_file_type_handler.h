#pragma once

// The handlers of MPEG audio files. The MP3 handler reads and writes the ID3
// tags of local ".mp3" files: the complete item data the system stores in a
// user-defined text frame ("TXXX" described "Korvandi"), title, artists,
// comment and further text frames as attributes, the front cover, ReplayGain
// values and cue positions of an older comment convention. The MP2 handler
// serves the files of an older broadcast system (".mp2", ".mus", ".mpg",
// ".00" to ".03"): their ID3 tags as the MP3 handler, then the cue markers of
// their own header (musifile_header.h).

#include <string>

#include "core/object/module.h"
#include "playlist/formats/file_type_handler.h"

namespace korvandi {

inline constexpr const char* kItemDataFrameDescription = "Korvandi";
inline constexpr const char* kOldCueTextPattern =
    "^Korvandi cue=(\\d+),ramp=(\\d+),outro=(\\d+),fadeout=(\\d+),endtype=(.*)";
inline constexpr const char* kUnsupportedID3v2FrameType = "Unsupported ID3v2 frame type: {}, {}";
inline constexpr const char* kCannotReadFile = "Cannot read the file {}";
inline constexpr const char* kCannotWriteFile = "Cannot write the tag of {}";
inline constexpr const char* kAudioFileTypesModuleDescription = "Standard audio file type handlers";

class TMP3FileTypeHandler : public TBaseFileTypeHandler {
public:
    static const TClassInfo ClassInfo;
    explicit TMP3FileTypeHandler(const TCreateArgs& iArgs) : TBaseFileTypeHandler(iArgs) {}

    // 2 for a local item whose extension is ".mp3" (letter case ignored), else 0.
    static int SupportsItem(const TRef<IFilePlaylistItem>& iItem);

    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    TFileTypeHandlerCapabilities GetCapabilities() override {
        return {fthcReadDuration, fthcReadTags, fthcWriteTags, fthcReadNativeTags, fthcGetTagData};
    }
    void ReadDuration() override;
    bool ReadTags() override;
    void WriteTags() override;
    void ReadNativeTags() override;
    // "FRAME" or "FRAME,description" (the last comma splits).
    std::string GetTagData(const std::string& iTag) override;

protected:
    // The file the tags are read from, as bound by SetItem.
    std::string Filename();

private:
    // Writes the item's tags into the file at iPath; iFilename names it in errors.
    static void WriteTagsTo(IFilePlaylistItem& iItem, const std::string& iPath, const std::string& iFilename);

    std::string fFilename;
};

class TMP2FileTypeHandler final : public TMP3FileTypeHandler {
public:
    static const TClassInfo ClassInfo;
    explicit TMP2FileTypeHandler(const TCreateArgs& iArgs) : TMP3FileTypeHandler(iArgs) {}

    // 2 for the extensions ".mp2", ".mus", ".mpg", ".00", ".01", ".02" and ".03"
    // (letter case ignored, any location), else 0.
    static int SupportsItem(const TRef<IFilePlaylistItem>& iItem);
    // The ID3 tags, then the markers of the file's own header.
    void ReadNativeTags() override;
};

// Registers the MP3 handler and then the MP2 handler under IFileTypeHandler::IID.
void RegisterAudioFileTypeHandlers(IFactory& iFactory);

// Registers the handlers above when the instance loads it.
class TAudioFileTypesModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TAudioFileTypesModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
