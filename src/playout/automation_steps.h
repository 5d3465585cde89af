#pragma once

// The steps a playback control runs in automation, inside its recalculation:
// releasing the players that finished, starting the next item (waiting for a
// fixed time, putting in a filler, skipping what cannot play), keeping the
// players loaded ahead, fading out the others, and arming the gapless start
// of the next item. The automation planner decides each step; these carry
// the decisions out on the control's list and players.
//
// Owned by its playback control, which hands it its links at construction,
// and run only inside the control's bracket: it holds no lock of its own.
// The state it keeps between recalculations (the fixed-time wait and jump,
// the armed start) is read by the control's update thread under the same
// bracket.

#include <functional>
#include <memory>
#include <vector>

#include "playlist/playlist.h"
#include "playout/automation_planner.h"
#include "playout/source_control.h"

namespace korvandi {

class IAudioSource;
class TOrdinaryPlayerControl;
class TPlaybackControl;
class TSourceLiquidator;

// How much of the list and its players a playback control's snapshot reads.
enum class TSnapshotParts : uint8_t { spAll, spPlayers, spItems };

// What a playback control's FindNextItem looks for: the first item of the
// list that passes every test.
struct TItemFilter {
    // Interfaces the item must support.
    std::vector<TGUID> Interfaces;
    TPlaylistItemTypes Types = TPlaylistItemTypes::All();
    // At least one of these, when not empty.
    TPlaylistItemCapabilities Capabilities;
    TPlaylistItemOptions RequiredOptions, ExcludedOptions;
    TPlaylistItemFlags RequiredFlags, ExcludedFlags;
    TPlaylistItemStatusFlags RequiredStatus, ExcludedStatus;
    bool AdmitPlayed = false;
    // Refuses an item whose nearest earlier unplayed playable item is linked.
    bool RefuseAfterLinked = false;
};

// What the automation steps are handed by the playback control that owns
// them: the control itself for its public list operations (IndexOf, Insert,
// IsPlaying, the instance), its automation planner, players, liquidator and
// automation-playing flag, and the item handling of the control's own they
// carry the planner's decisions out with. All of it is used inside the
// control's bracket.
struct TAutomationStepsLinks {
    TPlaybackControl& Control;
    const TAutomationPlanner& Planner;
    const std::vector<TRef<TOrdinaryPlayerControl>>& Players;
    const std::unique_ptr<TSourceLiquidator>& Liquidator;
    bool& AutomationPlaying;
    std::function<TPlaybackSnapshot(TSnapshotParts)> Snapshot;
    std::function<TAutomationState()> AutomationState;
    std::function<TPlayerView(TOrdinaryPlayerControl&)> PlayerView;
    std::function<TRef<IPlaylistItem>(const TItemFilter&)> FindNextItem;
    // The item's prebuffered source control, or none.
    std::function<TRef<ISourceControl>(const TRef<IPlaylistItem>&)> PrebufferedOf;
    std::function<void(const TRef<IPlaylistItem>&, TPlaylistItemState)> SetItemState;
    // iStartedAt: the moment a scheduled start sounds (FakeNow days), -1 for now.
    std::function<void(int iIndex, TDateTime iStartedAt)> MarkItemStarted;
    std::function<void()> ReportRanEmpty;
    // The item and the metadata at an index, no lock taken.
    std::function<IPlaylistItem&(int)> Item;
    std::function<TPlaylistItemMetadata&(int)> Metadata;
};

class TAutomationSteps {
public:
    explicit TAutomationSteps(TAutomationStepsLinks iLinks) : fLinks(std::move(iLinks)) {}
    TAutomationSteps(const TAutomationSteps&) = delete;
    TAutomationSteps& operator=(const TAutomationSteps&) = delete;

    // True when they changed something.
    bool ReleaseFinishedPlayers();
    bool AutomationStep();
    void AutomationAutoLoad();
    // AutomationAutoLoad and ReleaseFinishedPlayers until nothing is released.
    void AutomationLoadLoop();
    void FadeOutOthers(const TRef<IPlaylistItem>& iItem);
    // Arms the next item's player to start gaplessly where the playing item
    // hands over (its start-next point or its end), or disarms it when that
    // no longer holds; the start itself still runs when the hand-over is heard.
    void UpdateChainedStart();
    // Whether the armed start of iPlayer's item has fired, unheard by the
    // list so far; ioInfo then tells the backtiming when it sounded and
    // from where, as it tells of a playing player.
    bool ChainedStartSounds(TOrdinaryPlayerControl& iPlayer, TItemPlayerInfo& ioInfo);
    // Whether every player that plays before its start-next point hands
    // over by iMoment (FakeNow days), as the backtiming counts it, so that
    // automation would start the next item then anyway. False when one of
    // them cannot tell when (a stream, a filler, a loop).
    bool HandsOverBy(TDateTime iMoment);
    // No jump item waits to be started any more.
    void ForgetJump();

    // When a short fixed-time wait ends (FakeNow days), -1 for none: the
    // update thread wakes then and the recalculation starts the item.
    TDateTime WaitUntil = -1;
    // The hard fixed-time item the update thread jumped to ahead of its time,
    // and that time (FakeNow days; -1: none): the recalculation starts it
    // scheduled for that moment.
    TRef<IPlaylistItem> JumpItem;
    TDateTime JumpStartAt = -1;
    // The jump item starts under what plays, which hands over by its time:
    // the recalculation starts it although a player still plays before its
    // start-next point, and nothing is faded.
    bool JumpUnder = false;
    // The fixed-time item whose endless silence could not be played.
    TRef<IPlaylistItem> NoFillerFor;

private:
    const TAutomationStepsLinks fLinks;
    // The armed gapless start, by identity only: holding the source would
    // keep a closed player's source (and its chain) alive.
    struct TChainedStart {
        TOrdinaryPlayerControl* Player = nullptr;
        IAudioSource* Source = nullptr;
        IAudioSource* Leader = nullptr;
        TTimeValue At = 0;
        // When the leader reaches At (FakeNow days; -1: unknown), and where
        // the follower waits.
        TDateTime HandOverAt = 0;
        TTimeValue From = 0;
    } fChain;
};

} // namespace korvandi
