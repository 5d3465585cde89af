#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "gui/colors.h"
#include "gui/progress_bar.h"
#include "playback_view_fixture.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/progress_panel.h"
#include "support/widget_check.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class ProgressPanelTest : public PlaybackViewTest {
protected:
    ~ProgressPanelTest() override {
        fPanel.reset();
        RunGuiUntilIdle();
    }
    // Two playlists of two items each (ten seconds unless told), and the bar.
    void MakePanel(double iSeconds = 10) {
        Config().WriteInteger(ccMain, "General", "PlaylistCount", 2);
        MakeEngine();
        for (int i = 0; i < 2; ++i) {
            const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(i);
            TUpdateBracket bracket(*control);
            control->Add(File("A" + std::to_string(i), iSeconds));
            control->Add(File("B" + std::to_string(i), iSeconds));
        }
        // In a window of its own, as the main window holds it.
        fPanel.reset();
        fWindow = std::make_unique<QWidget>();
        fWindow->resize(400, 40);
        fPanel = std::make_unique<TProgressPanel>(fWindow.get(), fEngine, fInstance);
        fPanel->resize(400, 40);
        ASSERT_TRUE(ShowExposed(*fWindow));
        Tick();
    }
    // One interval of the bar's timer.
    void Tick() {
        RunGuiUntilIdle();
        fClock.Step(fPanel->UpdateInterval());
        RunGuiUntilIdle();
    }
    void Play(int iPlaylist) {
        const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(iPlaylist);
        control->SetAutomation(true);
        control->AutomationPlay();
        Tick();
    }
    IPlayerControl* Player(int iPlaylist, int iPlayer) {
        return fEngine->GetPlaybackControl(iPlaylist)->GetPlayer(iPlayer).Get();
    }
    IPlayerControl* Shown() { return fPanel->ShownPlayer().Get(); }

    std::unique_ptr<QWidget> fWindow;
    std::unique_ptr<TProgressPanel> fPanel;
};

// The bar follows the player started last, then the one still playing when
// it stops, and is idle (framed in the border colour) without one.
TEST_F(ProgressPanelTest, FollowsThePlayerStartedLast) {
    MakePanel();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(fPanel->height(), 32);
    {
        const QImage idle = fPanel->grab().toImage();
        EXPECT_EQ(idle.pixelColor(0, 0), ToQColor(fPanel->Colors().Border));
        EXPECT_EQ(idle.pixelColor(5, 5), ToQColor(fPanel->Colors().Idle));
    }
    Play(0);
    ASSERT_EQ(Player(0, 0)->GetState(), psPlaying);
    EXPECT_EQ(Shown(), Player(0, 0));
    fClock.Step(2000);
    Play(1);
    EXPECT_EQ(Shown(), Player(1, 0));
    {
        // Past the first fifth the bar shows the elapsed part.
        fClock.Step(4000);
        Tick();
        const QImage playing = fPanel->grab().toImage();
        SaveScreenshot(*fPanel, "global_progress_bar");
        EXPECT_NE(playing.pixelColor(5, 25), ToQColor(fPanel->Colors().Idle));
    }
    fEngine->GetPlaybackControl(1)->AutomationStop();
    Tick();
    EXPECT_EQ(Shown(), Player(0, 0));
    fEngine->GetPlaybackControl(0)->AutomationStop();
    Tick();
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(fPanel->isVisible());
}

// An idle bar is not painted again until a player starts; a playing one is
// painted as its position moves.
TEST_F(ProgressPanelTest, OnlyAMovingBarIsPaintedAgain) {
    MakePanel();
    fPanel->setObjectName("bar");
    Tick();
    TPaintCounter paints({fPanel.get()});
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(paints.Take(), "");
    // Painted when the engine tells of the start, and on the beat after as it moves.
    Play(0);
    EXPECT_EQ(paints.Take(), "bar=2");
    fClock.Step(1000);
    Tick();
    EXPECT_NE(paints.Take(), "");
    fEngine->GetPlaybackControl(0)->AutomationStop();
    Tick();
    EXPECT_EQ(paints.Take(), "bar=1");
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(paints.Take(), "");
}

// What a paint event of a widget asked for.
class TPaintRegions final : public QObject {
public:
    explicit TPaintRegions(QWidget* iWidget) { iWidget->installEventFilter(this); }
    QRegion Take() { return std::exchange(fRegion, QRegion()); }

protected:
    bool eventFilter(QObject*, QEvent* iEvent) override {
        if (iEvent->type() == QEvent::Paint) fRegion |= static_cast<QPaintEvent*>(iEvent)->region();
        return false;
    }

private:
    QRegion fRegion;
};

// A bar that moves a few pixels is painted again only there: the strip
// between where its elapsed part ended and where it ends now.
TEST_F(ProgressPanelTest, AMovingBarPaintsOnlyTheStripThatChanged) {
    MakePanel();
    Play(0);
    Tick();
    TPaintRegions regions(fPanel.get());
    // A tenth of a second of a ten-second item on a bar 400 pixels wide.
    Tick();
    const QRect painted = regions.Take().boundingRect();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_LE(painted.width(), 10);
    EXPECT_GT(painted.left(), 0);
    // What reached the screen in strips is the bar painted whole.
    for (int i = 0; i < 5; ++i)
        Tick();
    const QImage screen =
        fWindow->screen()->grabWindow(fWindow->winId()).toImage().copy(fPanel->geometry());
    const QImage whole = fPanel->grab().toImage();
    EXPECT_EQ(screen.convertToFormat(whole.format()), whole);
    test::SaveScreenshot(*fPanel, "progress_panel_playing");
}

// The bar of a ten-minute item moves a pixel every second and a half: its
// pass lets the beats go by on which no pixel would change, yet after every
// beat the bar looks as a pass on that beat would paint it, and a stop shows
// on the next beat.
TEST_F(ProgressPanelTest, ASlowBarSleepsThroughBeatsThatChangeNoPixel) {
    MakePanel(600);
    Play(0);
    IPlayerControl* player = Player(0, 0);
    const auto reference = [&] {
        QImage image(fPanel->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        DrawProgressBar(ProgressBarFills(player->GetItem(), fInstance.Get(), player->GetSource(),
                                         player->GetHookMode(), fPanel->Options(), fPanel->Colors(), fPanel->size()),
                        image.rect(), painter);
        return image;
    };
    for (int beat = 0; beat < 60; ++beat) {
        Tick();
        EXPECT_EQ(fPanel->grab().toImage().convertToFormat(QImage::Format_RGB32), reference()) << beat;
    }
    fEngine->GetPlaybackControl(0)->AutomationStop();
    Tick();
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(ProgressPanelTest, SettingsOfTheBar) {
    const struct { int Configured, Interval; } intervals[] = {{0, 1}, {-5, 1}, {250, 250}};
    for (const auto& c : intervals) {
        Config().WriteInteger("gui", "ProgressBar", "UpdateInterval", c.Configured);
        MakePanel();
        EXPECT_EQ(fPanel->UpdateInterval(), c.Interval) << c.Configured;
        EXPECT_EQ(fPanel->Options(), (TProgressBarOptions{pboEnabled, pboRamp, pboSplit, pboIgnoreCartwall}));
        fPanel.reset();
        fEngine->Finalize();
        fEngine.Reset();
        fControl.Reset();
        RunGuiUntilIdle();
    }
}

// With auto-hide the bar shows only while a player is active.
TEST_F(ProgressPanelTest, AutoHideShowsTheBarWhilePlaying) {
    Config().WriteOnOff("gui", "ProgressBar", "AutoHide", true);
    MakePanel();
    EXPECT_FALSE(fPanel->isVisible());
    Play(0);
    EXPECT_TRUE(fPanel->isVisible());
    EXPECT_EQ(Shown(), Player(0, 0));
    fEngine->GetPlaybackControl(0)->AutomationStop();
    Tick();
    EXPECT_FALSE(fPanel->isVisible());
    // Hidden by itself, it still looks for the next player.
    EXPECT_TRUE(fPanel->IsPolling());
    Play(1);
    EXPECT_TRUE(fPanel->isVisible());
}

// The bar's pass runs only while its window is seen: minimised, hidden, or
// unmapped by a window manager behind the toolkit's back (another workspace).
// Back in sight it shows the player that started meanwhile at once.
TEST_F(ProgressPanelTest, TheBarStopsWhileItsWindowIsOutOfSight) {
    MakePanel();
    ASSERT_TRUE(fPanel->IsPolling());
    enum TAway { Minimised, Hidden, Unmapped };
    // While away: the first playlist starts, the second starts, the second stops.
    const struct {
        TAway Away;
        int Playlist;
        bool Start;
        int Then; // the playlist whose player the bar shows once back
    } cases[] = {{Minimised, 0, true, 0}, {Hidden, 1, true, 1}, {Unmapped, 1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Away == Minimised ? "minimised" : c.Away == Hidden ? "hidden" : "unmapped");
        if (c.Away == Unmapped && !OnXServer()) continue; // only an X server unmaps
        IPlayerControl* const before = Shown();
        switch (c.Away) {
        case Minimised: fWindow->showMinimized(); break;
        case Hidden: fWindow->hide(); break;
        case Unmapped: ASSERT_TRUE(MapFromOutside(*fWindow, false)); break;
        }
        ASSERT_TRUE(SyncWithWindowSystem());
        RunGuiUntilIdle();
        EXPECT_FALSE(fPanel->IsPolling());
        if (c.Start) {
            Play(c.Playlist);
        } else {
            fEngine->GetPlaybackControl(c.Playlist)->AutomationStop();
            Tick();
        }
        // Out of sight, the bar did not follow.
        EXPECT_EQ(Shown(), before);
        if (c.Away == Unmapped)
            ASSERT_TRUE(MapFromOutside(*fWindow, true));
        else
            fWindow->showNormal();
        ASSERT_TRUE(WaitUntilExposed(*fWindow));
        RunGuiUntilIdle();
        EXPECT_TRUE(fPanel->IsPolling());
        EXPECT_EQ(Shown(), Player(c.Then, 0));
    }
}

// A playing cart is passed over unless the bar is told to show carts too.
TEST_F(ProgressPanelTest, CartsCountOnlyWhenNotIgnored) {
    for (const bool ignore : {true, false}) {
        SCOPED_TRACE(ignore);
        Config().WriteOnOff("gui", "ProgressBar", "IgnoreCartwall", ignore);
        MakePanel();
        const TRef<ICartWallControl> wall = fEngine->GetCartwallControl();
        ASSERT_TRUE(wall);
        const TRef<ICartPlayerControl> cart = wall->GetPlayer(0);
        cart->GetStack()->Add(File("Cart", 10));
        Tick();
        ASSERT_EQ(cart->GetState(), psLoaded);
        cart->Start();
        Tick();
        ASSERT_EQ(cart->GetState(), psPlaying);
        EXPECT_EQ(Shown(), ignore ? nullptr : static_cast<IPlayerControl*>(cart.Get()));
        cart->Stop();
        fPanel.reset();
        fEngine->Finalize();
        fEngine.Reset();
        fControl.Reset();
        RunGuiUntilIdle();
    }
}

} // namespace
