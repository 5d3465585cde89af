// eldoDB and SAM Broadcaster libraries on a real throwaway MariaDB server,
// reached through the SQL layer's SOCI back end: connections made from the
// "database" configuration by the registered classes, items with their cue
// points, saving back to eldoDB, hour playlists, search, the browse trees,
// and a server that is down, stops answering or lacks a table.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/foreign/foreign_sql_databases.h"
#include "database/sql_drivers.h"
#include "music_db_fixture.h"
#include "support/error_text.h"
#include "support/mariadb_server.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Each node as "type:caption|data|duration", "+" when it expects children.
class TTree final : public TInterfacedObject, public IDatabaseTree {
public:
    // The tree and database arguments are dropped, so an expected list depends only on what a node
    // shows. Nodes are kept in the order of the calls, which makes every comparison with them a
    // check of the sorting too.
    void AddNode(uint32_t, const TRef<IDatabase>&, TDatabaseTreeNodeType iNodeType, const std::string& iCaption,
                 bool iExpectChildren, double iDuration, const std::string& iData) override {
        // A node of type 1 with caption "Porcelain", data "7", duration 183.5 and no children
        // becomes "1:Porcelain|7|183.5". Whole durations print without decimals, so 230 seconds is
        // "230" and a node without a duration ends in "|0".
        Nodes.push_back(fmt::format("{}:{}|{}|{}{}", iNodeType, iCaption, iData, iDuration, iExpectChildren ? "+" : ""));
    }
    // An empty answer is enough, because Fill passes the parent's data to FillDatabaseTree
    // directly.
    TDatabaseNodeData GetDataOfNode(uint32_t) override { return {}; }
    std::vector<std::string> Nodes;
};

// Opens one level of the browse tree, as if the user had expanded a node with this type, caption
// and data, and returns its children. Deeper levels are not followed: a test takes the caption or
// data of one result and asks again with it.
std::vector<std::string> Fill(IDatabase& iDatabase, TDatabaseTreeNodeType iType, const std::string& iCaption = {},
                              const std::string& iData = {}) {
    TRef<TTree> tree = MakeRef<TTree>();
    TDatabaseNodeData node;
    node.NodeType = iType;
    node.Caption = iCaption;
    node.Data = iData;
    iDatabase.FillDatabaseTree(tree, 0, node);
    // Returned by value, since the tree goes away with its last reference at the end of this
    // function.
    return tree->Nodes;
}

// Reduces a playlist to its titles in list order, so one comparison covers count, content and
// sorting. An empty playlist gives an empty vector.
std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
    std::vector<std::string> titles;
    for (int i = 0; i < iList->GetCount(); ++i)
        titles.push_back(iList->GetItem(i)->GetTitle());
    return titles;
}

std::string Query(const TRef<ISQLConnection>& iConnection, const std::string& iSQL) {
    // The statement is a temporary that ends with this line, so the result set is read after the
    // caller's reference to its statement is gone.
    TRef<ISQLResultSet> rows = iConnection->CreateStatement()->ExecuteQuery(iSQL);
    return rows->Next() ? rows->GetString(1) : "<none>";
}

// eldoDB's tables (the columns the connection uses) with a few songs.
constexpr const char* kEldoDB[] = {
    "CREATE TABLE artists (idx INT PRIMARY KEY, name VARCHAR(200))",
    "CREATE TABLE rotations (idx INT PRIMARY KEY, name VARCHAR(200), parent INT NULL)",
    "CREATE TABLE songs (idx INT PRIMARY KEY, title VARCHAR(200), filename VARCHAR(255), duration INT NULL, "
    "comment TEXT, artist INT NULL, rotation INT NULL)",
    "CREATE TABLE songData (songId INT, attribute VARCHAR(32), value VARCHAR(200)) ENGINE=InnoDB",
    "CREATE TABLE playlistItems (songID INT, airDate DATETIME, pos INT)",
    "INSERT INTO artists VALUES (1, 'ABBA'), (2, 'Björk')",
    "INSERT INTO rotations VALUES (1, 'Hits', NULL), (2, 'Power', 1), (3, 'Oldies', NULL)",
    "INSERT INTO songs VALUES (1, 'Waterloo', 'abba/waterloo.mp3', 165, 'Eurovision', 1, 1), "
    "(2, 'Hyperballad', 'bjork/hyper.mp3', 321, '', 2, 2), "
    "(3, 'Station ID', 'jingles/id.mp3', NULL, NULL, NULL, 1), "
    "(4, 'Dancing Queen', 'abba/dq.mp3', 230, 'x', 1, NULL)",
    "INSERT INTO songData VALUES (1, 'CUE', '16000000'), (1, 'OUTRO', '1500000000'), (1, 'ENDTYPE', 'fade'), "
    "(1, 'RATING', '5'), (2, 'CUEOUT', '3200000000')",
    "INSERT INTO playlistItems VALUES (4, '2026-12-12 10:00:00', 2), (1, '2026-12-12 10:00:00', 1), "
    "(2, '2026-12-12 11:00:00', 1)",
};

// SAM Broadcaster's song list.
constexpr const char* kSAM[] = {
    "CREATE TABLE songlist (ID INT PRIMARY KEY, artist VARCHAR(200), title VARCHAR(200), filename VARCHAR(255), "
    "duration INT, info TEXT, xfade VARCHAR(200))",
    "INSERT INTO songlist VALUES (7, 'Moby', 'Porcelain', '/music/moby/porcelain.mp3', 183500, 'Play', "
    "'&c=1500&i=12000&f=175000'), "
    "(8, 'Moby', 'Natural Blues', '/music/moby/blues.mp3', 252000, '', 'i=9000&f=240000&m=3'), "
    "(9, 'Air', 'Sexy Boy', '/music/air/boy.mp3', 298000, NULL, '')",
};

// The tests share one server but not their data: each one that needs tables makes its own database
// on it. A test that stops or pauses a server has to start its own, or it would disturb the
// others.
class ForeignSQLTest : public MusicDBFixture {
protected:
    // A computer without the server program skips these tests, while an installed server that does
    // not run is a failure. The fatal assertion here also keeps the test body from running.
    // fServer was already bound when the fixture was constructed, before this check.
    void SetUp() override {
        if (!TMariaDBServer::Installed()) GTEST_SKIP() << "mariadbd is not installed";
        ASSERT_TRUE(fServer.Running()) << "the MariaDB server did not start";
    }
    // Makes a database and runs the table and row statements in it one after the other, so a table
    // has to come before the rows that go into it. Use the returned name, not "foreign": one test
    // makes two databases from the same prefix and needs both.
    std::string NewDatabase(std::span<const char* const> iStatements) {
        const std::string name = fServer.CreateDatabase("foreign");
        TRef<ISQLStatement> statement = fServer.Connect(name)->CreateStatement();
        for (const char* sql : iStatements)
            statement->Execute(sql);
        return name;
    }
    // Makes a database object that is set up but not yet connected, so a caller can still add
    // settings or watch the first attempt. The database name ends the connection URL, which lets a
    // caller append parameters such as "?read_timeout=3" to it.
    template <class T> TRef<T> Connection(const std::string& iDatabase, const TMariaDBServer& iServer) {
        TRef<T> db = CreateObject<T>(fInstance);
        db->SetProtocol("mariadb");
        db->SetHost(iServer.Host());
        db->SetDatabase(iDatabase);
        db->SetUser("root");
        return db;
    }
    // An eldoDB connection that is ready on return. The base directory is set because the songs
    // table holds relative names: "abba/waterloo.mp3" is expected as
    // "/srv/eldo/abba/waterloo.mp3".
    TRef<TEldoDBDatabase> Eldo(const std::string& iDatabase) {
        TRef<TEldoDBDatabase> db = Connection<TEldoDBDatabase>(iDatabase, fServer);
        db->SetBaseDir("/srv/eldo/");
        // Connects within the call, so the tests need not step the clock for the connect thread
        // first.
        db->SetActiveSync();
        return db;
    }
    // Same as Eldo without a base directory, as the SAM rows hold absolute file names.
    TRef<TSAM4Database> SAM(const std::string& iDatabase) {
        TRef<TSAM4Database> db = Connection<TSAM4Database>(iDatabase, fServer);
        db->SetActiveSync();
        return db;
    }

    TMariaDBServer& fServer = TMariaDBServer::Shared();
};

// SOCI takes ":name" as a placeholder, so the layer has to turn each "?" into such a name and keep
// colons in texts or comments from being read as one. The cases fix what counts as a placeholder
// and what is left alone.
TEST(SociStatementText, PlaceholdersBecomeNumberedNamesOutsideQuotesAndCommentsAndColonTextsAreBound) {
    // One statement with the dialect it is read in and the expected outcome. The MySQL flag
    // matters for double quotes, which enclose a text there and a column name in Firebird.
    struct TCase {
        const char* SQL;
        bool MySQL;
        const char* Expected;
        // Counts the "?" the caller has to fill, not the names in the text: a text the layer binds
        // itself is left out.
        int Count;
        // One slot per numbered name, in order: empty for a caller's "?", filled for a text taken
        // out of the statement. For t="10:00" AND u=? the slots are "10:00" and empty, so :p2
        // carries the caller's first parameter and Count is 1.
        std::vector<std::optional<std::string>> Slots;
    };
    const TCase cases[] = {
        {"SELECT a FROM t WHERE b=? AND c=?", true, "SELECT a FROM t WHERE b=:p1 AND c=:p2", 2, {{}, {}}},
        {"SELECT '?', \"?\", `?` FROM t WHERE x=?", true, "SELECT '?', \"?\", `?` FROM t WHERE x=:p1", 1, {{}}},
        {"SELECT 'it''s ?', 'a\\'?' WHERE x=?", true, "SELECT 'it''s ?', 'a\\'?' WHERE x=:p1", 1, {{}}},
        {"SELECT 1 -- why? see: notes\nFROM t", true, "SELECT 1  \nFROM t", 0, {}},
        {"SELECT 1 # a: b?\n", true, "SELECT 1  \n", 0, {}},
        {"SELECT /* x: ? */ 1 /*! STRAIGHT_JOIN */", true, "SELECT   1 /*! STRAIGHT_JOIN */", 0, {}},
        {"WHERE t=\"10:00\" AND u=?", true, "WHERE t=:p1 AND u=:p2", 1, {std::string("10:00"), {}}},
        {"WHERE t=\"a\\\"b:\"\"c\"", true, "WHERE t=:p1", 0, {std::string("a\"b:\"c")}},
        // Firebird's double quotes name columns and stay.
        {"SELECT \"a:b\" FROM t WHERE x=?", false, "SELECT \"a:b\" FROM t WHERE x=:p1", 1, {{}}},
        // An unterminated text runs to the end.
        {"SELECT 'abc ?", true, "SELECT 'abc ?", 0, {}},
    };
    for (const TCase& c : cases) {
        // The last argument says that the statement takes parameters; the check after the loop
        // passes false for a plain one.
        const TSociStatementText text = SociStatementText(c.SQL, c.MySQL, true);
        EXPECT_EQ(text.SQL, c.Expected) << c.SQL;
        EXPECT_EQ(text.Count, c.Count) << c.SQL;
        EXPECT_EQ(text.Slots, c.Slots) << c.SQL;
    }
    // In a plain statement a "?" is text.
    EXPECT_EQ(SociStatementText("SELECT ? FROM t", true, false).SQL, "SELECT ? FROM t");
}

// A password or user name may contain the characters that delimit a value, so quotes and
// backslashes have to be escaped, or the rest of the string would be read as further options.
TEST(SociConnectString, ValuesAreQuotedAndTheLimitsGoToTheClientLibrary) {
    TSociTarget target;
    target.Backend = "mysql";
    target.Host = "db.local";
    target.Port = "3307";
    target.Database = "eldo";
    // The client library takes whole seconds, and the limit is rounded up: 2500 ms becomes
    // connect_timeout 3, not 2.
    target.ConnectLimitMs = 2500;
    // The read and write timeouts are each a third of the limit for a call: 6000 ms gives 2
    // seconds.
    target.CallLimitMs = 6000;
    EXPECT_EQ(SociConnectString(target, "o'neil", "p w\\d"),
              "host='db.local' port='3307' dbname='eldo' user='o\\'neil' password='p w\\\\d' charset='utf8mb4' "
              "connect_timeout='3' read_timeout='2' write_timeout='2'");
    // The target is reused with its limits still set, yet the Firebird string carries none of
    // them. Host and database merge into one service value, and the empty port and password leave
    // no entry behind.
    target.Backend = "firebird";
    target.Port.clear();
    EXPECT_EQ(SociConnectString(target, "sysdba", ""), "service='db.local:eldo' user='sysdba' charset='UTF8'");
}

// Pins the place of the SOCI driver in the list and the protocols it serves. A URL parameter that
// is misspelt or has a bad value must raise an error and not be dropped, or a timeout could be
// missing without notice.
TEST(SQLDrivers, SociOffersMySQLMariaDBAndFirebirdAndRefusesBadURLParameters) {
    const std::vector<TSQLDriverInfo> drivers = SQLDrivers();
    // Fatal on purpose, since the next lines index the fourth entry.
    ASSERT_EQ(drivers.size(), 4u);
    EXPECT_EQ(drivers[3].Name, "soci");
    EXPECT_EQ(drivers[3].Protocols, (std::vector<std::string>{"mysql", "mariadb", "firebird"}));
    EXPECT_THROW(SQLConnect("zdbc:mysql://127.0.0.1:1/x?read_timeout=abc"), ESQLError);
    EXPECT_THROW(SQLConnect("zdbc:mysql://127.0.0.1:1/x?colour=red"), ESQLError);
}

// Runs the whole way from configuration text to working connections and back: sections are
// written, loaded as objects, connected, found by unique ID, used and saved again.
TEST_F(ForeignSQLTest, TheConfigurationMakesBothConnectionsThroughTheRegisteredClasses) {
    const std::string eldo = NewDatabase(kEldoDB);
    const std::string sam = NewDatabase(kSAM);
    IConfiguration& config = *fInstance->GetConfig();
    // Type selects the registered class and is also the first part of the unique ID. The two
    // sections use "mysql" and "mariadb" as protocol, so both names are tried against the same
    // server.
    config.WriteString("database", "Database0", "Type", "eldoDB");
    config.WriteString("database", "Database0", "Protocol", "mysql");
    config.WriteString("database", "Database0", "Host", fServer.Host());
    config.WriteString("database", "Database0", "Database", eldo);
    config.WriteString("database", "Database0", "User", "root");
    config.WriteString("database", "Database0", "BaseDir", "/srv/eldo/");
    config.WriteString("database", "Database1", "Type", "SAM4");
    config.WriteString("database", "Database1", "Protocol", "mariadb");
    config.WriteString("database", "Database1", "Host", fServer.Host());
    config.WriteString("database", "Database1", "Database", sam);
    config.WriteString("database", "Database1", "User", "root");
    config.WriteString("database", "Database1", "CustomCaption", "Studio B");
    TRef<IDatabaseList> databases = fInstance->GetDatabases();
    // The number in the section names starts at 0, matching Database0 and Database1 above.
    databases->LoadConfig("database", "Database%d");
    ASSERT_EQ(databases->GetCount(), 2);
    // Returns after the attempts, so the states can be read straight away. A failed attempt is
    // seen in the state and the error message, which the checks below print.
    databases->ConnectAllSync();

    // Looked up by type, host and database name instead of by position, so the test does not
    // depend on the order in the list.
    TRef<IDatabase> eldoDB = databases->FindByUniqueID("eldoDB:" + fServer.Host() + ":" + eldo);
    ASSERT_NE(eldoDB, nullptr);
    EXPECT_EQ(eldoDB->GetState(), dsConnected) << eldoDB->GetErrorMessage();
    EXPECT_EQ(eldoDB->GetCaption(), "eldoDB (" + fServer.Host() + ")");
    EXPECT_EQ(eldoDB->GetCapabilities(), TDatabaseCapabilities{dcUpdateItem});
    EXPECT_EQ(eldoDB->CreatePlaylistItem("1")->GetTitle(), "Waterloo");
    TRef<IDatabase> samDB = databases->FindByUniqueID("SAM4:" + fServer.Host() + ":" + sam);
    ASSERT_NE(samDB, nullptr);
    EXPECT_EQ(samDB->GetState(), dsConnected) << samDB->GetErrorMessage();
    // CustomCaption replaces the caption made from product name and host, which the first database
    // still shows.
    EXPECT_EQ(samDB->GetCaption(), "Studio B");
    EXPECT_EQ(samDB->GetCapabilities(), TDatabaseCapabilities{dcReverseLookup});

    // Saved back with the password encoded.
    Supports<IEldoDBDatabase>(eldoDB)->SetPassword("secret");
    databases->SaveConfig("database", "Database%d");
    EXPECT_EQ(config.ReadString("database", "Database0", "Password", ""), "base64:c2VjcmV0");
    EXPECT_EQ(config.ReadString("database", "Database0", "BaseDir", ""), "/srv/eldo/");
    EXPECT_EQ(config.ReadString("database", "Database1", "Protocol", ""), "mariadb");
    // The list belongs to the instance, so the test empties it itself; its own two references keep
    // the objects until the end of the test.
    databases->Clear();
}

// URL, ID and caption are worked out from the settings alone, so all but the last part needs no
// connection.
TEST_F(ForeignSQLTest, UrlAndUniqueIDComeFromProtocolHostAndDatabase) {
    TRef<TEldoDBDatabase> eldo = CreateObject<TEldoDBDatabase>(fInstance);
    eldo->SetProtocol("mysql");
    eldo->SetHost("h");
    eldo->SetDatabase("d");
    EXPECT_EQ(eldo->ConnectionURL(), "zdbc:mysql://h/d");
    EXPECT_EQ(eldo->GetUniqueID(), "eldoDB:h:d");
    TRef<TSAM4Database> sam = CreateObject<TSAM4Database>(fInstance);
    sam->SetHost("h");
    sam->SetDatabase("d");
    EXPECT_EQ(sam->GetUniqueID(), "SAM4:h:d");
    EXPECT_EQ(sam->GetCaption(), "SAM Broadcaster v4 (h)");
    // No driver serves an unknown protocol: the connect fails with the layer's text.
    sam->SetProtocol("oracle");
    // The failure reaches the caller as an exception and also stays in the object, where the next
    // line reads it.
    EXPECT_THROW(sam->SetActiveSync(), std::exception);
    EXPECT_EQ(sam->GetErrorMessage(), "Unsupported database protocol: oracle");
}

// A stored cue value is divided by ten million to get seconds: 16000000 is 1.6 s and 1500000000 is
// 150 s.
TEST_F(ForeignSQLTest, EldoDBItemsCarryTheirSongWithCuePointsInUnitsOf100ns) {
    TRef<TEldoDBDatabase> db = Eldo(NewDatabase(kEldoDB));
    TRef<IPlaylistItem> item = db->CreatePlaylistItem("1");
    EXPECT_EQ(item->GetArtistsString(), "ABBA");
    EXPECT_EQ(item->GetTitle(), "Waterloo");
    EXPECT_EQ(Supports<IFilePlaylistItem>(item)->GetFilename(), "/srv/eldo/abba/waterloo.mp3");
    EXPECT_EQ(item->GetComment(), "Eurovision");
    EXPECT_DOUBLE_EQ(item->GetDuration(), 165);
    EXPECT_EQ(item->GetDatabase(), db->GetUniqueID());
    EXPECT_EQ(item->GetDatabaseID(), "1");
    EXPECT_EQ(item->GetPersistentDatabaseID(), "1");
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 1.6);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptOutro), 150);
    EXPECT_EQ(item->GetEndType(), "fade");
    // The stored 3200000000 is above 2147483647, so reading it as a signed 32-bit number would not
    // give 320 seconds.
    EXPECT_DOUBLE_EQ(db->CreatePlaylistItem("2")->GetCuePosition(ptCueOut), 320);
    // A song without artist and duration.
    TRef<IPlaylistItem> jingle = db->CreatePlaylistItem("3");
    // Artist, duration and comment are NULL in this row. The song still has to load, so its
    // missing artist may not remove it from the result, and the missing texts come back empty.
    EXPECT_EQ(jingle->GetArtistsString(), "");
    EXPECT_EQ(jingle->GetComment(), "");
    // An unknown number, a word and an empty id end in the same message with the id behind it;
    // none of them yields an empty item.
    for (const char* id : {"99", "abc", ""})
        EXPECT_EQ(ErrorText([&] { db->CreatePlaylistItem(id); }), std::string("Invalid song id: ") + id);
    // The session joins through hash tables (the search's join to the artists);
    // the connection is used inside its bracket, where the connect thread pings it.
    TUpdateBracket bracket(*db);
    EXPECT_EQ(Query(db->GetConnection(), "SELECT @@join_cache_level"), "4");
}

// Four fields of the song are written: title, comment, cue points and end type. Artist and
// duration are changed on the item as well to show that they do not reach the tables. The second
// half makes a save fail midway and checks that nothing of it remains.
TEST_F(ForeignSQLTest, SavingAnEldoDBItemWritesTitleCommentCuePointsAndEndTypeInOneTransaction) {
    const std::string name = NewDatabase(kEldoDB);
    TRef<TEldoDBDatabase> db = Eldo(name);
    TRef<IPlaylistItem> item = db->CreatePlaylistItem("1");
    item->SetTitle("Waterloo (Live)");
    item->SetComment("Stockholm");
    item->SetCuePosition(ptCueIn, 1.6);
    item->SetCuePosition(ptRamp1, 12.25);
    // A position of 0 means not set, so the song's OUTRO row has to disappear instead of being
    // stored as zero.
    item->SetCuePosition(ptOutro, 0);
    item->SetEndType("cold");
    // Neither this artist nor the duration below is saved: the row keeps artist 1 and 165 seconds.
    item->GetArtists()->SetText("Someone Else");
    item->SetDuration(999);
    db->SavePlaylistItem(item);
    // A second connection sees only what was committed, so these checks would notice a save that
    // left its transaction open.
    const TRef<ISQLConnection> check = fServer.Connect(name);
    EXPECT_EQ(Query(check, "SELECT CONCAT(title, '|', comment, '|', artist, '|', duration) FROM songs WHERE idx=1"),
              "Waterloo (Live)|Stockholm|1|165");
    // The positions to the 100 ns; other attributes stay.
    EXPECT_EQ(Query(check, "SELECT GROUP_CONCAT(attribute, '=', value ORDER BY attribute) FROM songData WHERE "
                           "songId=1"),
              "CUE=16000000,ENDTYPE=cold,RAMP=122500000,RATING=5");
    TRef<IPlaylistItem> again = db->CreatePlaylistItem("1");
    EXPECT_DOUBLE_EQ(again->GetCuePosition(ptCueIn), 1.6);
    EXPECT_DOUBLE_EQ(again->GetCuePosition(ptRamp1), 12.25);
    EXPECT_EQ(again->GetArtistsString(), "ABBA");

    // A statement the server refuses (the end type is too long for its
    // column) leaves the song as it was.
    again->SetTitle("Lost");
    // This change is valid by itself. It has to vanish together with the title when the end type
    // is refused, which needs the transactional InnoDB engine named for songData.
    again->SetCuePosition(ptCueIn, 3);
    again->SetEndType(std::string(300, 'e'));
    // The value column holds 200 characters and the end type has 300.
    EXPECT_THROW(db->SavePlaylistItem(again), ESQLError);
    EXPECT_EQ(Query(check, "SELECT title FROM songs WHERE idx=1"), "Waterloo (Live)");
    EXPECT_EQ(Query(check, "SELECT GROUP_CONCAT(attribute, '=', value ORDER BY attribute) FROM songData WHERE "
                           "songId=1"),
              "CUE=16000000,ENDTYPE=cold,RAMP=122500000,RATING=5");
    // The connection works on with auto-commit.
    item->SetTitle("Waterloo");
    // Seen by the other connection right after the call, so the failed save left no transaction
    // open on this one.
    db->SavePlaylistItem(item);
    EXPECT_EQ(Query(check, "SELECT title FROM songs WHERE idx=1"), "Waterloo");
}

// Covers the three ways to reach eldoDB's songs besides their id. All expected lists are in a
// fixed order, so the sorting belongs to what is tested.
TEST_F(ForeignSQLTest, EldoDBHourPlaylistsSearchAndBrowseTree) {
    TRef<TEldoDBDatabase> db = Eldo(NewDatabase(kEldoDB));
    // A time within the hour is enough: 10:23 finds the rows stored for 10:00. Waterloo was
    // inserted last but has position 1 and comes first. The second argument is 3 here and 0 below,
    // and the songs are found with both.
    EXPECT_EQ(Titles(db->GetPlaylist(*TryEncodeDateTime(2026, 12, 12, 10, 23), 3)),
              (std::vector<std::string>{"Waterloo", "Dancing Queen"}));
    EXPECT_EQ(Titles(db->GetPlaylist(*TryEncodeDateTime(2026, 12, 12, 11, 59), 0)),
              (std::vector<std::string>{"Hyperballad"}));
    // An hour without rows gives an empty playlist, not a null reference.
    EXPECT_EQ(db->GetPlaylist(*TryEncodeDateTime(2026, 12, 12, 12), 0)->GetCount(), 0);

    struct TCase {
        const char* Text;
        std::vector<std::string> Titles;
    };
    // The text is looked for in titles and artist names regardless of case, and the hits are
    // sorted by title: "abba" finds both songs of that artist although neither title contains it.
    const TCase searches[] = {
        {"queen", {"Dancing Queen"}},
        {"abba", {"Dancing Queen", "Waterloo"}},
        {"björk", {"Hyperballad"}},
        // Every song with an artist or a title.
        {"", {"Dancing Queen", "Hyperballad", "Station ID", "Waterloo"}},
        {"50%", {}},
    };
    for (const TCase& search : searches) {
        TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
        TRef<IDatabaseSearchHandler> handler = db->SearchItems(search.Text, found);
        // The search goes on through messages and timers after SearchItems returns, so both have
        // to run dry before the result is complete.
        RunUntilIdle();
        fClock.RunUntilIdle();
        EXPECT_FALSE(handler->IsActive());
        EXPECT_EQ(Titles(found), search.Titles) << search.Text << " " << ::testing::PrintToString(fLog.Items());
    }

    EXPECT_EQ(Fill(*db, ntRoot), (std::vector<std::string>{"129:Artists||0+", "131:Rotations||0+"}));
    EXPECT_EQ(Fill(*db, ntForeignArtists), (std::vector<std::string>{"130:ABBA|1|0+", "130:Björk|2|0+"}));
    // The artist is found by the number in the node's data, here 1; the songs below it carry their
    // own number and duration.
    EXPECT_EQ(Fill(*db, ntForeignArtist, "ABBA", "1"),
              (std::vector<std::string>{"1:Dancing Queen|4|230", "1:Waterloo|1|165"}));
    // Only rotations without a parent are listed at the top. Power has parent 1 and shows up when
    // Hits is opened.
    EXPECT_EQ(Fill(*db, ntForeignRotations), (std::vector<std::string>{"132:Hits|1|0+", "132:Oldies|3|0+"}));
    // Sub-rotations first, then the songs; a song without artist by its title alone.
    EXPECT_EQ(Fill(*db, ntForeignRotation, "Hits", "1"),
              (std::vector<std::string>{"132:Power|2|0+", "1:Station ID|3|0", "1:ABBA - Waterloo|1|165"}));
    EXPECT_EQ(Fill(*db, ntForeignRotation, "Power", "2"), (std::vector<std::string>{"1:Björk - Hyperballad|2|321"}));
}

// SAM's song list is one table with durations in milliseconds and the cue points packed into one
// text, and this connection reads without writing back.
TEST_F(ForeignSQLTest, SAMItemsSearchReverseLookupAndBrowseTree) {
    TRef<TSAM4Database> db = SAM(NewDatabase(kSAM));
    TRef<IPlaylistItem> item = db->CreatePlaylistItem("7");
    EXPECT_EQ(item->GetArtistsString(), "Moby");
    EXPECT_EQ(item->GetTitle(), "Porcelain");
    EXPECT_EQ(Supports<IFilePlaylistItem>(item)->GetFilename(), "/music/moby/porcelain.mp3");
    // 183500 ms in the table are 183.5 seconds in the item.
    EXPECT_DOUBLE_EQ(item->GetDuration(), 183.5);
    EXPECT_EQ(item->GetComment(), "Play");
    // The cue text is a list of name=value pairs in milliseconds: c=1500 is the cue-in at 1.5 s,
    // i=12000 the ramp at 12 s and f=175000 the fade-out at 175 s.
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptCueIn), 1.5);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), 12);
    EXPECT_DOUBLE_EQ(item->GetCuePosition(ptFadeOut), 175);
    // No reference to the database.
    EXPECT_EQ(item->GetDatabase(), "");
    EXPECT_EQ(item->GetDatabaseID(), "");
    // Without c= the cue-in stays unset.
    TRef<IPlaylistItem> blues = db->CreatePlaylistItem("8");
    EXPECT_DOUBLE_EQ(blues->GetCuePosition(ptCueIn), 0);
    // This row's text starts without "&" and has an extra m=3; the pairs around it are read all
    // the same.
    EXPECT_DOUBLE_EQ(blues->GetCuePosition(ptRamp1), 9);
    EXPECT_EQ(ErrorText([&] { db->CreatePlaylistItem("70"); }), "Invalid id: 70");
    EXPECT_EQ(ErrorText([&] { db->SavePlaylistItem(item); }), "not implemented");

    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> handler = db->SearchItems("MOBY", found);
    // The search is finished when the call returns, unlike the one of eldoDB, so no messages have
    // to run before the hits are compared.
    EXPECT_FALSE(handler->IsActive());
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"Natural Blues", "Porcelain"}));

    TRef<IPlaylistItem> looked = db->ReverseLookup("/music/air/boy.mp3");
    ASSERT_NE(looked, nullptr);
    EXPECT_EQ(looked->GetTitle(), "Sexy Boy");
    // An unknown file gives null, whereas an unknown id above raises an error.
    EXPECT_EQ(db->ReverseLookup("/music/none.mp3"), nullptr);
    // An empty database reports no hour playlists.
    EXPECT_EQ(db->GetPlaylist(*TryEncodeDateTime(2026, 12, 12, 10), 0)->GetCount(), 0);

    EXPECT_EQ(Fill(*db, ntRoot), (std::vector<std::string>{"129:Artists||0+"}));
    // Artists are plain texts here and have no number, so the data is empty and Moby appears once
    // for two songs. The next level is therefore asked for by caption.
    EXPECT_EQ(Fill(*db, ntForeignArtists), (std::vector<std::string>{"130:Air||0+", "130:Moby||0+"}));
    EXPECT_EQ(Fill(*db, ntForeignArtist, "Moby"),
              (std::vector<std::string>{"1:Natural Blues|8|252", "1:Porcelain|7|183.5"}));
}

// The statement's error comes out of SearchItems itself, with the server's wording and nothing
// added.
TEST_F(ForeignSQLTest, SearchesFailWithTheServersText) {
    // A database without eldoDB's tables.
    TRef<TEldoDBDatabase> db = Eldo(fServer.CreateDatabase("empty"));
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    // The real database name is put in, because the server chose it from the prefix "empty".
    EXPECT_EQ(ErrorText([&] { db->SearchItems("x", found); }),
              "Table '" + db->GetDatabase() + ".songs' doesn't exist");
}

// Follows one database through a server that is down, comes up and goes away again. The connect
// thread works in cycles of the test clock, but its network calls take real time, so each step of
// the clock is followed by a wait for log lines.
TEST_F(ForeignSQLTest, TheConnectThreadReportsADownServerRetriesAndNoticesALoss) {
    // A server of the test's own on a port that answers nothing yet.
    TMariaDBServer server(0, false);
    // The "mysql" database exists on every MariaDB server, so connecting needs no tables of
    // eldoDB.
    TRef<TEldoDBDatabase> db = Connection<TEldoDBDatabase>("mysql", server);
    db->AddObserver(fMessageQueue);
    const std::string caption = db->GetCaption();
    // The connect thread's first cycle, before the database is switched on,
    // tries nothing; the attempt comes with the next cycle.
    RunUntilIdle();
    fClock.RunUntilIdle();
    // Only switches the database on and returns; the attempt is made by the connect thread after
    // the next step of the clock.
    db->SetActive(true);
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    // Waits for the two lines of the first attempt and prints the log if they do not come.
    ASSERT_TRUE(fLog.WaitForCount(2)) << ::testing::PrintToString(fLog.Items());
    EXPECT_EQ(db->GetState(), dsConnecting);
    const std::vector<std::string> first = fLog.Items();
    EXPECT_EQ(first[0], "Connecting to " + caption);
    EXPECT_EQ(first[1], "Error connecting to " + caption + ": Can't connect to server on '127.0.0.1' (115)");
    // The next cycle tries again.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    ASSERT_TRUE(fLog.WaitForCount(3));
    EXPECT_EQ(fLog.Items()[2], first[1]);

    ASSERT_TRUE(server.Start());
    // Each cycle logs one attempt. On a busy machine the first attempt after
    // the start can still run into the client's connect time-out (the same
    // error); a later cycle connects.
    size_t connected = 0;
    for (size_t line = 3; connected == 0 && line < 13; ++line) {
        fClock.Step(TBaseDatabase::kConnectCycleMs);
        ASSERT_TRUE(fLog.WaitForCount(line + 1));
        const std::string attempt = fLog.Items()[line];
        if (attempt == "Connected to " + caption)
            connected = line;
        else
            EXPECT_EQ(attempt, first[1]);
    }
    ASSERT_NE(connected, 0u) << ::testing::PrintToString(fLog.Items());
    EXPECT_EQ(db->GetState(), dsConnected);

    // eldoDB pings its server each cycle: a stopped server is a lost connection.
    server.Stop();
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    // Waits for two lines after the connected one. The first reports the loss, and the second
    // shows that the thread has gone on, so the state read below is the one after the loss.
    ASSERT_TRUE(fLog.WaitForCount(connected + 3));
    EXPECT_EQ(fLog.Items()[connected + 1], "Lost connection to " + caption + ": connection lost");
    EXPECT_EQ(db->GetState(), dsConnecting);
    // Switched off while the server object still exists, and the messages still waiting are
    // delivered before the test ends.
    db->SetActive(false);
    RunUntilIdle();
}

// A paused server keeps its connections open and says nothing, so only the client's timeouts can
// end the wait. The test has a server of its own, since pausing the shared one would stall other
// tests.
TEST_F(ForeignSQLTest, AServerThatStopsAnsweringFailsTheStatementAfterTheReadTimeout) {
    TMariaDBServer server;
    ASSERT_TRUE(server.Running());
    const std::string name = server.CreateDatabase("sam");
    {
        // The block lets go of the statement that fills the tables before the server is paused.
        TRef<ISQLStatement> statement = server.Connect(name)->CreateStatement();
        for (const char* sql : kSAM)
            statement->Execute(sql);
    }
    // SAM Broadcaster's connection does not ping: only the search meets the stalled server.
    TRef<TSAM4Database> db = Connection<TSAM4Database>(name + "?read_timeout=3&connect_timeout=2", server);
    db->SetActiveSync();
    // Paused after the connect, so the search is the first call that gets no answer.
    server.Pause();
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    // A steady clock is not moved by changes of the system time, and the test's own clock would
    // show nothing of a wait in the client library.
    const auto started = std::chrono::steady_clock::now();
    const std::string error = ErrorText([&] { db->SearchItems("a", found); });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error, "Lost connection to server during query");
    // Far above the 3 seconds asked for, as the library may take longer than the plain value and
    // the machine may be busy. It only shows that the wait ends.
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(found->GetCount(), 0);
    // A new connection gives up after its connect timeout.
    TRef<TSAM4Database> other = Connection<TSAM4Database>(name + "?connect_timeout=2", server);
    EXPECT_THROW(other->SetActiveSync(), std::exception);
    // The reason also stays readable in the object after the failed connect.
    EXPECT_FALSE(other->GetErrorMessage().empty());
    // The server runs again before its object is destroyed at the end of the test.
    server.Resume();
}

} // namespace
