/*
 * Checks that the program's instance creates the core GUI module and that the module's command
 * list matches the configured playlists and players. Each test writes a main configuration into a
 * temporary folder, builds a real instance over it and picks the module out of the instance's
 * list. The command list is then checked by counts per prefix, by position and by its presence in
 * the instance's combined list. An instance has to be finalized and released before the next one
 * is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/module.h"
#include "gui/core_gui_module.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

std::vector<std::string> Lines(IStrings& iList) {
    std::vector<std::string> result;
    for (int i = 0; i < iList.GetCount(); ++i)
        result.push_back(iList.GetItem(i));
    return result;
}

// Looking backwards from position 0 can match only at the very start, so this counts the lines
// that begin with the prefix.
size_t CountStarting(const std::vector<std::string>& iLines, const std::string& iPrefix) {
    return static_cast<size_t>(std::count_if(iLines.begin(), iLines.end(), [&](const std::string& iLine) {
        return iLine.rfind(iPrefix, 0) == 0;
    }));
}

// The program's instance over a data folder whose main configuration gives
// the engine's shape.
class CoreGUIModuleTest : public testing::Test {
protected:
    // Writes the configuration before creating the instance, which takes its shape from it. The
    // IDs are noted in list order for the test of the module order; they are appended, so that
    // order is meaningful after a single call. Returns null if the list holds no core GUI module.
    TRef<IModule> MakeInstanceAndFindModule(const std::string& iMainConfig) {
        fFolder.WriteFile("config/Korvandi.ini", iMainConfig);
        fInstance = TKorvandiInstance::Create(fFolder.Path());
        const TRef<IModuleList> modules = fInstance->GetModules();
        for (int i = 0; i < modules->GetCount(); ++i)
            fModuleIDs.push_back(modules->GetItem(i)->GetID());
        for (int i = 0; i < modules->GetCount(); ++i)
            if (dynamic_cast<TCoreGUIModule*>(modules->GetItem(i).Get())) return modules->GetItem(i);
        return nullptr;
    }
    // Also called by a test between its cases. The check at the top covers the first of them, when
    // there is no instance yet. Finalize comes before the reference is given up to Release.
    void TearDown() override {
        if (!fInstance) return;
        fInstance->Finalize();
        TInstanceData::Release(std::move(fInstance));
    }

    // Declared before the instance and so destroyed after it: the data folder outlasts the object
    // that uses it.
    test::TTempFolder fFolder;
    TRef<TKorvandiInstance> fInstance;
    std::vector<std::string> fModuleIDs;
};

// The program's assembly supplies the module; the instance makes it right
// after the core module, the first of the product's order that exists here.
TEST_F(CoreGUIModuleTest, IsMadeByTheProgramsAssemblyAfterTheCoreModule) {
    const TRef<IModule> module = MakeInstanceAndFindModule("");
    ASSERT_TRUE(module);
    // Stops the test here if there are too few modules, as the next lines index the first two.
    ASSERT_GE(fModuleIDs.size(), 2u);
    EXPECT_EQ(fModuleIDs[0], "Core");
    EXPECT_EQ(fModuleIDs[1], "CoreGUI");
    EXPECT_EQ(module->GetID(), "CoreGUI");
    EXPECT_EQ(module->GetDescription(), "Korvandi Core GUI Module");
    EXPECT_EQ(module->GetVersion(), "built-in");
}

TEST_F(CoreGUIModuleTest, CommandListFollowsTheEnginesPlaylistsAndPlayers) {
    const struct {
        const char* Config;
        size_t Playlists, Players;
    } cases[] = {
        {"[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=3\n[Playlist1]\nPlayerCount=3\n", 2, 6},
        // The engine's default shape: one playlist of two players.
        {"", 1, 2},
        {"[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=0\n[Playlist1]\nPlayerCount=1\n", 2, 1},
        {"[General]\nPlaylistCount=0\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config);
        // Clears away the previous case's instance, so that the new configuration is read by a new
        // one.
        TearDown();
        const TRef<IModule> module = MakeInstanceAndFindModule(c.Config);
        ASSERT_TRUE(module);
        const std::vector<std::string> lines = Lines(*module->GetCommandList());
        // A playlist has 27 display options and 4 progress bar options, with the three lines ON,
        // OFF and ON/OFF for each: 81 + 12 = 93.
        EXPECT_EQ(CountStarting(lines, "PLAYLIST "), c.Playlists * (27 * 3 + 4 * 3));
        // A player has LOAD and three EXTRAPFL lines, then 12 display and 4 progress bar options
        // of three lines each: 4 + 36 + 12 = 52.
        EXPECT_EQ(CountStarting(lines, "PLAYER "), c.Players * (4 + 12 * 3 + 4 * 3));
        EXPECT_EQ(CountStarting(lines, "BROWSER "), 10u);
        // The total shows that there are no lines besides the three kinds counted above. For two
        // playlists and six players it is 186 + 312 + 10 = 508; with no playlists just the 10
        // browser lines remain.
        EXPECT_EQ(lines.size(), c.Playlists * 93 + c.Players * 52 + 10);
        // The browser commands appear once, at the end, however many playlists and players there
        // are.
        const std::vector<std::string> browser(lines.end() - 10, lines.end());
        EXPECT_EQ(browser, (std::vector<std::string>{
                               "BROWSER FOCUS", "BROWSER PREVIOUS", "BROWSER NEXT", "BROWSER CURSOR UP",
                               "BROWSER CURSOR DOWN", "BROWSER CURSOR LEFT", "BROWSER CURSOR RIGHT",
                               "BROWSER SELECT", "BROWSER DESELECT", "BROWSER TOGGLE SELECT"}));
    }
}

// Two playlists of three players: each playlist's options, then its players',
// each player's own in the order LOAD, EXTRAPFL, display options, progress bar.
TEST_F(CoreGUIModuleTest, CommandListOrder) {
    const TRef<IModule> module = MakeInstanceAndFindModule(
        "[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=3\n[Playlist1]\nPlayerCount=3\n");
    ASSERT_TRUE(module);
    const std::vector<std::string> lines = Lines(*module->GetCommandList());
    // The positions below hold only for this length, 2 * 93 + 6 * 52 + 10, so a different one ends
    // the test.
    ASSERT_EQ(lines.size(), 508u);
    const std::vector<std::string> playlistStart(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(playlistStart, (std::vector<std::string>{
                                 "PLAYLIST 1 GUIOPTION ColumnHeaders ON",
                                 "PLAYLIST 1 GUIOPTION ColumnHeaders OFF",
                                 "PLAYLIST 1 GUIOPTION ColumnHeaders ON/OFF",
                                 "PLAYLIST 1 GUIOPTION Extended ON",
                                 "PLAYLIST 1 GUIOPTION Extended OFF",
                                 "PLAYLIST 1 GUIOPTION Extended ON/OFF",
                                 "PLAYLIST 1 GUIOPTION SwapArtistTitle ON",
                             }));
    EXPECT_EQ(lines[78], "PLAYLIST 1 GUIOPTION ExpandContainers ON");
    EXPECT_EQ(lines[81], "PLAYLIST 1 PROGRESSBAR Enabled ON");
    EXPECT_EQ(lines[92], "PLAYLIST 1 PROGRESSBAR NearestRamp ON/OFF");
    const std::vector<std::string> playerStart(lines.begin() + 93, lines.begin() + 98);
    EXPECT_EQ(playerStart, (std::vector<std::string>{"PLAYER 1-1 LOAD", "PLAYER 1-1 EXTRAPFL ON",
                                                     "PLAYER 1-1 EXTRAPFL OFF", "PLAYER 1-1 EXTRAPFL ON/OFF",
                                                     "PLAYER 1-1 GUIOPTION TruncateTime ON"}));
    // Four lines of its own and 36 for the display options put the player's last display line at
    // offset 39.
    EXPECT_EQ(lines[93 + 39], "PLAYER 1-1 GUIOPTION TransparentButtons ON/OFF");
    EXPECT_EQ(lines[93 + 40], "PLAYER 1-1 PROGRESSBAR Enabled ON");
    EXPECT_EQ(lines[93 + 52], "PLAYER 1-2 LOAD");
    EXPECT_EQ(lines[93 + 3 * 52], "PLAYLIST 2 GUIOPTION ColumnHeaders ON");
    // The last player line: 508 lines less the 10 for the browser leave 498, the last of them at
    // 497.
    EXPECT_EQ(lines[497], "PLAYER 2-3 PROGRESSBAR NearestRamp ON/OFF");

    // The instance gathers them with the commands of the core and the other modules.
    const std::vector<std::string> all = Lines(*fInstance->GetCommandList());
    for (const char* line : {"PLAYER 2-3 PROGRESSBAR NearestRamp ON/OFF", "BROWSER TOGGLE SELECT",
                             "PLAYLIST 2 GUIOPTION Underruns OFF"})
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
}

} // namespace
} // namespace korvandi
