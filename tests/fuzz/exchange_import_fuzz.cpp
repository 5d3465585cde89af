// Feeds arbitrary lines to the exchange importers of the music database, the
// way a file of another system reaches them. The first byte picks the
// reader: 0 the CSV library import, 1 SAM4, 2 DRS2006 (each one line against
// a real library file whose items it may change), 3 a MusicGen and 4 a
// Powergold log line, 5 a CSV and 6 a uki.dispo day file, whose input is the
// file's name, a line feed and the file's content. Every reader either gives
// its result or raises the system's own failure; nothing crashes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/strings_adapter.h"
#include "database/exchange/csv_db_filters.h"
#include "database/exchange/hour_playlist_importers.h"
#include "database/exchange/library_importers.h"
#include "database/exchange/musicgen_filters.h"
#include "database/exchange/powergold_filters.h"
#include "fuzz_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TKorvandiDBLite& Database() {
    return FuzzDatabase({"INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music/')",
                         "INSERT INTO items (idx, title, xmltype, externalid) VALUES (1, 'Song', 'File', 'X1'), "
                         "(2, 'Note', 'Dummy', 'X2')",
                         "INSERT INTO item_filenames VALUES (1, 1, 'song.mp3')"});
}

// A file name of the run's folder made from the name part of the input.
std::string DayFileName(std::string_view iName) {
    std::string name;
    for (char c : iName.substr(0, 64))
        name += (c == '/' || c == '\0') ? '_' : c;
    if (name.empty() || name == "." || name == "..") name = "day";
    return RunFolder() + name;
}

template <class TImporter> void LoadDayFile(TKorvandiDBLite& iDatabase, std::string_view iInput) {
    const size_t cut = iInput.find('\n');
    const std::string file = DayFileName(iInput.substr(0, cut));
    WriteBytes(file, cut == std::string_view::npos ? std::string_view() : iInput.substr(cut + 1));
    TRef<TImporter> importer = CreateObject<TImporter>(iDatabase.GetInstance());
    std::vector<TRef<IPlaylist>> result;
    try {
        importer->LoadDayFile(file, TRef<IKorvandiDB>(&iDatabase), TStringsAdapter::CreateEmpty(), result);
    } catch (const Exception&) {
    }
    for (const TRef<IPlaylist>& list : result)
        if (list->GetTag() < 0) Fail("a block numbered below 0", iInput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(iData), iSize);
    const std::string line(input.substr(1));
    TKorvandiDBLite& database = Database();
    const TRef<IKorvandiDB> db(&database);
    const TRef<IInstanceData>& instance = database.GetInstance();
    std::string id;
    int hour = 0;
    try {
    switch (static_cast<uint8_t>(input[0]) % 7) {
        case 0:
            CreateObject<TCSVDBImporter>(instance)->ImportLine(db, line);
            break;
        case 1:
            CreateObject<TSAM4DBImporter>(instance)->ImportLine(db, line);
            break;
        case 2:
            CreateObject<TDRS2006v3DBImporter>(instance)->ImportLine(db, line);
            break;
        case 3:
            if (ParseMusicGenLogLine(line, id, hour) && (id.empty() || hour < 0 || hour > 99))
                Fail("a MusicGen line read wrongly", line);
            break;
        case 4:
            if (ParsePowergoldLogLine(line, id, hour) && (id.empty() || hour < 0 || hour > 99))
                Fail("a Powergold line read wrongly", line);
            break;
        case 5:
            LoadDayFile<TCSVDBPlaylistImporter>(database, input.substr(1));
            break;
        default:
            LoadDayFile<TUkimediaDBPlaylistImporter>(database, input.substr(1));
            break;
    }
    } catch (const Exception&) {
        // A failure of the database the import cannot go on from, with its own text.
    }
    return 0;
}
