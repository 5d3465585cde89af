// The script database on a real instance: a script answering every routine,
// a script with only the two required ones, and scripts that fail to
// compile, leave routines out, declare them wrongly or hand back nil or
// objects that are no items.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "database/script_database.h"
#include "../database/music_db_fixture.h"
#include "support/noting_tree.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using Texts = std::vector<std::string>;

// The expected titles, log lines and one error position in the tests below come from this script,
// so a change to it has to be matched here.
const std::string kCatalogue = std::string(KORVANDI_SCRIPT_DATABASE_FIXTURES) + "/catalogue.kvs";

// Declares just the two required routines and logs nothing, so log lines seen while it is the
// configured file must come from elsewhere.
const char* kMinimalScript = R"(
function CreatePlaylistItem(iID: string): IPlaylistItem;
begin
  Result := Factory.CreateFilePlaylistItem('/music/' + iID + '.mp3', []);
end;

procedure SavePlaylistItem(iItem: IPlaylistItem);
begin
end;

begin
end.
)";

// Fixture for script databases on the instance that the music database fixture provides. Databases
// come from Make or Open, scripts from Script, and the log is read in portions through NewLog.
class ScriptDatabaseTest : public MusicDBFixture {
protected:
    // Switches the databases off before their references go. A derived destructor runs before its
    // base's, so this happens while the base fixture and its instance still exist.
    ~ScriptDatabaseTest() override {
        for (TRef<TScriptDatabase>& db : fOpened) db->SetActive(false);
        fOpened.clear();
    }

    // Gives a database that is configured but not connected, and records it so that the destructor
    // can deactivate it. Tests that watch the connect thread start from here; the others use Open.
    TRef<TScriptDatabase> Make(const std::string& iFile) {
        TRef<TScriptDatabase> db = CreateObject<TScriptDatabase>(fInstance);
        db->SetFilename(iFile);
        fOpened.push_back(db);
        return db;
    }
    TRef<TScriptDatabase> Open(const std::string& iFile) {
        TRef<TScriptDatabase> db = Make(iFile);
        // The connect thread's first round passes before the connection is made.
        RunUntilIdle();
        db->SetActiveSync();
        return db;
    }
    // Writes the text into the temporary folder and returns the full path, which is what
    // SetFilename expects and what shows up in captions, IDs and log messages.
    std::string Script(const std::string& iName, const std::string& iText) {
        fFiles.WriteFile(iName, iText);
        return fFiles.File(iName);
    }
    // Returns the lines added since the previous call and moves the mark forward, so a call whose
    // result is dropped discards what was logged so far. Pending work runs first, because lines
    // may still be on their way. The offset counts from the start of the log, so the log must not
    // be cleared between calls.
    Texts NewLog() {
        RunUntilIdle();
        const Texts items = fLog.Items();
        Texts result(items.begin() + static_cast<std::ptrdiff_t>(fLogSeen), items.end());
        fLogSeen = items.size();
        return result;
    }
    static Texts Titles(const TRef<IPlaylist>& iList) {
        Texts result;
        for (int i = 0; i < iList->GetCount(); ++i) result.push_back(iList->GetItem(i)->GetTitle());
        return result;
    }
    static Texts Links(const TRef<IPlaylist>& iList) {
        Texts result;
        for (int i = 0; i < iList->GetCount(); ++i) result.push_back(iList->GetItem(i)->GetDatabase());
        return result;
    }

    TTempFolder fFiles;
    std::vector<TRef<TScriptDatabase>> fOpened;
    size_t fLogSeen = 0;
};

TEST_F(ScriptDatabaseTest, AScriptAnswersEveryRoutineAndItsItemsCarryTheDatabaseLink) {
    TRef<TScriptDatabase> db = Open(kCatalogue);
    const std::string link = "script:" + kCatalogue;
    EXPECT_EQ(db->GetUniqueID(), link);
    EXPECT_EQ(db->GetCaption(), "Script (" + kCatalogue + ")");
    // The main block has already run when the connect routine writes its line, and the script's
    // own counter shows it ran once.
    EXPECT_EQ(NewLog(), (Texts{"connect, main block ran 1 time(s)"}));

    TRef<IPlaylistItem> item = db->CreatePlaylistItem("7");
    EXPECT_EQ(item->GetTitle(), "Song 7");
    EXPECT_EQ(item->GetDatabase(), link);
    db->SavePlaylistItem(item);

    // The hour slot reaches the script; the category does not.
    const TDateTime slot = 46368.375; // 2026-12-12 09:00
    // The fraction .375 of a day is nine hours, hence 09:00 in the first title.
    TRef<IPlaylist> hour = db->GetPlaylist(slot, 5);
    EXPECT_EQ(Titles(hour), (Texts{"Hour 2026-12-12 09:00", "Second"}));
    EXPECT_EQ(Links(hour), (Texts{link, link}));
    EXPECT_EQ(Titles(db->GetPlaylistByID("x1")), (Texts{"List x1"}));
    EXPECT_EQ(Links(db->GetPlaylistByID("x1")), (Texts{link}));

    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    TRef<IDatabaseSearchHandler> search = db->SearchItems("Jazz", found);
    // The handler is already inactive on return, so the results can be read without waiting.
    EXPECT_FALSE(search->IsActive());
    EXPECT_EQ(Titles(found), (Texts{"Jazz 1", "Jazz 2"}));
    EXPECT_EQ(Links(found), (Texts{link, link}));

    // The tree gets this database and the parent's fields; the saved item's
    // title shows the script's state lives on between calls.
    auto tree = MakeRef<TNotingTree>();
    TDatabaseNodeData root;
    db->FillDatabaseTree(tree, 0, root);
    // Caption and data differ in case, so "Under Saved saved" in the second node shows that both
    // reached the script separately.
    TDatabaseNodeData parent;
    parent.NodeType = ntCustom;
    parent.Caption = "Saved";
    parent.Data = "saved";
    db->FillDatabaseTree(tree, 1, parent);
    EXPECT_EQ(tree->Nodes, (Texts{std::to_string(ntCustom) + ":Saved: Song 7|saved|0+",
                                  std::to_string(ntItem) + ":Under Saved saved|42|61"}));

    db->ExecuteSQL("DELETE FROM x");
    EXPECT_EQ(db->ReverseLookup("/music/known.mp3")->GetDatabase(), link);
    EXPECT_FALSE(db->ReverseLookup("/music/other.mp3"));
    EXPECT_TRUE(db->GetCapabilities().Contains(dcReverseLookup));
    EXPECT_FALSE(db->GetCapabilities().Contains(dcUpdateItem));
    // The mark was last moved after the connect line, so this also checks that none of the calls
    // in between logged anything.
    EXPECT_EQ(NewLog(), (Texts{"sql DELETE FROM x"}));

    // The connect thread asks ConnectionAlive and calls IsConnected while the
    // script says alive; its third answer is a lost connection.
    db->SetActive(true);
    RunUntilIdle();
    // Drops whatever switching to active logged, so that the cycles below start from a known
    // point.
    NewLog();
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(NewLog(), (Texts{"idle round 1"}));
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(NewLog(), (Texts{"idle round 2"}));
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    // Reconnected in the same cycle, by the script compiled at the start.
    const std::string caption = "Script (" + kCatalogue + ")";
    // The reconnect calls the script's connect routine again but does not run its main block
    // again, so the counter stays at 1. The round counter going on to 3 shows that the script's
    // variables survive the lost connection. No "disconnect" line appears here, in contrast to the
    // deliberate switch-off below.
    EXPECT_EQ(NewLog(), (Texts{"Lost connection to " + caption + ": connection lost",
                               "connect, main block ran 1 time(s)", "Connected to " + caption, "idle round 3"}));
    db->SetActive(false);
    EXPECT_EQ(NewLog(), (Texts{"disconnect"}));
}

// Leaving out an optional routine is not an error: lists stay empty, a lookup gives no item, and
// SQL is accepted without effect.
TEST_F(ScriptDatabaseTest, AScriptWithOnlyTheRequiredRoutinesIsAnEmptyDatabaseThatStaysAlive) {
    TRef<TScriptDatabase> db = Open(Script("minimal.kvs", kMinimalScript));
    EXPECT_EQ(db->GetState(), dsConnected);
    EXPECT_TRUE(db->GetCapabilities().Empty());
    EXPECT_EQ(db->GetPlaylist(46368.375, 0)->GetCount(), 0);
    EXPECT_EQ(db->GetPlaylistByID("1")->GetCount(), 0);
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    db->SearchItems("anything", found);
    EXPECT_EQ(found->GetCount(), 0);
    auto tree = MakeRef<TNotingTree>();
    db->FillDatabaseTree(tree, 0, TDatabaseNodeData());
    EXPECT_TRUE(tree->Nodes.empty());
    EXPECT_FALSE(db->ReverseLookup("/music/a.mp3"));
    db->ExecuteSQL("anything");
    db->SetActive(true);
    RunUntilIdle();
    // Passes three cycles, the number after which the catalogue script reports a lost connection.
    // A script without ConnectionAlive must count as alive throughout.
    fClock.Step(3 * TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnected);
    // Nothing failed on the way: no line in the log.
    EXPECT_EQ(NewLog(), (Texts{}));
}

TEST_F(ScriptDatabaseTest, RequiredRoutinesRaiseWhereOptionalOnesLogAndAnswerEmpty) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::string CreateError; // what CreatePlaylistItem("1") raises
    };
    // Holds three separate mistakes: a nil item, a SavePlaylistItem that takes a string instead of
    // an item, and a GetPlaylist with its two parameters swapped.
    const std::string wrongSave = R"(
function CreatePlaylistItem(iID: string): IPlaylistItem;
begin
  Result := nil;
end;
procedure SavePlaylistItem(iTitle: string);
begin
end;
procedure GetPlaylist(iSlot: TDateTime; iPlaylist: IPlaylist);
begin
end;
begin end.)";
    const std::vector<TCase> cases = {
        {"missing.kvs", "procedure SavePlaylistItem(iItem: IPlaylistItem); begin end; begin end.",
         "Missing function or procedure: CreatePlaylistItem"},
        // The compiler's message passes unchanged.
        {"broken.kvs", "procedure Broken; begin x := ; end; begin end.",
         "[Error] main(1:30): Expression expected but ';' found\n\r"},
        {"wrong.kvs", wrongSave, "Database script routine CreatePlaylistItem returned no item for \"1\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Script(c.Name, c.Text);
        TRef<TScriptDatabase> db = Open(file);
        // Discards what opening the database logged, so the log read below belongs to the two
        // calls that follow.
        NewLog();
        try {
            db->CreatePlaylistItem("1");
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.CreateError);
        }
        // An optional routine answers with an empty list in all three cases, even when the script
        // does not compile.
        EXPECT_EQ(db->GetPlaylist(46368.375, 0)->GetCount(), 0);
        const Texts log = NewLog();
        // The expected log depends on the file name. A case added to the table lands in the last
        // branch, which demands that nothing was logged.
        if (std::string(c.Name) == "broken.kvs") {
            // Every call tries again and logs again.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("Error compiling database script " + file + ": ")) << log[0];
            EXPECT_EQ(db->GetPlaylistByID("1")->GetCount(), 0);
            EXPECT_EQ(NewLog().size(), 1u);
        } else if (std::string(c.Name) == "wrong.kvs") {
            EXPECT_EQ(log, (Texts{"Routine GetPlaylist of database script " + file +
                                  " is not called: it must be declared as procedure GetPlaylist(iPlaylist: "
                                  "IPlaylist; iSlot: TDateTime)"}));
            // Said once only.
            db->GetPlaylist(46368.375, 0);
            EXPECT_EQ(NewLog(), Texts{});
            // A required routine declared wrongly is missing, and says why.
            try {
                db->SavePlaylistItem(fInstance->GetFactory()->CreateFilePlaylistItem("/a.mp3", {}));
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Missing function or procedure: SavePlaylistItem");
            }
            EXPECT_EQ(NewLog().size(), 1u);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

// The position (66,5) points into the catalogue script, so inserting lines above that place
// changes the expected text. The later search for "nothing" shows that the same database goes on
// answering after a runtime error.
TEST_F(ScriptDatabaseTest, AnObjectThatIsNoItemIsRefusedWithAClearError) {
    TRef<TScriptDatabase> db = Open(kCatalogue);
    TRef<IPlaylist> found = fInstance->GetFactory()->CreatePlaylist();
    try {
        db->SearchItems("foreign", found);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Runtime error: (66,5) Only playlist items can be added to a playlist");
    }
    EXPECT_EQ(found->GetCount(), 0);
    db->SearchItems("nothing", found);
    EXPECT_EQ(found->GetCount(), 0);
}

// The new name changes the unique ID and causes a reconnect, while calls still go to the script
// compiled first. ID and running script therefore differ at the end: the ID names minimal.kvs, but
// the title "Song 3" comes from the catalogue.
TEST_F(ScriptDatabaseTest, ANewFileNameReconnectsButKeepsTheScriptCompiledFirst) {
    TRef<TScriptDatabase> db = Make(kCatalogue);
    db->SetActive(true);
    RunUntilIdle();
    // Activating does not connect at once; the connect thread needs its idle round and then a full
    // cycle.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnected);
    NewLog();
    db->SetFilename(Script("minimal.kvs", kMinimalScript));
    RunUntilIdle();
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db->GetState(), dsConnected);
    const Texts log = NewLog();
    // Searches for single lines because the reconnect may log others around them. The connect line
    // can only come from the catalogue script, as the minimal one writes none.
    EXPECT_NE(std::find(log.begin(), log.end(), "disconnect"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "connect, main block ran 1 time(s)"), log.end());
    EXPECT_EQ(db->CreatePlaylistItem("3")->GetTitle(), "Song 3");
    EXPECT_EQ(db->GetUniqueID(), "script:" + fFiles.File("minimal.kvs"));
}

TEST_F(ScriptDatabaseTest, TheFileNameIsKeptInTheConfigurationAndTheFactoryMakesTheClass) {
    TRef<TScriptDatabase> db = Make(kCatalogue);
    db->SaveConfig("database", "Script1");
    EXPECT_EQ(fInstance->GetConfig()->ReadString("database", "Script1", "Filename", ""), kCatalogue);
    // Starts with an empty name, so the value checked below must have come from the configuration.
    TRef<TScriptDatabase> copy = Make("");
    copy->LoadConfig("database", "Script1");
    EXPECT_EQ(copy->GetFilename(), kCatalogue);

    TRef<IScriptDatabase> made;
    // Finds the class by its ID as the program would, which works because main registers the
    // scripting library before the tests run.
    for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(IDatabase::IID))
        if (c->GetClassID() == "Script") made = Supports<IScriptDatabase>(c->CreateInstance(fInstance));
    ASSERT_TRUE(made) << "the scripting module registers the class \"Script\"";
}

} // namespace
