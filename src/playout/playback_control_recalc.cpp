// The recalculation: run whenever the playback control's outermost bracket
// closes with changes. It repeats its steps until a pass changes nothing, so
// each pass makes at most the first change its order allows; then it flags
// the next player and hands deleted items to the recycle bin.

#include "playout/playback_control.h"

namespace korvandi {

void TPlaybackControl::Recalculate() {
    if (BeingDestroyed()) return;
    const TDateTime reference = GetBacktimingReferenceTime();
    const TPlaybackControlOptions options = GetOptions();
    const bool cleanUpHistory = options.Contains(plcoCleanUpHistory);
    // The playlist's own pass has just run; later passes follow the changes.
    for (bool first = true;; first = false) {
        bool changed = false;
        if (GetAutomation()) {
            if (!first) UpdateBacktiming(reference);
            changed = fAutomationSteps.ReleaseFinishedPlayers();
            if (!changed) changed = fAutomationSteps.AutomationStep();
            if (!changed) fAutomationSteps.AutomationLoadLoop();
            if (!changed && cleanUpHistory) changed = CleanUpHistory();
        } else {
            AssistHandlePlayers();
            changed = AssistHandleLinked();
            if (!changed) changed = AssistAutoLoad();
            if (!changed && options.Contains(plcoCleanUpNonPlayables)) changed = CleanUpNonPlayables();
            if (!changed && cleanUpHistory) changed = CleanUpHistory();
        }
        if (!changed) break;
    }
    // The rows of the players' items follow their loads (a build that ran on
    // its own thread ended with the player's change, which led here).
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (const int index = IndexOfPlayerItem(*player); index >= 0)
            FollowPlayerLoad(index, player->GetState(), player->GetErrorMessage());
    UpdateBacktiming(reference);
    UpdateNextPlayer();
    fAutomationSteps.UpdateChainedStart();
    if (fRecycleCollector && fRecycleCollector->GetCount() > 0) {
        if (TRef<IRecycleBinPlaylist> bin = GetInstance()->GetRecycleBin())
            bin->InsertList(0, fRecycleCollector, true);
        fRecycleCollector->Clear();
    }
    fForceNext = false;
}

// --- assist --------------------------------------------------------------------------

void TPlaybackControl::AssistHandlePlayers() {
    for (size_t i = 0; i < fPlayers.size(); ++i) {
        // Each as the one before left the players.
        const TAssistPlayerAction action = fAssistPlanner.PlayerAction(PlayerView(*fPlayers[i]), IsPlaying());
        if (action.LinkedNext && StartLinkedNext(static_cast<int>(i), Snapshot())) continue;
        TOrdinaryPlayerControl& player = *fPlayers[i];
        switch (action.Release) {
        case TAssistRelease::arUnload:
            SetItemState(player.GetItem(), pisHistory);
            player.DoClose();
            break;
        case TAssistRelease::arReset:
            player.DoReset();
            break;
        case TAssistRelease::arNone:
            break;
        }
    }
}

bool TPlaybackControl::StartLinkedNext(int iPlayer, const TPlaybackSnapshot& iSnapshot) {
    const TLinkedNext plan = fAssistPlanner.LinkedNext(iSnapshot, iPlayer);
    if (plan.Item < 0) return false;
    TRef<TOrdinaryPlayerControl> player = fPlayers[static_cast<size_t>(iPlayer)];
    TRef<IPlaylistItem> next(&ItemUnlocked(plan.Next));
    if (plan.Close >= 0) fPlayers[static_cast<size_t>(plan.Close)]->DoClose();
    MetadataUnlocked(plan.Item).SetState(pisHistory);
    // The linked item sounds on to its end while the same player goes on.
    if (plan.Liquidate) fLiquidator->AddFromPlayer(player);
    player->DoClose();
    player->OpenWithSource(next, false, PrebufferedOf(next));
    if (player->DoStart()) MarkItemStarted(IndexOf(next));
    return true;
}

bool TPlaybackControl::AssistHandleLinked() {
    const TPlaybackSnapshot snapshot = Snapshot();
    const TLinkChanges changes = fAssistPlanner.LinkChanges(snapshot);
    for (int player : changes.Close)
        fPlayers[static_cast<size_t>(player)]->DoClose();
    // The items linked now, for the next recalculation to compare with.
    std::vector<IPlaylistItem*> linked;
    for (int i = 0, count = CountUnlocked(); i < count; ++i)
        if (IPlaylistItem& item = ItemUnlocked(i); item.GetOptions().Contains(pioLinked))
            linked.push_back(&item);
    bool same = linked.size() == fLinkedItems.size();
    for (size_t i = 0; same && i < linked.size(); ++i)
        same = fLinkedItems[i].Get() == linked[i];
    if (!same) {
        fLinkedItems.clear();
        for (IPlaylistItem* item : linked)
            fLinkedItems.emplace_back(item);
    }
    // Closing players changed no item.
    UpdateLinkedFlags(snapshot);
    for (size_t i = 0; i < fPlayers.size(); ++i)
        if (const std::optional<bool> fadeOut = changes.AutoFadeOut[i]) fPlayers[i]->SetAutoFadeOut(*fadeOut);
    return changes.NewlyLinked;
}

void TPlaybackControl::UpdateLinkedFlags(const TPlaybackSnapshot& iSnapshot) {
    const std::vector<bool> chain = fAssistPlanner.LinkChain(iSnapshot);
    for (int i = 0, count = CountUnlocked(); i < count; ++i) {
        TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
        const TPlaylistItemStatusFlags status = metadata.GetStatusFlags();
        TPlaylistItemStatusFlags wanted = status;
        chain[static_cast<size_t>(i)] ? wanted.Include(pisfInLinkChain) : wanted.Exclude(pisfInLinkChain);
        if (!(wanted == status)) metadata.SetStatusFlags(wanted);
    }
}

bool TPlaybackControl::AssistAutoLoad() {
    // One load per pass: the next pass loads the next player with the item after it.
    for (int player : fAssistPlanner.AutoLoadOrder(Snapshot(TSnapshotParts::spPlayers)))
        if (PlayerAutoLoad(player, true)) return true;
    return false;
}

bool TPlaybackControl::CleanUpNonPlayables() {
    const std::vector<int> retired = fHistoryPlanner.NonPlayablesToRetire(Snapshot(TSnapshotParts::spItems));
    for (int index : retired)
        MetadataUnlocked(index).SetState(pisHistory);
    return !retired.empty();
}

bool TPlaybackControl::CleanUpHistory() {
    const bool topOnly = GetOptions().Contains(plcoCleanUpHistoryTop);
    // Offered by their places before the first deletion: those deleted
    // meanwhile have moved them up. A busy player refuses to let its item go.
    int deleted = 0;
    for (int index : fHistoryPlanner.CleanUpHistory(Snapshot(), fMaxHistoryCount, topOnly))
        if (Delete(index - deleted)) ++deleted;
    return deleted > 0;
}

void TPlaybackControl::UpdateNextPlayer() {
    const int next = fAssistPlanner.NextPlayer(Snapshot(TSnapshotParts::spPlayers));
    for (size_t i = 0; i < fPlayers.size(); ++i)
        fPlayers[i]->SetIsNext(static_cast<int>(i) == next);
}

} // namespace korvandi
