/*
 * Opens playlists through the real main window and checks that files which cannot play show up as
 * error rows, with the reason in the log. The test prepares one file for each kind of failure,
 * lists them between two good ones, and triggers the menu action with a scripted answer to its
 * file prompt. Once the window is idle it reads the row states from the tree view. A second round
 * does the same with a playlist saved in the program's own format.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "on_air_fixture.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/log_capture.h"
#include "support/unreadable_file.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

class BadFileRowsTest : public OnAirFixture {
protected:
    // The row state the view shows for the playlist's item iIndex.
    static TPlayerState RowState(TPlaybackTreeView& iView, IPlaybackControl& iControl, int iIndex) {
        // A missing node is reported as a failure here, and psEmpty is returned only so that the
        // caller can go on without a null node.
        TListTreeNode* node = iView.FindNodeOfItem(iControl.GetItem(iIndex));
        EXPECT_NE(node, nullptr) << iIndex;
        return node ? iView.DataOf(node).State : psEmpty;
    }
};

// A playlist opened with files that cannot play marks each of their rows as
// an error at once, a missing file's as every other's, and the log says of
// each why beside its name.
TEST_F(BadFileRowsTest, AnOpenedPlaylistMarksEveryUnplayableFileAtOnceAndSaysWhy) {
    MakeInstance("[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=1\n");
    const std::string good = SilentWave("good.wav", 8000);
    const std::string missing = fData.Path() + "missing.wav";
    const std::string empty = fData.Path() + "empty.wav";
    // Opening and closing the stream leaves a file of zero bytes.
    std::ofstream(empty).close();
    const std::string pipe = fData.Path() + "pipe.wav";
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here.
    // It has to be recognised by its type, or the opening would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string corrupt = fData.Path() + "corrupt.wav";
    std::ofstream(corrupt) << "this is not audio at all, only words";
    // Made before the engine's threads, which keep this thread's capabilities.
    test::TUnreadableFile locked(fData.Path() + "locked.wav", std::string(4096, '\0'));
    const std::string list = fData.Path() + "list.m3u";
    // The good file stands first and last, so the last row also shows that five bad files before
    // it do not spoil it. Rows 1 to 5 follow the order written here.
    std::ofstream(list) << good << "\n"
                        << missing << "\n"
                        << empty << "\n"
                        << pipe << "\n"
                        << corrupt << "\n"
                        << locked.Path() << "\n"
                        << good << "\n";

    // The capture starts before the window opens, so that it covers the messages written while the
    // list is loaded.
    test::TSystemLogText log;
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    ASSERT_TRUE(test::RunWithMainWindow(fInstance, [&](TAutoMainForm& iForm) {
        QAction* open = nullptr;
        for (QAction* action : iForm.PopupMenu("mnuOpen")->actions())
            if (action->text() == "Open playlist...") open = action;
        // A failed ASSERT leaves only this lambda, not the whole test body.
        ASSERT_NE(open, nullptr);
        {
            // The scripted answer must be in place when the action is triggered, since the file
            // prompt comes up inside that call.
            TScriptedPrompts prompts;
            prompts.OpenAnswers = {{list}};
            open->trigger();
        }
        ASSERT_TRUE(RunGuiUntilIdle());
        auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms()[0]);
        ASSERT_NE(playlist, nullptr);
        TPlaybackTreeView& view = playlist->View();
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        ASSERT_EQ(control->GetCount(), 7);
        // Nothing has been played up to here, so the marks come from opening the list alone.
        EXPECT_NE(RowState(view, *control, 0), psError);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(RowState(view, *control, i), psError) << i;
        EXPECT_NE(RowState(view, *control, 6), psError);
        test::SaveScreenshot(iForm, "bad_file_rows");

        const std::string text = log.Text();
        // Each expected text joins the quoted path to its reason, so a reason logged for another
        // file cannot satisfy the check.
        for (const std::string& why : {"\"" + missing + "\": No such file or directory",
                                       "\"" + empty + "\": the file is empty",
                                       "\"" + pipe + "\". Not a regular file",
                                       "\"" + corrupt + "\": Invalid data found when processing input",
                                       "\"" + locked.Path() + "\": Permission denied"})
            EXPECT_NE(text.find(why), std::string::npos) << why << "\n" << text;

        // Saved in the program's own format, a file that is gone by the next
        // opening is marked as well.
        const std::string saved = fData.Path() + "saved.kvp";
        const std::string gone = SilentWave("gone.wav", 8000);
        control->Clear();
        // Both items are made while their files still exist, so the saved playlist names two files
        // that were good when they were added.
        control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(good, TFileImportTasks{fitDuration}));
        control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(gone, TFileImportTasks{fitDuration}));
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(control->GetCount(), 2);
        control->SaveToFile(saved);
        // The list is emptied first, so the two rows counted after the opening can only come from
        // the saved file.
        control->Clear();
        ASSERT_TRUE(RunGuiUntilIdle());
        // The file goes after the saving and before the opening, which leaves the second entry
        // pointing at nothing.
        std::filesystem::remove(gone);
        {
            TScriptedPrompts prompts;
            prompts.OpenAnswers = {{saved}};
            open->trigger();
        }
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(control->GetCount(), 2);
        EXPECT_NE(RowState(view, *control, 0), psError);
        EXPECT_EQ(RowState(view, *control, 1), psError);
        test::SaveScreenshot(iForm, "bad_file_rows_saved");
    }));
}

} // namespace
} // namespace korvandi
