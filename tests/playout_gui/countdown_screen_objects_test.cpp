// The event and player countdowns against the real engine on a device that
// plays each file as silence of its length, on the virtual clock.

#include <gtest/gtest.h>

#include <QLabel>

#include "core/base/value_conversions.h"
#include "playback_view_fixture.h"
#include "core/object/module.h"
#include "playout/gui/time_screen_objects.h"
#include "playout/playlist_player_control.h"
#include "support/window_system.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class CountdownTest : public PlaybackViewTest {
protected:
    ~CountdownTest() override {
        fWindows.clear();
        fInstance->fFoundEngine = nullptr;
    }
    // The engine with iPlaylists playlists, found through the instance.
    void MakeEngine(int iPlaylists = 1) {
        Config().WriteInteger(ccMain, "General", "PlaylistCount", iPlaylists);
        PlaybackViewTest::MakeEngine();
        fInstance->fFoundEngine = fEngine.Get();
    }
    // A window of the class, placed and shown as the main window does.
    template <class T> T& Window(bool iAutoHide = false) {
        auto* window = static_cast<T*>(T::Class.CreateToolWindow(nullptr, TRef<IInstanceData>(fInstance)));
        fWindows.emplace_back(window);
        window->SetAutoHide(iAutoHide);
        window->SetPlaced(true);
        EXPECT_TRUE(ShowExposed(*window));
        // Its first update.
        Step(kTimeToolWindowInterval);
        return *window;
    }
    IPlaylistPlayerControl& Player(int iIndex) { return *fControl->GetPlayer(iIndex); }
    static std::string Shown(TBaseTimeToolWindowForm& iWindow) { return iWindow.GetPanelText(); }
    // An event at the given time of every day, run in both modes.
    void AddEvent(int iPlaylist, int iHour, int iMinute, int iSecond) {
        TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
        event->SetHour(StrToByteSet(std::to_string(iHour)));
        event->SetMinute(StrToByteSet(std::to_string(iMinute)));
        event->SetSecond(StrToByteSet(std::to_string(iSecond)));
        fEngine->GetPlaybackControl(iPlaylist)->GetEventList()->Add(event);
    }

    std::vector<TFormPtr<TBaseToolWindowForm>> fWindows;
};

// 46000.5 is 12:00:00 on the virtual clock.
TEST_F(CountdownTest, EventCountdownCountsToTheEarliestEventOfAllPlaylists) {
    fInstance->fModules->Add(CreateObject<TEventsModule>(TRef<IInstanceData>(fInstance)));
    MakeEngine(2);
    auto& shown = Window<TEventCountdownToolWindowForm>();
    auto& hiding = Window<TEventCountdownToolWindowForm>(true);
    EXPECT_EQ(Shown(shown), "----");
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(hiding.isVisible());

    AddEvent(0, 12, 5, 0);
    AddEvent(1, 12, 3, 0);
    Step(100);
    // 179.9 s ahead, rounded up.
    EXPECT_EQ(Shown(shown), "- 03:00");
    EXPECT_TRUE(hiding.isVisible());
    Step(1400);
    EXPECT_EQ(Shown(shown), "- 02:59");
    // Once the earlier one ran, the later one counts.
    Step(180'000);
    EXPECT_EQ(Shown(shown), "- 01:59");
}

TEST_F(CountdownTest, EventCountdownWithoutEngineOrEventListsShowsNoEvent) {
    auto& window = Window<TEventCountdownToolWindowForm>();
    EXPECT_EQ(Shown(window), "----");
    MakeEngine(2);
    Step(100);
    EXPECT_EQ(Shown(window), "----");
}

TEST_F(CountdownTest, PlayerCountdownShowsEachTypeOfThePlayerStartedLast) {
    fInstance->fGlobalOptions = TGlobalOptions{goStartNextEffectiveEnd};
    MakeEngine();
    TRef<IFilePlaylistItem> song = File("Song", 60);
    song->SetCuePosition(ptCueIn, 2);
    song->SetCuePosition(ptRamp1, 15);
    song->SetCuePosition(ptRamp2, 20);
    song->SetCuePosition(ptOutro, 30);
    song->SetCuePosition(ptStartNext, 50);
    Control().Add(song);
    Idle();
    Player(0).SetEOFWarning(10);

    auto& countdown = Window<TPlayerCountdownToolWindowForm>(true);
    EXPECT_EQ(Shown(countdown), "");
    EXPECT_FALSE(countdown.isVisible());

    struct TCase {
        TPlayerCountdownType Type;
        TPlayerCountdownOptions Options;
        // At 10 s, 45 s and 55 s of the song.
        std::string At10, At45, At55;
    };
    const TPlayerCountdownOptions eofAfterEnd{pcoEOFWarningAfterEffectiveEnd};
    const std::vector<TCase> cases = {
        {pctRemain, eofAfterEnd, "00:40", "00:05", "00:00"},
        {pctElapsed, eofAfterEnd, "00:08", "00:43", "00:53"},
        {pctDuration, eofAfterEnd, "00:48", "00:48", "00:48"},
        {pctRamp, {}, "00:05/00:10", "", ""},
        {pctRamp, {pcoNearestRamp}, "00:05", "", ""},
        {pctEOF, eofAfterEnd, "", "00:05", "EOF"},
        {pctEOF, {}, "", "00:05", ""},
        {pctOutro, eofAfterEnd, "00:20", "", ""},
    };
    Player(0).Start();
    // The source starts at Cue In (2 s).
    const std::vector<std::pair<uint64_t, std::string TCase::*>> points = {
        {8'000, &TCase::At10}, {35'000, &TCase::At45}, {10'000, &TCase::At55}};
    for (const auto& [step, expected] : points) {
        Step(step);
        for (const TCase& c : cases) {
            countdown.SetCountdownType(c.Type);
            countdown.SetOptions(c.Options);
            countdown.TimerTick();
            EXPECT_EQ(Shown(countdown), c.*expected)
                << EnumToStr(c.Type) << " at " << Player(0).GetSource()->GetPosition();
            EXPECT_EQ(countdown.isVisible(), !(c.*expected).empty());
        }
    }
}

TEST_F(CountdownTest, PlayerCountdownFollowsTheMostRecentlyStartedPlayer) {
    MakeEngine();
    Control().Add(File("First", 60));
    Control().Add(File("Second", 30));
    Idle();
    auto& countdown = Window<TPlayerCountdownToolWindowForm>();
    Player(0).Start();
    Step(10'000);
    EXPECT_EQ(Shown(countdown), "00:50");
    Player(1).Start();
    Step(1'000);
    EXPECT_EQ(Shown(countdown), "00:29");
    Player(1).Stop();
    Step(100);
    // 48.9 s left, shown in whole seconds.
    EXPECT_EQ(Shown(countdown), "00:48");
    // Without auto hide an empty countdown stays.
    Player(0).Stop();
    Step(100);
    EXPECT_EQ(Shown(countdown), "");
    EXPECT_TRUE(countdown.isVisible());
}

} // namespace
