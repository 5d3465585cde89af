#pragma once

// The handler of every audio file our decoder opens: it measures the
// duration and reads the format's own tags into the item: Vorbis comments
// (Ogg Vorbis, FLAC, FLAC in Ogg), MP4 metadata, and the INFO, bext and DISP
// chunks of WAVE files, whose INFO entries also carry cue positions. It
// answers every file item with a low score, so the handlers of particular
// formats win where they apply. Tags are written into local WAVE files only
// (wav_tags.h).
//
// Attributes read from tags are stored under fixed English names, so stored
// items read the same whatever language the interface speaks.

#include <string>
#include <vector>

#include "playlist/formats/file_type_handler.h"

namespace korvandi {

// The texts of a WAVE file's bext and DISP chunks.
struct TWaveTextChunks {
    std::string BextDescription;
    std::string BextOriginator;
    std::string DisplayText;
};

class TBassFileTypeHandler final : public TBaseFileTypeHandler {
public:
    static const TClassInfo ClassInfo;
    explicit TBassFileTypeHandler(const TCreateArgs& iArgs) : TBaseFileTypeHandler(iArgs) {}

    // 1 for every item.
    static int SupportsItem(const TRef<IFilePlaylistItem>& iItem) { return 1; }

    // Opens the file; one that cannot be opened leaves the handler without capabilities.
    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    TFileTypeHandlerCapabilities GetCapabilities() override;
    void ReadDuration() override;
    // Local WAVE files only: the item data of the file's ID3v2 chunk.
    bool ReadTags() override;
    // Local WAVE files only: the ID3v2 chunk and the INFO list's artist and comment.
    void WriteTags() override;
    void ReadNativeTags() override;
    // The value of the tag line named iTag (letter case ignored); empty when there is none.
    std::string GetTagData(const std::string& iTag) override;

    // The kinds of tag the file carries, from its content.
    enum TTagFormat { tfNone, tfVorbis, tfMP4, tfWAV };

private:
    // Reads the tag lines once (under the handler's lock).
    void LoadTags();
    std::string TagValue(const std::string& iName);

    bool WAVTagsWritable();

    bool fOpened = false;
    bool fLocal = false;
    double fDuration = 0;
    TTagFormat fFormat = tfNone;
    bool fIsWAV = false;
    std::string fFilename;
    bool fTagsLoaded = false;
    std::vector<std::string> fTagList;
    TWaveTextChunks fChunks;
};

// The reading of a file's own tags, in the two steps the handler takes: the
// tag lines ("NAME=value") and texts of the file, then what they give the item.
// A file that is damaged or not of the format gives fewer lines or none.
TBassFileTypeHandler::TTagFormat SniffTagFormat(const std::string& iFilename);
std::vector<std::string> ReadNativeTagLines(const std::string& iFilename, TBassFileTypeHandler::TTagFormat iFormat,
                                            bool iIsWAV, TWaveTextChunks& oChunks);
// iDuration: the file's own, seconds (0 when unknown: the item's).
void ApplyNativeTags(IFilePlaylistItem& ioItem, const std::vector<std::string>& iLines,
                     TBassFileTypeHandler::TTagFormat iFormat, bool iIsWAV, const TWaveTextChunks& iChunks,
                     double iDuration, const TFileImportOptions& iOptions);

// Files the handler with the factory under IFileTypeHandler::IID.
void RegisterBassFileTypeHandler(IFactory& iFactory);

} // namespace korvandi
