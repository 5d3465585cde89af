// Feeds arbitrary rows to the connections that read other systems' libraries
// over SQL (eldoDB and SAM Broadcaster), the way those systems' tables reach
// them: the input is cut into fields at 1Fh; a field 1Dh is NULL, any other is
// stored as text, which the column's affinity makes a number where it reads
// as one. The rows go into a real SQLite file with the tables the
// connections read; then an item is made of the song, the hour playlist, a
// search and every level of the browse trees are read. Checks: each call
// gives its answer or raises, and durations of nodes and items are numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/sql_connection.h"
#include "fuzz_support.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr char kFieldEnd = '\x1F';
constexpr std::string_view kNull = "\x1D";

constexpr const char* kTables[] = {
    "CREATE TABLE artists (idx INT PRIMARY KEY, name VARCHAR(200))",
    "CREATE TABLE rotations (idx INT PRIMARY KEY, name VARCHAR(200), parent INT NULL)",
    "CREATE TABLE songs (idx INT PRIMARY KEY, title VARCHAR(200), filename VARCHAR(255), duration INT NULL, "
    "comment TEXT, artist INT NULL, rotation INT NULL)",
    "CREATE TABLE songData (songId INT, attribute VARCHAR(32), value VARCHAR(200))",
    "CREATE TABLE playlistItems (songID INT, airDate DATETIME, pos INT)",
    "CREATE TABLE songlist (ID INT PRIMARY KEY, artist VARCHAR(200), title VARCHAR(200), filename VARCHAR(255), "
    "duration INT, info TEXT, xfade VARCHAR(200))",
};

// The hour of the playlist the rows fill.
const TDateTime kSlot = *TryEncodeDateTime(2026, 12, 12, 10);

class TTree final : public TInterfacedObject, public IDatabaseTree {
public:
    void AddNode(uint32_t, const TRef<IDatabase>&, TDatabaseTreeNodeType, const std::string& iCaption, bool,
                 double iDuration, const std::string& iData) override {
        if (!std::isfinite(iDuration)) Fail("a node's duration is no number", iCaption);
        Data.push_back(iData);
    }
    TDatabaseNodeData GetDataOfNode(uint32_t) override { return {}; }
    std::vector<std::string> Data;
};

struct TRun {
    TFakeInstance* Instance = nullptr;
    TRef<ISQLConnection> Fill;
    TRef<TEldoDBDatabase> Eldo;
    TRef<TSAM4Database> SAM;
};

template <class T> TRef<T> Connect(TFakeInstance& iInstance, const std::string& iFile) {
    TRef<T> db = CreateObject<T>(TRef<IInstanceData>(&iInstance));
    db->SetProtocol("sqlite-3");
    db->SetDatabase(iFile);
    db->SetActiveSync();
    return db;
}

TRun& Run() {
    static TRun* run = [] {
        TFakeInstance& instance = OneInstance([](TFakeInstance& iInstance) {
            RegisterPlaylistItemClasses(*iInstance.GetFactory());
            RegisterFilePlaylistItemClass(*iInstance.GetFactory());
        });
        const std::string file = RunFolder() + "foreign.db";
        auto* made = new TRun;
        made->Instance = &instance;
        made->Fill = SQLConnect("zdbc:sqlite-3:" + file);
        TRef<ISQLStatement> statement = made->Fill->CreateStatement();
        // The rows of each input go in one transaction that nothing waits on the disk for.
        statement->Execute("PRAGMA synchronous=OFF");
        statement->Execute("PRAGMA journal_mode=MEMORY");
        for (const char* sql : kTables)
            statement->Execute(sql);
        made->Eldo = Connect<TEldoDBDatabase>(instance, file);
        made->Eldo->SetBaseDir("/srv/eldo/");
        made->SAM = Connect<TSAM4Database>(instance, file);
        return made;
    }();
    return *run;
}

// The fields of the input, in turn; empty texts once they run out.
class TFields {
public:
    explicit TFields(std::string_view iBytes) : fRest(iBytes) {}
    std::string_view Next() {
        const size_t end = fRest.find(kFieldEnd);
        const std::string_view field = fRest.substr(0, end);
        fRest = end == std::string_view::npos ? std::string_view() : fRest.substr(end + 1);
        return field;
    }

private:
    std::string_view fRest;
};

void Insert(ISQLConnection& iConnection, const std::string& iSQL, std::initializer_list<TVariant> iFixed,
            TFields& ioFields, int iFromFields) {
    TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement(iSQL);
    int index = 1;
    for (const TVariant& value : iFixed)
        insert->SetValue(index++, value);
    for (int i = 0; i < iFromFields; ++i, ++index) {
        const std::string_view field = ioFields.Next();
        if (field == kNull)
            insert->SetNull(index, stString);
        else
            insert->SetString(index, std::string(field));
    }
    insert->Execute();
}

void Fill(ISQLConnection& iConnection, std::string_view iBytes) {
    TRef<ISQLStatement> statement = iConnection.CreateStatement();
    for (const char* table : {"artists", "rotations", "songs", "songData", "playlistItems", "songlist"})
        statement->Execute(std::string("DELETE FROM ") + table);
    TFields fields(iBytes);
    Insert(iConnection, "INSERT INTO artists VALUES (1, ?)", {}, fields, 1);
    // title, filename, duration, comment, artist, rotation
    Insert(iConnection, "INSERT INTO songs VALUES (1, ?, ?, ?, ?, ?, ?)", {}, fields, 6);
    for (int i = 0; i < 3; ++i)
        Insert(iConnection, "INSERT INTO songData VALUES (1, ?, ?)", {}, fields, 2);
    Insert(iConnection, "INSERT INTO rotations VALUES (1, ?, NULL)", {}, fields, 1);
    Insert(iConnection, "INSERT INTO rotations VALUES (2, ?, ?)", {}, fields, 2);
    TRef<ISQLPreparedStatement> hour = iConnection.PrepareStatement("INSERT INTO playlistItems VALUES (?, ?, 1)");
    const std::string_view song = fields.Next();
    hour->SetString(1, std::string(song));
    hour->SetTimestamp(2, kSlot);
    hour->Execute();
    // artist, title, filename, duration, info, xfade
    Insert(iConnection, "INSERT INTO songlist VALUES (7, ?, ?, ?, ?, ?, ?)", {}, fields, 6);
}

template <class F> void Try(F&& iCall) {
    try {
        iCall();
    } catch (const Exception&) {
        // The connection's own error: a row it cannot use.
    }
}

void CheckItem(const TRef<IPlaylistItem>& iItem) {
    if (iItem && !std::isfinite(iItem->GetDuration())) Fail("an item's duration is no number", iItem->GetTitle());
}

void FillTree(IDatabase& iDatabase, TDatabaseTreeNodeType iType, const std::string& iCaption,
              const std::string& iData) {
    TRef<TTree> tree = MakeRef<TTree>();
    TDatabaseNodeData node;
    node.NodeType = iType;
    node.Caption = iCaption;
    node.Data = iData;
    Try([&] { iDatabase.FillDatabaseTree(tree, 0, node); });
    // Each song node's data makes an item, as a double click on it does.
    if (iType == ntForeignArtist || iType == ntForeignRotation)
        for (const std::string& data : tree->Data)
            Try([&] { CheckItem(iDatabase.CreatePlaylistItem(data)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TRun& run = Run();
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    try {
        run.Fill->SetAutoCommit(false);
        Fill(*run.Fill, bytes);
        run.Fill->Commit();
        run.Fill->SetAutoCommit(true);
    } catch (const Exception& error) {
        Fail(std::string("the rows could not be stored: ") + error.what(), bytes);
    }
    IDatabase& eldo = *run.Eldo;
    Try([&] { CheckItem(eldo.CreatePlaylistItem("1")); });
    Try([&] {
        TRef<IPlaylist> hour = eldo.GetPlaylist(kSlot, 0);
        for (int i = 0; hour && i < hour->GetCount(); ++i)
            CheckItem(hour->GetItem(i));
    });
    FillTree(eldo, ntRoot, "", "");
    FillTree(eldo, ntForeignArtists, "", "");
    FillTree(eldo, ntForeignArtist, "", "1");
    FillTree(eldo, ntForeignRotations, "", "");
    FillTree(eldo, ntForeignRotation, "", "1");
    FillTree(eldo, ntForeignRotation, "", "2");

    IDatabase& sam = *run.SAM;
    Try([&] { CheckItem(sam.CreatePlaylistItem("7")); });
    FillTree(sam, ntForeignArtists, "", "");
    Try([&] {
        TRef<ISQLResultSet> rows = run.Fill->CreateStatement()->ExecuteQuery("SELECT artist, filename FROM songlist");
        if (!rows->Next()) return;
        FillTree(sam, ntForeignArtist, rows->GetString(1), "");
        CheckItem(sam.ReverseLookup(rows->GetString(2)));
        TRef<IPlaylist> found = run.Instance->GetFactory()->CreatePlaylist();
        sam.SearchItems(rows->GetString(1), found);
        for (int i = 0; i < found->GetCount(); ++i)
            CheckItem(found->GetItem(i));
    });
    return 0;
}
