/*
 * Runs the mix editor inside a real on-air window built over the fixture's instance. The test
 * drives it first through the window's toolbar action, then through text commands to the remote
 * controller, and reads the result back from the editor form. Posted work is drained between most
 * steps, since later checks depend on what it leaves behind.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <string>
#include <vector>

#include "core/config/remote_controller.h"
#include "editors/mix_editor_form.h"
#include "editors/multi_waveform_editor.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_control.h"
#include "playout/playback_engine.h"
#include "playout_gui/on_air_fixture.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;

class MixEditorOnAir : public OnAirFixture {
protected:
    // The window is destroyed here in the body, not left to member destruction, so that the final
    // idle run can process what its teardown posted while the base fixture still exists.
    ~MixEditorOnAir() override {
        if (fForm) fForm->hide();
        fForm.reset();
        RunGuiUntilIdle();
    }

    std::unique_ptr<TAutoMainForm> fForm;
};

// The on-air window's toolbar entry shows and hides the mix editor, and the
// playlist view's command hands it the items around the focused row.
TEST_F(MixEditorOnAir, ToolbarEntryAndViewCommandOpenTheMixEditor) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    fForm->show();
    ASSERT_TRUE(RunGuiUntilIdle());
    const TRef<IPlaybackControl> control = fForm->Engine()->GetPlaybackControl(0);
    control->InsertFile(0, SilentWave("a.wav", 8000));
    control->InsertFile(1, SilentWave("b.wav", 8000));
    ASSERT_TRUE(RunGuiUntilIdle());

    QAction* entry = fForm->Command("acMixEditor");
    ASSERT_TRUE(entry->isVisible());
    EXPECT_TRUE(fForm->Command("tbMixEditor")->isVisible());
    // The editor form does not exist until the entry is first triggered.
    EXPECT_EQ(fForm->MixEditor(), nullptr);
    entry->trigger();
    ASSERT_TRUE(RunGuiUntilIdle());
    auto* editor = qobject_cast<TMixEditorForm*>(fForm->MixEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle().toStdString(), "Mix Editor");
    EXPECT_TRUE(entry->isChecked());
    // Closing only hides the form, so the editor pointer stays usable for the checks below.
    entry->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(entry->isChecked());

    // "PLAYLIST 1 MIXEDITOR SELECTION" with the first row selected.
    auto& view = static_cast<TPlaybackForm*>(fForm->PlaylistForms()[0])->View();
    view.selectionModel()->select(view.Model().index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Playlists count from 1 in commands but from 0 in code: PLAYLIST 1 is GetPlaybackControl(0).
    fInstance->GetRemoteController()->ExecuteCommand("PLAYLIST 1 MIXEDITOR SELECTION");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(editor->isVisible());
    ASSERT_NE(editor->GetPlaylist(), nullptr);
    // The playlist holds two items, so a count of 1 proves that only the selected row was passed
    // on.
    EXPECT_EQ(editor->Editor()->GetCount(), 1);
    // Compares pointers: the editor works on the playlist's own item, not a copy.
    EXPECT_EQ(editor->Editor()->Info(0).Item.Get(), control->GetItem(0).Get());
    // The editor's own commands reach it through the remote controller.
    fInstance->GetRemoteController()->ExecuteCommand("MIXEDITOR CLOSE");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(editor->isVisible());
}

} // namespace
} // namespace korvandi
