// A file that fails to load while its row sits in a player, as a person meets
// it on a real X server: Insert clicked on the toolbar with a 0-byte file
// answered in the file dialog, and a saved playlist opened through the Open
// button's menu after its second file was renamed away, each ten times over.
// The row gets its error badge, the status bar and the system log say why,
// once. Offscreen there is no server to click through, and the test is skipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "core/instance/logger.h"
#include "core/object/factory.h"
#include "core/object/log_entry.h"
#include "on_air_fixture.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/widget_check.h"
#include "support/window_system.h"
// Xlib's macros clash with the headers above: last.
#include "support/x_mouse.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TFileDialogTyper;
using test::TMenuChooser;
using test::ToolbarButton;
using test::TXMouse;

class LoadFailureClicksTest : public OnAirFixture {
protected:
    // The system log's messages that name the item, since entry iFrom.
    std::vector<std::string> LoggedOf(const std::string& iTitle, int iFrom) {
        std::vector<std::string> found;
        const TRef<ILogEntryList> entries = fInstance->GetLogger()->GetEntries();
        for (int i = iFrom; i < entries->GetCount(); ++i)
            if (const std::string text = entries->GetItem(i)->GetMessage();
                text.find("\"" + iTitle + "\"") != std::string::npos)
                found.push_back(text);
        return found;
    }
    int LogCount() { return fInstance->GetLogger()->GetEntries()->GetCount(); }
};

// The row of the playlist's item iIndex: in player iPlayer, which says ERROR,
// with the error badge (the mark the delegate paints it from); the status bar
// and one line of the system log since iLogFrom say why, naming iReason.
void ExpectFailedRow(TAutoMainForm& iForm, TPlaybackTreeView& iView, int iIndex, int iPlayer,
                     const std::string& iReason, const std::vector<std::string>& iLogged) {
    const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
    const TRef<IPlaylistItem> item = control->GetItem(iIndex);
    TListTreeNode* node = iView.FindNodeOfItem(item);
    ASSERT_NE(node, nullptr);
    const TPlaybackNodeData& row = TPlaybackTreeView::DataOf(node);
    EXPECT_EQ(row.PlayerIndex, iPlayer);
    EXPECT_EQ(row.State, psError);
    EXPECT_TRUE(row.Copy.Flags.Contains(pisfPrebufferError));
    EXPECT_EQ(control->GetPlayer(iPlayer)->GetState(), psError);
    EXPECT_NE(control->GetPlayer(iPlayer)->GetErrorMessage().find(iReason), std::string::npos)
        << control->GetPlayer(iPlayer)->GetErrorMessage();
    // Once, whether the player's load or the prebuffer scan failed first.
    ASSERT_EQ(iLogged.size(), 1u) << testing::PrintToString(iLogged);
    EXPECT_NE(iLogged[0].find(iReason), std::string::npos) << iLogged[0];
    const std::string status = iForm.StatusBar()->LogPanel()->text().toStdString();
    EXPECT_TRUE(status.ends_with(": " + iLogged[0])) << status;
}

void ExpectSoundRow(TAutoMainForm& iForm, TPlaybackTreeView& iView, int iIndex) {
    const TRef<IPlaylistItem> item = iForm.Engine()->GetPlaybackControl(0)->GetItem(iIndex);
    TListTreeNode* node = iView.FindNodeOfItem(item);
    ASSERT_NE(node, nullptr);
    const TPlaybackNodeData& row = TPlaybackTreeView::DataOf(node);
    EXPECT_NE(row.State, psError);
    EXPECT_FALSE(row.Copy.Flags.Contains(pisfPrebufferError));
    EXPECT_FALSE(row.Copy.Flags.Contains(pisfError));
}

TEST_F(LoadFailureClicksTest, AFileThatFailsInAPlayerMarksItsRowTenTimesOver) {
    if (!test::OnXServer()) GTEST_SKIP() << "needs an X server to click through";
    TXMouse mouse;
    ASSERT_TRUE(mouse.Open());
    // A fresh data folder: one playlist of two players.
    MakeInstance();
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    const std::string good = SilentWave("good.wav", 8000);
    const std::string after = SilentWave("after.wav", 8000);
    ASSERT_TRUE(test::RunWithMainWindow(fInstance, [&](TAutoMainForm& iForm) {
        ASSERT_TRUE(test::WaitUntilExposed(iForm));
        auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms()[0]);
        ASSERT_NE(playlist, nullptr);
        TPlaybackTreeView& view = playlist->View();
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        ASSERT_EQ(control->GetPlayerCount(), 2);
        QToolButton* insert = ToolbarButton(iForm, "tbInsert");
        QToolButton* open = ToolbarButton(iForm, "tbOpen");
        ASSERT_TRUE(insert && open);
        const auto emptyList = [&] {
            control->Clear();
            ASSERT_TRUE(RunGuiUntilIdle());
            ASSERT_EQ(control->GetCount(), 0);
        };

        // Insert of a 0-byte file into the empty list: it lands in player A.
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            emptyList();
            const std::string file = fData.Path() + "empty" + std::to_string(round) + ".wav";
            std::ofstream(file).close();
            // Clicked on the list first, as a person would, so Insert acts on it.
            mouse.Click(*view.viewport(), QPoint(20, view.viewport()->height() - 10));
            // The window's focus comes with the server's event after the click.
            ASSERT_TRUE(test::detail::RunQtEventsUntil(qApp, [&] { return insert->isEnabled(); }));
            const int logFrom = LogCount();
            {
                TFileDialogTyper typer(file);
                mouse.Click(*insert, QPoint(insert->width() / 3, insert->height() / 2));
                ASSERT_EQ(typer.Answered, 1);
            }
            ASSERT_TRUE(RunGuiUntilIdle());
            ASSERT_EQ(control->GetCount(), 1);
            const std::string title = control->GetItem(0)->GetTitle();
            ExpectFailedRow(iForm, view, 0, 0, "the file is empty", LoggedOf(title, logFrom));
        }
        test::SaveScreenshot(iForm, "load_failure_insert");

        // A saved playlist whose second file was renamed away: it lands in
        // player B, the rows before and after it play.
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            emptyList();
            const std::string gone = SilentWave("gone" + std::to_string(round) + ".wav", 8000);
            const std::string saved = fData.Path() + "saved" + std::to_string(round) + ".kvp";
            for (const std::string& file : {good, gone, after})
                control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(file, TFileImportTasks{fitDuration}));
            control->SaveToFile(saved);
            // The players' loads of the new items end before the list is
            // emptied: a player that loads keeps its item.
            ASSERT_TRUE(RunGuiUntilIdle());
            emptyList();
            std::filesystem::rename(gone, gone + ".renamed");
            const int logFrom = LogCount();
            {
                TMenuChooser chooser(mouse, "Open playlist...");
                TFileDialogTyper typer(saved);
                // The arrow of the Open button opens its menu.
                mouse.Click(*open, QPoint(open->width() - 4, open->height() / 2));
                ASSERT_EQ(chooser.Chosen, 1);
                ASSERT_EQ(typer.Answered, 1);
            }
            ASSERT_TRUE(RunGuiUntilIdle());
            ASSERT_EQ(control->GetCount(), 3);
            ExpectSoundRow(iForm, view, 0);
            EXPECT_EQ(control->GetPlayer(0)->GetState(), psLoaded);
            ExpectFailedRow(iForm, view, 1, 1, "No such file or directory",
                            LoggedOf(control->GetItem(1)->GetTitle(), logFrom));
            ExpectSoundRow(iForm, view, 2);
        }
        test::SaveScreenshot(iForm, "load_failure_player_b");
    }));
    ASSERT_TRUE(RunGuiUntilIdle());
}

} // namespace
} // namespace korvandi
