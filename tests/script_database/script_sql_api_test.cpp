// What scripts see of the SQL layer and of the music database: SQL through
// ZeosDriverManager on a SQLite file, and a database of the list cast from
// IDatabase to IKorvandiDB, read and written by a script on a real music
// database file.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "database/db_actions.h"
#include "database/exchange/db_exchange.h"
#include "database/korvandi_db.h"
#include "database/script_database.h"
#include "../database/music_db_fixture.h"
#include "script/host/script_core_objects.h"
#include "script/host/script_host.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using Texts = std::vector<std::string>;

// Fixture for scripts that reach SQL and the music database through the script host. Checks
// compare the lines a script wrote with SystemLog, and often the state left behind in files or
// objects as well.
class ScriptSQLAPITest : public MusicDBFixture {
protected:
    // Runs the script with the program's plug-ins; the lines it logged.
    Texts Run(const std::string& iText) {
        // Lets earlier work finish logging before the mark is taken, so that its lines are not
        // counted as the script's.
        RunUntilIdle();
        const size_t seen = fLog.Items().size();
        {
            // The inner scope destroys the host, and with it the script, before the log is read.
            // Errors from compiling or executing leave this method as exceptions, which the tests
            // for bad input rely on.
            TKorvandiScript host(fInstance);
            host.SetScript(iText);
            host.CompileOrRaise();
            host.ExecuteOrRaise();
        }
        RunUntilIdle();
        const Texts items = fLog.Items();
        return Texts(items.begin() + static_cast<std::ptrdiff_t>(seen), items.end());
    }
    std::string Replaced(std::string iText, const std::string& iFrom, const std::string& iTo) {
        // The search resumes behind the inserted text, so a replacement that contains the
        // placeholder is not replaced again. The placeholder must not be empty, or the loop would
        // insert forever.
        for (size_t at = iText.find(iFrom); at != std::string::npos; at = iText.find(iFrom, at + iTo.size()))
            iText.replace(at, iFrom.size(), iTo);
        return iText;
    }
    TTempFolder fFiles;
};

TEST_F(ScriptSQLAPITest, AScriptCreatesInsertsWithParametersQueriesAndRollsBackThroughTheDriverManager) {
    const std::string file = fFiles.File("script.db");
    // The first two rows are inserted before SetAutoCommit(False), so the rollback takes back just
    // the third. Parameters and result columns count from 1. SetValue passes the whole number 2
    // for the REAL column, beside SetFloat in the first row.
    const Texts log = Run(Replaced(R"(
var
  m: IZDriverManager;
  c: IZConnection;
  st: IZStatement;
  ps: IZPreparedStatement;
  rs: IZResultSet;
  d: IZDriver;
  i: integer;
begin
  m := ZeosDriverManager;
  if m = ZeosDriverManager then SystemLog('one manager');
  for i := 0 to m.GetDriverCount - 1 do
  begin
    d := m.GetDriver(i);
    if d.AcceptsURL('zdbc:sqlite-3:<FILE>') then SystemLog('driver ' + d.GetName);
  end;
  c := m.GetConnection('zdbc:sqlite-3:<FILE>');
  st := c.CreateStatement;
  st.Execute('CREATE TABLE t (id INTEGER, name TEXT, note TEXT, level REAL)');
  ps := c.PrepareStatement('INSERT INTO t VALUES (?, ?, ?, ?)');
  ps.SetInt(1, 1); ps.SetString(2, 'one'); ps.SetNull(3, stString); ps.SetFloat(4, 0.5);
  SystemLog('inserted ' + IntToStr(ps.ExecuteUpdate));
  ps.SetInt(1, 2); ps.SetString(2, 'two'); ps.SetString(3, 'it''s'); ps.SetValue(4, 2);
  ps.ExecuteUpdate;
  c.SetTransactionIsolation(tiSerializable);
  c.SetAutoCommit(False);
  ps.SetInt(1, 3); ps.SetString(2, 'three'); ps.SetString(3, 'gone'); ps.SetNull(4, stFloat);
  ps.ExecuteUpdate;
  c.Rollback;
  c.SetAutoCommit(True);
  SystemLog('updated ' + IntToStr(st.ExecuteUpdate('UPDATE t SET level = level * 2')));
  rs := st.ExecuteQuery('SELECT id, name, note, level FROM t ORDER BY id');
  while rs.Next do
    if rs.IsNull(3) then
      SystemLog(IntToStr(rs.GetInt(1)) + ' ' + rs.GetString(2) + ' (null) ' + FloatToStr(rs.GetFloat(4)))
    else
      SystemLog(IntToStr(rs.GetLong(1)) + ' ' + rs.GetString(2) + ' ' + rs.GetString(3) + ' ' + FloatToStr(rs.GetFloat(4)));
  c.Close;
end.
)", "<FILE>", file));
    // The update touches two rows because the third was rolled back, and doubling the levels turns
    // 0.5 into 1 and 2 into 4. A single driver line means that exactly one driver accepts the URL.
    EXPECT_EQ(log, (Texts{"one manager", "driver sqlite", "inserted 1", "updated 2", "1 one (null) 1", "2 two it's 4"}));
    // Counts the rows in the file from outside the script, after it closed its connection.
    EXPECT_EQ(QuerySQLite(file, "SELECT COUNT(*) FROM t"), "2");
}

TEST_F(ScriptSQLAPITest, WithoutTheDatabaseModulesTheSQLTypesAreUnknown) {
    // A host of no instance has the core plug-in only.
    TKorvandiScript host(nullptr);
    // The script does nothing but declare a variable, so the unknown type is what stops the
    // compiler.
    host.SetScript("var c: IZConnection; begin end.");
    EXPECT_THROW(host.CompileOrRaise(), std::exception);
}

TEST_F(ScriptSQLAPITest, ABadURLOrStatementRaisesInsideTheScript) {
    EXPECT_THROW(Run("begin ZeosDriverManager.GetConnection('zdbc:nothing:x'); end."), std::exception);
    // Here the URL is valid and a database file is named, so the failure comes from the statement
    // rather than from the connection.
    EXPECT_THROW(Run(Replaced("begin ZeosDriverManager.GetConnection('zdbc:sqlite-3:<FILE>').CreateStatement."
                              "Execute('NOT SQL'); end.",
                              "<FILE>", fFiles.File("bad.db"))),
                 std::exception);
}

TEST_F(ScriptSQLAPITest, AScriptCastsTheDatabaseOfTheListToIKorvandiDBAndReadsAndWritesItsData) {
    TKorvandiDBLite& db = Connected();
    // Writes the storage straight into the file, behind the database object's back. UpdateStorages
    // must follow, so that the object learns of it before the item below that folder is saved.
    RunSQLite(db.GetFilename(), "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music')");
    db.UpdateStorages();
    TRef<IPlaylistItem> item;
    // Picks the file item class by its ID. The assertion after the loop stops the test if no class
    // matched, since the calls below need the item.
    for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
        if (itemClass->GetClassID() == "File") item = Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
    ASSERT_TRUE(item);
    Supports<IFilePlaylistItem>(item)->SetFilename("/audio/music/song.mp3");
    item->SetTitle("Song");
    db.SavePlaylistItemEx(item, {soAddItem}, 0);
    // The ID exists only after the save. It is put into the script both as text for
    // CreatePlaylistItemEx and through StrToInt for the SQL parameter.
    const std::string id = item->GetDatabaseID();
    // The list takes its members to its own state (inactive here): connected again.
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(&db)));
    db.SetActiveSync();

    // The script saves the renamed item with an empty option set, while the first save above used
    // soAddItem. The prepared query on the database's own connection then looks up the same idx,
    // to show that the existing row was changed.
    const Texts log = Run(Replaced(R"(
var
  plain: IDatabase;
  db: IKorvandiDB;
  lite: IKorvandiDBLite;
  item: IPlaylistItem;
  rs: IZResultSet;
  ps: IZPreparedStatement;
  tpl: IDBTemplate;
begin
  plain := CurrentDatabase;
  db := plain as IKorvandiDB;
  SystemLog('id ' + db.GetDatabaseID);
  SystemLog('level ' + IntToStr(Ord(db.GetUserLevel)) + ' of ' + IntToStr(Ord(ulAdmin)));
  SystemLog('separations ' + IntToStr(DefaultArtistSeparation) + IntToStr(DefaultArtistSeparationPenalty) +
    IntToStr(DefaultTitleSeparation) + IntToStr(DefaultTitleSeparationPenalty) +
    IntToStr(DefaultTrackSeparation) + IntToStr(DefaultTrackSeparationPenalty));
  if dboDatabaseButtonInPlayoutWindow in db.GetOptions then SystemLog('button');
  item := db.CreatePlaylistItemEx('<ITEM>', False);
  SystemLog('item ' + item.GetTitle);
  item.SetTitle('Renamed');
  db.SavePlaylistItemEx(item, [], 0);
  db.SetConfigValue('scripted', 'yes');
  SystemLog('config ' + db.GetConfigValue('scripted', 'no'));
  lite := Database(0) as IKorvandiDBLite;
  if lite.GetFilename <> '' then SystemLog('file');
  ps := (Database(0) as ISQLDatabase).GetConnection.PrepareStatement('SELECT title FROM items WHERE idx = ?');
  ps.SetInt(1, StrToInt('<ITEM>'));
  rs := ps.ExecuteQuery;
  if rs.Next then SystemLog('row ' + rs.GetString(1));
  tpl := db.CreateTemplate;
  tpl.SetName('Morning');
  tpl := db.LoadTemplate(db.SaveTemplate(0, tpl));
  SystemLog('template ' + tpl.GetName + ' with ' + IntToStr(tpl.GetCount) + ' slots');
end.
)", "<ITEM>", id));
    // The separations are six numbers written without gaps, one digit each: artist 2 with penalty
    // 1, title 3 with penalty 1, track 3 with penalty 2. "level 5 of 5" means that the user level
    // equals ulAdmin.
    EXPECT_EQ(log, (Texts{"id " + std::string(kTestDatabaseID), "level 5 of 5", "separations 213132", "button",
                          "item Song", "config yes", "file", "row Renamed",
                          "template Morning with 0 slots"}));
    // Loads the item again from the C++ side, so the new title must have been stored and not just
    // set on the script's object.
    EXPECT_EQ(db.CreatePlaylistItem(id)->GetTitle(), "Renamed");
}

// The music database's methods that scripts reach straight through the converters: an hour of
// another station (its slot cut to the hour) and the files of deleted items as a var parameter.
TEST_F(ScriptSQLAPITest, AScriptReadsAnHourOfAnyStationAndGetsTheFilesOfDeletedItems) {
    TKorvandiDBLite& db = Connected();
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(&db)));
    db.SetActiveSync();
    // The time 12:28 comes back as a base time of 12:00. The script never assigns files before the
    // call, so the list it counts has to come from the method. No item was added in this test, so
    // deleting an ID yields an empty list.
    EXPECT_EQ(Run(R"(
var
  db: IKorvandiDB;
  hour: IPlaylist;
  files: IStrings;
begin
  db := CurrentDatabase as IKorvandiDB;
  hour := db.GetPlaylistEx(EncodeDateTime(2024, 3, 1, 12, 28, 0, 0), 2, 0);
  SystemLog('hour ' + FormatDateTime('hh:nn', hour.GetBaseTime) + ' with ' + IntToStr(hour.GetCount));
  db.DeleteItemsByID([4711], files);
  SystemLog('files ' + IntToStr(files.GetCount));
end.
)"),
              (Texts{"hour 12:00 with 0", "files 0"}));
}

// Database(0) itself succeeds, because a script database is an IDatabase too; the cast is what
// raises. The script catches that itself, so Run returns normally and the line 'cast' is skipped.
TEST_F(ScriptSQLAPITest, ADatabaseThatIsNoMusicDatabaseDoesNotCastToIKorvandiDB) {
    TRef<TScriptDatabase> script = CreateObject<TScriptDatabase>(fInstance);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(script.Get())));
    EXPECT_EQ(Run(R"(
var db: IKorvandiDB;
begin
  try
    db := Database(0) as IKorvandiDB;
    SystemLog('cast');
  except
    SystemLog('not a music database');
  end;
end.
)"),
              (Texts{"not a music database"}));
}

// The test calls single procedures with C++ objects as arguments, so it keeps its own host instead
// of using Run, which destroys the host as soon as the main block is done.
TEST_F(ScriptSQLAPITest, ExportFiltersAndTheGeneratePlaylistsActionReachScriptsThroughTheirInterfaces) {
    TKorvandiDBLite& db = Connected();
    const TRef<IDBExporter> exporter = Supports<IDBExporter>(fInstance->GetFactory()->CreateObject(IDBExporter::IID, 0));
    ASSERT_TRUE(exporter);
    const TRef<TDBGeneratePlaylistsAction> action = CreateObject<TDBGeneratePlaylistsAction>(fInstance);
    const std::string file = fFiles.File("export.csv");
    RunUntilIdle();
    const size_t seen = fLog.Items().size();
    {
        TKorvandiScript host(fInstance);
        host.SetScript(R"(
procedure Export(iFilter: IDBStorage; iDatabase: IDatabase; iFile: string);
begin
  (iFilter as IDBExporter).ExportAll(iDatabase as IKorvandiDB, iFile, nil);
end;

procedure Configure(iAction: IAction);
var generate: IDBGeneratePlaylistsAction;
begin
  generate := iAction as IDBGeneratePlaylistsAction;
  generate.SetHours(5);
  generate.SetOverwrite(True);
  generate.SetDatabaseID('music');
  SystemLog(IntToStr(generate.GetHours) + ' ' + generate.GetDatabaseID);
end;

begin
end.
)");
        host.CompileOrRaise();
        host.ExecuteOrRaise();
        // The exporter arrives as the declared IDBStorage and is cast to IDBExporter inside the
        // script, so the wrapped object must still give access to its other interfaces.
        host.GetProcMethod("Export").Call(ScriptObjectOf(exporter), ScriptObjectOf(TRef<IDatabase>(&db)), file);
        host.GetProcMethod("Configure").Call(ScriptObjectOf(TRef<IAction>(action.Get())));
    }
    RunUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(fLog.Items().back(), "5 music");
    // One line more than before means that the export itself logged nothing; the line is the one
    // from Configure.
    EXPECT_EQ(fLog.Items().size(), seen + 1);
    // The values set by the script are read from the C++ action, which shows that the script
    // worked on this very object and not on a copy.
    EXPECT_EQ(action->GetHours(), 5);
    EXPECT_TRUE(action->GetOverwrite());
}

} // namespace
