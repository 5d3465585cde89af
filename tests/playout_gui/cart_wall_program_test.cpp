#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <filesystem>

#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "on_air_fixture.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/cart_player_form.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/playback_engine.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;

class CartWallProgramTest : public OnAirFixture {};

// The program starts with a cart set in its data folder as the default set,
// shows the cart wall in its main window and fires a cart by command.
TEST_F(CartWallProgramTest, StartsWithTheDefaultSetAndFiresACart) {
    std::filesystem::create_directory(fData.Path() + "sets");
    const std::string set = fData.Path() + "sets/start.kvc";
    MakeInstance("[General]\nPlaylistCount=1\n[Cartwall]\nPlayerCountX=4\nPlayerCountY=2\nDefaultSet=" + set + "\n");
    {
        // The set is written by a wall of the same shape.
        const TRef<TCartWallControl> writer = TCartWallControl::Create(fInstance);
        writer->GetPlayer(1)->GetStack()->Add(
            fInstance->GetFactory()->CreatePlaylistItemFromFile(SilentWave("jingle.wav", 16000), TFileImportTasks{fitDuration}));
        ASSERT_TRUE(RunGuiUntilIdle());
        SaveCartSetFile(*writer, set);
    }
    ASSERT_TRUE(RunGuiUntilIdle());

    // Loading the set changes the desktop: closing asks nothing all the same.
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    ASSERT_TRUE(test::RunWithMainWindow(fInstance, [&](TAutoMainForm& iForm) {
        TAutoMainForm* form = &iForm;
        auto* wall = qobject_cast<TCartWallForm*>(form->CartWallForm());
        ASSERT_NE(wall, nullptr);
        EXPECT_FALSE(form->CartWallOwnWindow());
        EXPECT_TRUE(wall->isVisible());
        EXPECT_EQ(wall->parentWidget()->window(), form);
        // At most its default height, and never a cart squeezed below its compact height.
        EXPECT_LE(wall->height(), wall->DefaultHeight());
        for (TCartPlayerForm* cart : wall->Carts())
            EXPECT_GE(cart->height(), cart->GetCompactHeight());
        form->UpdateActionStates();
        EXPECT_TRUE(form->Command("acCartWall")->isVisible());
        EXPECT_TRUE(form->Command("acCartWall")->isChecked());
        ASSERT_EQ(wall->Carts().size(), 8u);
        const TRef<ICartWallControl> control = form->Engine()->GetCartwallControl();
        ASSERT_EQ(control->GetPlayer(1)->GetStack()->GetCount(), 1);
        EXPECT_EQ(control->GetPlayer(1)->GetState(), psLoaded);

        fInstance->GetRemoteController()->ExecuteCommand("CARTWALL 2 START");
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(control->GetPlayer(1)->GetState(), psPlaying);
        EXPECT_EQ(wall->Carts()[1]->StateLine()->text().toStdString(), "ON AIR");
        test::SaveScreenshot(*form, "main_window_cart_wall");

        // The tool bar's button hides and shows the wall.
        form->Command("acCartWall")->trigger();
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_FALSE(wall->isVisible());
        form->Command("acCartWall")->trigger();
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_TRUE(wall->isVisible());
        control->GetPlayer(1)->Stop();
        ASSERT_TRUE(RunGuiUntilIdle());
    }));
    ASSERT_TRUE(RunGuiUntilIdle());
}

// Embedded or in a window of its own, as the "gui"/"Cartwall" keys say.
TEST_F(CartWallProgramTest, TheWallIsEmbeddedOrAWindowOfItsOwn) {
    using TKeys = std::vector<std::pair<const char*, bool>>;
    const struct {
        TKeys Keys;
        int Playlists;
        bool OwnWindow, Button, Visible, FillsLeftArea;
    } cases[] = {
        {{}, 1, false, true, true, false},
        {{{"AlwaysShowButton", false}, {"VisibleAtStartup", false}}, 1, false, false, false, false},
        {{{"OwnWindow", true}, {"OpenAtStartup", false}, {"AlwaysShowButton", false}}, 1, true, true, false, false},
        {{{"OwnWindow", true}, {"AlwaysOnTop", true}}, 1, true, true, true, false},
        {{{"StandaloneStretch", true}}, 0, false, true, true, true},
        {{}, 0, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Keys.size()) + " keys, playlists " + std::to_string(c.Playlists));
        MakeInstance("[General]\nPlaylistCount=" + std::to_string(c.Playlists) + "\n");
        bool onTop = false;
        fInstance->GetConfig()->EraseSection("gui", "Cartwall");
        for (const auto& [key, value] : c.Keys) {
            fInstance->GetConfig()->WriteOnOff("gui", "Cartwall", key, value);
            onTop |= std::string(key) == "AlwaysOnTop";
        }
        {
            auto form = std::make_unique<TAutoMainForm>(fInstance);
            form->resize(1000, 700);
            ASSERT_TRUE(test::ShowExposed(*form));
            ASSERT_TRUE(RunGuiUntilIdle());
            auto* wall = qobject_cast<TCartWallForm*>(form->CartWallForm());
            ASSERT_NE(wall, nullptr);
            EXPECT_EQ(form->CartWallOwnWindow(), c.OwnWindow);
            EXPECT_EQ(wall->isWindow(), c.OwnWindow);
            EXPECT_EQ(wall->isVisible(), c.Visible);
            EXPECT_EQ(form->Command("acCartWall")->isVisible(), c.Button);
            if (c.OwnWindow) {
                EXPECT_EQ(wall->parentWidget(), nullptr);
                EXPECT_EQ(wall->testAttribute(Qt::WA_QuitOnClose), false);
                EXPECT_EQ(wall->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            } else if (c.Visible) {
                // Stretched, it takes what the progress bar leaves of the left area.
                // Beside playlists it gives way to them, down to one row of whole carts.
                if (c.FillsLeftArea) {
                    EXPECT_GT(wall->height(), wall->parentWidget()->height() / 2);
                } else if (c.Playlists == 0) {
                    EXPECT_EQ(wall->height(), wall->DefaultHeight());
                } else {
                    EXPECT_LE(wall->height(), wall->DefaultHeight());
                    EXPECT_GE(wall->height(), wall->MinimumHeight());
                }
            }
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
