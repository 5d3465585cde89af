// The SQL layer on a real SQLite file and, where the machine has the server's
// programs, on a throwaway PostgreSQL cluster: typed binds with typed NULLs
// and single floats, stored forms of times, result sets, reuse of prepared
// statements, transactions and isolation; the numbering of "?" for PostgreSQL
// and the conversions of stored values.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/error_text.h"
#include "support/mariadb_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "core/base/date_time_format.h"
#include "database/sql_connection.h"
#include "database/sql_drivers.h"
#include "database/sql_play_log.h"
#include "database/sql_values.h"
#include "platform/clock.h"
#include "playlist/items/playlist_item.h"
#include "support/postgres_cluster.h"
#include "support/child_process.h"
#include "support/services_instance.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Tests without a fixture check conversions, placeholder numbering, the choice of driver and the
// splitting of log statements. The SQLLayerTest cases run once for each driver name listed at
// their end: SetUp connects by that name and makes a new probe table, and Dialect rewrites
// statements where MariaDB needs other words. A case is skipped when its server is not running.
// Servers are shared between tests, so tables are dropped before they are made. The last test
// works one PostgreSQL connection from two threads.
TEST(SQLValues, PointsInTimeAreFixedSortableTextInWholeMilliseconds) {
    const TDateTime noon = *TryEncodeDateTime(2026, 12, 12, 12, 0, 0, 0);
    struct TCase {
        TDateTime Value;
        const char* Stamp;
        const char* Time;
    };
    // The third value lies 1e-10 of a day, about 8.6 microseconds, before noon. It must round to
    // 12:00:00.000; cutting off would give 11:59:59.999.
    const TCase cases[] = {
        {noon, "2026-12-12 12:00:00.000", "12:00:00.000"},
        {*TryEncodeDateTime(2026, 1, 2, 3, 4, 5, 678), "2026-01-02 03:04:05.678", "03:04:05.678"},
        // A hair below the hour, as sums of days give it, is the hour.
        {noon - 1e-10, "2026-12-12 12:00:00.000", "12:00:00.000"},
        {*TryEncodeDateTime(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999", "23:59:59.999"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FormatSQLTimestamp(c.Value), c.Stamp);
        EXPECT_EQ(FormatSQLTime(c.Value), c.Time);
        // Reading the text and writing it again must give the same text, so no millisecond is lost
        // on the way.
        EXPECT_EQ(FormatSQLTimestamp(*ParseSQLTimestamp(c.Stamp)), c.Stamp);
        EXPECT_EQ(FormatSQLTime(*ParseSQLTime(c.Time)), c.Time);
    }
    // The server's forms: seconds or microseconds, a "T", a date alone.
    EXPECT_EQ(FormatSQLTimestamp(*ParseSQLTimestamp("2026-12-12 12:00:00")), "2026-12-12 12:00:00.000");
    EXPECT_EQ(FormatSQLTimestamp(*ParseSQLTimestamp("2026-12-12T12:00:00.1234")), "2026-12-12 12:00:00.123");
    // 59.9996 seconds round to 60.000, and the carry runs through minute and hour into the next
    // day.
    EXPECT_EQ(FormatSQLTimestamp(*ParseSQLTimestamp("2026-12-12 23:59:59.9996")), "2026-12-13 00:00:00.000");
    EXPECT_EQ(FormatSQLTimestamp(*ParseSQLTimestamp("2026-12-12")), "2026-12-12 00:00:00.000");
    // A full point in time is accepted where a time is wanted; its date is dropped.
    EXPECT_EQ(FormatSQLTime(*ParseSQLTime("2026-12-12 07:30:00")), "07:30:00.000");
    // A time alone is no point in time, 24:00:00 is not taken as the next midnight, and a dot
    // needs digits after it.
    for (const char* bad : {"", "2026-13-01", "2026-02-30 10:00", "2026-12-12 24:00:00", "12:00", "yesterday",
                            "2026-12-12 12:00:00.", "2026-12-12  12:00"})
        EXPECT_FALSE(ParseSQLTimestamp(bad)) << bad;
    for (const char* bad : {"", "25:00", "12:60", "1200", "12:00:00x"})
        EXPECT_FALSE(ParseSQLTime(bad)) << bad;
    // The comparison is exact: the text must carry enough digits for strtof to find the same float
    // again, for tiny values as for those near the largest float.
    for (const float value : {0.1f, 183.25f, -3.5f, 1e-7f, 3.4e38f})
        EXPECT_EQ(std::strtof(FormatSQLFloat(value).c_str(), nullptr), value);
}

TEST(SQLPlaceholders, OnlyMarksOutsideTextsNamesAndCommentsAreNumbered) {
    struct TCase {
        const char* SQL;
        const char* Numbered;
        int Count;
    };
    // A doubled quote stays inside its text, a line comment ends at the line break, and a text
    // that is never closed runs to the end, so its mark is not counted.
    const TCase cases[] = {
        {"SELECT 1", "SELECT 1", 0},
        {"INSERT INTO t VALUES (?,?,?)", "INSERT INTO t VALUES ($1,$2,$3)", 3},
        {"SELECT '?', \"a?\" FROM t WHERE x=?", "SELECT '?', \"a?\" FROM t WHERE x=$1", 1},
        {"SELECT 'it''s ?' WHERE a=? AND b=?", "SELECT 'it''s ?' WHERE a=$1 AND b=$2", 2},
        {"SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2", 2},
        {"SELECT /* ? */ ?", "SELECT /* ? */ $1", 1},
        {"SELECT 'open ?", "SELECT 'open ?", 0},
    };
    for (const TCase& c : cases) {
        // Starting at -1 shows that the count is written even for a statement without marks, where
        // 0 is expected.
        int count = -1;
        EXPECT_EQ(NumberPlaceholders(c.SQL, count), c.Numbered);
        EXPECT_EQ(count, c.Count) << c.SQL;
    }
}

TEST(SQLConnect, TheURLChoosesTheDriver) {
    ASSERT_EQ(SQLDrivers().size(), 4u);
    EXPECT_EQ(SQLDrivers()[0].Protocols, (std::vector<std::string>{"sqlite-3"}));
    // The protocol is the part between "zdbc:" and the next colon, and the message names it.
    EXPECT_EQ(ErrorText([] { SQLConnect("zdbc:oracle://localhost/x"); }), "Unsupported database protocol: oracle");
    // The same kind of address without the leading "zdbc:" is refused.
    EXPECT_THROW(SQLConnect("sqlite-3:/tmp/x.db"), ESQLError);
    TTempFolder folder;
    // SQLite creates a missing file but not the folders above it.
    EXPECT_THROW(SQLConnect("zdbc:sqlite-3:" + folder.File("no/such/folder.db")), ESQLError);
    // SQLite opens the file itself: a named pipe in its place is refused before that.
    const std::string pipe = folder.File("pipe.db");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(ErrorText([&] { SQLConnect("zdbc:sqlite-3:" + pipe); }),
              "Cannot open file \"" + pipe + "\". Not a regular file");
}

// The behaviour both back ends share, on a connection given by the fixture.
class SQLLayerTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        fConnection = Connect();
        // Connect returns null when the server is not running. The skip leaves SetUp at once, and
        // the test body is not run.
        if (!fConnection) GTEST_SKIP() << "no server for " << GetParam();
        // PostgreSQL tests all use the one database of the shared cluster, so the table of the
        // test before is still there.
        fConnection->CreateStatement()->Execute("DROP TABLE IF EXISTS probe");
        fConnection->CreateStatement()->Execute(
            Dialect("CREATE TABLE probe (id INT, name VARCHAR, amount REAL, stamp TIMESTAMP, daytime TIME)"));
    }
    TRef<ISQLConnection> Connect();
    // The statement in the server's dialect: MariaDB's texts have a length
    // and its points in time keep milliseconds only when asked to.
    std::string Dialect(std::string iSQL) {
        // SQLite and both ways to PostgreSQL take the statement as written.
        if (GetParam() != "mariadb") return iSQL;
        // A VARCHAR that already has a length is left alone.
        iSQL = std::regex_replace(iSQL, std::regex(R"(VARCHAR(?!\())"), "VARCHAR(200)");
        iSQL = std::regex_replace(iSQL, std::regex(R"(\bTIMESTAMP\b)"), "DATETIME(3)");
        // The word boundaries keep this from touching the DATETIME(3) made one step earlier:
        // "stamp TIMESTAMP, daytime TIME" ends as "stamp DATETIME(3), daytime TIME(3)". The
        // lower-case column names do not match.
        iSQL = std::regex_replace(iSQL, std::regex(R"(\bTIME\b)"), "TIME(3)");
        return std::regex_replace(iSQL, std::regex(R"(lastval\(\))"), "LAST_INSERT_ID()");
    }
    // Asks on the tested connection itself, so rows of its own open transaction would be counted
    // too. The -1 for a missing row cannot be mistaken for a count.
    int Count() {
        TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery("SELECT COUNT(*) FROM probe");
        return rows->Next() ? rows->GetInt(1) : -1;
    }

    TRef<ISQLConnection> fConnection;
    TTempFolder fFolder;
};

// SQLite gets a file in the fixture's own folder, MariaDB a database made for the test. "odbc" and
// "postgresql" reach the same cluster by different drivers. A name that is not tested for here
// ends up at PostgreSQL.
TRef<ISQLConnection> SQLLayerTest::Connect() {
    if (GetParam() == "sqlite") return SQLConnect("zdbc:sqlite-3:" + fFolder.File("layer.db"));
    if (GetParam() == "mariadb") {
        TMariaDBServer& server = TMariaDBServer::Shared();
        if (!server.Running()) return nullptr;
        return SQLConnect(server.URL(server.CreateDatabase("layer")), "postgres", "");
    }
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    if (!cluster.Running()) return nullptr;
    // Only the part of Host() after the colon is used, as the port. The braces are ODBC's way to
    // hold a driver name with a blank together.
    if (GetParam() == "odbc")
        return SQLConnect("zdbc:odbc:///Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                              cluster.Host().substr(cluster.Host().find(':') + 1) + ";Database=postgres",
                          "postgres", "");
    return SQLConnect(cluster.URL(), "postgres", "");
}

TEST_P(SQLLayerTest, TypedValuesAndTypedNullsGoInAndComeBack) {
    const TDateTime at = *TryEncodeDateTime(2026, 12, 12, 14, 0, 0, 250);
    TRef<ISQLPreparedStatement> insert = fConnection->PrepareStatement(
        "INSERT INTO probe (id, name, amount, stamp, daytime) VALUES (?,?,?,?,?)");
    insert->SetInt(1, 7);
    // The quotes and the question mark show that a bound text is neither parsed as SQL nor
    // numbered as a placeholder.
    insert->SetString(2, "Grüße, 'quoted' ?");
    // 183.1 has no exact binary form, so the exact comparison further down would notice a value
    // that was rounded differently on the way.
    insert->SetFloat(3, 183.1f);
    insert->SetTimestamp(4, at);
    insert->SetTime(5, at);
    EXPECT_EQ(insert->ExecuteUpdate(), 1);
    // Bound values stay: only the id changes, then every column is a typed NULL.
    insert->SetInt(1, 8);
    insert->Execute();
    // With the id NULL as well, this third row is kept out of the first query by IS NOT NULL and
    // found by the second with IS NULL.
    insert->SetNull(1, stInteger);
    insert->SetNull(2, stString);
    insert->SetNull(3, stFloat);
    insert->SetNull(4, stTimestamp);
    insert->SetNull(5, stTime);
    insert->Execute();

    TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(
        "SELECT id, name, amount, stamp, daytime FROM probe WHERE id IS NOT NULL ORDER BY id");
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetColumnCount(), 5);
    EXPECT_EQ(rows->GetInt(1), 7);
    EXPECT_EQ(rows->GetString(2), "Grüße, 'quoted' ?");
    EXPECT_EQ(rows->GetFloat(3), 183.1f);
    EXPECT_EQ(FormatSQLTimestamp(rows->GetTimestamp(4)), "2026-12-12 14:00:00.250");
    EXPECT_EQ(FormatSQLTime(rows->GetTime(5)), "14:00:00.250");
    EXPECT_FALSE(rows->IsNull(1));
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetLong(1), 8);
    EXPECT_EQ(rows->GetString(2), "Grüße, 'quoted' ?");
    EXPECT_FALSE(rows->Next());
    rows = fConnection->CreateStatement()->ExecuteQuery(
        "SELECT id, name, amount, stamp, daytime FROM probe WHERE id IS NULL");
    ASSERT_TRUE(rows->Next());
    for (int column = 1; column <= 5; ++column)
        EXPECT_TRUE(rows->IsNull(column)) << column;
    // A NULL reads as empty text or zero without an error, so IsNull is the way to tell it from a
    // stored empty value.
    EXPECT_EQ(rows->GetString(2), "");
    EXPECT_EQ(rows->GetInt(1), 0);
    EXPECT_EQ(rows->GetFloat(3), 0.0f);
    // Columns count from 1, so 6 is one past the last of five.
    EXPECT_THROW(rows->GetString(6), ESQLError);
}

TEST_P(SQLLayerTest, AResultSetStartsBeforeItsFirstRowAndFirstFindsNothingInAnEmptyOne) {
    TRef<ISQLPreparedStatement> query =
        fConnection->PrepareStatement("SELECT id FROM probe WHERE id>? ORDER BY id");
    query->SetInt(1, 0);
    TRef<ISQLResultSet> rows = query->ExecuteQuery();
    EXPECT_FALSE(rows->First());
    EXPECT_FALSE(rows->Next());
    // There is no current row to read from, neither before the first Next nor after one that
    // returned false.
    EXPECT_THROW(rows->GetInt(1), ESQLError);

    TRef<ISQLPreparedStatement> insert = fConnection->PrepareStatement("INSERT INTO probe (id) VALUES (?)");
    for (int id = 1; id <= 3; ++id) {
        insert->SetInt(1, id);
        insert->Execute();
    }
    // The statement keeps its bound 0 from above and now finds the rows inserted since.
    rows = query->ExecuteQuery();
    std::vector<int> ids;
    while (rows->Next())
        ids.push_back(rows->GetInt(1));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(rows->Next());
    // First must work even after Next has run past the end, so the rows have to remain reachable.
    ASSERT_TRUE(rows->First());
    EXPECT_EQ(rows->GetInt(1), 1);
    // The same statement run again with another value.
    query->SetInt(1, 2);
    // The former result set is still held while the statement runs again. With 2 bound, id>2
    // leaves row 3 alone.
    rows = query->ExecuteQuery();
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetInt(1), 3);
    EXPECT_EQ(fConnection->CreateStatement()->ExecuteUpdate("UPDATE probe SET name='x' WHERE id<3"), 2);
    // A prepared update that matches no row counts none (right after one that changed rows).
    TRef<ISQLPreparedStatement> update = fConnection->PrepareStatement("UPDATE probe SET name=? WHERE id=?");
    update->SetString(1, "y");
    update->SetInt(2, 99);
    // A count left over from the UPDATE before would show as 2 here.
    EXPECT_EQ(update->ExecuteUpdate(), 0);
}

TEST_P(SQLLayerTest, WithAutoCommitOffOnlyAnIsolationLevelStartsTransactions) {
    TRef<ISQLStatement> statement = fConnection->CreateStatement();
    fConnection->SetAutoCommit(false);
    // No isolation level: each statement stands alone, as in auto-commit.
    statement->Execute("INSERT INTO probe (id) VALUES (1)");
    // There is nothing to undo, since the insert already stands; the count stays 1.
    fConnection->Rollback();
    EXPECT_EQ(Count(), 1);
    // Own transactions as statements.
    statement->Execute("BEGIN");
    statement->Execute("INSERT INTO probe (id) VALUES (2)");
    statement->Execute("ROLLBACK");
    EXPECT_EQ(Count(), 1);
    // With an isolation level the connection keeps a transaction open.
    fConnection->SetTransactionIsolation(tiSerializable);
    statement->Execute("INSERT INTO probe (id) VALUES (3)");
    // Now the insert of row 3 is undone, although no BEGIN was sent.
    fConnection->Rollback();
    EXPECT_EQ(Count(), 1);
    // After the Rollback a new transaction must be open without a further call. Commit then keeps
    // row 4, and with row 1 that makes two.
    statement->Execute("INSERT INTO probe (id) VALUES (4)");
    fConnection->Commit();
    EXPECT_EQ(Count(), 2);
    fConnection->SetAutoCommit(true);
    // 0 means that the server answered, so the session is still usable after the switch back.
    EXPECT_EQ(fConnection->PingServer(), 0);
}

// The number of a new row, asked for after the insert on the same session
// (as the SQL Server back end asks "@@IDENTITY" over ODBC), is that row's.
TEST_P(SQLLayerTest, TheNewRowNumberIsAskedForOnTheSameSession) {
    const bool sqlite = GetParam() == "sqlite";
    // Dropping the table makes the numbering start at 1 again, which the expected ids rely on.
    fConnection->CreateStatement()->Execute("DROP TABLE IF EXISTS numbered");
    // In SQLite an INTEGER PRIMARY KEY numbers itself; SERIAL does so in both PostgreSQL and
    // MariaDB.
    fConnection->CreateStatement()->Execute(Dialect(sqlite ? "CREATE TABLE numbered (id INTEGER PRIMARY KEY, name VARCHAR)"
                                                           : "CREATE TABLE numbered (id SERIAL PRIMARY KEY, name VARCHAR)"));
    TRef<ISQLPreparedStatement> insert = fConnection->PrepareStatement("INSERT INTO numbered (name) VALUES (?)");
    for (const int expected : {1, 2, 3}) {
        insert->SetString(1, "row " + std::to_string(expected));
        EXPECT_EQ(insert->ExecuteUpdate(), 1);
        // A second statement does the asking, which works because the database keeps the last
        // number per session and not per statement. For MariaDB, Dialect turns lastval() into
        // LAST_INSERT_ID().
        TRef<ISQLResultSet> rows = fConnection->CreateStatement()->ExecuteQuery(
            Dialect(sqlite ? "SELECT last_insert_rowid()" : "SELECT lastval()"));
        ASSERT_TRUE(rows->Next());
        EXPECT_EQ(rows->GetInt(1), expected);
    }
}

TEST_P(SQLLayerTest, AFailingStatementRaisesTheDatabasesOwnText) {
    try {
        fConnection->CreateStatement()->Execute("SELECT * FROM nowhere");
        ADD_FAILURE() << "no exception";
    } catch (const ESQLError& e) {
        // The wording differs between databases, so only the name of the missing table is looked
        // for.
        EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos) << e.what();
    }
    // The statement has a single placeholder. Binding a second one must throw by itself, as
    // nothing is executed here.
    EXPECT_THROW(fConnection->PrepareStatement("INSERT INTO probe (id) VALUES (?)")->SetInt(2, 1), ESQLError);
}

// An item for the play log test that adds nothing to TPlaylistItem but its own class info.
class TPlayLogItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
const TClassInfo TPlayLogItem::ClassInfo =
    PlaylistItemClassInfo<TPlayLogItem>("TPlayLogItem", "Song", "Song");

TEST(SQLPlayLog, EachPlaceholderBecomesOneMarkerAndItsValueInOrder) {
    struct TCase {
        std::string Statement, SQL;
        std::vector<std::string> Values;
    };
    // The text in braces after a letter is handed over as its parameter. In "50% off" the percent
    // sign is followed by a blank, so it stays as it is and yields no value.
    const TCase cases[] = {
        {"INSERT INTO log VALUES (%b, %a, %g)", "INSERT INTO log VALUES (?, ?, ?)", {"b", "a", "g"}},
        {"UPDATE log SET at = %T{hh:nn:ss} WHERE id = %g",
         "UPDATE log SET at = ? WHERE id = ?",
         {"T=hh:nn:ss", "g"}},
        {"%b%a", "??", {"b", "a"}},
        {"SELECT 1 WHERE 'x' LIKE '50% off'", "SELECT 1 WHERE 'x' LIKE '50% off'", {}},
        {"DELETE FROM log", "DELETE FROM log", {}},
    };
    for (const TCase& c : cases) {
        // The callback returns the letter and parameter it was asked for instead of real data, so
        // Values shows both what was asked and in which order.
        const TLogStatement statement =
            PrepareLogStatement(c.Statement, [](char iLetter, const std::string& iParameter) {
                return std::string(1, iLetter) + (iParameter.empty() ? "" : "=" + iParameter);
            });
        EXPECT_EQ(statement.SQL, c.SQL) << c.Statement;
        EXPECT_EQ(statement.Values, c.Values) << c.Statement;
    }
}

// A play log on the fixture's database: the start entry inserts, the stop
// entry updates the row of the same playback; a title with quotes stays whole.
TEST_P(SQLLayerTest, APlayLogInsertsAndUpdatesWithTitlesIntact) {
    fConnection->CreateStatement()->Execute("DROP TABLE IF EXISTS playlog");
    fConnection->CreateStatement()->Execute(
        Dialect("CREATE TABLE playlog (id VARCHAR, title VARCHAR, artist VARCHAR, seconds VARCHAR)"));
    TRef<TServicesInstance> instance = TServicesInstance::Create();
    {
        // Item and log live in this inner block so that they are released before the instance is
        // finalized.
        TRef<TPlayLogItem> item = CreateObject<TPlayLogItem>(TRef<IInstanceData>(instance));
        // Pasted into the INSERT, this title would end the text early. It goes in as a bound value
        // instead, and the query below finds both title and table whole.
        item->SetTitle("It's \"Q\"'); DROP TABLE playlog; --");
        item->SetItemType(pitMusic);
        item->GetArtists()->Add("O'Brien");
        TRef<TDatabaseLogInterface> log = CreateObject<TDatabaseLogInterface>(TRef<IInstanceData>(instance));
        log->SetActive(true);
        const std::string url = fConnection->GetURL();
        // SetURL gets the address without its first part: "zdbc:sqlite-3:/x.db" is passed as
        // "sqlite-3:/x.db". The log connects by itself, so what it writes must be visible to the
        // fixture's connection.
        log->SetURL(url.substr(url.find(':') + 1));
        if (GetParam() != "sqlite") log->SetUser("postgres");
        // As the row read below shows, %g stands for the playback id, %b for the title, %a for the
        // artist and %e for the seconds played.
        log->SetStartStatement("INSERT INTO playlog (id, title, artist, seconds) VALUES (%g, %b, %a, %e)");
        log->SetStopStatement("UPDATE playlog SET seconds = %e WHERE id = %g");
        EXPECT_EQ(log->GetCaption(), "SQL Database");
        log->StartLog(item, 0, "{ID-1}");
        // The same id as in StartLog leads the UPDATE to the row inserted there, and its seconds
        // become 12.
        log->StopLog(item, 0, "{ID-1}", 12);

        TRef<ISQLResultSet> rows =
            fConnection->CreateStatement()->ExecuteQuery("SELECT id, title, artist, seconds FROM playlog");
        ASSERT_TRUE(rows->Next());
        EXPECT_EQ(rows->GetString(1), "{ID-1}");
        EXPECT_EQ(rows->GetString(2), "It's \"Q\"'); DROP TABLE playlog; --");
        EXPECT_EQ(rows->GetString(3), "O'Brien");
        EXPECT_EQ(rows->GetString(4), "12");
        // A second row would mean that the stop had inserted instead of updated.
        EXPECT_FALSE(rows->Next());

        // Setting an unknown protocol raises nothing yet; the error comes when the next entry
        // needs the connection.
        log->SetURL("nosuch://host/db");
        EXPECT_THROW(log->StartLog(item, 0, "{ID-2}"), ESQLError);
    }
    instance->Finalize();
    WaitUntilIdle(TVirtualClock::IdleLimit());
}

// Connect and Dialect compare these names literally. A new one needs its own branch in Connect, or
// it would test PostgreSQL again.
INSTANTIATE_TEST_SUITE_P(Drivers, SQLLayerTest, testing::Values("sqlite", "postgresql", "odbc", "mariadb"));

} // namespace

// A PostgreSQL connection's statements are run, dropped and the server
// pinged from two threads at once, as a window drops a list's query while the
// connect thread checks the server: each call keeps to itself and every
// answer is its own.
TEST(SQLPostgresThreads, StatementsRunDroppedAndPingedFromTwoThreadsKeepTheSessionWhole) {
    TPostgresCluster& cluster = TPostgresCluster::Shared();
    if (!cluster.Running()) GTEST_SKIP() << "no PostgreSQL server";
    TRef<ISQLConnection> connection = cluster.Connect();
    constexpr int kRounds = 300;
    // Prepared here but run by the worker alone, and it outlives both loops. The cast tells the
    // server the type of the parameter.
    TRef<ISQLPreparedStatement> shared = connection->PrepareStatement("SELECT ?::int * 2");
    std::string workerError;
    // An exception that left the thread's function would end the whole program, so it is kept as
    // text. The main thread reads that text after join, which is why it needs no lock.
    std::thread worker([&] {
        try {
            for (int i = 0; i < kRounds && workerError.empty(); ++i) {
                shared->SetInt(1, i);
                TRef<ISQLResultSet> rows = shared->ExecuteQuery();
                // Each answer depends on the round and the query: round 5 must give 10 here, 6 for
                // the worker's own statement and "main 5" on the other thread. A swapped answer is
                // therefore noticed.
                if (!rows->Next() || rows->GetInt(1) != 2 * i) workerError = "wrong answer in round " + std::to_string(i);
                // A statement of this thread's own, prepared and dropped here.
                TRef<ISQLPreparedStatement> own = connection->PrepareStatement("SELECT ?::int + 1");
                own->SetInt(1, i);
                rows = own->ExecuteQuery();
                if (!rows->Next() || rows->GetInt(1) != i + 1) workerError = "wrong sum in round " + std::to_string(i);
            }
        } catch (const std::exception& e) {
            workerError = e.what();
        }
    });
    std::string mainError;
    try {
        for (int i = 0; i < kRounds && mainError.empty(); ++i) {
            // A new statement in each round, dropped at the round's end while the worker may be in
            // the middle of its own.
            TRef<ISQLPreparedStatement> statement = connection->PrepareStatement("SELECT ?::text");
            statement->SetString(1, "main " + std::to_string(i));
            TRef<ISQLResultSet> rows = statement->ExecuteQuery();
            if (!rows->Next() || rows->GetString(1) != "main " + std::to_string(i))
                mainError = "wrong text in round " + std::to_string(i);
            if (connection->PingServer() != 0) mainError = "no answer to the ping in round " + std::to_string(i);
        }
    } catch (const std::exception& e) {
        mainError = e.what();
    }
    // The catch above makes sure that this is reached, since destroying a thread that was not
    // joined ends the program.
    worker.join();
    EXPECT_EQ(workerError, "");
    EXPECT_EQ(mainError, "");
    // Every dropped statement was deallocated on the server.
    TRef<ISQLResultSet> left = connection->CreateStatement()->ExecuteQuery("SELECT COUNT(*) FROM pg_prepared_statements");
    ASSERT_TRUE(left->Next());
    // The view lists the prepared statements of the asking session. The one left is shared, still
    // held here; without the deallocation the two loops would have left up to 600 more.
    EXPECT_EQ(left->GetInt(1), 1);
}
