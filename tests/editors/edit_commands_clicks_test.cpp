// Insert, Edit and Delete of the on-air window as a person uses them, on a
// real X server: every click goes through the server (XTest) as the mouse's
// would, and the program handles it from the server's events. Offscreen
// there is no server to click through, and the test is skipped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>
#include <QToolButton>

#include <ostream>
#include <string>

#include "core/config/configuration.h"
#include "editors/edit_playlist_item_form.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "playout_gui/on_air_fixture.h"
#include "support/window_system.h"

// Xlib's macros clash with the headers above: last.
#include "support/x_mouse.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TFileDialogTyper;
using test::ToolbarButton;
using test::TXMouse;

// Insert, Edit and Delete as the toolbar shows them.
struct TEditCommandStates {
    bool Insert, Edit, Delete;
    bool operator==(const TEditCommandStates&) const = default;
};

void PrintTo(const TEditCommandStates& iStates, std::ostream* oStream) {
    *oStream << "{Insert " << iStates.Insert << ", Edit " << iStates.Edit << ", Delete " << iStates.Delete << "}";
}

class EditCommandsClicksTest : public OnAirFixture {
protected:
};

// Insert, Edit and Delete follow the focused playlist and its selection at
// every change: the list's own rows, a click on a row, the file dialog
// closing, the item dialog closing; ten rounds of insert, insert again, edit
// and delete, by clicks.
TEST_F(EditCommandsClicksTest, InsertEditAndDeleteFollowTheListThroughTenRounds) {
    if (!test::OnXServer()) GTEST_SKIP() << "needs an X server to click through";
    TXMouse mouse;
    ASSERT_TRUE(mouse.Open());
    MakeInstance("[General]\nPlaylistCount=1\n");
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    const std::string tone = SilentWave("tone.wav", 8000);
    ASSERT_TRUE(test::RunWithMainWindow(fInstance, [&](TAutoMainForm& iForm) {
        ASSERT_TRUE(test::WaitUntilExposed(iForm));
        auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms()[0]);
        ASSERT_NE(playlist, nullptr);
        TPlaybackTreeView& view = playlist->View();
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        QToolButton* insert = ToolbarButton(iForm, "tbInsert");
        QToolButton* edit = ToolbarButton(iForm, "tbProperties");
        QToolButton* remove = ToolbarButton(iForm, "tbDelete");
        ASSERT_TRUE(insert && edit && remove);
        ASSERT_TRUE(edit->isVisible());
        const auto states = [&] {
            return TEditCommandStates{insert->isEnabled(), edit->isEnabled(), remove->isEnabled()};
        };
        // The middle of a row, scrolled into sight first as a person would.
        const auto rowCentre = [&](int iRow) {
            const QModelIndex row = view.model()->index(iRow, 1);
            view.scrollTo(row);
            EXPECT_TRUE(RunGuiUntilIdle());
            return view.visualRect(row).center();
        };
        // The Insert button's own part, left of its arrow.
        const QPoint onInsert(insert->width() / 3, insert->height() / 2);
        const auto insertTone = [&] {
            const int before = control->GetCount();
            TFileDialogTyper typer(tone);
            mouse.Click(*insert, onInsert);
            EXPECT_EQ(typer.Answered, 1);
            EXPECT_EQ(control->GetCount(), before + 1);
        };

        EXPECT_EQ(states(), (TEditCommandStates{false, false, false}));
        // A person's first click brings the window the keyboard focus (the
        // window manager's part; there is none on the test's server), and a
        // click into a window not yet active only marks where its focus goes.
        iForm.activateWindow();
        ASSERT_TRUE(test::WaitUntilActive(iForm));
        // A click into the empty list: only Insert has something to act on.
        mouse.Click(*view.viewport(), QPoint(20, view.viewport()->height() - 10));
        EXPECT_EQ(states(), (TEditCommandStates{true, false, false}));

        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            insertTone();
            // The list kept the focus the dialog had borrowed.
            EXPECT_TRUE(states().Insert);
            mouse.Click(*view.viewport(), rowCentre(round));
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            insertTone();
            mouse.Click(*view.viewport(), rowCentre(round + 1));
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            // Edit opens the item dialog of the focused row; Cancel closes it.
            mouse.Click(*edit, edit->rect().center());
            ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
            TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::OpenDialogs().front();
            EXPECT_EQ(dialog->Item().Get(), control->GetItem(round + 1).Get());
            ASSERT_TRUE(test::WaitUntilExposed(*dialog));
            mouse.Click(*dialog->CancelButton(), dialog->CancelButton()->rect().center());
            EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            // Delete takes the selected row and leaves round + 1 rows.
            mouse.Click(*remove, remove->rect().center());
            EXPECT_EQ(control->GetCount(), round + 1);
            EXPECT_TRUE(states().Insert);
        }
    }));
    ASSERT_TRUE(RunGuiUntilIdle());
}

} // namespace
} // namespace korvandi
