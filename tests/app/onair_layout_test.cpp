// The on-air program as a station starts it on a new data folder, inside this
// process, on an X server of the test's own (no window manager, so the window
// keeps its own size) with the program's whole assembly: the playlist keeps
// its rows beside the embedded cart wall and every cart shows whole, at the
// window's own size and at the sizes it takes maximised on 1280 x 1024 and
// 1920 x 1080 screens.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "core/object/factory.h"
#include "platform/clock.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/playback_engine.h"
#include "support/gui_idle.h"
#include "support/headless_engine.h"
#include "support/layout_checks.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"
#include "support/xvfb.h"

namespace korvandi {
namespace {

using namespace korvandi::test;

// What runs inside the program once its main window shows; once.
std::function<void(TMainForm&)> gLayoutChecks;

void StartLayoutChecks() {
    if (!gLayoutChecks) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!gLayoutChecks) return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMainForm*>(window); form && form->isVisible()) {
                timer->stop();
                const std::function<void(TMainForm&)> checks = std::move(gLayoutChecks);
                gLayoutChecks = nullptr;
                checks(*form);
                form->close();
                return;
            }
    });
    timer->start();
}

TEST(OnAirLayout, ThePlaylistKeepsItsRowsBesideTheCartWallAndTheCartsShowWhole) {
#ifdef KORVANDI_SANITIZED
    GTEST_SKIP() << "the X libraries are not built for the sanitizers";
#endif
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    static const bool added = (qAddPreRoutine(&StartLayoutChecks), true);
    (void)added;
    TVirtualClock clock{1000, 46368.375}; // 2026-12-12 09:00:00
    TScopedClock scopedClock{clock};
    TXvfb x;
    // Whole rows the playlist shows at least, by size, with a wall of one and
    // of three rows, of three carts a row and of four (too narrow for all
    // their buttons at the window's own size).
    const struct {
        int WallColumns, WallRows;
        std::vector<std::pair<QSize, int>> Sizes;
    } walls[] = {
        {3, 1, {{{992, 681}, 3}, {{1280, 990}, 8}, {{1920, 1050}, 8}}},
        {3, 3, {{{992, 681}, 3}, {{1280, 990}, 5}, {{1920, 1050}, 8}}},
        {4, 1, {{{992, 681}, 3}, {{1920, 1050}, 8}}},
        {4, 3, {{{992, 681}, 3}}},
    };
    for (const auto& wall : walls) {
        SCOPED_TRACE(std::to_string(wall.WallColumns) + "x" + std::to_string(wall.WallRows));
        TTempFolder data;
        const std::string root = data.Path() + "root/";
        std::filesystem::create_directories(root + "config");
        std::filesystem::create_directories(data.Path() + "run");
        chmod((data.Path() + "run").c_str(), 0700);
        data.WriteFile("root/config/devices.ini",
                       "[Player_0_0_0]\nPlayback=BASS:null:0\n[Player_0_1_0]\nPlayback=BASS:null:0\n");
        data.WriteFile("root/config/Korvandi.ini",
                       "[Cartwall]\nPlayerCountX=" + std::to_string(wall.WallColumns) +
                           "\nPlayerCountY=" + std::to_string(wall.WallRows) + "\n");
        const std::string desktop = data.Path() + "show.kvd";
        SaveHeadlessDesktop(desktop, [&](THeadlessInstance& iMaker, TPlaybackEngine& iEngine) {
            TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(0);
            TUpdateBracket bracket(*control);
            for (int i = 0; i < 20; ++i) {
                TRef<IFilePlaylistItem> item =
                    iMaker.GetFactory()->CreateFilePlaylistItem(data.Path() + std::to_string(i) + ".wav", {});
                item->SetTitle("Song " + std::to_string(i));
                item->SetDuration(60);
                control->Add(item);
            }
        });

        std::vector<std::string> argv = {"korvandi", "-rootfolder", root, "-o", desktop};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        SetCommandLineArguments(static_cast<int>(args.size()), args.data());
        bool ran = false;
        gLayoutChecks = [&](TMainForm& iForm) {
            ran = true;
            ASSERT_TRUE(RunGuiUntilIdle());
            auto* cartWall = qobject_cast<TCartWallForm*>(iForm.CartWallForm());
            auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms().at(0));
            ASSERT_TRUE(cartWall && playlist);
            // The window's own size, where no window manager maximises it.
            EXPECT_EQ(iForm.size(), wall.Sizes.front().first);
            for (const auto& [size, rows] : wall.Sizes) {
                const std::string name = std::to_string(wall.WallColumns) + "x" +
                                         std::to_string(wall.WallRows) + "_" + std::to_string(size.width()) +
                                         "x" + std::to_string(size.height());
                SCOPED_TRACE(name);
                iForm.setWindowState(Qt::WindowNoState);
                iForm.resize(size);
                ASSERT_TRUE(RunGuiUntilIdle());
                EXPECT_EQ(iForm.size(), size);
                EXPECT_GE(WholeRows(playlist->View()), rows);
                EXPECT_TRUE(cartWall->isVisible());
                EXPECT_TRUE(cartWall->parentWidget()->rect().contains(cartWall->geometry()));
                EXPECT_LE(playlist->mapTo(&iForm, QPoint(0, playlist->height())).y(),
                          cartWall->mapTo(&iForm, QPoint(0, 0)).y());
                EXPECT_EQ(CartFaults(*cartWall), std::vector<std::string>{});
                SaveScreenshot(iForm, "onair_layout_" + name);
            }
        };
        {
            const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            const TScopedEnv display("DISPLAY", x.Display().c_str());
            const TScopedEnv runtime("XDG_RUNTIME_DIR", (data.Path() + "run").c_str());
            EXPECT_EQ(ProgramMain(MakeKorvandiInstance), 0);
        }
        gLayoutChecks = nullptr;
        EXPECT_TRUE(ran);
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

} // namespace
} // namespace korvandi
