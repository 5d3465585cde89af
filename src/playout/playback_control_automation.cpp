// Automation: switching the mode, the automation operations, the jump to an
// item, and the links of the steps the recalculation runs in automation
// (automation_steps.cpp).

#include <fmt/printf.h>

#include <algorithm>

#include "audio/audio_source.h"
#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/config/remote_controller.h"
#include "playlist/items/silence_playlist_item.h"
#include "playout/playback_control.h"

namespace korvandi {

// --- the mode and the operations ---------------------------------------------------

void TPlaybackControl::SetAutomation(bool iValue) {
    // One bracket spans the whole switch, so the mode, the players and the automation fields
    // change as a single update.
    TUpdateBracket bracket(*this);
    const TPlaybackControlOptions options = GetOptions();
    // Without plcoAllowAutomation a call in either direction is ignored. So is a call for the mode
    // already set, so the resets and the message below go with a real change.
    if (!options.Contains(plcoAllowAutomation) || iValue == GetAutomation()) return;
    fAutomation.store(iValue, std::memory_order_release);
    fAutomationSteps.WaitUntil = -1;
    fAutomationSteps.ForgetJump();
    fAutomationSteps.NoFillerFor.Reset();
    for (const TRef<TOrdinaryPlayerControl>& held : fPlayers) {
        TOrdinaryPlayerControl& player = *held;
        // PFL ends before the release is decided: the switch below takes a fresh PlayerView, which
        // shows the player as this call left it.
        if (fAutomationPlanner.EndsPFL(PlayerView(player))) player.SwitchPFL(false);
        // In automation every item fades out by itself at its fade-out point.
        player.SetAutoFadeOut(iValue);
        switch (fAutomationPlanner.SwitchRelease(PlayerView(player))) {
        case TSwitchRelease::srRetire: {
            // This reference, the state and the error text are taken before DoClose, while the
            // player still holds its item.
            TRef<IPlaylistItem> item = player.GetItem();
            if (player.GetState() == psError)
                SystemLog(lcWarning,
                          fmt::sprintf(kSkippingErroneousItem, item->GetSummary(), player.GetErrorMessage()));
            SetItemState(item, pisHistory);
            player.DoClose();
            break;
        }
        // Unlike srRetire, this leaves the item's state alone: the player closes, but the item is
        // not moved to history here.
        case TSwitchRelease::srClose:
            player.DoClose();
            break;
        case TSwitchRelease::srKeep:
            break;
        }
    }
    // Automation carries on from what plays.
    const TAutomationSwitch change = fAutomationPlanner.Switch(Snapshot(TSnapshotParts::spPlayers), iValue,
                                                               options.Contains(plcoAutomationSinglePlayer));
    // The snapshot behind these two values was taken after the loop, so it shows the players as
    // the releases left them.
    fAutomationPlaying = change.Playing;
    fAutomationPlayer = change.AutomationPlayer;
    AddChangeFlags(cdPCAutomation);
    NotifyWithData(iValue ? kMsgPlaybackControlAutomationOn : kMsgPlaybackControlAutomationOff,
                   {TVariant(fIndex)});
}

void TPlaybackControl::AutomationPlay() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    // No player is started here; the flag is handed to the automation steps through
    // AutomationStepsLinks.
    fAutomationPlaying = true;
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationStop() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    fAutomationPlaying = false;
    // Players in any state but psPlaying, such as paused or loaded ones, are left as they are.
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying) player->FadeOut();
    fLiquidator->FadeOutAll();
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationNext() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    AutomationStop();
    // Must follow AutomationStop, which clears the flag: the old items fade out while automation
    // stays on.
    fAutomationPlaying = true;
}

void TPlaybackControl::AutomationForceNext() {
    TUpdateBracket bracket(*this);
    // Set inside the same bracket as the step to the next item, so both belong to one update.
    fForceNext = true;
    AutomationNext();
}

void TPlaybackControl::AutomationBreak() {
    TUpdateBracket bracket(*this);
    // Unlike AutomationStop, this fades nothing out: what is playing runs on.
    fAutomationPlaying = false;
}

void TPlaybackControl::AutomationJump(const TRef<IPlaylistItem>& iItem) {
    JumpToItem(iItem, false);
}

void TPlaybackControl::AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) {
    JumpToItem(iItem, true);
}

void TPlaybackControl::JumpToItem(const TRef<IPlaylistItem>& iItem, bool iSoft) {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    // A null item gets -1, like one that is not in the list, so both end in the exception. Outside
    // automation neither is reported, as the return above comes first.
    const int index = iItem ? IndexOf(iItem) : -1;
    if (index < 0) throw Exception(kAutomationJumpInvalidItem);
    // The passed indexes are worked out once, before the first item is retired, so RetireItem must
    // not shift the positions of the others.
    for (int passed : fAutomationPlanner.PassedByJump(Snapshot(TSnapshotParts::spItems), index))
        RetireItem(passed);
    // A hard jump also fades out what plays; a soft one lets it finish.
    if (!iSoft) AutomationNext();
}

TAutomationStepsLinks TPlaybackControl::AutomationStepsLinks() {
    // The values are matched by position, so their order must follow TAutomationStepsLinks. The
    // callbacks capture this and must not be called once the control is gone.
    return {*this, fAutomationPlanner, fPlayers, fLiquidator, fAutomationPlaying,
            [this](TSnapshotParts iParts) { return Snapshot(iParts); },
            [this] { return AutomationState(); },
            [this](TOrdinaryPlayerControl& iPlayer) { return PlayerView(iPlayer); },
            [this](const TItemFilter& iFilter) { return FindNextItem(iFilter); },
            [this](const TRef<IPlaylistItem>& iItem) { return PrebufferedOf(iItem); },
            [this](const TRef<IPlaylistItem>& iItem, TPlaylistItemState iState) { SetItemState(iItem, iState); },
            [this](int iIndex, TDateTime iStartedAt) { MarkItemStarted(iIndex, iStartedAt); },
            [this] { ReportRanEmpty(); },
            [this](int iIndex) -> IPlaylistItem& { return ItemUnlocked(iIndex); },
            [this](int iIndex) -> TPlaylistItemMetadata& { return MetadataUnlocked(iIndex); }};
}

} // namespace korvandi
