// Feeds arbitrary rows to the music database's item loader, the way an item
// is read back from the database file: every column of the item's row (its
// XML, title, class, numbers and texts, any of them NULL or text where a
// number belongs), its file row, a cue marker, a cue point, an artist and an
// attribute. Loading either gives an item or raises; it never crashes. The
// same fields go to the readers of stored points in time and times of day:
// a value that was read writes a text that reads back to the same text.
// Fields are separated by byte 0x1F; a field that is a single 0x1D is NULL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/object/factory.h"
#include "database/sql_values.h"
#include "fuzz_database.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kNull = "\x1d";

// The columns of the item's row that are filled from the input, in order.
constexpr const char* kItemColumns[] = {"xmldata", "title",  "xmltype",      "type",         "totalduration",
                                        "comment", "fadeduration", "endtype", "color",       "iconfilename",
                                        "icondata", "amplification", "pitch", "tempo",       "externalid"};
constexpr size_t kItemColumnCount = std::size(kItemColumns);
// Then: storage, filename; marker type, value; cue point class, XML; artist; attribute name, value.
constexpr size_t kFieldCount = kItemColumnCount + 9;

TKorvandiDBLite& Database() {
    return FuzzDatabase({"INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music'), "
                         "(2, 'Server', 'dbserver://user:pass@host:1234/db')"});
}

std::vector<std::string> Fields(std::string_view iInput) {
    std::vector<std::string> fields;
    while (fields.size() < kFieldCount) {
        const size_t cut = iInput.find('\x1f');
        fields.emplace_back(iInput.substr(0, cut));
        if (cut == std::string_view::npos) break;
        iInput.remove_prefix(cut + 1);
    }
    fields.resize(kFieldCount, kNull);
    return fields;
}

void Bind(ISQLPreparedStatement& iStatement, int iIndex, const std::string& iField) {
    if (iField == kNull)
        iStatement.SetNull(iIndex, stString);
    else
        iStatement.SetString(iIndex, iField);
}

void CheckStoredTime(const std::string& iText) {
    if (const std::optional<TDateTime> value = ParseSQLTimestamp(iText)) {
        const std::string written = FormatSQLTimestamp(*value);
        const std::optional<TDateTime> back = ParseSQLTimestamp(written);
        if (!back || FormatSQLTimestamp(*back) != written)
            Fail("a stored point in time reads back differently", written);
    }
    if (const std::optional<TDateTime> value = ParseSQLTime(iText)) {
        const std::string written = FormatSQLTime(*value);
        const std::optional<TDateTime> back = ParseSQLTime(written);
        if (!back || FormatSQLTime(*back) != written) Fail("a stored time of day reads back differently", written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::vector<std::string> fields = Fields({reinterpret_cast<const char*>(iData), iSize});
    for (const std::string& field : fields)
        CheckStoredTime(field);

    TKorvandiDBLite& database = Database();
    TRef<ISQLConnection> connection = database.GetConnection();
    TRef<ISQLStatement> statement = connection->CreateStatement();
    for (const char* table : {"item_cuemarkers", "item_cuedata", "item_artists", "item_attributes",
                              "item_filenames", "item_containercontent", "items"})
        statement->Execute(std::string("DELETE FROM ") + table);

    std::string columns = "idx", values = "1";
    for (const char* column : kItemColumns) {
        columns += std::string(", ") + column;
        values += ", ?";
    }
    TRef<ISQLPreparedStatement> item =
        connection->PrepareStatement("INSERT INTO items (" + columns + ") VALUES (" + values + ")");
    for (size_t i = 0; i < kItemColumnCount; ++i)
        Bind(*item, static_cast<int>(i + 1), fields[i]);
    item->Execute();
    // Rows of the side tables; a row whose NOT NULL column is NULL is not stored.
    const auto side = [&](const char* iSQL, size_t iFirst, int iCount) {
        TRef<ISQLPreparedStatement> row = connection->PrepareStatement(iSQL);
        for (int i = 0; i < iCount; ++i)
            Bind(*row, i + 1, fields[iFirst + i]);
        try {
            row->Execute();
        } catch (const std::exception&) {
        }
    };
    size_t at = kItemColumnCount;
    side("INSERT INTO item_filenames (item, storage, filename) VALUES (1, ?, ?)", at, 2);
    side("INSERT INTO item_cuemarkers (item, type, value) VALUES (1, ?, ?)", at + 2, 2);
    side("INSERT INTO item_cuedata (item, class, xmldata) VALUES (1, ?, ?)", at + 4, 2);
    side("INSERT INTO item_artists (item, pos, artist) VALUES (1, 0, ?)", at + 6, 1);
    side("INSERT INTO item_attributes (item, name, value) VALUES (1, ?, ?)", at + 7, 2);
    // A container holds itself: the loader must refuse it, not recurse.
    statement->Execute("INSERT INTO item_containercontent (item, pos, subitem) VALUES (1, 0, 1)");
    try {
        database.CreatePlaylistItem("1");
    } catch (const std::exception&) {
        // Rows the loader cannot read fail the load with their error.
    }
    return 0;
}
