#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "platform/thread_registry.h"
#include "playout/playback_control.h"
#include "playout_fixture.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Item metadata that counts the looks at its prebuffered source control: the
// prebuffer scan takes one for every item it passes.
class TCountingItemMetadata final : public TBasePlaybackControlItemMetadata {
public:
    static const TClassInfo ClassInfo;
    using TBasePlaybackControlItemMetadata::TBasePlaybackControlItemMetadata;
    TRef<ISourceControl> GetSourceControl() override {
        if (fLooks) fLooks->fetch_add(1, std::memory_order_relaxed);
        return TBasePlaybackControlItemMetadata::GetSourceControl();
    }
    std::atomic<uint64_t>* fLooks = nullptr;
};
const TClassInfo TCountingItemMetadata::ClassInfo =
    TClassInfo::Of<TCountingItemMetadata>("TBasePlaybackControlItemMetadata");

// A playback control that shows what the next building steps hook into.
class TProbePlaybackControl final : public TPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    using TPlaybackControl::TPlaybackControl;
    static TRef<TProbePlaybackControl> Create(const TRef<IInstanceData>& iInstance, int iIndex) {
        TRef<TProbePlaybackControl> result = CreateObject<TProbePlaybackControl>(iInstance);
        result->Setup(iIndex);
        return result;
    }
    using TPlaybackControl::ReportRanEmpty;
    using TPlaybackControl::UpdateWaitMs;

    std::atomic<int> fEmptyRuns{0};
    std::atomic<bool> fEmptyRanOnCaller{false};
    std::thread::id fCaller;
    std::atomic<uint64_t> fSourceLooks{0};

    // The recalculations and commands from now on, in their order.
    std::vector<std::string> Trace() {
        std::lock_guard lock(fTraceMutex);
        return std::exchange(fTrace, {});
    }

protected:
    void Recalculate() override {
        Note("recalculation");
        TPlaybackControl::Recalculate();
    }
    void ExecuteCommand(const std::string& iCommand) override {
        Note("command");
        TPlaybackControl::ExecuteCommand(iCommand);
    }
    TRef<IInterface> CreateMetadata(const TRef<IInterface>&) override {
        TRef<TCountingItemMetadata> metadata = CreateOwnedMetadata<TCountingItemMetadata>();
        metadata->fLooks = &fSourceLooks;
        return TRef<IInterface>(metadata);
    }
    void RunPlaylistEmptyActions() override {
        if (std::this_thread::get_id() == fCaller) fEmptyRanOnCaller = true;
        ++fEmptyRuns;
    }

private:
    void Note(const std::string& iWhat) {
        std::lock_guard lock(fTraceMutex);
        fTrace.push_back(iWhat);
    }
    std::mutex fTraceMutex;
    std::vector<std::string> fTrace;
};
const TClassInfo TProbePlaybackControl::ClassInfo =
    TClassInfo::Of<TProbePlaybackControl>("TProbePlaybackControl").Queue(TQueueKind::qkThread);

// System log entries of one category.
class TLogLines {
public:
    explicit TLogLines(TLogCategory iCategory) {
        SetSystemLogProc([this, iCategory](TLogCategory c, const std::string& text) {
            if (c != iCategory) return;
            std::lock_guard lock(fMutex);
            fLines.push_back(text);
        });
    }
    ~TLogLines() { SetSystemLogProc(nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard lock(fMutex);
        return fLines;
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fLines;
};

class PlaybackControlTest : public PlayoutTest {
protected:
    ~PlaybackControlTest() override {
        if (fControl) {
            fControl->RemoveObserver(fLog.Handle());
            fControl.Reset();
        }
    }
    TProbePlaybackControl& Control(int iIndex = 0) {
        fControl = TProbePlaybackControl::Create(Instance(), iIndex);
        fControl->AddObserver(fLog.Handle());
        return *fControl;
    }
    // Which items hold a prebuffered source control, as "x" and ".".
    std::string Prebuffered() {
        std::string result;
        for (int i = 0; i < fControl->GetCount(); ++i)
            result += fControl->GetSourceControl(i) ? "x" : ".";
        return result;
    }
    TPlaylistItemStatusFlags Status(int iIndex) { return fControl->GetMetadata(iIndex)->GetStatusFlags(); }
    // Players the presenter loads by hand: the playlist fills none itself.
    void ManualPlayers() {
        for (int i = 0; i < fControl->GetPlayerCount(); ++i) {
            TRef<IPlaylistPlayerControl> player = fControl->GetPlayer(i);
            player->SetOptions(player->GetOptions() - TPlayerControlOptions{poAutoLoad});
        }
    }

    TRef<TProbePlaybackControl> fControl;
};

TEST_F(PlaybackControlTest, SettingsPlayersAndTheirRange) {
    TTempFolder folder;
    fInstance->fConfig = MakeRef<TIniFileConfiguration>(folder.Path());
    {
        TProbePlaybackControl& control = Control(1);
        EXPECT_EQ(control.GetOptions().Mask(), 973u);
        EXPECT_EQ(control.GetPlayerCount(), 2);
        EXPECT_EQ(control.GetMaxHistoryCount(), 0);
        EXPECT_EQ(control.GetGracePeriod(), 0);
        EXPECT_EQ(control.GetPlayer(1)->GetCommandID(), "PLAYER 2-2");
        EXPECT_EQ(control.GetPlayer(1)->GetPlaybackControlIndex(), 1);
        EXPECT_FALSE(control.GetEventList());
        EXPECT_THROW(control.GetPlayer(2), ERangeError);
        EXPECT_THROW(control.GetPlayer(-1), ERangeError);
    }
    IConfiguration& config = *fInstance->fConfig;
    config.WriteInteger(ccMain, "Playlist0", "PlayerCount", 3);
    config.WriteInteger(ccMain, "Playlist0", "MaxHistoryCount", 4);
    config.WriteInteger(ccMain, "Playlist0", "GracePeriod", 5);
    config.WriteOnOff(ccMain, "Playlist0", "LiveBacktiming", true);
    config.WriteOnOff(ccMain, "Playlist0", "UseRecycleBin", false);
    TProbePlaybackControl& control = Control(0);
    EXPECT_EQ(control.GetPlayerCount(), 3);
    EXPECT_EQ(control.GetMaxHistoryCount(), 4);
    EXPECT_EQ(control.GetGracePeriod(), 5);
    EXPECT_EQ(control.GetOptions(),
              (kDefaultPlaybackControlOptions | TPlaybackControlOptions{plcoLiveBacktiming}) -
                  TPlaybackControlOptions{plcoUseRecycleBin});

    // A player that outlives its playlist has no way back into it.
    TRef<IPlaylistPlayerControl> third = control.GetPlayer(2);
    control.SetPlayerCount(1);
    EXPECT_EQ(control.GetPlayerCount(), 1);
    control.RemoveObserver(fLog.Handle());
    fControl.Reset();
    third->Open(Tone(), nullptr);
    third->Start();
    EXPECT_EQ(third->GetState(), psEmpty);
    third.Reset();
    fInstance->fConfig.Reset();
}

// Players send their changes in bursts (a load, a start, an end, and the
// echoes of what the recalculation did): a long list would be recalculated
// once per message. A burst is worked in once, after its last message, and
// before a command that came behind it.
TEST_F(PlaybackControlTest, ABurstOfPlayerChangesIsRecalculatedOnceAndBeforeTheNextCommand) {
    TProbePlaybackControl& control = Control();
    RunUntilIdle();
    TRef<IMessageDispatcher> dispatcher = Instance()->GetMessageDispatcher();
    auto changes = [&](int iCount) {
        for (int i = 0; i < iCount; ++i)
            dispatcher->PostMessage(control.GetMessageHandle(), TBaseMessage::Create(kMsgPlayerControlChange, 0));
    };
    control.Trace();
    {
        // The whole burst is queued before the message thread gets through
        // the first message, as when a player's changes are quicker than it.
        TUpdateBracket hold(control);
        changes(20);
    }
    RunUntilIdle();
    EXPECT_EQ(control.Trace(), std::vector<std::string>{"recalculation"});

    {
        TUpdateBracket hold(control);
        changes(20);
        dispatcher->PostMessage(control.GetMessageHandle(),
                                TBaseMessage::CreateWithData(kMsgExecute, {TVariant(std::string("NO SUCH COMMAND"))}, 0));
        changes(1);
    }
    RunUntilIdle();
    EXPECT_EQ(control.Trace(), (std::vector<std::string>{"recalculation", "command", "recalculation"}));
}

TEST_F(PlaybackControlTest, PrebuffersTheNextFiveItemsNoPlayerHolds) {
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    std::vector<TRef<TToneItem>> items;
    for (int i = 0; i < 8; ++i) {
        items.push_back(Tone());
        if (i == 1) items.back()->SetOptions({pioNoPrebuffering});
        control.Add(items.back());
    }
    RunUntilIdle();
    ASSERT_EQ(Prebuffered(), "x.xxxx..") << Prebuffered();
    EXPECT_GE(fLog.Of("PLAYLIST_ITEMCHANGE").size(), 5u);
    EXPECT_FALSE(Status(0).Contains(pisfPrebuffering));

    // The player that takes the first item adopts its source control, and
    // the item after the five is built.
    TRef<ISourceControl> first = control.GetSourceControl(0);
    control.GetPlayer(0)->Open(items[0], first);
    RunUntilIdle();
    ASSERT_EQ(control.GetPlayer(0)->GetState(), psLoaded);
    EXPECT_EQ(control.GetPlayer(0)->GetOnAirSourceControl(), first);
    EXPECT_EQ(Prebuffered(), "x.xxxxx.") << Prebuffered();

    // Played items let go of theirs.
    control.GetMetadata(2)->SetState(pisHistory);
    control.Invalidate();
    RunUntilIdle();
    EXPECT_EQ(Prebuffered(), "x..xxxxx") << Prebuffered();
}

TEST_F(PlaybackControlTest, FailedBuildIsMarkedAndWarnedOnce) {
    TLogLines warnings(lcWarning);
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    TRef<TToneItem> broken = Tone();
    broken->SetTitle("Broken");
    broken->fBuild.Error = "No such file";
    control.Add(broken);
    control.Add(Tone());
    RunUntilIdle();
    ASSERT_EQ(Prebuffered(), ".x");
    EXPECT_TRUE(Status(0).Contains(pisfPrebufferError));
    // Further scans pass it over.
    control.Invalidate();
    Run(300);
    EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Error prebuffering item \"Broken\": No such file"});
}

// A file that fails marks its row and is told of once, whether a player
// (the first, the second) or only the prebuffer scan had the item, and
// whichever of the two failed first when both built it at once.
TEST_F(PlaybackControlTest, AFailedLoadMarksItsItemOnceWhereverTheItemIs) {
    for (int broken : {0, 1, 2}) {
        SCOPED_TRACE(broken);
        TLogLines warnings(lcWarning);
        TProbePlaybackControl& control = Control();
        auto gate = std::make_shared<TEvent>(true);
        for (int i = 0; i < 3; ++i) {
            TRef<TToneItem> item = Tone();
            if (i == broken) {
                item->SetTitle("Broken");
                item->fBuild.Error = "No such file";
                item->fBuild.Gate = gate;
            }
            control.Add(item);
        }
        RunUntilIdle();
        gate->Set();
        RunUntilIdle();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Status(i).Contains(pisfPrebufferError), i == broken) << i;
        for (int i = 0; i < control.GetPlayerCount(); ++i)
            EXPECT_EQ(control.GetPlayer(i)->GetState(), i == broken ? psError : psLoaded) << i;
        const std::vector<std::string> lines = warnings.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0] == "Error loading item \"Broken\": No such file" ||
                    lines[0] == "Error prebuffering item \"Broken\": No such file")
            << lines[0];
        control.RemoveObserver(fLog.Handle());
        fControl.Reset();
        RunUntilIdle();
    }
}

// The mark follows the loads of players: a failure the prebuffer scan told
// of is not told again by the player, a player's failure is told by the
// player, and a load that works takes the mark away, so that the next
// failure is told again.
TEST_F(PlaybackControlTest, TheMarkOfAFailedLoadFollowsThePlayersLoads) {
    TLogLines warnings(lcWarning);
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    TRef<TToneItem> scanned = Tone();
    scanned->SetTitle("Scanned");
    scanned->fBuild.Error = "No such file";
    TRef<TToneItem> loaded = Tone();
    loaded->SetTitle("Loaded");
    loaded->SetOptions({pioNoPrebuffering});
    loaded->fBuild.Error = "the file is empty";
    control.Add(scanned);
    control.Add(loaded);
    RunUntilIdle();
    ASSERT_TRUE(Status(0).Contains(pisfPrebufferError));
    EXPECT_FALSE(Status(1).Contains(pisfPrebufferError));

    TRef<IPlaylistPlayerControl> first = control.GetPlayer(0);
    TRef<IPlaylistPlayerControl> second = control.GetPlayer(1);
    first->Open(scanned, nullptr);
    second->Open(loaded, nullptr);
    RunUntilIdle();
    ASSERT_EQ(first->GetState(), psError);
    ASSERT_EQ(second->GetState(), psError);
    EXPECT_EQ(first->GetErrorMessage(), "No such file");
    EXPECT_TRUE(Status(0).Contains(pisfPrebufferError));
    EXPECT_TRUE(Status(1).Contains(pisfPrebufferError));
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{"Error prebuffering item \"Scanned\": No such file",
                                                          "Error loading item \"Loaded\": the file is empty"}));

    // The file comes back: the load works and the mark goes.
    loaded->fBuild.Error.clear();
    first->Open(loaded, nullptr);
    RunUntilIdle();
    ASSERT_EQ(first->GetState(), psLoaded);
    EXPECT_FALSE(Status(1).Contains(pisfPrebufferError));
    // And goes again: a new failure, told again.
    loaded->fBuild.Error = "the file is empty";
    second->Open(loaded, nullptr);
    RunUntilIdle();
    ASSERT_EQ(second->GetState(), psError);
    EXPECT_TRUE(Status(1).Contains(pisfPrebufferError));
    EXPECT_EQ(warnings.Lines().size(), 3u);
    EXPECT_EQ(warnings.Lines().back(), "Error loading item \"Loaded\": the file is empty");
}

// While the instance is finalised its device configuration is gone before
// the playlist's threads: a source built then fails like any other build.
TEST_F(PlaybackControlTest, WithoutTheDeviceConfigurationTheBuildFailsAndIsWarned) {
    TLogLines warnings(lcWarning);
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    fInstance->fDeviceConfig.Reset();
    TRef<TToneItem> item = Tone();
    item->SetTitle("Song");
    control.Add(item);
    RunUntilIdle();
    ASSERT_TRUE(Status(0).Contains(pisfPrebufferError));
    EXPECT_EQ(warnings.Lines(),
              std::vector<std::string>{"Error prebuffering item \"Song\": No audio devices found."});
}

TEST_F(PlaybackControlTest, AListOfMissingFilesIsScannedAFewTimesUntilItChangesAgain) {
    TLogLines warnings(lcWarning);
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    constexpr int kCount = 300;
    {
        TUpdateBracket bracket(control);
        for (int i = 0; i < kCount; ++i) {
            TRef<TToneItem> missing = Tone();
            missing->fBuild.Error = "No such file";
            control.Add(missing);
        }
    }
    RunUntilIdle();
    ASSERT_EQ(warnings.Lines().size(), kCount);
    // Each failed build lets the scan go on after its item: a few looks per
    // item, where starting over from the top takes half the list's square.
    Run(300);
    const uint64_t looks = control.fSourceLooks.load();
    EXPECT_LT(looks, 5u * kCount);
    // Nothing changes: no more scans.
    Run(1000);
    EXPECT_EQ(control.fSourceLooks.load(), looks);
    // A new item is seen and built.
    control.Add(Tone());
    RunUntilIdle();
    EXPECT_TRUE(control.GetSourceControl(kCount) != nullptr);
    EXPECT_EQ(warnings.Lines().size(), static_cast<size_t>(kCount));
}

TEST_F(PlaybackControlTest, DeletedItemKeepsNeitherItsSourceNorItsPlaylist) {
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    auto gate = std::make_shared<TEvent>(true);
    TRef<TToneItem> slow = Tone();
    slow->fBuild.Gate = gate;
    control.Add(slow);
    TRef<IActivePlaylistItemMetadata> metadata = control.GetActivePlaylistItemMetadata(0);
    RunUntilIdle();
    ASSERT_TRUE(metadata->GetStatusFlags().Contains(pisfPrebuffering));
    control.Delete(0);
    gate->Set();
    RunUntilIdle();
    ASSERT_FALSE(metadata->GetStatusFlags().Contains(pisfPrebuffering));
    EXPECT_FALSE(metadata->GetSourceControl());
    EXPECT_EQ(TCountedSilenceSource::sAlive, 0);
    // The metadata of the deleted item outlives its playlist and reports to no one.
    control.RemoveObserver(fLog.Handle());
    fControl.Reset();
    metadata->SetState(pisHistory);
    EXPECT_EQ(metadata->GetState(), pisHistory);
}

TEST_F(PlaybackControlTest, ItemPlaybackStateFollowsItsPlayer) {
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    TRef<TToneItem> item = Tone(4);
    control.Add(Tone());
    control.Add(item);

    TPlaybackState state = pbsPlaying;
    int player = 5;
    TTimeValue position = 3;
    control.GetItemPlaybackState(1, state, player, position);
    EXPECT_EQ(std::tuple(state, player, position), std::tuple(pbsNone, -1, -1.0));
    EXPECT_EQ(control.GetPlayerOfItem(nullptr), -1);

    TRef<IPlaylistPlayerControl> second = control.GetPlayer(1);
    second->Open(item, nullptr);
    RunUntilIdle();
    ASSERT_EQ(second->GetState(), psLoaded);
    control.GetItemPlaybackState(1, state, player, position);
    EXPECT_EQ(std::tuple(state, player), std::tuple(pbsBuffered, 1));
    EXPECT_FALSE(control.IsPlaying());

    second->Start();
    Run(500);
    control.GetItemPlaybackState(1, state, player, position);
    EXPECT_EQ(state, pbsPlaying);
    // The playlist's own threads wait on the clock too, so the sources may
    // lag the clock a little here: only the source's position is asserted.
    EXPECT_GT(position, 0);
    EXPECT_LE(position, 0.5);
    EXPECT_TRUE(control.IsPlaying());

    second->Pause();
    control.GetItemPlaybackState(1, state, player, position);
    EXPECT_EQ(state, pbsPaused);
    EXPECT_FALSE(control.IsPlaying());
    second->Close();
}

// Every thread a playing playlist runs on (its own, its players', the
// sources', the dispatcher's) is known by its name and by the class it works for.
TEST_F(PlaybackControlTest, EveryThreadOfAPlayingPlaylistHasANameAndAnOwner) {
    TProbePlaybackControl& control = Control();
    ManualPlayers();
    TRef<TToneItem> item = Tone(4);
    control.Add(item);
    TRef<IPlaylistPlayerControl> player = control.GetPlayer(0);
    player->Open(item, nullptr);
    RunUntilIdle();
    player->Start();
    Run(100);
    ASSERT_EQ(player->GetState(), psPlaying);
    std::vector<std::string> names;
    for (const TThreadInfo& thread : RegisteredThreads()) {
        EXPECT_FALSE(thread.Name.empty()) << "a thread of " << thread.Owner;
        EXPECT_FALSE(thread.Owner.empty()) << thread.Name;
        names.push_back(thread.Name);
    }
    for (const char* own : {"Prebuffer", "TPlaybackControl UpdateThread 0"})
        EXPECT_NE(std::ranges::find(names, own), names.end()) << own;
    player->Close();
}

TEST_F(PlaybackControlTest, UpdateThreadWakesForTheNextFixedTime) {
    TProbePlaybackControl& control = Control();
    control.SetOptions(control.GetOptions() | TPlaybackControlOptions{plcoLiveBacktiming});
    control.SetAutomation(true);
    TRef<TToneItem> fixed = Tone();
    fixed->SetTiming(timHard);
    // 250 ms from now.
    const TDateTime now = fInstance->FakeNow();
    fixed->SetFixTime(now - std::floor(now) + 0.25 / 86400);
    control.Add(Tone(60));
    control.Add(fixed);
    ASSERT_EQ(control.GetNextFixItem(), TRef<IPlaylistItem>(fixed));
    // Once the thread has had its pass (which sets the backtiming beat).
    RunUntilIdle();
    EXPECT_NEAR(control.UpdateWaitMs(), 250 - kFixedStartLeadMs, 1);
    fClock.Advance(170);
    // The jump is made a lead time ahead of the fixed time.
    EXPECT_NEAR(control.UpdateWaitMs(), 80 - kFixedStartLeadMs, 1);
    {
        // Due: the jump is made at once, then the usual interval. The lock
        // holds the thread's own pass, which the advance makes due, until
        // the wait is read.
        TReadLock hold(*control.GetLock());
        fClock.Advance(85);
        EXPECT_EQ(control.UpdateWaitMs(), 100u);
    }
    RunUntilIdle();
}

TEST_F(PlaybackControlTest, AutomationModeAndItsMessages) {
    TProbePlaybackControl& control = Control(2);
    control.SetOptions(control.GetOptions() - TPlaybackControlOptions{plcoAllowAutomation});
    control.SetAutomation(true);
    EXPECT_FALSE(control.GetAutomation());
    control.SetOptions(control.GetOptions() | TPlaybackControlOptions{plcoAllowAutomation});
    control.SetAutomation(true);
    control.AutomationPlay();
    EXPECT_TRUE(control.GetAutomationPlaying());
    control.AutomationBreak();
    EXPECT_FALSE(control.GetAutomationPlaying());
    control.SetAutomation(false);
    RunUntilIdle();
    const auto on = fLog.Of("PLAYBACKCONTROL_AUTOMATIONON");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0]->GetData(0).AsInteger(), 2);
    EXPECT_EQ(fLog.Of("PLAYBACKCONTROL_AUTOMATIONOFF").size(), 1u);
}

TEST_F(PlaybackControlTest, RunningEmptyIsReportedOnceAndItsActionsRunOutsideTheBracket) {
    TLogLines warnings(lcWarning);
    TProbePlaybackControl& control = Control(1);
    control.fCaller = std::this_thread::get_id();
    {
        TUpdateBracket bracket(control);
        control.ReportRanEmpty();
        control.ReportRanEmpty();
        EXPECT_EQ(control.fEmptyRuns, 0);
    }
    RunUntilIdle();
    ASSERT_EQ(control.fEmptyRuns, 1);
    EXPECT_FALSE(control.fEmptyRanOnCaller);
    EXPECT_EQ(fLog.Of("PLAYBACKCONTROL_PLAYLISTEMPTY").size(), 1u);
    EXPECT_EQ(warnings.Lines(), std::vector<std::string>{"Playlist 1 ran empty."});

    // An insertion rearms the report.
    control.Add(Tone());
    control.ReportRanEmpty();
    RunUntilIdle();
    EXPECT_EQ(control.fEmptyRuns, 2);
    EXPECT_EQ(warnings.Lines().size(), 2u);
}

} // namespace
