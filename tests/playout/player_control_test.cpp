/*
 * Tests of a single player control, driven both by direct calls and by remote command texts, on
 * the fixture's test devices and clock. Commands reach an owner callback that records them and
 * maps the basic ones to the player's operations, while a log of observed messages shows state
 * changes, starts, stops, warnings and pre-listening. Tests let time pass with Run, and call
 * RunUntilIdle before checking anything that a build thread or a queued command brings about.
 * Gates hold a build at a known point, so that loading and abandoned loads can be checked without
 * racing the build.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/config/configuration.h"
#include "core/config/ini_file_configuration.h"
#include "playout/playlist_player_control.h"
#include "playout_fixture.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The helpers share the fixture's instance and message log. A test that creates several players
// has their messages in one log, so the counts taken from it are per test and not per player.
class PlayerControlTest : public PlayoutTest {
protected:
    // A player of playlist iPlaylist with an owner that maps each command to
    // the player's own operation, as a simple owner would.
    TRef<TOrdinaryPlayerControl> Player(int iPlayer = 0, int iPlaylist = 0) {
        // Both indexes count from zero, while the command names count from one and put the
        // playlist first: Player(1, 0) obeys "PLAYER 1-2".
        TRef<TOrdinaryPlayerControl> player =
            TOrdinaryPlayerControl::Create(Instance(), nullptr, iPlayer, iPlaylist);
        // The command is recorded before it is carried out, so fCommands also holds commands that
        // the player then refuses and those without a case here, such as pcNext. The callback
        // captures the fixture, which must outlive its use.
        player->SetOnCommand([this](TPlayerControl& p, TPlayerCommand c) {
            fCommands.push_back(c);
            switch (c) {
            case pcStart:
                p.DoStart();
                break;
            case pcPause:
                p.DoPause();
                break;
            case pcStop:
                p.DoStop();
                break;
            case pcFadeOut:
                p.DoFadeOut();
                break;
            case pcPFLOn:
                p.SwitchPFL(true);
                break;
            case pcPFLOff:
                p.SwitchPFL(false);
                break;
            case pcReset:
                p.DoReset();
                break;
            case pcClose:
                p.DoClose();
                break;
            default:
                break;
            }
        });
        // Observing begins before a test can open an item, so the first change out of the empty
        // state is in the log too.
        player->AddObserver(fLog.Handle());
        return player;
    }
    // The state changes heard, as "old>new" ordinals.
    std::vector<std::string> StateChanges() {
        // Data 3 of the message is the old state and data 4 the new one. The texts follow the
        // enum's order, so renumbering TPlayerState changes the expected strings.
        std::vector<std::string> result;
        for (const auto& m : fLog.Of("PLAYERCONTROL_STATECHANGE"))
            result.push_back(std::to_string(m->GetData(3).AsInteger()) + ">" +
                             std::to_string(m->GetData(4).AsInteger()));
        return result;
    }
    // Whether the player is in iState once what its build thread does is done.
    bool WaitForState(TPlayerControl& iPlayer, TPlayerState iState) {
        // One pass to idle has to be enough, as there is no polling or timeout. A build that still
        // waits at a closed gate would leave the player in its loading state and make this return
        // false.
        RunUntilIdle();
        return iPlayer.GetState() == iState;
    }
    std::vector<TPlayerCommand> fCommands;
};

TEST_F(PlayerControlTest, LoadsPlaysFadesPausesAndEnds) {
    TRef<TOrdinaryPlayerControl> player = Player();
    // The tone lasts 2 s but its playback ends at the cue-out, 1.5 s. With 0.5 s played before the
    // pause, 1.0 s is left for the second run.
    TRef<TToneItem> item = Tone(2, {{ptCueOut, 1.5}});
    // Passing false builds the source within the call, so the player is loaded on return and no
    // wait is needed.
    player->OpenWithSource(item, false, nullptr);
    EXPECT_EQ(player->GetState(), psLoaded);
    EXPECT_EQ(player->GetItem(), TRef<IPlaylistItem>(item));
    player->Start();
    EXPECT_EQ(player->GetState(), psPlaying);
    Run(500);
    player->FadeOut();
    EXPECT_EQ(player->GetState(), psFading);
    // Pausing a fading player stops it; a start resumes it.
    player->Pause();
    EXPECT_EQ(player->GetState(), psPaused);
    player->Start();
    EXPECT_EQ(player->GetState(), psPlaying);
    // 1100 ms exceeds the 1.0 s left up to the cue-out, so the end is reached with some steps to
    // spare.
    Run(1100);
    EXPECT_EQ(player->GetState(), psEOF);
    player->Reset();
    EXPECT_EQ(player->GetState(), psLoaded);
    // Here 0 is empty, 2 loaded, 3 playing, 4 fading, 7 paused and 5 the end of the item. The load
    // without a build thread goes from empty straight to loaded, with no loading state between
    // them. The list is read before Close, so the return to empty is not in it.
    EXPECT_EQ(StateChanges(), (std::vector<std::string>{"0>2", "2>3", "3>4", "4>7", "7>3", "3>5", "5>2"}));
    EXPECT_EQ(fLog.Of("PLAYERCONTROL_START").size(), 2u);
    // The pause and the end each closed a playback.
    const auto stops = fLog.Of("PLAYERCONTROL_STOP");
    ASSERT_EQ(stops.size(), 2u);
    // The first stop reports about 0.5 s, the 500 ms run before the fade and the pause. The
    // tolerance leaves room for a few clock steps.
    EXPECT_NEAR(stops[0]->GetData(3).AsDouble(), 0.5, 0.02);
    EXPECT_EQ(stops[1]->GetData(4).AsInterface().Get(), static_cast<IInterface*>(item.Get()));
    player->Close();
    EXPECT_EQ(player->GetState(), psEmpty);
    EXPECT_FALSE(player->GetItem());
    EXPECT_FALSE(player->GetOnAirSourceControl());
}

TEST_F(PlayerControlTest, StartsOnlyFromLoadedOrPaused) {
    TRef<TOrdinaryPlayerControl> player = Player();
    // DoStart tells by its result whether the start was accepted. It is refused here for an empty
    // player, and further down for a playing and a stopped one.
    EXPECT_FALSE(player->DoStart());
    player->OpenWithSource(Tone(), false, nullptr);
    player->Stop(); // loaded: nothing to stop
    EXPECT_EQ(player->GetState(), psLoaded);
    EXPECT_TRUE(player->DoStart());
    EXPECT_FALSE(player->DoStart());
    player->Stop();
    EXPECT_EQ(player->GetState(), psStopped);
    // Stopped differs from paused: a stopped player keeps its item but does not start again from
    // that state.
    EXPECT_FALSE(player->DoStart());
    // A second item is not taken while one is loaded.
    player->OpenWithSource(Tone(), false, nullptr);
    EXPECT_EQ(player->GetState(), psStopped);
}

TEST_F(PlayerControlTest, LoadsOnABuildThreadAndReportsFailures) {
    TRef<TOrdinaryPlayerControl> player = Player();
    TRef<TToneItem> broken = Tone();
    broken->fBuild.Error = "File not found";
    // Held until the loading state was seen: a fast build would end it first.
    auto gate = std::make_shared<TEvent>(true);
    broken->fBuild.Gate = gate;
    // Passing true hands the build to a thread, so the call returns while the source is still
    // waiting at the gate.
    player->OpenWithSource(broken, true, nullptr);
    EXPECT_EQ(player->GetState(), psLoading);
    gate->Set();
    ASSERT_TRUE(WaitForState(*player, psError));
    EXPECT_EQ(player->GetErrorMessage(), "File not found");
    // A player in error takes another item.
    TRef<TToneItem> good = Tone();
    player->OpenWithSource(good, true, nullptr);
    ASSERT_TRUE(WaitForState(*player, psLoaded));
    EXPECT_EQ(player->GetOnAirSourceControl()->GetItem(), TRef<IPlaylistItem>(good));
    // The first source built was the on-air one. The failed attempt does not keep the player from
    // using its device afterwards.
    EXPECT_EQ(fInstance->fDeviceConfig->Built().front(), "on air 0-0");
}

TEST_F(PlayerControlTest, LateResultOfAGivenUpLoadIsDiscarded) {
    TRef<TOrdinaryPlayerControl> player = Player();
    auto gate = std::make_shared<TEvent>(true);
    TRef<TToneItem> slow = Tone();
    slow->fBuild.Gate = gate;
    player->OpenWithSource(slow, true, nullptr);
    // Closing while the build is held gives the load up without waiting for it. The player is free
    // for the next item at once, although the first build has yet to finish.
    player->Close();
    TRef<TToneItem> next = Tone();
    player->OpenWithSource(next, true, nullptr);
    // The second load completes while the first is still held at its gate, so the two builds must
    // not wait for each other.
    ASSERT_TRUE(WaitForState(*player, psLoaded));
    gate->Set();
    // The slow load's source is built and then let go, never adopted.
    RunUntilIdle();
    // Two sources were created, one for each load, and one is alive: that of the second item. If
    // the late result were kept, two would be alive; if it replaced the current one, the item
    // checks below would fail.
    EXPECT_TRUE(TCountedSilenceSource::sCreated == 2 && TCountedSilenceSource::sAlive == 1);
    EXPECT_EQ(player->GetState(), psLoaded);
    EXPECT_EQ(player->GetItem(), TRef<IPlaylistItem>(next));
    EXPECT_EQ(player->GetOnAirSourceControl()->GetItem(), TRef<IPlaylistItem>(next));
}

TEST_F(PlayerControlTest, AdoptsAPrebufferedSourceControl) {
    TRef<TOrdinaryPlayerControl> player = Player();
    TRef<TToneItem> item = Tone();
    TRef<ISourceControl> prebuffered = TOnAirSourceControl::Create(Instance(), item, nullptr, nullptr);
    // The source control handed in must belong to the same item. The player takes over this very
    // object, as the identity check shows, and builds no replacement for it.
    player->OpenWithSource(item, false, prebuffered);
    EXPECT_EQ(player->GetState(), psLoaded);
    EXPECT_EQ(player->GetOnAirSourceControl(), prebuffered);
}

TEST_F(PlayerControlTest, PreListensWithoutStartingUnlessIndependent) {
    TRef<TOrdinaryPlayerControl> player = Player();
    player->SetOptions(player->GetOptions() | TPlayerControlOptions{poAutoStopPFL});
    player->OpenWithSource(Tone(2, {{ptCueOut, 0.5}}), false, nullptr);
    player->SetPFL(true);
    EXPECT_TRUE(player->GetPFL());
    EXPECT_EQ(fInstance->fRemote->GetPFLCount(), 1);
    EXPECT_TRUE(player->GetPFLSourceControl()->IsPlaying());
    EXPECT_EQ(fInstance->fDeviceConfig->Built().back(), "PFL 0-0");
    // No start while pre-listening a player without independent PFL.
    player->Start();
    EXPECT_EQ(player->GetState(), psLoaded);
    // The pre-listening ends at the cue-out and switches itself off.
    Run(600);
    EXPECT_FALSE(player->GetPFL());
    EXPECT_EQ(fInstance->fRemote->GetPFLCount(), 0);
    EXPECT_EQ(fLog.Of("PLAYERCONTROL_PFLON").size(), 1u);
    EXPECT_EQ(fLog.Of("PLAYERCONTROL_PFLOFF").size(), 1u);
    // With independent PFL a playing player pre-listens the end of its item.
    player->SetOptions(player->GetOptions() | TPlayerControlOptions{poIndependentPFL});
    // With an end monitor of 0.2 s and the cue-out at 0.5 s, pre-listening begins at 0.5 - 0.2 =
    // 0.3 s, whatever the on-air position is.
    fInstance->fEndMon = 0.2;
    player->Start();
    player->SetPFL(true);
    EXPECT_TRUE(player->GetPFL());
    EXPECT_EQ(player->GetState(), psPlaying);
    EXPECT_NEAR(player->GetPFLSourceControl()->GetPosition(), 0.3, 1e-9);
    // Closing has to end the pre-listening as well as the playback, otherwise the count of
    // pre-listening players would stay above zero.
    player->Close();
    EXPECT_FALSE(player->GetPFL());
    EXPECT_EQ(fInstance->fPFLCount, 0);
}

TEST_F(PlayerControlTest, PreListeningNeedsAnItem) {
    TRef<TOrdinaryPlayerControl> player = Player();
    EXPECT_THROW(player->GetPFLSourceControl(), Exception);
    TRef<TToneItem> item = Tone();
    player->OpenWithSource(item, false, nullptr);
    // The error is set after the item was loaded, so the on-air source is already built. The
    // pre-listening source is built on demand, and that later build is the one that fails.
    item->fBuild.Error = "Device gone";
    try {
        player->GetPFLSourceControl();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error opening PFL source: Device gone");
    }
    EXPECT_FALSE(player->GetPFL());
}

TEST_F(PlayerControlTest, VolumeCommands) {
    struct TCase {
        float Before;
        const char* Command;
        float After;
    };
    // Percentages work on the linear level and the volume is kept in dB: 80% gives about -1.94 dB,
    // and +10% from -6 dB goes from 0.501 to 0.601, about -4.42 dB. A plain number is taken as dB.
    // A fraction is linear too, so 64/127 gives -5.95 dB, unless "/dB" follows: 100/127 over -50
    // to 6 gives -5.91 dB. -999 stands for silence and is not lowered further. A zero divisor
    // leaves the volume as it was, as do commands for other players, including 1-11, whose name
    // begins with 1-1.
    const TCase cases[] = {
        {0, "PLAYER 1-1 VOLUME 80%", 20 * std::log10(0.8f)},
        {-6, "PLAYER 1-1 VOLUME +10%", 20 * std::log10(std::pow(10.0f, -6 / 20.0f) + 0.1f)},
        {0, "PLAYER 1-1 VOLUME -10%", -0.915f},
        {-999, "PLAYER 1-1 VOLUME -10%", -999},
        {0, "PLAYER 1-1 VOLUME -4.5", -4.5f},
        {0, "PLAYER 1-1 VOLUME 64/127", -5.95f},
        {-3, "PLAYER 1-1 VOLUME 127/127/dB", 0},
        {0, "PLAYER 1-1 VOLUME 0/127", -999},
        {0, "PLAYER 1-1 VOLUME 100/127/dB/-50/6", 100.0f / 127 * 56 - 50},
        {-3, "PLAYER 1-1 VOLUME 5/0", -3},
        {-3, "PLAYER 1-2 VOLUME 80%", -3},
        {-3, "PLAYER 1-11 VOLUME 80%", -3},
    };
    TRef<TOrdinaryPlayerControl> player = Player();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command);
        // The volume is set anew for each case, so no case depends on the result of the one
        // before.
        player->SetVolume(c.Before);
        fInstance->fRemote->ExecuteCommand(c.Command);
        RunUntilIdle();
        EXPECT_NEAR(player->GetVolume(), c.After, 0.01);
    }
}

TEST_F(PlayerControlTest, CommandsReachTheOwnerResolvedAndOptionsChange) {
    TRef<TOrdinaryPlayerControl> player = Player(1, 0); // PLAYER 1-2
    player->OpenWithSource(Tone(), false, nullptr);
    for (const char* command : {"PLAYER 1-2 START/PAUSE", "PLAYER 1-2 START/PAUSE", "PLAYER 1-2 PFL ON/OFF",
                                "PLAYER 1-1 STOP", "PLAYER 1-2 START/STOP", "PLAYER 1-2 NEXT"})
        fInstance->fRemote->ExecuteCommand(command);
    RunUntilIdle();
    // The switching commands are resolved by the state at that moment: the first START/PAUSE
    // starts, the second pauses. START/STOP then finds the player paused and yields pcReset
    // followed by pcStart. STOP was meant for player 1-1 and leaves no entry.
    EXPECT_EQ(fCommands, (std::vector<TPlayerCommand>{pcStart, pcPause, pcPFLOn, pcReset, pcStart, pcNext}));

    player->OpenWithSource(Tone(), false, nullptr);
    // One text can carry several commands, separated by semicolons, and option names are matched
    // without regard to case. ON/OFF inverts the current value: looping is switched on here and
    // off again by the same command below.
    fInstance->fRemote->ExecuteCommand("PLAYER 1-2 OPTION LoopAudio ON/OFF;PLAYER 1-2 OPTION HOOKMODE ON");
    fInstance->fRemote->ExecuteCommand("PLAYER 1-2 OPTION NoSuchOption ON");
    RunUntilIdle();
    EXPECT_TRUE(player->GetOptions().Contains(poLoopAudio));
    EXPECT_TRUE(player->GetOptions().Contains(poHookMode));
    // The settings reach the loaded item's source control.
    const TSourceControlOptions options = player->GetOnAirSourceControl()->GetOptions();
    EXPECT_TRUE(options.Contains(scoLoop));
    EXPECT_TRUE(options.Contains(scoHookMode));
    fInstance->fRemote->ExecuteCommand("PLAYER 1-2 OPTION LoopAudio ON/OFF");
    RunUntilIdle();
    EXPECT_FALSE(player->GetOnAirSourceControl()->GetOptions().Contains(scoLoop));
}

// A player whose OPTION command may change looping only, as carts allow a few.
class TNarrowPlayer final : public TPlayerControl {
public:
    static const TClassInfo ClassInfo;
    explicit TNarrowPlayer(const TCreateArgs& iArgs) : TPlayerControl(iArgs) {}
    static TRef<TNarrowPlayer> Create(const TRef<IInstanceData>& iInstance) {
        TRef<TNarrowPlayer> player = CreateObject<TNarrowPlayer>(iInstance);
        player->Setup(0);
        player->fCommandID = "CARTWALL 1";
        // The mask limits what the OPTION command may change. It is set after Setup, together with
        // the command name the player answers to.
        player->fCommandOptionsMask = {poLoopAudio};
        return player;
    }

protected:
    // No item is opened on this player, so it can do without devices.
    TRef<IAudioDevice> GetDevice(bool) override { return nullptr; }
    TRef<IAudioDeviceList> GetRegionDevices(bool) override { return nullptr; }
};
const TClassInfo TNarrowPlayer::ClassInfo =
    TClassInfo::Of<TNarrowPlayer>("TNarrowPlayer").Queue(TQueueKind::qkDefault);

TEST_F(PlayerControlTest, OptionCommandChangesOnlyTheOptionsOfItsMask) {
    TRef<TNarrowPlayer> player = TNarrowPlayer::Create(Instance());
    // Both options are sent in one text: the refused one comes first and must not keep the second
    // from being carried out.
    fInstance->fRemote->ExecuteCommand("CARTWALL 1 OPTION HookMode ON;CARTWALL 1 OPTION LoopAudio ON");
    RunUntilIdle();
    EXPECT_FALSE(player->GetOptions().Contains(poHookMode));
    EXPECT_TRUE(player->GetOptions().Contains(poLoopAudio));
}

TEST_F(PlayerControlTest, WarnsBeforeTheEnd) {
    TRef<TOrdinaryPlayerControl> player = Player();
    // The warning time is set before the item is opened, and the load passes it on to the new
    // source control.
    player->SetEOFWarning(0.5);
    player->OpenWithSource(Tone(2, {{ptCueOut, 1.5}}), false, nullptr);
    EXPECT_DOUBLE_EQ(player->GetOnAirSourceControl()->GetEOFWarning(), 0.5);
    player->Start();
    // The warning is due 0.5 s before the cue-out, at 1.0 s. 900 ms stays short of it, and the 200
    // ms after that reach 1.1 s, past the warning but before the end.
    Run(900);
    EXPECT_FALSE(player->IsAfterEOFWarning());
    EXPECT_TRUE(fLog.Of("PLAYERCONTROL_EOFWARNING").empty());
    Run(200);
    EXPECT_TRUE(player->IsAfterEOFWarning());
    EXPECT_EQ(fLog.Of("PLAYERCONTROL_EOFWARNING").size(), 1u);
}

TEST_F(PlayerControlTest, PlaylistPlayersTakeTheirSettingsFromTheConfiguration) {
    TTempFolder folder;
    fInstance->fConfig = MakeRef<TIniFileConfiguration>(folder.Path());
    {
        // The configuration has no values yet, so these players show the defaults. Captions are
        // letters by player index, and index 26, the first beyond Z, falls back to its number.
        TRef<TOrdinaryPlayerControl> a = Player(0, 1);
        TRef<TOrdinaryPlayerControl> b = Player(1, 1);
        TRef<TOrdinaryPlayerControl> far = Player(26, 1);
        EXPECT_EQ(a->GetCaption(), "A");
        EXPECT_EQ(b->GetCaption(), "B");
        EXPECT_EQ(far->GetCaption(), "26");
        EXPECT_EQ(a->GetCommandID(), "PLAYER 2-1");
        EXPECT_EQ(b->GetCommandID(), "PLAYER 2-2");
        EXPECT_EQ(b->GetPlaybackControlIndex(), 1);
        EXPECT_EQ(a->GetColor(), 255);
        EXPECT_EQ(a->GetOptions().Mask(), 76921u);
        EXPECT_EQ(a->GetEOFWarning(), 0);
        EXPECT_EQ(a->GetAutoLoadItemTypes().Mask(), 536870895u);
        EXPECT_EQ(a->GetCommandOptionsMask(), TPlayerControlOptions::All());
    }
    IConfiguration& config = *fInstance->fConfig;
    // The section name uses the zero-based indexes, playlist first: "Player1_0" belongs to the
    // player whose command name is "PLAYER 2-1".
    config.WriteString(ccMain, "Player1_0", "Name", "Left");
    config.WriteInteger(ccMain, "Player1_0", "Color", 123);
    config.WriteInteger(ccMain, "Player1_0", "EOFWarning", 7);
    config.WriteOnOff(ccMain, "Player1_0", "LoopAudio", true);
    config.WriteOnOff(ccMain, "Player1_0", "AutoLoad", false);
    config.WriteString(ccMain, "Player1_0", "AutoLoadItemTypes", "Music,Jingle,Nonsense");
    // The player is created after the values were written, since it takes its settings when it is
    // set up. The unknown item type in the list is skipped and the two known ones still count.
    TRef<TOrdinaryPlayerControl> a = Player(0, 1);
    EXPECT_EQ(a->GetCaption(), "Left");
    EXPECT_EQ(a->GetColor(), 123);
    EXPECT_EQ(a->GetEOFWarning(), 7);
    EXPECT_EQ(a->GetOptions(), (kDefaultPlayerControlOptions | TPlayerControlOptions{poLoopAudio}) -
                                   TPlayerControlOptions{poAutoLoad});
    EXPECT_EQ(a->GetAutoLoadItemTypes(), (TPlaylistItemTypes{pitMusic, pitJingle}));
    // The configuration is let go while its folder still exists: the folder is a local of this
    // test and is gone before the fixture's members are.
    fInstance->fConfig.Reset();
}

} // namespace
