// Feeds arbitrary bytes to the M3U reader as a playlist file and checks that
// it either refuses the file as a whole or reads it without failing, and
// that what it read writes back as M3U and settles: read and written again,
// the text stays the same.
// The bytes are read twice: as they are, and with each line's first byte
// chosen among the directives, which the fuzzer would hardly spell itself.
// Included files name the file itself or its neighbours in the same folder,
// so loops and nesting get their share.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../support/test_containers.h"
#include "core/base/system_log.h"
#include "line_starts.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"

using namespace korvandi;

namespace {

constexpr const char* kFragments[] = {
    "#Korvandi BEGINCONTAINER ",
    "#Korvandi ENDCONTAINER",
    "#Korvandi BEGINREGIONCONTAINER ",
    "#Korvandi BEGINREGION ",
    "#Korvandi ENDREGION",
    "#Korvandi ENDREGIONCONTAINER",
    "#Korvandi DUMMY ",
    "#Korvandi SILENCE ",
    "#Korvandi BREAK ",
    "#Korvandi COMMAND [",
    "#Korvandi STREAM - [",
    "#Korvandi STREAM 1:",
    "#Korvandi ID ",
    "#Korvandi INCLUDE fuzz.m3u",
    "#Korvandi INCLUDE other.m3u",
    "#Korvandi FIXTIME 1",
    "#Korvandi COLOR #",
    "#Korvandi TYPE ",
    "#EXTINF:",
    "http://host/",
    "/music/",
    "notes.txt",
    "",
};

struct TFixture {
    TRef<test::TFakeInstance> Instance = test::TFakeInstance::Create();
    std::string Folder;
    TFixture() {
        SetSystemLogProc([](TLogCategory, const std::string&) {});
        IFactory& factory = *Instance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        factory.RegisterClass(IPlaylistItem::IID, test::TTestContainer::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, test::TTestRegionContainer::ClassInfo.GetFactoryClass(), 0);
        RegisterPlaylistFilters(factory);
        // Every save syncs its file: in memory that costs nothing.
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "korvandi-m3u-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        Folder = pattern + "/";
        std::ofstream(Folder + "other.m3u") << "#Korvandi INCLUDE fuzz.m3u\n#Korvandi DUMMY 1 other\n";
        std::ofstream(Folder + "notes.txt") << "#TITLE t\n#DURATION 99999999999\n";
    }
    ~TFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

// A command or URL holding "] " after a bracketed title reads back split
// elsewhere: the bracket group is greedy. The format cannot say it otherwise.
bool HasAmbiguousBracket(IPlaylist& iList) {
    for (int i = 0; i < iList.GetCount(); ++i) {
        TRef<IPlaylistItem> item = iList.GetItem(i);
        if (auto command = Supports<ICommandPlaylistItem>(item))
            if (command->GetCommand().find("] ") != std::string::npos) return true;
        if (auto stream = Supports<IStreamPlaylistItem>(item))
            if (stream->GetURL().find("] ") != std::string::npos) return true;
        if (auto container = Supports<IContainerPlaylistItem>(item))
            if (HasAmbiguousBracket(*container->GetPlaylist())) return true;
        if (auto regions = Supports<IRegionContainerPlaylistItem>(item))
            for (int region = 1; region <= 255; ++region)
                if (regions->HasContent(static_cast<TRegion>(region)) &&
                    HasAmbiguousBracket(*regions->GetContent(static_cast<TRegion>(region))))
                    return true;
    }
    return false;
}

// Saves the list as M3U in the folder and answers the text written.
std::string Rewrite(TFixture& iFixture, IPlaylist& iList, const std::string& iName) {
    iList.SaveToFile(iFixture.Folder + iName);
    std::ifstream file(iFixture.Folder + iName, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TRef<IPlaylist> Reread(TFixture& iFixture, const std::string& iName) {
    TRef<IPlaylist> result = iFixture.Instance->GetFactory()->CreatePlaylist();
    result->LoadFromFile(iFixture.Folder + iName);
    return result;
}

void Check(TFixture& iFixture, std::string_view iBytes) {
    const std::string file = iFixture.Folder + "fuzz.m3u";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << iBytes;
    TRef<IPlaylist> list = iFixture.Instance->GetFactory()->CreatePlaylist();
    try {
        list->LoadFromFile(file);
    } catch (const Exception&) {
        return; // refused as a whole: not text
    }
    if (HasAmbiguousBracket(*list)) return;
    // What was read writes back as M3U, and after one more round the text
    // stays as it is: reading gives nothing that writes differently again.
    // (The first round may still change it: a line read untrimmed, such as
    // an error item's title, loses its outer blanks when read back.)
    Rewrite(iFixture, *list, "once.m3u");
    const std::string twice = Rewrite(iFixture, *Reread(iFixture, "once.m3u"), "twice.m3u");
    if (twice != Rewrite(iFixture, *Reread(iFixture, "twice.m3u"), "thrice.m3u")) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    static TFixture fixture;
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(fixture, bytes);
    Check(fixture, fuzz::WithLineStarts(bytes, kFragments, "\n"));
    return 0;
}
