// Feeds arbitrary rows to the music database's stored-playlist loader, the
// way an hour playlist and a container's content are read back from the
// database file: each row an item number, item XML, a timing name and a
// fixed time, any of them missing. Whatever the rows hold, loading either
// gives a playlist or raises; it never crashes. Rows are separated by byte
// 0x1E and their fields by 0x1F; a field that is a single 0x1D is NULL.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/object/factory.h"
#include "fuzz_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr TDateTime kSlot = 46368.5; // 2026-12-12 12:00

// The connection of the run: a database file with a storage, a file item
// (row 1) and a container (row 2) whose content the input becomes as well.
TKorvandiDBLite& Database() {
    return FuzzDatabase({"INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music')",
                         "INSERT INTO items (idx, title, xmltype) VALUES (1, 'Song', 'File'), (2, 'Block', "
                         "'Container')",
                         "INSERT INTO item_filenames VALUES (1, 1, 'song.mp3')"});
}

std::vector<std::vector<std::string>> Rows(std::string_view iInput) {
    std::vector<std::vector<std::string>> rows;
    while (!iInput.empty() && rows.size() < 64) {
        const size_t end = iInput.find('\x1e');
        std::string_view row = iInput.substr(0, end);
        std::vector<std::string> fields;
        while (fields.size() < 4) {
            const size_t cut = row.find('\x1f');
            fields.emplace_back(row.substr(0, cut));
            if (cut == std::string_view::npos) break;
            row.remove_prefix(cut + 1);
        }
        fields.resize(4, "\x1d");
        rows.push_back(std::move(fields));
        if (end == std::string_view::npos) break;
        iInput.remove_prefix(end + 1);
    }
    return rows;
}

void Bind(ISQLPreparedStatement& iStatement, int iIndex, const std::string& iField, bool iNumber) {
    if (iField == "\x1d")
        iStatement.SetNull(iIndex, iNumber ? stInteger : stString);
    else if (iNumber)
        iStatement.SetInt(iIndex, std::strtoll(iField.c_str(), nullptr, 10) % 4);
    else
        iStatement.SetString(iIndex, iField);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TKorvandiDBLite& database = Database();
    TRef<ISQLConnection> connection = database.GetConnection();
    TRef<ISQLStatement> statement = connection->CreateStatement();
    statement->Execute("DELETE FROM playlist");
    statement->Execute("DELETE FROM item_containercontent");
    TRef<ISQLPreparedStatement> hour = connection->PrepareStatement(
        "INSERT INTO playlist (station, category, slot, pos, item, xmldata, timing, fixtime) VALUES "
        "(1, 0, ?, ?, ?, ?, ?, ?)");
    TRef<ISQLPreparedStatement> content = connection->PrepareStatement(
        "INSERT INTO item_containercontent (item, pos, subitem, xmldata) VALUES (2, ?, ?, ?)");
    int pos = 0;
    for (const std::vector<std::string>& row : Rows({reinterpret_cast<const char*>(iData), iSize})) {
        hour->SetTimestamp(1, kSlot);
        hour->SetInt(2, pos);
        Bind(*hour, 3, row[0], true);
        Bind(*hour, 4, row[1], false);
        Bind(*hour, 5, row[2], false);
        Bind(*hour, 6, row[3], false);
        hour->Execute();
        content->SetInt(1, pos);
        Bind(*content, 2, row[0], true);
        Bind(*content, 3, row[1], false);
        content->Execute();
        ++pos;
    }
    try {
        database.GetPlaylist(kSlot, 0);
    } catch (const std::exception&) {
        // Rows the loader cannot read fail the load with their error.
    }
    try {
        database.CreatePlaylistItem("2");
    } catch (const std::exception&) {
    }
    return 0;
}
