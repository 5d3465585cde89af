// The recalculation: run whenever the playback control's outermost bracket
// closes with changes. It repeats its steps until a pass changes nothing, so
// each pass makes at most the first change its order allows; then it flags
// the next player and hands deleted items to the recycle bin.

#include <unordered_set>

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
            changed = ReleaseFinishedPlayers();
            if (!changed) changed = AutomationStep();
            if (!changed) AutomationLoadLoop();
            if (!changed && cleanUpHistory) changed = CleanUpHistory();
            UpdateLinkedFlags();
        } else {
            AssistHandlePlayers();
            changed = AssistHandleLinked();
            if (!changed) changed = AssistAutoLoad();
            if (!changed && options.Contains(plcoCleanUpNonPlayables)) changed = CleanUpNonPlayables();
            if (!changed && cleanUpHistory) changed = CleanUpHistory();
        }
        if (!changed) break;
    }
    UpdateBacktiming(reference);
    UpdateNextPlayer();
    UpdateChainedStart();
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
        TOrdinaryPlayerControl& player = *fPlayers[i];
        const TPlayerControlOptions options = player.GetOptions();
        auto release = [&] {
            if (options.Contains(poAutoUnloadSTOP)) {
                SetItemState(player.GetItem(), pisHistory);
                player.DoClose();
            } else {
                player.DoReset();
            }
        };
        switch (player.GetState()) {
        case psPlaying:
            if (player.IsAfterStartNext()) StartLinkedNext(static_cast<int>(i));
            break;
        case psFading:
            StartLinkedNext(static_cast<int>(i));
            break;
        case psEOF:
            if (StartLinkedNext(static_cast<int>(i))) break;
            if (options.Contains(poAutoUnloadEOF)) {
                SetItemState(player.GetItem(), pisHistory);
                player.DoClose();
            } else if (options.Contains(poAutoStopOnEOF)) {
                player.DoReset();
            }
            break;
        case psPaused:
            if (IsPlaying() && options.Contains(poAutoReleasePause)) release();
            break;
        case psStopped:
            release();
            break;
        default:
            break;
        }
    }
}

bool TPlaybackControl::StartLinkedNext(int iPlayer) {
    TRef<TOrdinaryPlayerControl> player = fPlayers[static_cast<size_t>(iPlayer)];
    TRef<IPlaylistItem> item = player->GetItem();
    if (!item || !item->GetOptions().Contains(pioLinked)) return false;
    const int index = IndexOf(item);
    if (index < 0) return false;
    const int nextIndex = NextActiveAfter(index);
    if (nextIndex < 0) return false;
    TRef<IPlaylistItem> next(&ItemUnlocked(nextIndex));
    const int other = PlayerOfItemUnlocked(next.Get());
    if (other >= 0 && other != iPlayer) {
        TOrdinaryPlayerControl& holder = *fPlayers[static_cast<size_t>(other)];
        if (!IsOneOf(holder.GetState(), {psLoaded, psEOF, psError})) return false;
        holder.DoClose();
    }
    MetadataUnlocked(index).SetState(pisHistory);
    // The linked item sounds on to its end while the same player goes on.
    if (IsOneOf(player->GetState(), {psPlaying, psFading})) fLiquidator->AddFromPlayer(player);
    player->DoClose();
    player->OpenWithSource(next, false, PrebufferedOf(next));
    if (player->DoStart()) MarkItemStarted(IndexOf(next));
    return true;
}

bool TPlaybackControl::AssistHandleLinked() {
    bool result = false;
    std::unordered_set<const IPlaylistItem*> snapshot;
    for (const TRef<IPlaylistItem>& item : fLinkedItems)
        snapshot.insert(item.Get());
    const int count = CountUnlocked();
    std::vector<IPlaylistItem*> linked;
    for (int i = 0; i < count; ++i) {
        IPlaylistItem& item = ItemUnlocked(i);
        const bool isLinked = item.GetOptions().Contains(pioLinked);
        if (isLinked) linked.push_back(&item);
        if (MetadataUnlocked(i).GetState() == pisHistory) continue;
        const bool wasLinked = snapshot.contains(&item);
        if (isLinked && !wasLinked) {
            // Newly linked: the chain loads the next item itself.
            result = true;
            const int next = NextActiveAfter(i);
            if (next < 0) continue;
            const int player = PlayerOfItemUnlocked(&ItemUnlocked(next));
            if (player >= 0 && fPlayers[static_cast<size_t>(player)]->GetState() == psLoaded)
                fPlayers[static_cast<size_t>(player)]->DoClose();
        } else if (!isLinked && wasLinked) {
            // No longer linked: auto-loading fills the players in the new order.
            for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
                if (player->GetState() == psLoaded && player->GetOptions().Contains(poAutoLoad) &&
                    IndexOfPlayerItem(*player) > i)
                    player->DoClose();
        }
    }
    bool same = linked.size() == fLinkedItems.size();
    for (size_t i = 0; same && i < linked.size(); ++i)
        same = fLinkedItems[i].Get() == linked[i];
    if (!same) {
        fLinkedItems.clear();
        for (IPlaylistItem* item : linked)
            fLinkedItems.emplace_back(item);
    }
    UpdateLinkedFlags();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        TRef<IPlaylistItem> item = player->GetItem();
        if (item && IndexOf(item) >= 0) player->SetAutoFadeOut(item->GetOptions().Contains(pioLinked));
    }
    return result;
}

void TPlaybackControl::UpdateLinkedFlags() {
    bool afterLinked = false;
    for (int i = 0, count = CountUnlocked(); i < count; ++i) {
        TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
        const TPlaylistItemStatusFlags status = metadata.GetStatusFlags();
        TPlaylistItemStatusFlags wanted = status;
        if (metadata.GetState() == pisHistory) {
            wanted.Exclude(pisfInLinkChain);
        } else {
            afterLinked ? wanted.Include(pisfInLinkChain) : wanted.Exclude(pisfInLinkChain);
            afterLinked = ItemUnlocked(i).GetOptions().Contains(pioLinked);
        }
        if (!(wanted == status)) metadata.SetStatusFlags(wanted);
    }
}

bool TPlaybackControl::AssistAutoLoad() {
    bool busy = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetOptions().Contains(poAutoLoad) && IsOneOf(player->GetState(), {psLoading, psLoaded}))
            busy = true;
    for (size_t i = 0; i < fPlayers.size(); ++i) {
        TOrdinaryPlayerControl& player = *fPlayers[i];
        const TPlayerControlOptions options = player.GetOptions();
        if (player.GetState() != psEmpty || !options.Contains(poAutoLoad)) continue;
        if (options.Contains(poAutoLoadSingle) && busy) continue;
        // One load per pass: the next pass loads the next player with the item after it.
        if (PlayerAutoLoad(static_cast<int>(i), true)) return true;
    }
    return false;
}

bool TPlaybackControl::CleanUpNonPlayables() {
    const std::vector<int> retired = fHistoryPlanner.NonPlayablesToRetire(Snapshot());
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

TOrdinaryPlayerControl* TPlaybackControl::FirstLoadedPlayer() {
    TOrdinaryPlayerControl* first = nullptr;
    int firstIndex = -1;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        if (player->GetState() != psLoaded) continue;
        const int index = IndexOfPlayerItem(*player);
        if (index >= 0 && (firstIndex < 0 || index < firstIndex)) {
            first = player.Get();
            firstIndex = index;
        }
    }
    return first;
}

void TPlaybackControl::UpdateNextPlayer() {
    TOrdinaryPlayerControl* next = FirstLoadedPlayer();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        player->SetIsNext(player.Get() == next);
}

} // namespace korvandi
