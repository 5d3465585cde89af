// The three schema scripts describe one schema: the same tables in the same
// order with the same columns, keys, references and indexes; only the types
// follow each dialect. The SQLite one also runs here.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "database/database_resources.h"
#include "music_db_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The scripts are compared in parsed form, not as raw text. Script fetches a resource by name and
// Parse turns it line by line into a TSchema. Parse splits each column line into name, type and
// constraints, so that one test can demand equal constraints in all dialects while another checks
// the types against a table of expected texts. The last test runs the SQLite script on a fresh
// file and holds the database's own catalogue against the counts that Parse found, which checks
// the parser as well.
struct TColumn {
    std::string Name;
    std::string Type;        // the dialect's type text
    std::string Constraints; // the rest, types and key words of the dialect's auto numbering removed
    bool operator==(const TColumn&) const = default;
};

// Tables keeps the order of creation, which a map would lose. The columns of a table stay in
// script order too, because they are compared by position.
struct TSchema {
    std::vector<std::string> Tables;
    std::map<std::string, std::vector<TColumn>> Columns;
    std::map<std::string, std::string> TableKeys; // "PRIMARY KEY (...)" lines
    std::map<std::string, std::string> Indexes;   // name -> "table (columns)"
    std::vector<std::string> Inserts;
};

// Commas go from the end only, blanks from both ends: "  name VARCHAR," becomes "name VARCHAR".
// Tabs stay.
std::string Trimmed(std::string iText) {
    while (!iText.empty() && (iText.back() == ',' || iText.back() == ' '))
        iText.pop_back();
    while (!iText.empty() && iText.front() == ' ')
        iText.erase(0, 1);
    return iText;
}

// The variable table holds the name of the CREATE TABLE being read and is empty outside one. Key
// and column lines count only while it is set, index and INSERT lines only while it is not. Other
// lines outside a table are passed over silently, but an unread line inside one fails the test, so
// the scripts must keep to one column per line.
TSchema Parse(std::string_view iScript) {
    TSchema schema;
    std::istringstream lines{std::string(iScript)};
    std::string line, table;
    const std::regex create(R"(^CREATE TABLE (\w+) \($)");
    const std::regex index(R"(^CREATE INDEX (\w+) ON (\w+) \(([\w, ]+)\);$)");
    // A length in brackets belongs to the type for character types only: "title NVARCHAR(255)
    // DEFAULT NULL" gives title, NVARCHAR(255) and " DEFAULT NULL". Any other type is a single
    // word.
    const std::regex column(R"(^(\w+) ((?:N?VARCHAR|CHAR)(?:\(\d+\))?|\w+)(.*)$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, create)) {
            table = m[1];
            schema.Tables.push_back(table);
        } else if (line == ");") {
            // Without this the index and INSERT lines after the table would be read as its
            // columns.
            table.clear();
        } else if (!table.empty()) {
            const std::string text = Trimmed(line);
            // This must come before the column pattern, which would match the line too and record
            // a column PRIMARY of type KEY.
            if (text.starts_with("PRIMARY KEY")) {
                schema.TableKeys[table] = text;
            } else if (std::regex_match(text, m, column)) {
                // The words below are looked for with their leading blank, so "PRIMARY KEY
                // AUTOINCREMENT" leaves "PRIMARY KEY" with no blank at its end.
                std::string rest = Trimmed(m[3]);
                // The dialects' auto numbering, reduced to the key it makes.
                for (const char* word : {" AUTOINCREMENT", " IDENTITY"})
                    if (size_t at = rest.find(word); at != std::string::npos)
                        rest.erase(at, std::strlen(word));
                schema.Columns[table].push_back({m[1], m[2], rest});
            } else {
                ADD_FAILURE() << "unread line: " << line;
            }
        } else if (std::regex_match(line, m, index)) {
            // The column list stays one text, so indexes over the same columns in another order
            // differ.
            schema.Indexes[m[1]] = std::string(m[2]) + " (" + std::string(m[3]) + ")";
        } else if (line.starts_with("INSERT")) {
            schema.Inserts.push_back(line);
        }
    }
    return schema;
}

TSchema Script(const char* iName) {
    const std::optional<std::string_view> text = FindDatabaseResource(iName);
    // A resource that is not found fails the test without stopping it; Parse then returns an empty
    // schema.
    EXPECT_TRUE(text) << iName;
    return Parse(text.value_or(""));
}

TEST(DatabaseSchema, TheResourcesAreFoundWhateverTheLetterCase) {
    for (const char* name : {"SQL_SCHEMA_LITE", "sql_schema_lite", "Sql_Schema_Pro", "SQL_SCHEMA_PRO_MSSQL"})
        EXPECT_TRUE(FindDatabaseResource(name)) << name;
    // The common beginning of the names is not enough: a name must match whole.
    EXPECT_FALSE(FindDatabaseResource("SQL_SCHEMA"));
    EXPECT_NE(*FindDatabaseResource("sql_schema_pro"), *FindDatabaseResource("SQL_SCHEMA_PRO_MSSQL"));
}

TEST(DatabaseSchema, TheThreeScriptsDescribeTheSameTablesKeysAndIndexes) {
    const TSchema lite = Script(kSchemaLiteResource);
    const TSchema pro = Script(kSchemaProResource);
    const TSchema mssql = Script(kSchemaProMSSQLResource);
    const std::vector<std::string> order = {"config",
                                            "stations",
                                            "folders",
                                            "folder_config",
                                            "storages",
                                            "items",
                                            "item_artists",
                                            "item_folders",
                                            "item_filenames",
                                            "item_attributes",
                                            "item_cuemarkers",
                                            "item_cuedata",
                                            "item_containercontent",
                                            "item_restrictions",
                                            "playlist",
                                            "playlist_attributes",
                                            "playlist_categories",
                                            "templates",
                                            "template_assignment",
                                            "playlistlog"};
    EXPECT_EQ(lite.Tables, order);
    // SQLite's schema is the measure and the other two are each held against it. Types are left
    // out here on purpose.
    for (const TSchema* other : {&pro, &mssql}) {
        EXPECT_EQ(other->Tables, order);
        EXPECT_EQ(other->TableKeys, lite.TableKeys);
        EXPECT_EQ(other->Inserts, lite.Inserts);
        for (const std::string& table : order) {
            SCOPED_TRACE(table);
            // A table that is absent makes at() throw, which ends the test.
            const auto& mine = lite.Columns.at(table);
            const auto& theirs = other->Columns.at(table);
            // This has to stop the test on a difference, since the loop below uses one index for
            // both lists.
            ASSERT_EQ(mine.size(), theirs.size());
            for (size_t i = 0; i < mine.size(); ++i) {
                EXPECT_EQ(mine[i].Name, theirs[i].Name);
                EXPECT_EQ(mine[i].Constraints, theirs[i].Constraints) << mine[i].Name;
            }
        }
    }
    EXPECT_EQ(lite.Inserts, (std::vector<std::string>{"INSERT INTO stations (name) VALUES('Default');"}));

    // The indexes of all three, and two more on the play history in SQLite only.
    std::map<std::string, std::string> common = lite.Indexes;
    // The count that erase returns proves that the index was there. SQLite's eleven indexes become
    // the nine common ones.
    EXPECT_EQ(common.erase("playlistlog_station"), 1u);
    EXPECT_EQ(common.erase("playlistlog_item"), 1u);
    EXPECT_EQ(common.size(), 9u);
    EXPECT_EQ(pro.Indexes, common);
    EXPECT_EQ(mssql.Indexes, common);
    // The brackets would add an empty entry for a missing name, so this comes after the
    // comparisons of the whole map.
    EXPECT_EQ(common["playlist_stationitemslot"], "playlist (station, item, slot)");
}

TEST(DatabaseSchema, EachDialectTypesTheColumnsItsOwnWay) {
    const auto typeOf = [](const TSchema& iSchema, const std::string& iTable, const std::string& iColumn) {
        for (const TColumn& column : iSchema.Columns.at(iTable))
            if (column.Name == iColumn)
                return column.Type + (column.Constraints.empty() ? "" : " " + column.Constraints);
        return std::string("<none>");
    };
    const TSchema lite = Script(kSchemaLiteResource);
    const TSchema pro = Script(kSchemaProResource);
    const TSchema mssql = Script(kSchemaProMSSQLResource);
    struct TCase {
        const char* Table;
        const char* Column;
        const char* Lite;
        const char* Pro;
        const char* MSSQL;
    };
    // The expected texts are those Parse leaves, so the key columns show no AUTOINCREMENT or
    // IDENTITY.
    const TCase cases[] = {
        {"items", "idx", "INTEGER PRIMARY KEY", "SERIAL PRIMARY KEY", "INT PRIMARY KEY"},
        {"items", "title", "VARCHAR", "VARCHAR", "NVARCHAR(255)"},
        {"items", "artists", "VARCHAR", "VARCHAR", "NVARCHAR(4000)"},
        {"items", "type", "VARCHAR", "VARCHAR", "NVARCHAR(32)"},
        {"items", "color", "VARCHAR", "VARCHAR", "CHAR(7)"},
        {"items", "created", "TIMESTAMP", "TIMESTAMP", "DATETIME"},
        {"playlist", "slot", "DATETIME", "TIMESTAMP", "DATETIME"},
        {"playlist", "metadata", "VARCHAR DEFAULT NULL", "VARCHAR DEFAULT NULL", "TEXT DEFAULT NULL"},
        {"playlist", "fixtime", "TIME DEFAULT NULL", "TIME DEFAULT NULL", "TIME DEFAULT NULL"},
        {"item_restrictions", "hours", "CHAR(168)", "CHAR(168)", "CHAR(168)"},
        {"playlistlog", "duration", "FLOAT", "FLOAT", "FLOAT"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + "." + c.Column);
        EXPECT_EQ(typeOf(lite, c.Table, c.Column), c.Lite);
        EXPECT_EQ(typeOf(pro, c.Table, c.Column), c.Pro);
        EXPECT_EQ(typeOf(mssql, c.Table, c.Column), c.MSSQL);
    }
}

TEST(DatabaseSchema, TheSQLiteScriptMakesTheTablesAndIndexesItNames) {
    TTempFolder folder;
    const std::string file = folder.File("fresh.db");
    RunSQLite(file, std::string(*FindDatabaseResource(kSchemaLiteResource)));
    const TSchema lite = Script(kSchemaLiteResource);
    // SQLite's internal tables, such as the one it keeps for AUTOINCREMENT, have names starting
    // with sqlite_ and are not in the script.
    EXPECT_EQ(QuerySQLite(
                  file, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"),
              std::to_string(lite.Tables.size()));
    // Indexes that SQLite makes by itself for keys have no SQL text, so this counts those from
    // CREATE INDEX.
    EXPECT_EQ(QuerySQLite(file, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
              std::to_string(lite.Indexes.size()));
    // The script's INSERT gives only a name; the number 1 comes from the key's own numbering.
    EXPECT_EQ(QuerySQLite(file, "SELECT idx || '=' || name FROM stations"), "1=Default");
    EXPECT_EQ(QuerySQLite(file, "SELECT COUNT(*) FROM stations"), "1");
    for (const char* table : {"folders", "storages", "playlist_categories", "config"})
        EXPECT_EQ(QuerySQLite(file, std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
}

} // namespace
