// Feeds arbitrary bytes to the readers of files a station brings in from
// elsewhere. The first byte chooses the reader: a DigAS show file, imported
// into a playlist; or an MP3 file whose ID3 tags are read, the item data in
// its "TXXX" frame included, either as the bytes are or with the bytes as the
// text of a "TXXX" frame described "Korvandi" in an ID3v2.4 tag (its header
// and frame sizes the fuzzer would hardly find itself). A show's bytes are
// read with each line's first byte chosen among the show's elements.
// Whatever the bytes, reading gives a playlist or an item, or raises.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/object/factory.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playlist/formats/digas_playlist_importer.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kShowFragments[] = {
    "<SHOW>", "</SHOW>", "<ITEM>", "</ITEM>", "<AUDIO><FILENAME>", "</FILENAME></AUDIO>",
    "<TITLE>", "</TITLE>", "<AUTHOR>", "</AUTHOR>", "<FLAGS><STARTTYPE>", "</STARTTYPE></FLAGS>", "",
};

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        IFactory& factory = *iInstance.GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        RegisterAudioFileTypeHandlers(factory);
        CreateObject<TDigASModule>(TRef<IInstanceData>(&iInstance))->Initialize();
    });
}

std::string Write(const std::string& iName, std::string_view iBytes) {
    WriteBytes(RunFolder() + iName, iBytes);
    return RunFolder() + iName;
}

void SyncSafe(std::string& ioData, size_t iValue) {
    for (int shift = 21; shift >= 0; shift -= 7)
        ioData += static_cast<char>((iValue >> shift) & 0x7F);
}

// An ID3v2.4 tag of one UTF-8 TXXX frame described "Korvandi" holding iText,
// then an MPEG frame header.
std::string TaggedFile(std::string_view iText) {
    std::string frame = std::string("\x03") + kItemDataFrameDescription + '\0' + std::string(iText);
    std::string data = "ID3\x04";
    data += '\0';
    data += '\0';
    SyncSafe(data, frame.size() + 10);
    data += "TXXX";
    SyncSafe(data, frame.size());
    data += '\0';
    data += '\0';
    data += frame;
    return data + "\xFF\xFB\x90\x64" + std::string(413, '\0');
}

void ReadTags(std::string_view iBytes) {
    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(TRef<IInstanceData>(&Instance()));
    item->SetFilename(Write("tagged.mp3", iBytes));
    TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
    if (!handler) Fail("an MP3 file has no handler", iBytes);
    try {
        handler->ReadTags();
        handler->ReadNativeTags();
        handler->GetTagData("TXXX,Korvandi");
        handler->GetTagData("TIT2");
    } catch (const Exception&) {
        // A file the tag reader refuses.
    }
}

void ImportShow(std::string_view iBytes) {
    // Through the playlist, which picks the importer by the file's extension.
    TRef<IPlaylist> list = Instance().GetFactory()->CreatePlaylist();
    try {
        list->LoadFromFile(Write("show.xml", iBytes));
    } catch (const Exception&) {
        // Not XML, or not a show.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    switch (iData[0] % 3) {
        case 0:
            ImportShow(bytes);
            ImportShow(fuzz::WithLineStarts(bytes, kShowFragments, ""));
            break;
        case 1: ReadTags(bytes); break;
        default: ReadTags(TaggedFile(bytes)); break;
    }
    return 0;
}
