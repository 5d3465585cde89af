// Creating, checking and upgrading the music database's schema on real SQLite
// files and a real PostgreSQL server, and the security roles on the server.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/base/errors.h"
#include "core/base/xml_document.h"
#include "core/instance/korvandi_instance.h"
#include "database/db_template.h"
#include "database/korvandi_db.h"
#include "database/sql_connection.h"
#include "dbadmin/schema_script.h"
#include "dbadmin/schema_setup.h"
#include "platform/clock.h"
#include "support/idle.h"
#include "support/old_music_schemas.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"

namespace korvandi::test {
namespace {

using TTableColumns = std::map<std::string, std::set<std::string>>;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string iText) {
    for (char& c : iText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return iText;
}

// Runs the statements one after the other without a transaction of its own. The first one that
// fails throws and the rest are not run, while on an auto-commit connection those before it stay
// in effect.
void RunScriptText(ISQLConnection& iConnection, const std::string& iText) {
    TRef<ISQLStatement> statement = iConnection.CreateStatement();
    for (const std::string& sql : SplitSQLScript(iText))
        statement->Execute(sql);
}

// Takes only the first column, which is number 1 and not 0. Queries that check several columns
// therefore join them into one text, such as "10:0:Ben" for item, position and artist.
std::vector<std::string> Column(ISQLConnection& iConnection, const std::string& iQuery) {
    std::vector<std::string> values;
    TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery(iQuery);
    while (rows->Next())
        values.push_back(rows->GetString(1));
    return values;
}

// The marker "<no row>" keeps a query without rows apart from a row with an empty value, so a
// comparison with "" or "0" fails when the row is missing. Further rows are ignored.
std::string Value(ISQLConnection& iConnection, const std::string& iQuery) {
    const std::vector<std::string> values = Column(iConnection, iQuery);
    return values.empty() ? "<no row>" : values.front();
}

// Tables and their columns (lower case), and the index names, of a SQLite file.
TTableColumns SQLiteTables(ISQLConnection& iConnection) {
    TTableColumns tables;
    // SQLite creates sqlite_sequence by itself for auto-numbered keys, so it is left out of the
    // comparison of two schemas.
    for (const std::string& table :
         Column(iConnection, "SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"))
        for (const std::string& column : Column(iConnection, "SELECT name FROM pragma_table_info('" + table + "')"))
            tables[Lower(table)].insert(Lower(column));
    return tables;
}

// SQLite keeps no SQL text for the indexes it makes itself for primary keys and unique
// constraints. The filter drops them, so only indexes made by a CREATE INDEX statement are
// compared.
std::set<std::string> SQLiteIndexes(ISQLConnection& iConnection) {
    const std::vector<std::string> names =
        Column(iConnection, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
    return {names.begin(), names.end()};
}

// Collects what SQLiteTables collects, from the server's catalog. The limit to the schema public
// keeps the server's own tables out. Only names are gathered, so two schemas that differ in a
// column's type or default still compare as equal.
TTableColumns PostgresTables(ISQLConnection& iConnection) {
    TTableColumns tables;
    TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery(
        "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema='public'");
    while (rows->Next())
        tables[Lower(rows->GetString(1))].insert(Lower(rows->GetString(2)));
    return tables;
}

// Unlike SQLiteIndexes, this list includes the indexes behind primary keys, such as
// folder_config_pkey, which PostgreSQL names and lists like the others.
std::set<std::string> PostgresIndexes(ISQLConnection& iConnection) {
    const std::vector<std::string> names =
        Column(iConnection, "SELECT indexname FROM pg_indexes WHERE schemaname='public'");
    return {names.begin(), names.end()};
}

// The message of what iWork raised, or "" when it raised nothing.
template <class TWork> std::string ErrorOf(TWork&& iWork) {
    try {
        iWork();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Gives each test its own instance on a temporary folder, with SQLite files in that folder and
// databases on the PostgreSQL server. The two upgrade helpers describe a run for UpgradeSchema and
// let it report its versions into fVersions, so a test that upgrades twice has to clear that list
// in between.
class SchemaSetupTest : public testing::Test {
protected:
    SchemaSetupTest() { fInstance = TKorvandiInstance::Create(fData.Path()); }
    // The body of the destructor runs before the members are destroyed, so the instance is
    // finalized and handed over while the temporary folder and the virtual clock still exist.
    ~SchemaSetupTest() override {
        RunUntilIdle();
        fInstance->Finalize();
        TInstanceData::Release(std::move(fInstance));
    }

    // Opens a new connection on each call, and the same name leads to the same file, so a test can
    // look at the result of an upgrade through a handle of its own. With auto-commit each
    // statement of a test takes effect at once.
    TRef<ISQLConnection> SQLite(const std::string& iName) {
        TRef<ISQLConnection> connection = SQLConnect(SQLiteSetupURL(fData.Path() + iName));
        connection->SetAutoCommit(true);
        return connection;
    }
    // A SQLite file of the old layout of version 1.
    std::string OldSQLiteFile(const std::string& iName = "old.db") {
        // The temporary connection lives until the end of the full statement, so the reference
        // stays valid while the script runs and this function keeps no handle on the file
        // afterwards.
        RunScriptText(*SQLite(iName), kSQLiteVersion1Schema);
        return iName;
    }
    // A target of 0 sets no limit: the upgrade goes on to the current version, while 16 stops it
    // there. Connect hands out a connection on request instead of holding one. Both callbacks
    // capture the fixture, so the upgrade must not outlive the test; the file name is captured by
    // value.
    TSchemaUpgrade SQLiteUpgrade(const std::string& iName, int iTarget = 0) {
        TSchemaUpgrade upgrade;
        upgrade.Connect = [this, iName] { return SQLite(iName); };
        upgrade.Suffix = kLiteSuffix;
        upgrade.Instance = fInstance;
        upgrade.OnVersion = [this](int iVersion) { fVersions.push_back(iVersion); };
        upgrade.TargetVersion = iTarget;
        return upgrade;
    }

    // A new database on the run's PostgreSQL server; empty without a server.
    std::string NewPostgresDatabase() {
        TPostgresCluster& cluster = TPostgresCluster::Shared();
        if (!cluster.Running()) return {};
        // The counter is static so that tests in one process get different names, setup1, setup2
        // and so on, on the server they share. The DROP before the CREATE removes a database of
        // that name left on the server.
        static int counter = 0;
        const std::string name = "setup" + std::to_string(++counter);
        cluster.Connect()->CreateStatement()->Execute("DROP DATABASE IF EXISTS " + name);
        cluster.Connect()->CreateStatement()->Execute("CREATE DATABASE " + name);
        return name;
    }
    // Static, because the Connect callback of PostgresUpgrade captures only the database name and
    // calls this without the fixture. The login has an empty password; a refused one throws
    // ESQLError.
    static TRef<ISQLConnection> Postgres(const std::string& iDatabase, const std::string& iUser = "postgres",
                                         const TPostgresCluster& iCluster = TPostgresCluster::Shared()) {
        return ConnectPGSetup(PGSetupURL("postgresql", iCluster.Host(), iDatabase), iUser, "");
    }
    // The counterpart of SQLiteUpgrade with the scripts of the PostgreSQL suffix. It connects to
    // the shared server only, so it does not fit a database on a cluster that a test starts for
    // itself.
    TSchemaUpgrade PostgresUpgrade(const std::string& iDatabase, int iTarget = 0) {
        TSchemaUpgrade upgrade;
        upgrade.Connect = [iDatabase] { return Postgres(iDatabase); };
        upgrade.Suffix = kProPGSuffix;
        upgrade.Instance = fInstance;
        upgrade.OnVersion = [this](int iVersion) { fVersions.push_back(iVersion); };
        upgrade.TargetVersion = iTarget;
        return upgrade;
    }

    // The XML a template of this database holds.
    std::string TemplateXML(ISQLConnection& iConnection, int iID) {
        return Value(iConnection, "SELECT xmldata FROM templates WHERE idx=" + std::to_string(iID));
    }
    // Expects the data of kVersion16Templates after step 17: template 1 with three slots and
    // template 2 with none. The stored XML is loaded into a template object, so the check covers
    // what the program reads back and not the exact text. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    void ExpectRebuiltTemplates(ISQLConnection& iConnection) {
        TRef<IDBTemplate> morning = CreateDBTemplate(fInstance);
        morning->LoadFromXML(LoadXMLFromString(TemplateXML(iConnection, 1))->GetDocumentElement());
        ASSERT_EQ(morning->GetCount(), 3);
        auto first = Supports<IRandomDBTemplateItem>(morning->GetItem(0));
        auto second = Supports<IRandomDBTemplateItem>(morning->GetItem(1));
        auto third = Supports<IRandomDBTemplateItem>(morning->GetItem(2));
        // The items are dereferenced below, so a slot that does not support the interface has to
        // end the helper here instead of crashing the test.
        ASSERT_TRUE(first && second && third);
        EXPECT_EQ(first->GetFolder(), 1);
        EXPECT_EQ(first->GetItemType(), pitMusic);
        EXPECT_TRUE(first->GetFixed());
        EXPECT_FALSE(first->GetOptional());
        ASSERT_EQ(first->GetAttributes()->GetCount(), 2);
        EXPECT_EQ(first->GetAttributes()->GetItem(0), "Mood=!~sad");
        EXPECT_EQ(first->GetAttributes()->GetItem(1), "Tempo=fast");
        EXPECT_EQ(second->GetFolder(), 5);
        EXPECT_EQ(second->GetItemType(), pitNews);
        EXPECT_TRUE(second->GetOptional());
        EXPECT_EQ(third->GetItemType(), pitUnknown) << "an unknown type name";
        // A template without slots gets a document without slots.
        TRef<IDBTemplate> empty = CreateDBTemplate(fInstance);
        empty->LoadFromXML(LoadXMLFromString(TemplateXML(iConnection, 2))->GetDocumentElement());
        EXPECT_EQ(empty->GetCount(), 0);
        EXPECT_EQ(Value(iConnection, "SELECT name FROM templates WHERE idx=1"), "Morning");
        EXPECT_EQ(Value(iConnection, "SELECT template FROM template_assignment WHERE category=0 AND hour=7"), "1");
    }

    // The order of these members matters: fScopedClock refers to fClock and so comes after it, and
    // both come before fInstance, which the constructor creates under the virtual clock.
    // Destruction goes the other way round.
    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    // The versions reported through OnVersion, in the order of the calls. Each run reports 0
    // first, whatever version it starts from, and then every step: an upgrade from 16 gives 0, 17,
    // 18.
    std::vector<int> fVersions;
};

TEST_F(SchemaSetupTest, ScriptsSplitAtSemicolonsAndLeaveNoEmptyStatements) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Statements;
    };
    // The cases cover a line break inside a statement, which becomes one blank; a semicolon inside
    // a comment, which ends no statement; and a text of nothing but semicolons and white space,
    // which gives an empty list.
    const std::vector<TCase> cases = {
        {"CREATE TABLE a (x INT);\r\n\r\n  INSERT INTO a\nVALUES (1) ;\n\n", {"CREATE TABLE a (x INT)", "INSERT INTO a VALUES (1)"}},
        {"-- heading\nSELECT 1; -- trailing\n-- only a comment;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {";;  ;\t;\n", {}},
        {"", {}},
        {"SELECT 'a'||'b'", {"SELECT 'a'||'b'"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitSQLScript(c.Text), c.Statements) << c.Text;
}

TEST_F(SchemaSetupTest, ANewSQLiteDatabaseHasOneStationAnIDAndTheVersionAndASecondSetupFails) {
    TRef<ISQLConnection> connection = SQLite("new.db");
    std::string told;
    const std::string id = SetupSchema(*connection, kLiteSuffix, [&](const std::string& iID) { told = iID; });
    EXPECT_EQ(id, told);
    // The ID is 32 hexadecimal digits in upper case. The size is asserted first, since an empty
    // text would pass the search for other characters below.
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    EXPECT_EQ(Column(*connection, "SELECT idx || ' ' || name FROM stations"), std::vector<std::string>{"1 Default"});
    EXPECT_EQ(Column(*connection, "SELECT name || '=' || value FROM config ORDER BY name"),
              (std::vector<std::string>{"dbid=" + id, "schemaversion=18"}));
    EXPECT_EQ(GetSchemaVersion(*connection), 18);
    EXPECT_NE(NewDatabaseID(), id);

    // The tables are there already: the first of them fails, and nothing of
    // the script runs after it.
    const std::string error = ErrorOf([&] { SetupSchema(*connection, kLiteSuffix); });
    // Only the start of the message is compared, because the whole CREATE statement follows it.
    // The single station row after it shows that the script's INSERT did not run a second time.
    EXPECT_TRUE(error.starts_with("SQL Error: \"table config already exists\". Query: \"CREATE TABLE config (")) << error;
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM stations"), "1");
    EXPECT_EQ(ErrorOf([&] { ExecuteScript(*connection, "no_such_script"); }), "Resource no_such_script not found");
}

TEST_F(SchemaSetupTest, TheVersionCheckTellsCurrentOlderAndNewerSchemasAndAMissingRow) {
    TRef<ISQLConnection> connection = SQLite("check.db");
    RunScriptText(*connection, "CREATE TABLE config (name VARCHAR, value VARCHAR)");
    // The table is there but has no rows, so both readers have to raise their own messages and not
    // an SQL error. A value that is no number, set below, is a conversion error and does not count
    // as version 0.
    EXPECT_EQ(ErrorOf([&] { GetSchemaVersion(*connection); }), kCannotRetrieveSchemaVersion);
    EXPECT_EQ(ErrorOf([&] { RetrieveDatabaseID(*connection); }), kDatabaseIDNotFound);
    RunScriptText(*connection, "INSERT INTO config VALUES ('schemaversion', 'x')");
    EXPECT_THROW(GetSchemaVersion(*connection), EConvertError);
    struct TCase {
        int Version;
        TSchemaCheck Check;
        const char* Message;
    };
    for (const TCase& c : {TCase{18, TSchemaCheck::UpToDate, kSchemaUpToDate},
                           TCase{17, TSchemaCheck::NeedsUpgrade, kSchemaNeedsUpgrade},
                           TCase{19, TSchemaCheck::TooNew, kSoftwareTooOld}}) {
        // The UPDATE needs no WHERE because the table holds only the schemaversion row at this
        // point.
        RunScriptText(*connection, "UPDATE config SET value='" + std::to_string(c.Version) + "'");
        EXPECT_EQ(GetSchemaVersion(*connection), c.Version);
        EXPECT_EQ(CheckSchemaVersion(c.Version), c.Check);
        EXPECT_EQ(SchemaCheckMessage(c.Check), c.Message);
    }
}

// Every step from the first layout runs once, each on the schema of the
// version before it; the data comes along, and the end is the schema a new
// database gets.
TEST_F(SchemaSetupTest, SQLiteUpgradesFromTheFirstLayoutThroughEveryStepToTheCurrentSchema) {
    const std::string file = OldSQLiteFile();
    UpgradeSchema(SQLiteUpgrade(file, 16));
    TRef<ISQLConnection> connection = SQLite(file);
    EXPECT_EQ(GetSchemaVersion(*connection), 16);
    // There is no 1 in the list because the file already has the layout of version 1, so step 2 is
    // the first to run.
    EXPECT_EQ(fVersions, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Deleted items and rows of items that are gone were purged; artists are
    // text rows and joined in the item.
    EXPECT_EQ(Column(*connection, "SELECT idx FROM items ORDER BY idx"), (std::vector<std::string>{"10", "12"}));
    // Position 0 is Ben and position 1 is Anna, and the joined text in the item follows the
    // positions and not the alphabet: "Ben/Anna".
    EXPECT_EQ(Column(*connection, "SELECT item || ':' || pos || ':' || artist FROM item_artists ORDER BY item, pos"),
              (std::vector<std::string>{"10:0:Ben", "10:1:Anna"}));
    EXPECT_EQ(Value(*connection, "SELECT artists FROM items WHERE idx=10"), "Ben/Anna");
    EXPECT_EQ(Column(*connection, "SELECT item || ':' || duration FROM playlist ORDER BY pos"),
              (std::vector<std::string>{"10:180.5", "12:5.0"}));
    EXPECT_EQ(Column(*connection, "SELECT item || ':' || station || ':' || folder FROM item_folders ORDER BY item"),
              (std::vector<std::string>{"10:1:1", "12:3:5"}));
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM templates"), "0") << "templates start anew at version 3";

    // The templates can only be filled in now, since an earlier step empties them. Version 16 is
    // the last layout that step 17 rebuilds from, so the upgrade is stopped there and then started
    // again.
    RunScriptText(*connection, kVersion16Templates);
    // The test gives up its connection before the upgrade opens its own on the same file, so no
    // handle of the test can hold a lock on it.
    connection.Reset();
    fVersions.clear();
    UpgradeSchema(SQLiteUpgrade(file));
    EXPECT_EQ(fVersions, (std::vector<int>{0, 17, 18}));
    connection = SQLite(file);
    EXPECT_EQ(Value(*connection, "SELECT value FROM config WHERE name='schemaversion'"), "18");
    ExpectRebuiltTemplates(*connection);
    EXPECT_EQ(Column(*connection, "SELECT item || ':' || name || ':' || value FROM item_attributes"),
              std::vector<std::string>{"10:Mood:happy"})
        << "the rows of two stations become one";
    EXPECT_EQ(Column(*connection, "SELECT idx || ':' || name FROM stations ORDER BY idx"),
              (std::vector<std::string>{"1:Default", "3:Second"}));
    // Auto-numbered keys go on after the highest id.
    RunScriptText(*connection, "INSERT INTO stations (name) VALUES ('Third')");
    // The ids in use are 1 and 3, so the new station gets 4; the gap at 2 is not filled.
    EXPECT_EQ(Value(*connection, "SELECT MAX(idx) FROM stations"), "4");

    TRef<ISQLConnection> fresh = SQLite("fresh.db");
    SetupSchema(*fresh, kLiteSuffix);
    // The upgraded file has to end with the same tables, columns and index names as a new one. A
    // change to the setup script without a matching upgrade step, or the other way round, fails
    // here.
    EXPECT_EQ(SQLiteTables(*connection), SQLiteTables(*fresh));
    EXPECT_EQ(SQLiteIndexes(*connection), SQLiteIndexes(*fresh));
}

// The step runs in one transaction with its version row: a step that fails
// leaves the database as the step before left it, and the upgrade can run
// again once the cause is gone.
TEST_F(SchemaSetupTest, AFailingStepLeavesNothingOfItselfAndTheUpgradeRunsAgainLater) {
    const std::string file = OldSQLiteFile();
    UpgradeSchema(SQLiteUpgrade(file, 16));
    TRef<ISQLConnection> connection = SQLite(file);
    RunScriptText(*connection, kVersion16Templates);
    // Step 17 rebuilds the template assignments near its end; without them it fails.
    RunScriptText(*connection, "ALTER TABLE template_assignment RENAME TO kept_assignment");
    connection.Reset();
    const std::string error = ErrorOf([&] { UpgradeSchema(SQLiteUpgrade(file)); });
    EXPECT_TRUE(error.starts_with("Error upgrading to version 17: SQL Error: ")) << error;
    connection = SQLite(file);
    EXPECT_EQ(GetSchemaVersion(*connection), 16);
    // Each count looks at a different trace of step 17: the new category column, the old template
    // items it replaces, the new categories table and its helper tables. All of them have to be as
    // they were at version 16.
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM pragma_table_info('playlist') WHERE name='category'"), "0");
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM templateitems"), "3");
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE name='playlist_categories'"), "0");
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'upgrade_%'"), "0");

    RunScriptText(*connection, "ALTER TABLE kept_assignment RENAME TO template_assignment");
    connection.Reset();
    UpgradeSchema(SQLiteUpgrade(file));
    connection = SQLite(file);
    EXPECT_EQ(GetSchemaVersion(*connection), 18);
    ExpectRebuiltTemplates(*connection);
}

TEST_F(SchemaSetupTest, ATemplateThatIsNotThereCannotBeRebuilt) {
    const std::string file = OldSQLiteFile();
    UpgradeSchema(SQLiteUpgrade(file, 16));
    // The connection is a temporary that lasts for the call, and no template has the id 99, so the
    // error names the id instead of leaving an empty document.
    EXPECT_EQ(ErrorOf([&] { RebuildTemplateXML(*SQLite(file), fInstance, 99); }), "Invalid ID: 99");
}

TEST_F(SchemaSetupTest, PostgresUpgradesFromVersion4ThroughEveryStepToTheCurrentSchema) {
    const std::string name = NewPostgresDatabase();
    if (name.empty()) GTEST_SKIP() << "no PostgreSQL server";
    RunScriptText(*TPostgresCluster::Shared().Connect(name), kPostgresVersion4Schema);
    UpgradeSchema(PostgresUpgrade(name, 16));
    EXPECT_EQ(fVersions, (std::vector<int>{0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Opened after the first upgrade and kept through the second, so the later queries also show
    // that the upgrade's changes were committed by its own connection.
    TRef<ISQLConnection> connection = Postgres(name);
    EXPECT_EQ(Value(*connection, "SELECT artists FROM items WHERE idx=1"), "Ben/Anna");
    EXPECT_EQ(Column(*connection, "SELECT item || ':' || station FROM item_folders ORDER BY item"),
              (std::vector<std::string>{"1:1", "2:2"}))
        << "a membership without station takes its folder's";
    // The aggregate function that joins the artists is needed only during the upgrade and must not
    // stay in the database.
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM pg_proc WHERE proname='_group_concat'"), "0");
    RunScriptText(*connection, kVersion16Templates);

    fVersions.clear();
    UpgradeSchema(PostgresUpgrade(name));
    EXPECT_EQ(fVersions, (std::vector<int>{0, 17, 18}));
    EXPECT_EQ(GetSchemaVersion(*connection), 18);
    ExpectRebuiltTemplates(*connection);
    EXPECT_EQ(Column(*connection, "SELECT folder || ':' || value FROM folder_config"),
              std::vector<std::string>{"1:3"})
        << "settings without a folder go";
    EXPECT_EQ(Value(*connection, "SELECT COUNT(*) FROM item_attributes"), "1");

    const std::string freshName = NewPostgresDatabase();
    TRef<ISQLConnection> fresh = Postgres(freshName);
    SetupSchema(*fresh, kProPGSuffix);
    EXPECT_EQ(PostgresTables(*connection), PostgresTables(*fresh));
    std::set<std::string> indexes = PostgresIndexes(*connection);
    // The server's log table gets its indexes from the upgrade only.
    indexes.erase("playlistlog_station");
    indexes.erase("playlistlog_item");
    // Upgraded folder settings keep rows for every station and so have no key.
    std::set<std::string> freshIndexes = PostgresIndexes(*fresh);
    freshIndexes.erase("folder_config_pkey");
    EXPECT_EQ(indexes, freshIndexes);
}

TEST_F(SchemaSetupTest, PostgresSetupAndCheckOnANewDatabaseAndAFailingStepRollsBack) {
    const std::string name = NewPostgresDatabase();
    if (name.empty()) GTEST_SKIP() << "no PostgreSQL server";
    TRef<ISQLConnection> connection = Postgres(name);
    const std::string id = SetupSchema(*connection, kProPGSuffix);
    EXPECT_EQ(RetrieveDatabaseID(*connection), id);
    EXPECT_EQ(GetSchemaVersion(*connection), 18);
    EXPECT_EQ(Column(*connection, "SELECT name FROM stations"), std::vector<std::string>{"Default"});

    // Back to 17 without the table of 18 but with one in its way.
    RunScriptText(*connection, "UPDATE config SET value='17' WHERE name='schemaversion'");
    RunScriptText(*connection, "DROP TABLE item_restrictions");
    RunScriptText(*connection, "CREATE TABLE item_restrictions (x INT)");
    const std::string error = ErrorOf([&] { UpgradeSchema(PostgresUpgrade(name)); });
    EXPECT_TRUE(error.starts_with("Error upgrading to version 18: SQL Error: ")) << error;
    EXPECT_EQ(GetSchemaVersion(*connection), 17);
    // A failing login is the server's refusal.
    EXPECT_THROW(Postgres(name, "nobody"), ESQLError);
}

TEST_F(SchemaSetupTest, RolesAreCreatedOnceAndAReadOnlyUserCannotWrite) {
    // Roles belong to the whole PostgreSQL server and not to one database. A cluster of its own
    // ensures that the first call finds none of them and that they do not stay behind for other
    // tests.
    TPostgresCluster cluster(2);
    if (!cluster.Running()) GTEST_SKIP() << "no PostgreSQL server";
    cluster.Connect()->CreateStatement()->Execute("CREATE DATABASE roles");
    TRef<ISQLConnection> connection = Postgres("roles", "postgres", cluster);
    SetupSchema(*connection, kProPGSuffix);

    const std::string first = CreateSecurityRoles(*connection, PGRoleSettings());
    EXPECT_EQ(first, "korvandi_readonly: created\rkorvandi_studio: created\rkorvandi_dj: created\r"
                     "korvandi_foldermanager: created\rkorvandi_manager: created\rkorvandi_admin: created\r");
    const std::string second = CreateSecurityRoles(*connection, PGRoleSettings());
    EXPECT_EQ(second, "korvandi_readonly: already exists\rkorvandi_studio: already exists\rkorvandi_dj: already "
                      "exists\rkorvandi_foldermanager: already exists\rkorvandi_manager: already exists\r"
                      "korvandi_admin: already exists\r");
    // Called twice because setting the permissions again on roles that already have them must not
    // fail.
    SetRolePermissions(*connection, PGRoleSettings());
    SetRolePermissions(*connection, PGRoleSettings());
    // The logins get no rights of their own; whatever they may do comes from the role they are a
    // member of.
    RunScriptText(*connection, "CREATE ROLE reader LOGIN IN ROLE korvandi_readonly");
    RunScriptText(*connection, "CREATE ROLE jockey LOGIN IN ROLE korvandi_dj");
    RunScriptText(*connection, "CREATE ROLE boss LOGIN IN ROLE korvandi_admin");

    struct TCase {
        const char* User;
        const char* Statement;
        bool Allowed;
    };
    // The pairs mark the limits of each role: the jockey may write playlist attributes but no
    // items, and the boss may do both kinds of change. Setting value=value leaves the database ID
    // as it is but still needs the right to update.
    const std::vector<TCase> cases = {
        {"reader", "SELECT COUNT(*) FROM items", true},
        {"reader", "INSERT INTO stations (name) VALUES ('Pirate')", false},
        {"reader", "UPDATE config SET value='x' WHERE name='dbid'", false},
        {"jockey", "INSERT INTO playlist_attributes (station, slot, name) VALUES (1, '2026-01-01', 'x')", true},
        {"jockey", "INSERT INTO items (title) VALUES ('Mine')", false},
        {"boss", "INSERT INTO items (title) VALUES ('Ours')", true},
        {"boss", "UPDATE config SET value=value WHERE name='dbid'", true},
    };
    for (const TCase& c : cases) {
        // Each case logs in anew as its user, so a refused statement cannot affect the next case.
        TRef<ISQLConnection> user = Postgres("roles", c.User, cluster);
        const std::string error = ErrorOf([&] { user->CreateStatement()->Execute(c.Statement); });
        if (c.Allowed)
            EXPECT_EQ(error, "") << c.User << ": " << c.Statement;
        else
            EXPECT_NE(error.find("permission denied"), std::string::npos) << c.User << ": " << c.Statement << error;
    }
}

} // namespace
} // namespace korvandi::test
