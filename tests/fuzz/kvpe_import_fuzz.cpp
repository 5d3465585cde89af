// Feeds arbitrary bytes to the importer of exported playlists (".kvpe") the
// way a document brought from another machine is opened, with the program's
// item kinds registered. Checks: the import either raises or gives a playlist
// in which no item, however deeply nested, keeps a link to a music database,
// and every local file item names a file in the document's folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/contracts/progress_indicator.h"
#include "core/object/factory.h"
#include "fuzz_support.h"
#include "playlist/formats/kvpe_playlist_exporter.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/nested_playlists.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        RegisterPlaylistItemClasses(*iInstance.GetFactory());
        RegisterFilePlaylistItemClass(*iInstance.GetFactory());
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    const std::string filename = RunFolder() + "show.kvpe";
    WriteBytes(filename, bytes);
    TRef<TKVPEPlaylistImporter> importer = CreateObject<TKVPEPlaylistImporter>(TRef<IInstanceData>(&Instance()));
    TRef<IPlaylist> playlist;
    try {
        playlist = importer->LoadPlaylist(filename, nullptr, nullptr);
    } catch (const Exception&) {
        return 0;
    }
    if (!playlist) Fail("an import gave no playlist and raised nothing", bytes);
    ForEachItemDeep(playlist, [&](const TRef<IPlaylistItem>& iItem) {
        if (!iItem->GetDatabase().empty() || !iItem->GetDatabaseID().empty())
            Fail("an imported item keeps its database link", iItem->GetDatabase() + " " + iItem->GetDatabaseID());
        if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iItem))
            if (file->GetLocationType() == fltLocal && !file->GetFilename().starts_with(RunFolder()))
                Fail("a local file outside the document's folder", file->GetFilename());
    });
    return 0;
}
