/*
 * Runs the scripting module inside a complete program instance and checks how script files are
 * started, stopped and reported, and which of the program's objects they can use. Typically a test
 * writes scripts into a temporary folder, runs them and compares what they logged with the
 * expected lines. The log hook installed by SetUp is the way back: it collects script output and
 * errors in fLines, under fLock because scripts started by command write from another thread.
 * Execute waits until the program is idle before the lines are read, while a script that never
 * ends is awaited with WaitForLine.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/instance_adapter.h"
#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/contracts/scripting_contracts.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "platform/clock.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/built_in_actions.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"
#include "script/host/script_core_functions.h"
#include "support/fake_database.h"
#include "support/idle.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// A fake database whose unique ID is set by the test, so that a script's output shows which of
// several databases it reached.
class TNamedDatabase final : public test::TFakeDatabaseBase {
public:
    static inline const TClassInfo ClassInfo = TClassInfo::Of<TNamedDatabase>("TNamedDatabase");
    explicit TNamedDatabase(const TCreateArgs& iArgs) : TFakeDatabaseBase(iArgs) {}
    std::string GetUniqueID() override { return fName; }
    std::string fName;
};

// The program's instance with a folder of scripts; every line the scripts
// write with SystemLog and every error of the system log, in order.
class ScriptingModule : public testing::Test {
protected:
    // Both folders exist before the instance is made. The log hook comes last, so lines logged
    // while the instance starts up are not in fLines and a test begins with an empty list.
    void SetUp() override {
        std::filesystem::create_directory(fData.Path() + "config");
        std::filesystem::create_directory(Scripts());
        fAdapter = MakeKorvandiInstance(fData.Path());
        fInstance = fAdapter->GetInstance();
        fAdapter->Initialize();
        // After the instance's logger, which takes the system log over.
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            // Errors are kept whatever their text; other lines count only with the prefix "script:
            // ", so the program's own messages cannot upset the exact comparisons.
            if (iCategory != lcError && !iText.starts_with("script: ")) return;
            std::lock_guard lock(fLock);
            // The prefix is 8 characters long, so "script: first" is stored as "first", while an
            // error keeps its whole text behind "error: ".
            fLines.push_back(iCategory == lcError ? "error: " + iText : iText.substr(8));
            fChanged.notify_all();
        });
    }
    // The order matters: the instance is finalized while the fixture still holds it, then the
    // references go, and the hook is removed last. The hook captures this fixture, so it must not
    // outlive it.
    void TearDown() override {
        // A test that moves into a folder of its own comes back.
        std::filesystem::current_path(fWorkingFolder);
        if (!fFinalized) fAdapter->Finalize();
        fInstance.Reset();
        fAdapter.reset();
        SetSystemLogProc(nullptr);
    }
    std::string Scripts() const { return fData.Path() + "scripts/"; }
    // Writes the text byte for byte and returns the full path. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before a script is started from
    // it.
    std::string Write(const std::string& iName, const std::string& iText) {
        std::ofstream(Scripts() + iName, std::ios::binary) << iText;
        return Scripts() + iName;
    }
    // A script that logs "script: <iWord>".
    std::string WriteLogging(const std::string& iName, const std::string& iWord) {
        // The word lands inside a quoted script string, so it must not contain a single quote.
        return Write(iName, "begin SystemLog('script: " + iWord + "'); end.");
    }
    // Looks the action up among the factory's classes by its ID; the result is null when none
    // matches, which callers assert before using it.
    TRef<IFactoryClass> ActionClass(const std::string& iID) {
        for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(IAction::IID))
            if (c->GetClassID() == iID) return c;
        return nullptr;
    }
    // A line a script on another thread writes; the limit only ends a run
    // whose script never comes.
    bool WaitForLine(const std::string& iLine) {
        std::unique_lock lock(fLock);
        // The condition searches the whole list, so a line logged before the wait began counts
        // too. The result is false if the line is still absent after 60 seconds.
        return fChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(fLines.begin(), fLines.end(), iLine) != fLines.end();
        });
    }
    // Returns a copy taken under the lock, so a test can index and compare it while a script
    // thread may still be adding lines.
    std::vector<std::string> Lines() {
        std::lock_guard lock(fLock);
        return fLines;
    }
    // Hands the command to the remote controller and returns only when the program is idle, so
    // that the output of the scripts it started is in fLines. A script that never ends must be
    // started with ExecuteCommand directly.
    void Execute(const std::string& iCommand) {
        fInstance->GetRemoteController()->ExecuteCommand(iCommand);
        WaitUntilIdle(TVirtualClock::IdleLimit());
    }

    // Taken when the fixture is constructed, before a test can change the current folder; TearDown
    // goes back to it.
    std::filesystem::path fWorkingFolder = std::filesystem::current_path();
    test::TTempFolder fData;
    std::unique_ptr<IStartupInstance> fAdapter;
    TRef<IInstanceData> fInstance;
    // Set by a test that finalizes the adapter itself, so that TearDown does not do it a second
    // time.
    bool fFinalized = false;
    // Guards fLines; fChanged is notified under it after each line the fixture's hook stores.
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fLines;
};

TEST_F(ScriptingModule, IsLoadedAfterTheOnAirModulesAndRegistersTheRunScriptAction) {
    const TRef<IModuleList> modules = fInstance->GetModules();
    std::vector<std::string> ids;
    for (int i = 0; i < modules->GetCount(); ++i)
        ids.push_back(modules->GetItem(i)->GetID());
    // The size is asserted first because the next check builds a range from the first four IDs,
    // and GetItem(3) below relies on the fourth.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4),
              (std::vector<std::string>{"Core", "Playout", "LayoutSkin", "Scripting"}));
    // Index 3 is the fourth module, "Scripting", as the comparison above has just shown.
    const TRef<IModule> module = modules->GetItem(3);
    EXPECT_EQ(module->GetDescription(), "KorvandiScript");
    EXPECT_TRUE(Supports<IScriptingModule>(module));

    const TRef<IFactoryClass> action = ActionClass("RunScript");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->GetClassDescription(), "Run script");
    EXPECT_EQ(action->GetClassCategory(), "Miscellaneous");
    // The class creates a general object; the file filter is reached through its IFileAction
    // interface.
    const TRef<IFileAction> file = Supports<IFileAction>(action->CreateInstance(fInstance));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetFileFilter(), "KorvandiScript files (*.kvs)|*.kvs|All files|*.*");
}

TEST_F(ScriptingModule, RunScriptCommandsRunTheWholeRestAsTheFileNameOneAfterTheOther) {
    const std::string first = WriteLogging("with blanks in name.kvs", "first");
    const std::string second = WriteLogging("second.kvs", "second");
    // One command text holds three commands separated by semicolons. The first file name contains
    // blanks, so it arrives whole only if everything up to the semicolon is taken as the name; the
    // third command has a blank after its semicolon.
    Execute("RUNSCRIPT " + first + ";RUNSCRIPT " + second + "; RUNSCRIPT " + first);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second", "first"}));
    // Other commands and other words are not the module's.
    Execute("RUNSCRIPTX " + first);
    Execute("PLAYLIST 0 NEXT");
    // Still the three lines from before: RUNSCRIPTX only begins like the command, and neither text
    // added a script line or an error.
    EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(ScriptingModule, ABadRunScriptCommandLogsWhyAndTheNextCommandStillRuns) {
    // The explicit length 13 keeps the bytes after the zero: 5 for "begin", 3 control bytes and 5
    // for " end.". Without it the string would stop at "begin" and hold no binary data.
    const std::string binary = Write("binary.kvs", std::string("begin\0\x01\x02 end.", 13));
    const std::string broken = Write("broken.kvs", "begin\n  Foo;\n  Bar;\nend.");
    const std::string failing = Write("failing.kvs", "var i: Integer;\nbegin\n  i := 0;\n  i := 10 div i;\nend.");
    const std::string pipe = Scripts() + "pipe.kvs";
    // A plain open of a named pipe for reading blocks until a writer appears, and none ever does
    // here. The module has to refuse the file by its kind, or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string next = WriteLogging("next.kvs", "next");
    const std::string missing = Scripts() + "missing.kvs";
    const std::string folder = Scripts();
    // Six commands that fail, each for a different reason, and a good one at the end, which shows
    // that the failures do not stop the queue.
    Execute("RUNSCRIPT " + missing + ";RUNSCRIPT " + folder + ";RUNSCRIPT " + binary + ";RUNSCRIPT " + pipe +
            ";RUNSCRIPT " + broken + ";RUNSCRIPT " + failing + ";RUNSCRIPT " + next);
    const std::vector<std::string> lines = Lines();
    // One line per command, seven in all, even for the script with two compile errors; the indexes
    // below count on it.
    ASSERT_EQ(lines.size(), 7u) << testing::PrintToString(lines);
    // Checks that the line names the failing script and contains the reason. The reason is
    // searched for rather than compared, so further text around it is allowed.
    const auto expectError = [&](size_t iIndex, const std::string& iFile, const std::string& iReason) {
        const std::string prefix = "error: Error running script " + iFile + ": ";
        EXPECT_TRUE(lines[iIndex].starts_with(prefix)) << lines[iIndex];
        EXPECT_NE(lines[iIndex].find(iReason), std::string::npos) << lines[iIndex];
    };
    expectError(0, missing, "Cannot open file \"" + missing + "\". No such file or directory");
    expectError(1, folder, "Cannot open file \"" + folder + "\". Is a directory");
    expectError(2, binary, "holds binary data");
    expectError(3, pipe, "Cannot open file \"" + pipe + "\". Not a regular file");
    // Both compile errors in one text, each followed by LF CR.
    expectError(4, broken, "broken.kvs(2:3): Unknown identifier 'Foo'\n\r");
    EXPECT_NE(lines[4].find("broken.kvs(3:3): Unknown identifier 'Bar'\n\r"), std::string::npos) << lines[4];
    expectError(5, failing, "Runtime error: (4,");
    EXPECT_EQ(lines[6], "next");
}

// The program's end stops a RUNSCRIPT whose script never ends, and no
// script starts afterwards.
TEST_F(ScriptingModule, TheModulesEndStopsAScriptThatNeverEnds) {
    const std::string loop =
        Write("loop.kvs", "var i: Integer;\nbegin\n  SystemLog('script: looping');\n  while True do i := i + 1;\nend.");
    // Not Execute, which would wait for an idle program while this script loops on.
    fInstance->GetRemoteController()->ExecuteCommand("RUNSCRIPT " + loop);
    // Makes sure the script is really running before the end comes; otherwise the test could pass
    // with a script that never started.
    ASSERT_TRUE(WaitForLine("looping"));
    // Fetched before the instance is finalized and held by this reference, so that the stopped
    // module can still be called below.
    const TRef<IScriptingModule> module = FindScriptingModule(*fInstance);
    fAdapter->Finalize();
    fFinalized = true;
    // The looping thread came to rest: the script ended.
    ASSERT_TRUE(test::RunUntilIdle());
    const std::string later = WriteLogging("later.kvs", "later");
    try {
        // A direct call, so the refusal arrives here as an exception instead of as a line in the
        // log.
        module->RunScript(later);
        ADD_FAILURE() << "a script ran after the module's end";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The scripting module has stopped");
    }
    // The cancelled run's error reaches this test's log only when it came
    // before the instance's logger gave the system log back.
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "looping");
    // One or two lines are both right, depending on which came first, the cancelled run's error or
    // the logger's return. In the second line, (4,3) is the while statement in loop.kvs.
    ASSERT_LE(lines.size(), 2u) << testing::PrintToString(lines);
    if (lines.size() == 2) {
        EXPECT_EQ(lines[1], "error: Error running script " + loop + ": Runtime error: (4,3) Script cancelled");
    }
}

TEST_F(ScriptingModule, ScriptsRunOtherScriptsAndTheActionRunsItsExpandedFile) {
    WriteLogging("inner.kvs", "inner");
    // A relative name resolves against the configured folder of scripts.
    fInstance->GetConfig()->WriteString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection, "RunScript", Scripts());
    Write("outer.kvs", "begin SystemLog('script: outer'); RunScript('inner.kvs'); SystemLog('script: back'); end.");
    FindScriptingModule(*fInstance)->RunScript("outer.kvs");
    // "back" comes after "inner": a nested RunScript returns only when the inner script has
    // finished.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"outer", "inner", "back"}));

    // A script that runs itself stops at the nesting limit with an error; the
    // thread is fine afterwards.
    Write("self.kvs", "begin RunScript('self.kvs'); end.");
    try {
        FindScriptingModule(*fInstance)->RunScript("self.kvs");
        ADD_FAILURE() << "the script ran itself without end";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Scripts run each other too deeply (more than 16 levels)"),
                  std::string::npos) << e.what();
    }
    // Succeeds only if the levels counted for the failed recursion were released again as the
    // error passed through them.
    FindScriptingModule(*fInstance)->RunScript("inner.kvs");
    EXPECT_EQ(Lines().back(), "inner");

    // The year comes from the instance's own clock, not the system's, because the action is
    // created on that instance. In 2030, for example, the file would be show-2030.kvs, which
    // %T{yyyy} has to produce.
    const std::string year = FormatDateTime("yyyy", fInstance->FakeNow());
    WriteLogging("show-" + year + ".kvs", "action");
    const TRef<IFactoryClass> actionClass = ActionClass("RunScript");
    ASSERT_TRUE(actionClass);
    const TRef<IAction> action = Supports<IAction>(actionClass->CreateInstance(fInstance));
    // Both references mean the same object: the file name is set through IFileAction, the action
    // is run through IAction.
    Supports<IFileAction>(action)->SetData(Scripts() + "show-%T{yyyy}.kvs");
    action->SetUseVariables(true);
    action->Execute(0, 0);
    EXPECT_EQ(Lines().back(), "action");
    // Without variables the name stays as it is: that file does not exist.
    action->SetUseVariables(false);
    EXPECT_THROW(action->Execute(0, 0), Exception);
}

// The on-air playlists, their items and players and the engine reach scripts:
// each cast checks the object's method table against its declaration.
TEST_F(ScriptingModule, ScriptsReadTheOnAirPlaylistsTheirItemsPlayersAndTheEngine) {
    // The engine the on-air window makes, found by scripts through the instance.
    const TRef<TPlaybackEngine> onAir = TPlaybackEngine::Create(fInstance);
    // The engine must be attached to the instance before the script runs, since scripts find it
    // there; the assertion below confirms that it is this one.
    onAir->Initialize();
    const TRef<IEngine> engine = fInstance->GetEngine();
    ASSERT_EQ(engine.Get(), static_cast<IEngine*>(onAir.Get()));
    ASSERT_GE(engine->GetPlaybackControlCount(), 1);
    const TRef<IPlaybackControl> control = engine->GetPlaybackControl(0);
    TRef<TDummyPlaylistItem> news = CreateObject<TDummyPlaylistItem>(fInstance);
    news->SetTitle("Morning news");
    control->Add(TRef<IPlaylistItem>(news));
    TRef<TFilePlaylistItem> song = CreateObject<TFilePlaylistItem>(fInstance);
    song->SetFilename("/music/song.mp3");
    song->SetTitle("Song");
    // The script relies on this order: item 0 is the dummy, which is not a file, and item 1 is the
    // song.
    control->Add(TRef<IPlaylistItem>(song));
    // Read from the engine rather than written as a number, so the expected text follows however
    // many playlists the instance has; the same goes for the cart wall's values below.
    const std::string count = std::to_string(engine->GetPlaybackControlCount());
    const TRef<ICartWallControl> cartWall = engine->GetCartwallControl();
    ASSERT_TRUE(cartWall);
    ASSERT_GE(cartWall->GetPlayerCount(), 2);
    const std::string cart = std::to_string(cartWall->GetPlayerCount()) + " " +
                             std::to_string(cartWall->GetPlayer(1)->GetIndex()) + " " +
                             std::to_string(cartWall->GetPlayer(1)->GetStackIndex());

    Execute("RUNSCRIPT " + Write("playlists.kvs", R"(
procedure Say(S: string); begin SystemLog('script: ' + S); end;
var p: IPlaybackControl; a: IActivePlaylist; l: IPlaylist; i: IPlaylistItem; f: IFilePlaylistItem;
    pc: IPlayerControl; pp: IPlaylistPlayerControl; e: IEngine; w: ICartWallControl; cp: ICartPlayerControl;
begin
  p := CurrentPlaylist;
  Say(IntToStr(p.GetCount) + ' ' + p.GetItem(0).GetTitle);
  a := p as IActivePlaylist;
  l := a as IPlaylist;
  p := l as IPlaybackControl;
  i := l.GetItem(1) as IPlaylistItem;
  f := i as IFilePlaylistItem;
  Say(f.GetFilename + ' ' + f.GetTitle + ' ' + BoolToStr(i.IsFile, True) + ' ' + BoolToStr(a.GetAutomation, True));
  try f := l.GetItem(0) as IFilePlaylistItem; except on E: Exception do Say(E.Message); end;
  pp := p.GetPlayer(0) as IPlaylistPlayerControl;
  pc := pp as IPlayerControl;
  Say(IntToStr(pc.GetIndex) + ' ' + IntToStr(pc.GetPlaybackControlIndex) + ' ' + IntToStr(p.GetIndex));
  e := Engine as IEngine;
  Say(IntToStr(e.GetPlaybackControlCount) + ' ' + e.GetPlaybackControl(0).GetItem(1).GetTitle);
  Say(BoolToStr(SelectPlaylist(PlaylistCount), True) + ' ' + IntToStr(CurrentPlaybackControl.GetIndex) + ' ' +
      IntToStr(PlaybackControl(0).GetCount));
  try Playlist(PlaylistCount); except on E: Exception do Say('no playlist'); end;
  w := Cartwall as ICartWallControl;
  cp := w.GetPlayer(1) as ICartPlayerControl;
  pc := cp as IPlayerControl;
  Say(IntToStr(w.GetPlayerCount) + ' ' + IntToStr(pc.GetIndex) + ' ' + IntToStr(cp.GetStackIndex));
end.)"));
    // The third line is the failed cast of item 0, the dummy, to a file item. In "False 0 2",
    // selecting index PlaylistCount is refused because it is one past the last, the selection
    // stays at playlist 0, and that playlist holds the two items added above.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2 Morning news", "/music/song.mp3 Song True False",
                                                 "Interface not supported", "0 0 0", count + " Song", "False 0 2",
                                                 "no playlist", cart}));
    // The test made this engine, so it finalizes it here, before TearDown finalizes the instance.
    onAir->Finalize();
}

TEST_F(ScriptingModule, ScriptsReachTheConfigurationAndTheSharedSerialPortsAndNoEngineWithoutOne) {
    Execute("RUNSCRIPT " + Write("config.kvs", R"(
begin
  Config.WriteString('ScriptTest', 'Section', 'Key', 'Value');
  SystemLog('script: ' + Config.ReadString('ScriptTest', 'Section', 'Key', '') + ' ' + IntToStr(ComPort('COM3').GetPort));
  try ComPort('nonsense'); except on E: Exception do SystemLog('script: ' + E.Message); end;
  // No on-air window, no engine.
  SystemLog('script: ' + BoolToStr(Engine = nil, True));
  try CurrentPlaylist.GetCount; except on E: Exception do SystemLog('script: ' + E.Message); end;
end.)"));
    // The 3 is the port number taken from "COM3". The last line is the error for CurrentPlaylist,
    // which needs an engine, while Engine itself just answers nil.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Value 3", "Invalid port: nonsense", "True",
                                                 "No engine attached to instance."}));
    // Read from the C++ side to show that the script wrote to the instance's configuration and not
    // to a copy.
    EXPECT_EQ(fInstance->GetConfig()->ReadString("ScriptTest", "Section", "Key", ""), "Value");
}

// The script's database selection starts at the first database; a selection
// out of range changes nothing.
TEST_F(ScriptingModule, ScriptsSelectAndReachTheInstancesDatabases) {
    // The order fixes the indexes the script uses: "music" is 0 and "jingles" is 1.
    for (const char* name : {"music", "jingles"}) {
        TRef<TNamedDatabase> database = CreateObject<TNamedDatabase>(fInstance);
        database->fName = name;
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
    }
    Execute("RUNSCRIPT " + Write("databases.kvs", R"(
procedure Say(S: string); begin SystemLog('script: ' + S); end;
var d: IDatabase;
begin
  Say(IntToStr(DatabaseCount) + ' ' + CurrentDatabase.GetUniqueID + ' ' + Database(1).GetUniqueID);
  Say(BoolToStr(SelectDatabase(1), True) + ' ' + CurrentDatabase.GetUniqueID);
  Say(BoolToStr(SelectDatabase(2), True) + ' ' + BoolToStr(SelectDatabase(-1), True) + ' ' + CurrentDatabase.GetUniqueID);
  d := CurrentDatabase as IDatabase;
  Say(d.GetPlaylistCategories.GetItem(0) + ' ' + IntToStr(d.GetCurrentPlaylist(0).GetCount));
  try Database(2); except on E: Exception do Say('no database'); end;
end.)"));
    // With two databases, 2 is one past the end and -1 is before the start. Both selections answer
    // False, and "jingles", chosen by SelectDatabase(1), stays current.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2 music jingles", "True jingles", "False False jingles",
                                                 "Master Playlist 0", "no database"}));
}

TEST_F(ScriptingModule, ScriptsMakePlaylistsAndItemsThroughTheFactory) {
    Execute("RUNSCRIPT " + Write("factory.kvs", R"(
procedure Say(S: string); begin SystemLog('script: ' + S); end;
var f: IFactory; l: IPlaylist; k: Integer; c: ICommandPlaylistItem; s: IStreamPlaylistItem;
begin
  f := Factory as IFactory;
  l := f.CreatePlaylist;
  l.Add(f.CreateDummyPlaylistItem);
  l.Add(f.CreateBreakPlaylistItem);
  l.Add(f.CreateCommandPlaylistItem);
  l.Add(f.CreateSilencePlaylistItem);
  l.Add(f.CreateStreamPlaylistItem);
  l.Add(f.CreatePlaylistItemFromXMLString(l.GetItem(0).GetFilteredXML([])));
  for k := 0 to l.GetCount - 1 do Say(l.GetItem(k).GetXMLNodeName);
  try f.CreatePlaylistItemFromXMLString('<nonsense'); except on E: Exception do Say('bad XML'); end;
  c := f.CreateCommandPlaylistItem;
  c.SetCommand('PLAYLIST 0 NEXT');
  s := f.CreateStreamPlaylistItem;
  s.SetURL('http://radio.example/live');
  s.SetTimeout(15);
  Say(c.GetCommand + ' ' + (s as IURLPlaylistItem).GetURL + ' ' + IntToStr(s.GetTimeout));
  try c := l.GetItem(0) as ICommandPlaylistItem; except on E: Exception do Say(E.Message); end;
end.)"));
    // The second "Dummy" is item 0 written to XML and built again from that text. The closing
    // error is the same item 0 refusing the cast to a command item.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Dummy", "Break", "Command", "Silence", "Stream", "Dummy", "bad XML",
                                                 "PLAYLIST 0 NEXT http://radio.example/live 15",
                                                 "Interface not supported"}));
}

} // namespace
} // namespace korvandi

namespace korvandi {
namespace {

// A script's relative names resolve against its folder (includes, the files
// it reads and writes, the scripts it runs), and the program's current folder
// stays the same for every other thread, also while the script runs.
TEST_F(ScriptingModule, ScriptsResolveRelativeNamesInTheirFolderAndLeaveTheProgramsFolder) {
    // Both folders get a probe.txt with different contents, so the text that is read tells which
    // folder a relative name was resolved against.
    const test::TTempFolder elsewhere;
    std::ofstream(elsewhere.Path() + "probe.txt") << "program";
    std::filesystem::current_path(elsewhere.Path());
    std::ofstream(Scripts() + "probe.txt") << "script";
    Write("names.inc", "const Greeting = 'included';");
    WriteLogging("inner.kvs", "inner");
    Write("names.kvs", R"(
{$I names.inc}
var l: TStringList;
begin
  SystemLog('script: ' + Greeting);
  l := TStringList.Create;
  l.LoadFromFile('probe.txt');
  SystemLog('script: ' + l.Get(0));
  l.SetText('written');
  l.SaveToFile('written.txt');
  if FileExists('written.txt') then SystemLog('script: exists');
  RunScript('inner.kvs');
  SystemLog('script: probe');
  l.Free;
end.)");
    // Another thread opens a relative name while the script runs.
    std::string probed;
    // Replaces the fixture's hook and keeps every line, not only script output and errors, so any
    // other message would fail the comparison below. It does not notify fChanged, so WaitForLine
    // is of no use with it.
    SetSystemLogProc([&](TLogCategory iCategory, const std::string& iText) {
        std::lock_guard lock(fLock);
        // The minimum matters because unfiltered lines can be shorter than 8 characters, and
        // substr throws when its start lies past the end.
        fLines.push_back(iCategory == lcError ? "error: " + iText : iText.substr(std::min<size_t>(8, iText.size())));
        if (iText == "script: probe") {
            // The join holds back the log call for "probe" until the other thread has read its
            // file, so the read falls within the script's run. fLock is held meanwhile, so that
            // thread must not log anything.
            std::thread other([&] { std::getline(std::ifstream("probe.txt"), probed); });
            other.join();
        }
    });
    // Lets the bare name in the command below be found, although the current folder is now a
    // different one.
    fInstance->GetConfig()->WriteString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection, "RunScript", Scripts());
    Execute("RUNSCRIPT names.kvs");
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()),
              (std::vector<std::string>{"included", "script", "exists", "inner", "probe"}));
    // The other thread read the program's probe.txt, while the script got "script" from the file
    // of the same name in its own folder.
    EXPECT_EQ(probed, "program");
    EXPECT_EQ(std::filesystem::current_path().string() + "/", elsewhere.Path());
    EXPECT_TRUE(std::filesystem::exists(Scripts() + "written.txt"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.Path() + "written.txt"));
    // The temporary folder goes out of scope when this body ends, before TearDown runs, so the
    // program leaves it here first.
    std::filesystem::current_path(fWorkingFolder);
}

// RUNSCRIPT runs a script that recurses 100,000 calls deep on the module's
// thread (500 in the sanitizer builds, whose records of a thread and smaller
// script stack hold fewer); one that recurses without end fails with its line
// in the log, and the program goes on with the next command.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kDeepScriptCalls = 500;
#else
constexpr int kDeepScriptCalls = 100000;
#endif
TEST_F(ScriptingModule, ScriptsRecurseDeepAndAnEndlessRecursionIsTheScriptsError) {
    // Depth(n) returns n after n + 1 nested calls: Depth(2) calls Depth(1) and Depth(0), which
    // give 0, then 1, then 2. The logged number therefore proves that each level returned
    // properly.
    const std::string depth = "function Depth(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := Depth(n - 1) + 1;\nend;\n";
    const std::string deep = Write("deep.kvs", depth + "begin\n  SystemLog('script: ' + IntToStr(Depth(" + std::to_string(kDeepScriptCalls) + ")));\nend.");
    // Ten million levels do end in theory, but they are far more than the script stack holds, so
    // the run must end in the overflow error.
    const std::string endless = Write("endless.kvs", depth + "begin\n  Depth(10000000);\nend.");
    const std::string after = WriteLogging("after.kvs", "after");
    Execute("RUNSCRIPT " + deep + ";RUNSCRIPT " + endless + ";RUNSCRIPT " + after);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           std::to_string(kDeepScriptCalls), "error: Error running script " + endless + ": Runtime error: (3,34) Stack overflow", "after"}));
}

} // namespace
} // namespace korvandi
