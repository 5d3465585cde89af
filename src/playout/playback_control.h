#pragma once

// A playback control: one on-air playlist with the players that play it, a
// source liquidator for sources that still sound after their player moved
// on, a message thread of its own (just below normal priority) and an update
// thread that looks at the clock every 100 ms, and earlier when the next
// fixed time falls due. It works in automation (it picks, loads and starts
// the items itself) or in assist (the presenter starts the players). Both
// are driven by the recalculation that runs whenever its outermost update
// bracket closes with changes. Players share the playlist's lock, so a
// change of a player and one of the list are never interleaved.
//
// What to do is decided by plain classes it owns: the automation, assist and
// history planners and the command parser. It hands them a snapshot of the
// list and its players (plain values) and carries out the decision they
// return, under its bracket.
//
// Configuration: section "Playlist<index>" (from 0) of the main file.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/contracts/playout_contracts.h"
#include "playout/assist_planner.h"
#include "playout/automation_planner.h"
#include "playout/automation_steps.h"
#include "playout/event_list.h"
#include "playout/history_planner.h"
#include "playout/playback_command_parser.h"
#include "playout/playback_control_base.h"
#include "playout/playback_snapshot.h"
#include "playout/playlist_file_reader.h"
#include "playout/playlist_player_control.h"
#include "playout/source_liquidator.h"

namespace korvandi {

class IAudioDevice;

// Change flags of playback controls.
inline constexpr uint32_t cdPCAutomation = 0x1;
inline constexpr uint32_t cdPCAutomationPlaying = 0x2;
inline constexpr uint32_t cdPCAllowAutomation = 0x4;
inline constexpr uint32_t cdPCPlayerAssignment = 0x10;
inline constexpr uint32_t cdPCPlayerCount = 0x20;
inline constexpr uint32_t cdPCOptions = 0x40;

// Messages of playback controls; the data is the playlist index (from 0).
inline constexpr const char* kMsgPlaybackControlAutomationOn = "PLAYBACKCONTROL_AUTOMATIONON";
inline constexpr const char* kMsgPlaybackControlAutomationOff = "PLAYBACKCONTROL_AUTOMATIONOFF";
inline constexpr const char* kMsgPlaybackControlPlaylistEmpty = "PLAYBACKCONTROL_PLAYLISTEMPTY";

inline constexpr const char* kPlaylistSectionFormat = "Playlist%d";
inline constexpr const char* kPlaylistRanEmpty = "Playlist %d ran empty.";
inline constexpr const char* kErrorLoadingEventList = "Error loading event list: %s";
inline constexpr const char* kKeyDefaultEventList = "DefaultEventList";
inline constexpr const char* kStandardEventListName = "standard";
inline constexpr const char* kEventListExtension = ".kve";
inline constexpr const char* kExecutingEvent = "Executing event %s";
inline constexpr const char* kPlayerIndexOutOfRange = "Player index out of range (%d)";
inline constexpr const char* kSkippingErroneousItem = "Skipping erroneous item \"%s\": %s";
inline constexpr const char* kInfiniteWait = "Infinite wait: %s vs. %s";
inline constexpr const char* kDidNotFindPlayer = "Fatal error: Did not find a player!";
inline constexpr const char* kAutomationJumpInvalidItem = "AutomationJump: Invalid item";
inline constexpr const char* kCannotOpenItem = "Cannot open item.";
inline constexpr const char* kDetachedItemNotPlayable = "Item is not playable.";

// The options a playlist starts with (973).
inline constexpr TPlaybackControlOptions kDefaultPlaybackControlOptions =
    TPlaybackControlOptions::FromMask(0x3CD);
inline constexpr int kDefaultPlayerCount = 2;

// The data folder's event list of playlist iIndex: "standard<index>.kve".
std::string StandardEventListFile(const std::string& iRootFolder, int iIndex);

class IPlaybackControl : public virtual IActivePlaylist {
public:
    static constexpr TGUID IID = GUID("{321C3BC2-1FBC-4326-B55A-51BA6E04B136}");
    // The playlist number from 0.
    virtual int GetIndex() = 0;
    virtual int GetPlayerCount() = 0;
    virtual void SetPlayerCount(int iValue) = 0;
    // ERangeError outside the players.
    virtual TRef<IPlaylistPlayerControl> GetPlayer(int iIndex) = 0;
    // The first player holding iItem; -1 for none.
    virtual int GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) = 0;
    // Some player plays and has not passed its start-next point.
    virtual bool IsPlaying() = 0;
    virtual bool PlayerAutoLoad(int iPlayer, bool iAsync) = 0;
    virtual void AssistNext() = 0;
    virtual void AutomationJump(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void AutomationBreak() = 0;
    virtual void SwapPlayers(int iPlayer1, int iPlayer2) = 0;
    virtual void PlayItemDetached(const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice) = 0;
    // Drops every source the liquidator keeps, at once, without a fade.
    virtual void ReleaseBackgroundSources() = 0;
    // None without the events module.
    virtual TRef<IEventList> GetEventList() = 0;
    virtual int GetMaxHistoryCount() = 0;
    virtual void SetMaxHistoryCount(int iValue) = 0;
    virtual TTimeValue GetRemainingDuration() = 0;
    virtual TPlaybackControlOptions GetOptions() = 0;
    virtual void SetOptions(TPlaybackControlOptions iValue) = 0;
    // Where new items go.
    virtual int GetNextIndex() = 0;
    virtual void MoveToHistory(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void RecycleFromHistory(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void SkipTo(const TRef<IPlaylistItem>& iItem) = 0;
    // The playlist's element of a desktop: "PlaybackControl" with the
    // playlist (with its items' metadata) and, when saved, the event list.
    virtual void LoadFromXMLEx(const TRef<IXMLNode>& iXML) = 0;
    virtual TRef<IXMLElement> SaveAsXMLEx(const TRef<IXMLDocument>& iDocument) = 0;
};

class TPlaybackControl : public TBasePlaybackControl, public virtual IPlaybackControl {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaybackControl(const TCreateArgs& iArgs);
    ~TPlaybackControl() override;

    static TRef<TPlaybackControl> Create(const TRef<IInstanceData>& iInstance, int iIndex);

    // IActivePlaylist
    void GetItemPlaybackState(int iIndex, TPlaybackState& oState, int& oPlayerIndex,
                              TTimeValue& oPosition) override;
    bool GetAutomation() override { return fAutomation.load(std::memory_order_acquire); }
    void SetAutomation(bool iValue) override;
    bool GetAutomationPlaying() override { return GetLocked(fAutomationPlaying); }
    void AutomationPlay() override;
    void AutomationStop() override;
    void AutomationNext() override;
    void AutomationForceNext() override;

    // IPlaybackControl
    int GetIndex() override { return fIndex; }
    int GetPlayerCount() override;
    void SetPlayerCount(int iValue) override;
    TRef<IPlaylistPlayerControl> GetPlayer(int iIndex) override;
    int GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) override;
    bool IsPlaying() override;
    bool PlayerAutoLoad(int iPlayer, bool iAsync) override;
    void AssistNext() override;
    void AutomationJump(const TRef<IPlaylistItem>& iItem) override;
    void AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) override;
    void AutomationBreak() override;
    void SwapPlayers(int iPlayer1, int iPlayer2) override;
    void PlayItemDetached(const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice) override;
    void ReleaseBackgroundSources() override;
    TRef<IEventList> GetEventList() override { return GetLocked(fEventList); }
    int GetMaxHistoryCount() override { return GetLocked(fMaxHistoryCount); }
    void SetMaxHistoryCount(int iValue) override { SetChanged(fMaxHistoryCount, iValue, cdPCOptions); }
    TTimeValue GetRemainingDuration() override { return GetRemainingTime(); }
    TPlaybackControlOptions GetOptions() override {
        return TPlaybackControlOptions::FromMask(fOptions.load(std::memory_order_acquire));
    }
    void SetOptions(TPlaybackControlOptions iValue) override;
    int GetNextIndex() override;
    void MoveToHistory(const TRef<IPlaylistItem>& iItem) override;
    void RecycleFromHistory(const TRef<IPlaylistItem>& iItem) override;
    void SkipTo(const TRef<IPlaylistItem>& iItem) override;
    void LoadFromXMLEx(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveAsXMLEx(const TRef<IXMLDocument>& iDocument) override;

    // Where the engine saves the default event list at shutdown; "" when
    // there is none, or when it came from a configured file and is unchanged.
    std::string EventListSaveFile();

protected:
    // The default event list: made and loaded at construction when the
    // event scheduler is there (playback_control_events.cpp).
    void SetupEventList();
    std::string ConfiguredEventListFile();
    // "EVENTLIST_EVENT": runs the event when the mode allows it.
    void RunEvent(const TRef<IBaseMessage>& iMessage);
    // The event list's update state once it was read.
    int32_t fEventListLoadedState = 0;

public:
    TTimeValue GetGracePeriod() { return GetLocked(fGracePeriod); }
    TSourceLiquidator& Liquidator() { return *fLiquidator; }
    // Cancels the file read under way (it ends at its next row) and the
    // ones queued, without waiting; StopFileReads waits for the reading
    // thread too: before the instance the reads use goes.
    void CancelFileReads();
    void StopFileReads();

protected:
    // Second construction step: settings, players, threads.
    void Setup(int iIndex);

    TRef<ISourceControl> CreateSourceControl(const TRef<IPlaylistItem>& iItem) override;

    // The handlers installed on every player, run inside its bracket (the
    // playlist's lock): what a manual command means here (in automation only
    // pre-listening), which item a player may take, and loading one on
    // request (an item of another list is loaded as a copy inserted here;
    // a refused one raises "Cannot open item.").
    virtual void DoPlayerCommand(TPlayerControl& iPlayer, TPlayerCommand iCommand);
    virtual void DoPlayerCanOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem, bool& ioAccept);
    virtual void DoPlayerOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem,
                              const TRef<ISourceControl>& iSourceControl);
    // Automation's move to an item: what waits before it is marked played
    // where its player lets it go, and unless soft what plays fades out and
    // the item starts next. The fixed-time jump of the update thread calls
    // it, soft only when what plays hands over by the fixed time anyway.
    // Nothing in assist.
    virtual void JumpToItem(const TRef<IPlaylistItem>& iItem, bool iSoft);
    // The steps that bring list and players into line after a change.
    // Called inside the outermost bracket's close; clears force next.
    virtual void Recalculate();
    // A text command addressed to this playlist ("EXECUTE"), as the command
    // parser reads it. Called outside the bracket: each command takes it for
    // as long as it needs it.
    virtual void ExecuteCommand(const std::string& iCommand);

    // Automation found nothing to play: warns once until an item is
    // inserted, tells the observers, and has the "playlist empty" action
    // list run on this object's message thread once the bracket that
    // reported it has closed (an action may touch another playlist).
    void ReportRanEmpty();
    // Runs the "playlist empty" action list; on the message thread, outside
    // every bracket.
    virtual void RunPlaylistEmptyActions();

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeHandleMessage() override {}
    void AfterHandleMessage() override {}
    void IncUpdateState() override;
    void BeforeDestruction() override;
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;

    // Milliseconds the update thread may sleep: the interval, or less when
    // the next fixed time comes sooner.
    uint64_t UpdateWaitMs();
    // The next fixed-time item as the automation planner reads it.
    TFixedTime FixedTime();
    // The update thread's jump to the next fixed item, due at iDue and
    // started at iStartAt (-1: at once); a failure is logged and the next
    // cycle tries again.
    void JumpToFixedTime(TDateTime iDue, TDateTime iStartAt);

    TItemPlayerInfo GetItemPlayerInfo(int iIndex) override;
    TItemPlayerInfo PlayerInfo(TOrdinaryPlayerControl& iPlayer);
    std::vector<TPlayerBacktimingKey> GetPlayersBacktimingKey() override;
    // Its invalidations wake the recalculation; the players are in the key.
    bool InvalidateRedoesBacktiming() override { return false; }
    bool MarksLinkChain() override { return true; }
    TBacktimingOptions GetBacktimingOptions() override;
    TDateTime GetBacktimingReferenceTime() override;

    TRef<IPlaylistItem> FindNextItem(const TItemFilter& iFilter);
    // Item handling; inside the bracket.
    // iStartedAt: the moment a scheduled start sounds (FakeNow days), -1 for now.
    void MarkItemStarted(int iIndex, TDateTime iStartedAt = -1);
    void UnloadPlayersFrom(int iIndex);
    // Marks the item at iIndex played unless a busy player holds it, as a
    // deletion would be refused.
    void RetireItem(int iIndex);

    // What the planners decide from: the list and the players as they stand,
    // or only the part a decision reads. Inside the bracket. Playing is left
    // for the caller to fill in, as the decision it asks for needs it
    // (IsPlaying).
    TPlaybackSnapshot Snapshot(TSnapshotParts iParts = TSnapshotParts::spAll);
    // One player as the planners see it, without the place of its item.
    TPlayerView PlayerView(TOrdinaryPlayerControl& iPlayer);
    // The automation fields as the automation planner reads them.
    TAutomationState AutomationState();

    // Assist steps, as the assist planner decides them.
    void AssistHandlePlayers();
    // The link chain of player iPlayer going on in it, when the snapshot
    // taken just before calls for that; true when it did.
    bool StartLinkedNext(int iPlayer, const TPlaybackSnapshot& iSnapshot);
    bool AssistHandleLinked();
    // Marks the items that follow a linked one as in its chain; from a
    // snapshot of the list as it stands. (Each backtiming pass marks them too.)
    void UpdateLinkedFlags(const TPlaybackSnapshot& iSnapshot);
    bool AssistAutoLoad();
    // The history clean-ups, as the history planner decides them.
    bool CleanUpNonPlayables();
    bool CleanUpHistory();
    // Flags the loaded player whose item comes first in the list.
    void UpdateNextPlayer();

    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                      bool iClearing, bool& oAccept) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    void ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                   int iNewIndex) override;

private:
    // What the players' handlers reach the playlist through; cleared when
    // the playlist goes.
    struct TOwnerLink {
        std::atomic<TPlaybackControl*> Owner{nullptr};
    };
    // Under the shared lock: the owner when iPlayer is still one of its players.
    static TPlaybackControl* OwnerOf(const std::shared_ptr<TOwnerLink>& iLink, TPlayerControl& iPlayer);

    void LoadConfig();
    void UpdateLoop();
    void RemovePlayers(int iFrom);
    int PlayerOfItemUnlocked(const IPlaylistItem* iItem) const;
    // The last player holding the item, or none.
    TOrdinaryPlayerControl* LastPlayerOfItem(const IPlaylistItem* iItem) const;
    // Under the lock: the index of the item a player holds, -1 for none or
    // one that is not in the list.
    int IndexOfPlayerItem(TPlayerControl& iPlayer);
    // The first unplayed playable item after iIndex, the nearest before it; -1 for none.
    int NextActiveAfter(int iIndex) const;
    int PreviousActiveBefore(int iIndex) const;
    // The item's prebuffered source control, or none.
    TRef<ISourceControl> PrebufferedOf(const TRef<IPlaylistItem>& iItem);
    // Sets the state of an item of the list; nothing for one that is not in it.
    void SetItemState(const TRef<IPlaylistItem>& iItem, TPlaylistItemState iState);

    int fIndex = 0;
    TPlaybackCommandParser fCommandParser{0};
    THistoryPlanner fHistoryPlanner;
    TAssistPlanner fAssistPlanner;
    TAutomationPlanner fAutomationPlanner;
    std::shared_ptr<TOwnerLink> fLink = std::make_shared<TOwnerLink>();
    std::unique_ptr<TSourceLiquidator> fLiquidator;
    TRef<IPlaylist> fRecycleCollector;
    // The items that were linked at the last assist recalculation.
    std::vector<TRef<IPlaylistItem>> fLinkedItems;
    TRef<IEventList> fEventList;
    std::vector<TRef<TOrdinaryPlayerControl>> fPlayers;
    std::atomic<bool> fAutomation{false};
    bool fAutomationPlaying = false;
    std::atomic<uint16_t> fOptions{kDefaultPlaybackControlOptions.Mask()};
    bool fRanEmpty = false;
    bool fPlaylistEmptyPending = false;
    bool fRecalculating = false;
    int32_t fMaxHistoryCount = 0;
    TTimeValue fGracePeriod = 0;
    bool fForceNext = false;
    int fAutomationPlayer = -1;
    // The automation steps of the recalculation, and the fixed-time wait and
    // jump they keep.
    TAutomationStepsLinks AutomationStepsLinks();
    TAutomationSteps fAutomationSteps{AutomationStepsLinks()};
    TMessageHandle fRemoteHandle = 0;
    std::unique_ptr<TSimpleThread> fUpdateThread;
    std::unique_ptr<TPlaylistFileReader> fFileReader;
    TDateTime fLastCorrection = 0;
    // Written by the update thread: the clock's tick of the next live
    // backtiming pass; 0 while the option is off. Relaxed: a value of its own.
    std::atomic<uint64_t> fNextBacktiming{0};
};

} // namespace korvandi
