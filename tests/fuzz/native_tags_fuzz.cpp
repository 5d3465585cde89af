// Feeds arbitrary bytes as an audio file to the reading of the format's own
// tags, the two steps the audio file handler takes: the tag lines of the file
// (the INFO list and the bext and DISP chunks of a WAVE file, the Vorbis
// comments of Ogg Vorbis, FLAC and FLAC in Ogg, the metadata atoms of MP4),
// then what they give a file item. The first byte chooses the format the
// lines are read as (bits 0-1: as the file's content says, Vorbis, MP4 or
// WAVE), whether the file is named ".wav" (bit 2) and the import options
// (bits 3-6). Checks: reading ends without raising, every line has its "=",
// the chunk texts hold no zero byte, and the item takes what the lines give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/bass_file_type_handler.h"
#include "core/object/factory.h"
#include "fuzz_support.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        RegisterPlaylistItemClasses(*iInstance.GetFactory());
        RegisterFilePlaylistItemClass(*iInstance.GetFactory());
    });
}

constexpr TBassFileTypeHandler::TTagFormat kFormats[] = {TBassFileTypeHandler::tfNone, TBassFileTypeHandler::tfVorbis,
                                                         TBassFileTypeHandler::tfMP4, TBassFileTypeHandler::tfWAV};
constexpr TFileImportOption kOptions[] = {fioImportComment, fioImportReplayGain, fioVorbisDateAsYear, fioImportTags};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const uint8_t mode = iData[0];
    const std::string_view bytes(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    const bool namedWAV = (mode & 4) != 0;
    const std::string filename = RunFolder() + (namedWAV ? "tags.wav" : "tags.bin");
    WriteBytes(filename, bytes);
    TBassFileTypeHandler::TTagFormat format = kFormats[mode & 3];
    if (format == TBassFileTypeHandler::tfNone) format = SniffTagFormat(filename);
    TFileImportOptions options;
    for (size_t i = 0; i < std::size(kOptions); ++i)
        if (mode & (8 << i)) options.Include(kOptions[i]);

    TWaveTextChunks chunks;
    const std::vector<std::string> lines = ReadNativeTagLines(filename, format, namedWAV, chunks);
    for (const std::string& line : lines)
        if (format != TBassFileTypeHandler::tfVorbis && line.find('=') == std::string::npos)
            Fail("a tag line without its \"=\"", line);
    for (const std::string* text : {&chunks.BextDescription, &chunks.BextOriginator, &chunks.DisplayText})
        if (text->find('\0') != std::string::npos) Fail("a chunk text holds a zero byte", *text);

    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(TRef<IInstanceData>(&Instance()));
    item->SetFilename(filename);
    try {
        ApplyNativeTags(*item, lines, format, namedWAV, chunks, static_cast<double>(mode >> 7) * 180, options);
    } catch (const Exception&) {
        // A value the item refuses (a cue position outside the file).
    }
    if ((format == TBassFileTypeHandler::tfWAV || namedWAV) && format != TBassFileTypeHandler::tfVorbis &&
        format != TBassFileTypeHandler::tfMP4 && chunks.DisplayText.size() > 0 &&
        item->GetTitle() != chunks.DisplayText)
        Fail("the DISP text is not the title", chunks.DisplayText);
    return 0;
}
