// The on-air window as it opens, with the cart wall in it: the playlist keeps
// a useful number of rows and every cart shows its number, title and buttons
// whole, at the window's own size and at the sizes it takes maximised on the
// usual screens. Run under Xvfb as well (scripts/run-tests.sh).

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

#include "core/object/factory.h"
#include "on_air_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/cart_player_form.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/layout_checks.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;

class DefaultLayoutTest : public OnAirFixture {};

// The window's own size (992 x 681, where no window manager maximises it)
// and the sizes it takes maximised on 1280 x 1024 and 1920 x 1080 screens,
// with a wall of one and of three rows. At the own size there is room for
// less than eight rows beside the players whatever the wall does: the wall
// gives way to its compact carts and, with three rows, scrolls them. Walls
// of four and six carts a row leave each cart room for fewer of its eleven
// buttons: it shows those whole and lets the others go.
TEST_F(DefaultLayoutTest, ThePlaylistKeepsItsRowsAndTheCartsShowWhole) {
    const struct {
        int WallColumns, WallRows;
        QSize Size;
        int Rows;
        bool Compact, Scrolls;
        int Buttons;
    } cases[] = {
        {3, 1, {992, 681}, 4, true, false, 9},     {3, 3, {992, 681}, 3, true, true, 9},
        {3, 1, {1280, 990}, 8, false, false, 11},  {3, 3, {1280, 990}, 6, true, false, 11},
        {3, 1, {1920, 1050}, 8, false, false, 11}, {3, 3, {1920, 1050}, 8, true, false, 11},
        {4, 1, {992, 681}, 4, true, false, 6},     {4, 3, {992, 681}, 3, true, true, 6},
        {6, 1, {992, 681}, 4, true, false, 4},     {4, 1, {1920, 1050}, 8, false, false, 11},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.WallColumns) + "x" + std::to_string(c.WallRows) + "_" +
                                 std::to_string(c.Size.width()) + "x" + std::to_string(c.Size.height());
        SCOPED_TRACE(name);
        MakeInstance("[Cartwall]\nPlayerCountX=" + std::to_string(c.WallColumns) +
                     "\nPlayerCountY=" + std::to_string(c.WallRows) + "\n");
        {
            auto form = std::make_unique<TAutoMainForm>(fInstance);
            IPlaybackControl& control = *form->Engine()->GetPlaybackControl(0);
            {
                TUpdateBracket bracket(control);
                for (int i = 0; i < 30; ++i) {
                    TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(
                        "/music/" + std::to_string(i) + ".mp3", {});
                    item->SetTitle("Title " + std::to_string(i));
                    item->SetDuration(60);
                    control.Add(item);
                }
            }
            form->Engine()->GetCartwallControl()->GetPlayer(0)->GetStack()->Add(
                fInstance->GetFactory()->CreatePlaylistItemFromFile(SilentWave("jingle.wav", 16000), TFileImportTasks{fitDuration}));
            ASSERT_TRUE(test::ShowExposed(*form));
            ASSERT_TRUE(RunGuiUntilIdle());
            form->setWindowState(Qt::WindowNoState);
            form->resize(c.Size);
            ASSERT_TRUE(test::SyncWithWindowSystem());
            ASSERT_TRUE(RunGuiUntilIdle());
            ASSERT_EQ(form->size(), c.Size);

            auto& playlist = *qobject_cast<TPlaybackForm*>(form->PlaylistForms()[0]);
            auto& wall = *qobject_cast<TCartWallForm*>(form->CartWallForm());
            EXPECT_GE(test::WholeRows(playlist.View()), c.Rows);
            EXPECT_LE(wall.height(), wall.DefaultHeight());
            EXPECT_EQ(wall.height() < wall.DefaultHeight(), c.Compact) << wall.height();
            EXPECT_EQ(wall.GridScroll()->verticalScrollBar()->isVisible(), c.Scrolls);
            // Beyond its compact height only while the playlist keeps its eight rows.
            if (wall.height() > wall.CompactHeight()) { EXPECT_GE(test::WholeRows(playlist.View()), kPlaylistRowsKept); }
            EXPECT_TRUE(wall.parentWidget()->rect().contains(wall.geometry()));
            EXPECT_EQ(test::CartFaults(wall), std::vector<std::string>{});
            for (TCartPlayerForm* cart : wall.Carts()) {
                const QList<QAbstractButton*> buttons = cart->ButtonRow()->findChildren<QAbstractButton*>();
                EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                                        [&](QAbstractButton* iButton) { return iButton->isVisibleTo(cart); }),
                          c.Buttons);
            }
            EXPECT_EQ(wall.Carts()[0]->TitleLine()->text().toStdString(), "jingle");
            test::SaveScreenshot(*form, "default_layout_" + name);
            form->hide();
        }
        ASSERT_TRUE(RunGuiUntilIdle());
        fInstance->Finalize();
        ASSERT_TRUE(RunGuiUntilIdle());
        TInstanceData::Release(std::move(fInstance));
    }
}

} // namespace
} // namespace korvandi
