// What the database program's main window decides without a window: the
// command rights by user level and window state, the status texts, the
// caption and the connections it offers at start.

#include <gtest/gtest.h>

#include "core/base/date_time_format.h"
#include "database/music_db_fixture.h"
#include "dbadmin/db_main_commands.h"

namespace korvandi::test {
namespace {

// Turns a command set into one line of names in enum order, so that a whole set of rights can be
// compared and read as a single string. An empty set gives an empty string.
std::string Enabled(const TDBMainState& iState) {
    // The position in this table is the value of the command. A command added to or moved in
    // TDBMainCommand needs the same change here; with too few names the loop below would read past
    // the end.
    static const char* const kNames[] = {
        "NewFolder", "DeleteItem", "DeleteFolder", "NewItem",    "Synchronize",     "Previous",
        "Next",      "GoTo",       "Save",         "Clear",      "Insert",          "Import",
        "Generate",  "Export",     "Listen",       "ExportView", "ExportSelection", "Views"};
    std::string result;
    const TDBMainCommands commands = EnabledCommands(iState);
    for (int i = 0; i < EnumCount<TDBMainCommand>; ++i)
        if (commands.Contains(static_cast<TDBMainCommand>(i)))
            result += std::string(result.empty() ? "" : " ") + kNames[i];
    return result;
}

// Each case changes a few fields of a common base state and compares the complete set of commands,
// so a command that appears by mistake fails the test just as a missing one does.
TEST(DBMainCommands, RightsFollowTheUserLevelAndWhatTheWindowShows) {
    TDBMainState base;
    base.Connected = true;
    // A modified slot with a playlist that is not empty leaves Save and Clear to depend on the
    // user level alone, except where a case changes these fields.
    base.SlotModified = true;
    base.CurrentPlaylistEmpty = false;
    // Works on a copy of the base state, so the changes of one case do not leak into the next.
    const auto with = [&](auto iChange) {
        TDBMainState state = base;
        iChange(state);
        return Enabled(state);
    };
    const struct {
        const char* Name;
        std::string Result;
        std::string Expected;
    } cases[] = {
        {"not connected: nothing", with([](TDBMainState& s) {
             // The highest level is used on purpose: without a connection even Previous and Next
             // are off.
             s.Connected = false;
             s.Level = ulAdmin;
         }),
         ""},
        {"read only: moving and exporting only", with([](TDBMainState& s) { s.Level = ulReadOnly; }),
         "Previous Next GoTo Export Views"},
        {"studio: still no playlist editing", with([](TDBMainState& s) { s.Level = ulStudio; }),
         "Previous Next GoTo Export Views"},
        {"DJ: save, clear, insert, import, generate", with([](TDBMainState& s) { s.Level = ulDJ; }),
         "Previous Next GoTo Save Clear Insert Import Generate Export Views"},
        {"DJ with an unchanged, empty playlist", with([](TDBMainState& s) {
             s.Level = ulDJ;
             // Save needs a change and Clear needs content, so both go, while Insert, Import and
             // Generate stay because they can fill an empty playlist.
             s.SlotModified = false;
             s.CurrentPlaylistEmpty = true;
         }),
         "Previous Next GoTo Insert Import Generate Export Views"},
        {"folder manager on a folder without sub-folders, browser focused", with([](TDBMainState& s) {
             // At this level folders can be created and deleted, but NewItem and Synchronize are
             // still missing; they appear for the manager and admin cases below.
             s.Level = ulFolderManager;
             s.CurrentNode = ntFolder;
             s.BrowserFocused = s.BrowserHasFocusedNode = true;
         }),
         "NewFolder DeleteFolder Previous Next GoTo Save Clear Insert Import Generate Export ExportView "
         "Views"},
        {"a folder whose sub-folders are shown cannot be deleted", with([](TDBMainState& s) {
             s.Level = ulAdmin;
             s.CurrentNode = ntFolder;
             // Only DeleteFolder falls away through the children; the admin level would otherwise
             // allow it on a focused folder.
             s.BrowserFocused = s.BrowserHasFocusedNode = s.FocusedNodeHasChildren = true;
         }),
         "NewFolder NewItem Synchronize Previous Next GoTo Save Clear Insert Import Generate Export "
         "ExportView Views"},
        {"manager on Unsorted with a focused, selected item row", with([](TDBMainState& s) {
             s.Level = ulManager;
             s.CurrentNode = ntUnsorted;
             s.BrowserHasFocusedNode = true;
             // The item list has the focus here, not the browser. Its focused row brings
             // DeleteItem and Listen, its selection ExportSelection.
             s.ItemListFocused = s.ItemListHasFocusedRow = s.ItemListHasSelection = true;
         }),
         "DeleteItem NewItem Synchronize Previous Next GoTo Save Clear Insert Import Generate Export Listen "
         "ExportView ExportSelection Views"},
        {"the folders root takes new folders, not new items", with([](TDBMainState& s) {
             s.Level = ulAdmin;
             // Nothing has the focus in this state, which is why ExportView is missing too.
             s.CurrentNode = ntFolderRoot;
         }),
         "NewFolder Synchronize Previous Next GoTo Save Clear Insert Import Generate Export Views"},
        {"pre-listening from the playlist view", with([](TDBMainState& s) {
             s.Level = ulReadOnly;
             // Listen depends on a focused row and not on the level, so a read-only user has it as
             // well.
             s.PlaylistViewFocused = s.PlaylistViewHasFocusedRow = true;
         }),
         "Previous Next GoTo Export Listen Views"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Result, c.Expected) << c.Name;
}

TEST(DBMainCommands, StatusTextsCaptionAndSlots) {
    EXPECT_EQ(LibraryStatusText(30000, 0, 0), "30000 items");
    // 3725 seconds are 3600 + 120 + 5, which gives 01:02:05. Once items are selected, their count
    // takes the place of the library's.
    EXPECT_EQ(LibraryStatusText(12, 2, 3725), "2 items selected, 01:02:05");
    EXPECT_EQ(PlaylistStatusText(14, 3540, 0, 0), "14 items, total 00:59:00");
    // The 200 seconds of the selection show as 00:03:20, and the total of the whole playlist stays
    // behind them.
    EXPECT_EQ(PlaylistStatusText(14, 3540, 3, 200), "3 items selected, 00:03:20, total 00:59:00");
    // With 1 as the second argument the last name is left out; with 2 it is appended.
    EXPECT_EQ(MainWindowCaption("Music", 1, "Default"), "KorvandiDB - Music");
    EXPECT_EQ(MainWindowCaption("Music", 2, "Second"), "KorvandiDB - Music - Second");
    // Midnight reached by adding hours lands exactly on the day.
    const TDateTime day = *TryEncodeDateTime(2026, 12, 14);
    // 1/24 has no exact binary form, so taking an hour away and adding it again may miss the day
    // by a tiny fraction. NormalizedSlot has to remove that, since the check compares exactly.
    TDateTime slot = day - 1.0 / 24;
    slot += 1.0 / 24;
    EXPECT_EQ(NormalizedSlot(slot), day);
    // A slot that is already on the hour comes back unchanged, to the last bit.
    EXPECT_EQ(NormalizedSlot(day - 1.0 / 24), day - 1.0 / 24);
}

class DBStartTest : public MusicDBFixture {};

// Starts with two configured files, one of them switched off, and then adds a server connection by
// hand to see when a login becomes necessary.
TEST_F(DBStartTest, EnabledMusicDatabasesAreOfferedAndOnlyOneLocalOneConnectsDirectly) {
    IConfiguration& config = *fInstance->GetConfig();
    const std::string first = CreateDatabaseFile("first.db");
    config.WriteString("database", "Database0", "Type", "KorvandiDBLite");
    config.WriteString("database", "Database0", "Filename", first);
    config.WriteString("database", "Database0", "DatabaseID", kTestDatabaseID);
    config.WriteString("database", "Database1", "Type", "KorvandiDBLite");
    config.WriteString("database", "Database1", "Filename", first);
    // A disabled entry is still loaded and counted in the list; it is LoginCandidates that leaves
    // it out.
    config.WriteString("database", "Database1", "Enabled", "off");
    TRef<IDatabaseList> databases = fInstance->GetDatabases();
    databases->LoadConfig("database", "Database%d");
    ASSERT_EQ(databases->GetCount(), 2);
    std::vector<TRef<IKorvandiDB>> candidates = LoginCandidates(*databases);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_TRUE(ConnectsWithoutLogin(candidates));
    EXPECT_FALSE(IsServerConnection(*candidates[0]));
    ConnectCandidate(*candidates[0], "", "");
    // The state is checked without any waiting, so ConnectCandidate must have finished connecting
    // when it returns.
    EXPECT_EQ(candidates[0]->GetState(), dsConnected);

    TRef<TKorvandiDBProPG> server = CreateObject<TKorvandiDBProPG>(fInstance);
    candidates.push_back(TRef<IKorvandiDB>(server));
    // With two candidates somebody has to choose, even though one of them is a local file.
    EXPECT_FALSE(ConnectsWithoutLogin(candidates));
    EXPECT_TRUE(IsServerConnection(*server));
    // A server on its own also connects directly, until the management login is switched on.
    EXPECT_TRUE(ConnectsWithoutLogin({TRef<IKorvandiDB>(server)}));
    server->SetManagementLogin(true);
    EXPECT_FALSE(ConnectsWithoutLogin({TRef<IKorvandiDB>(server)}));
    // An empty list has nothing to connect to and must not be taken for a single candidate.
    EXPECT_FALSE(ConnectsWithoutLogin({}));
    databases->Clear();
}

} // namespace
} // namespace korvandi::test
