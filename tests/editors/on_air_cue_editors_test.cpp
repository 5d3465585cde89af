/*
 * Runs the on-air program's main window and checks that waveforms and graphical cue editors follow
 * the items in its players, playlists and dialogs. Each test creates an instance from
 * configuration text and passes its checks to WithMainWindow, which runs them while the window is
 * up. Commands are given through the playback controls or by mouse clicks, and RunGuiUntilIdle
 * must follow before the widgets are read, as they catch up through the event loop. Editor and
 * dialog pointers are fetched again after a change that may have freed them.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <QTabWidget>
#include <QtTest/QTest>

#include <memory>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/item_dialogs.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/graphical_cue_editor.h"
#include "editors/tag_files_form.h"
#include "editors/item_property_pages.h"
#include "editors/waveform_display.h"
#include "gui/gui_categories.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/player_form.h"
#include "playout/playback_engine.h"
#include "playout_gui/on_air_fixture.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;

class OnAirCueEditorsTest : public OnAirFixture {
protected:
    // iSeconds of a quiet tone as a WAVE file in the data folder.
    std::string Wave(const std::string& iName, int iSeconds = 4) {
        // The sample's sign flips every 20 samples, so one period is 40 samples and the result is
        // a 200 Hz square wave at a quarter of full scale. Four seconds at 8000 Hz mono make 32000
        // samples.
        const std::string path = fData.Path() + iName;
        TWaveWriter writer(path, {8000, 1}, TWaveSampleFormat::Int16);
        std::vector<float> samples(static_cast<size_t>(iSeconds) * 8000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 20) % 2 ? 0.25f : -0.25f;
        writer.Write(samples.data(), samples.size());
        // Closed before the path is returned, so the file is complete when the factory or a player
        // opens it.
        writer.Close();
        return path;
    }
    // Runs iChecks once the program's start has shown the on-air window.
    void WithMainWindow(const std::function<void(TAutoMainForm&)>& iChecks) {
        fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
        // Failed assertions inside iChecks leave that lambda alone, so the program still gets to
        // close its window and the remaining events are drained.
        ASSERT_TRUE(test::RunWithMainWindow(fInstance, iChecks));
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // Gives null both when no dialog is open and when several are, so a caller's null check also
    // catches an unexpected second dialog.
    static TEditPlaylistItemForm* OnlyDialog() {
        const auto dialogs = TEditPlaylistItemForm::OpenDialogs();
        return dialogs.size() == 1 ? dialogs.front() : nullptr;
    }
};

// The player windows show the loaded item's waveform; pre-listening opens
// the graphical cue editor beside the player, and a row's icon opens the
// item dialog whose "Cue Editor" page holds it too.
TEST_F(OnAirCueEditorsTest, PlayerWaveformPFLCueEditorAndRowIconPreListening) {
    MakeInstance("[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=2\n");
    const TRef<IPlaylistItem> item =
        fInstance->GetFactory()->CreatePlaylistItemFromFile(Wave("tone.wav"), TFileImportTasks{fitDuration});
    // The text cue editor, then the graphical one the "Graphical Cueing" module brings.
    std::vector<std::string> editors;
    for (const TRef<IFactoryClass>& cls : fInstance->GetFactory()->GetClasses(kCueEditorCategory))
        editors.push_back(cls->GetClassID());
    // The vectors are compared element by element, so the order of registration counts and not
    // just the presence of both classes.
    EXPECT_EQ(editors, (std::vector<std::string>{"TTextCueEditorForm", "TGraphicalCueEditorForm"}));
    WithMainWindow([&](TAutoMainForm& iForm) {
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        control->Add(item);
        ASSERT_TRUE(RunGuiUntilIdle());
        auto* player = qobject_cast<TBasePlayerForm*>(iForm.PlayerForms()[0][0]);
        ASSERT_NE(player, nullptr);
        const TRef<IPlayerControl> playerControl = control->GetPlayer(0);
        // Adding to the playlist is enough: player 0 takes the first item by itself once the event
        // loop has run. Later comparisons use this same object's identity.
        ASSERT_EQ(playerControl->GetItem().Get(), item.Get());

        // The waveform pane shows the loaded item and counts in the window's height.
        ASSERT_NE(player->WaveformView(), nullptr);
        EXPECT_TRUE(player->WaveformPane()->isVisible());
        auto* display = dynamic_cast<TWaveformDisplay*>(player->WaveformView());
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->GetItem().Get(), item.Get());
        EXPECT_GE(display->height(), 40);
        // Only woVisible is taken out of the set, so the other waveform options keep their values.
        // Hiding the pane also makes the display let go of its item, and showing it again must
        // bring the item back without a reload.
        player->SetWaveformOptions(player->GetWaveformOptions() - TWaveformOptions{woVisible});
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_FALSE(player->WaveformPane()->isVisible());
        EXPECT_EQ(display->GetItem().Get(), nullptr);
        player->SetWaveformOptions(player->GetWaveformOptions() | TWaveformOptions{woVisible});
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(display->GetItem().Get(), item.Get());
        test::SaveScreenshot(iForm, "main_window_player_waveform");

        // PFL on opens the graphical cue editor on the PFL output; off frees it and keeps its height.
        playerControl->SetPFL(true);
        ASSERT_TRUE(RunGuiUntilIdle());
        auto* editor = qobject_cast<TGraphicalCueEditorForm*>(player->CueEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->windowTitle().toStdString(), "PFL Cue Editor");
        EXPECT_EQ(editor->Item().Get(), item.Get());
        // The editor is tied to the player's own pre-listening source, so what it controls is the
        // PFL output and not the on-air one.
        EXPECT_EQ(editor->SourceControl().Get(), playerControl->GetPFLSourceControl().Get());
        EXPECT_EQ(editor->Display()->GetItem().Get(), item.Get());
        test::SaveScreenshot(*editor, "pfl_graphical_cue_editor");
        // The height is followed through a whole cycle: 530 is set here, written to the
        // configuration when PFL goes off, and applied to the new editor when PFL comes on again.
        // The old pointer must not be used after that point, as the editor is freed.
        editor->resize(editor->width(), 530);
        playerControl->SetPFL(false);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(player->CueEditor(), nullptr);
        // The fallback of 0 differs from the expected height, so a value that was never stored
        // cannot pass.
        EXPECT_EQ(fInstance->GetConfig()->ReadInteger("preferences", "CueEditor", "Height", 0), 530);
        // Closing the editor ends the pre-listening.
        playerControl->SetPFL(true);
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_NE(player->CueEditor(), nullptr);
        EXPECT_EQ(player->CueEditor()->height(), 530);
        player->CueEditor()->close();
        ASSERT_TRUE(RunGuiUntilIdle());
        // The link works in both directions: switching PFL off frees the editor, and closing the
        // editor switches PFL off.
        EXPECT_FALSE(playerControl->GetPFL());
        EXPECT_EQ(player->CueEditor(), nullptr);

        // A click on the row's icon opens the pre-listening dialog, a second closes it.
        auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms()[0]);
        ASSERT_NE(playlist, nullptr);
        TPlaybackTreeView& view = playlist->View();
        TListTreeNode* node = view.FindNodeOfItem(item);
        ASSERT_NE(node, nullptr);
        const QRect row = view.visualRect(view.Model().IndexOf(node));
        const QRect icon = view.DataOf(node).IconRect;
        ASSERT_FALSE(icon.isEmpty());
        // IconRect's vertical position is relative to its row, so the row's top is added, while
        // its horizontal position is already in viewport coordinates. For a row at 40 and an icon
        // centred at 10, the click lands at y = 50.
        const QPoint onIcon(icon.center().x(), row.top() + icon.center().y());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onIcon);
        ASSERT_TRUE(RunGuiUntilIdle());
        TEditPlaylistItemForm* dialog = OnlyDialog();
        ASSERT_NE(dialog, nullptr);
        TCueEditorEditPlaylistItemPageForm* page = nullptr;
        for (TBaseEditPlaylistItemPageForm* each : dialog->Pages())
            if (auto* found = dynamic_cast<TCueEditorEditPlaylistItemPageForm*>(each)) page = found;
        ASSERT_NE(page, nullptr);
        auto* hosted = qobject_cast<TGraphicalCueEditorForm*>(page->Editor());
        ASSERT_NE(hosted, nullptr);
        // The hosted editor works on the dialog's working item, not on the playlist's item
        // directly.
        EXPECT_EQ(hosted->Item().Get(), dialog->WorkingItem().Get());
        dialog->PageControl()->setCurrentWidget(page);
        ASSERT_TRUE(RunGuiUntilIdle());
        test::SaveScreenshot(*dialog, "item_dialog_graphical_cue_editor");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onIcon);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 0u);
        // Beside the icon the click opens nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(icon.right() + 40, onIcon.y()));
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 0u);
    });
}

// A fade-out close before the cue-out: their labels and times move apart in
// the item dialog's cue editor and in the tagging tool, in a window of its
// own size and in one as large as the screen.
TEST_F(OnAirCueEditorsTest, CloseMarkersKeepTheirLabelsApartInTheDialogAndTheTaggingTool) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    const TRef<IPlaylistItem> item =
        fInstance->GetFactory()->CreatePlaylistItemFromFile(Wave("close.wav", 95), TFileImportTasks{fitDuration});
    // The markers are 2.399 seconds apart in a 95 second file, about 2.5 percent of its length. On
    // a display 1000 pixels wide showing the whole file that is some 25 pixels, too little for two
    // labels with times side by side unless they are moved. The file has to be longer than 90
    // seconds for both positions to lie inside it.
    item->SetCuePosition(ptFadeOut, 87.601);
    item->SetCuePosition(ptCueOut, 90.0);
    const auto shoot = [](QWidget& iWindow, const std::string& iName) {
        // The event loop runs before each picture so that layout and painting have settled, and
        // again after the resize, since the labels are placed for the new width.
        ASSERT_TRUE(RunGuiUntilIdle());
        test::SaveScreenshot(iWindow, iName);
        iWindow.showMaximized();
        // Without a window manager (Xvfb) nothing maximises it: it takes the
        // screen's size itself.
        iWindow.setGeometry(iWindow.screen()->availableGeometry());
        ASSERT_TRUE(RunGuiUntilIdle());
        test::SaveScreenshot(iWindow, iName + "_maximized");
    };
    // Returns a bool instead of asserting, because a fatal assertion needs a function returning
    // void; the callers assert on the result. It is true only if the page exists and its editor is
    // the graphical one, with the page already brought to the front.
    const auto showCuePage = [](TEditPlaylistItemForm& iDialog) {
        for (TBaseEditPlaylistItemPageForm* page : iDialog.Pages())
            if (auto* cue = dynamic_cast<TCueEditorEditPlaylistItemPageForm*>(page)) {
                iDialog.PageControl()->setCurrentWidget(cue);
                return qobject_cast<TGraphicalCueEditorForm*>(cue->Editor()) != nullptr;
            }
        return false;
    };
    WithMainWindow([&](TAutoMainForm& iForm) {
        ShowItemProperties(&iForm, fInstance, item, nullptr);
        ASSERT_TRUE(RunGuiUntilIdle());
        TEditPlaylistItemForm* dialog = OnlyDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(showCuePage(*dialog));
        shoot(*dialog, "item_dialog_close_markers");
        // The item dialog is closed before the tagging tool opens the same item in a dialog of its
        // own.
        dialog->CancelButton()->click();
        ASSERT_TRUE(RunGuiUntilIdle());

        TTagFilesForm tagging(fInstance);
        tagging.show();
        const TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        playlist->Add(item);
        tagging.OpenPlaylist(playlist);
        ASSERT_TRUE(RunGuiUntilIdle());
        // The tool has its item dialog only after the playlist has been opened and the event loop
        // has run, so it is checked before use.
        ASSERT_NE(tagging.Dialog(), nullptr);
        ASSERT_TRUE(showCuePage(*tagging.Dialog()));
        shoot(tagging, "tagging_tool_close_markers");
    });
}

// A player whose load fails shows the failure, not the waveform of the item
// it held before.
TEST_F(OnAirCueEditorsTest, APlayerThatCannotLoadShowsNoWaveformOfItsFormerItem) {
    MakeInstance("[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=1\n");
    const std::string missing = fData.Path() + "missing.wav";
    WithMainWindow([&](TAutoMainForm& iForm) {
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        const TRef<IPlayerControl> player = control->GetPlayer(0);
        auto* window = qobject_cast<TBasePlayerForm*>(iForm.PlayerForms()[0][0]);
        ASSERT_NE(window, nullptr);
        auto* display = dynamic_cast<TWaveformDisplay*>(window->WaveformView());
        ASSERT_NE(display, nullptr);
        control->Add(fInstance->GetFactory()->CreatePlaylistItemFromFile(Wave("tone.wav"),
                                                                          TFileImportTasks{fitDuration}));
        ASSERT_TRUE(RunGuiUntilIdle());
        // The good load comes first on purpose: the display must really hold a waveform, otherwise
        // its being empty after the failure would prove nothing.
        ASSERT_EQ(player->GetState(), psLoaded);
        EXPECT_EQ(display->GetItem().Get(), player->GetItem().Get());

        // No file was written under this name, and no import tasks are requested, so the item can
        // be created and the failure is left to the player's load.
        const TRef<IPlaylistItem> bad = fInstance->GetFactory()->CreatePlaylistItemFromFile(missing, {});
        control->Add(bad);
        // The player is told to open the item directly, because it still holds the first one and
        // adding to the playlist does not by itself replace that.
        player->Open(bad, nullptr);
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(player->GetState(), psError);
        // The message is searched rather than compared whole: it has to contain the quoted path
        // and the system's reason, whatever text surrounds them. On a mismatch the full message is
        // printed.
        EXPECT_NE(player->GetErrorMessage().find("\"" + missing + "\": No such file or directory"), std::string::npos)
            << player->GetErrorMessage();
        EXPECT_EQ(display->GetItem().Get(), nullptr);
        test::SaveScreenshot(*window, "player_failed_load");
    });
}

} // namespace
} // namespace korvandi
