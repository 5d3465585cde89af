// What the planners of a playback control see: the list and the players as
// plain values, the automation fields and the next fixed time. Read inside
// the bracket; the planners decide from it, the playback control carries
// the decisions out.

#include <unordered_map>
#include <unordered_set>

#include "audio/audio_source.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

// The first place of iItem when it stood before iIndex, else -1; notes iIndex
// as its first place then.
int EarlierPlace(std::unordered_map<const IPlaylistItem*, int>& ioFirst, const IPlaylistItem& iItem, int iIndex) {
    const auto [at, added] = ioFirst.try_emplace(&iItem, iIndex);
    return added ? -1 : at->second;
}

} // namespace

TPlaybackSnapshot TPlaybackControl::Snapshot(TSnapshotParts iParts) {
    TPlaybackSnapshot result;
    // The first place of each item, when some item may stand there twice.
    std::unordered_map<const IPlaylistItem*, int> first;
    const bool repeats = iParts != TSnapshotParts::spPlayers && MayRepeatItems();
    if (iParts != TSnapshotParts::spPlayers) {
        const int count = CountUnlocked();
        if (repeats) first.reserve(static_cast<size_t>(count));
        std::unordered_set<const IPlaylistItem*> linked;
        for (const TRef<IPlaylistItem>& item : fLinkedItems)
            linked.insert(item.Get());
        result.Items.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            IPlaylistItem& item = ItemUnlocked(i);
            TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
            TItemView view;
            if (repeats) view.First = EarlierPlace(first, item, i);
            view.State = metadata.GetState();
            view.Status = metadata.GetStatusFlags();
            view.Options = item.GetOptions();
            view.Playable = item.IsPlayable();
            if (!view.Playable) {
                if (Supports<IBreakPlaylistItem>(TRef<IPlaylistItem>(&item)))
                    view.Kind = TItemKind::ikBreak;
                else if (Supports<ICommandPlaylistItem>(TRef<IPlaylistItem>(&item)))
                    view.Kind = TItemKind::ikCommand;
            }
            if (view.Status.Contains(pisfFixedStart)) view.Start = metadata.GetStartTime(sttCalculated);
            view.WasLinked = !linked.empty() && linked.contains(&item);
            result.Items.push_back(view);
        }
    }
    if (iParts == TSnapshotParts::spItems) return result;
    result.Players.reserve(fPlayers.size());
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        TPlayerView view = PlayerView(*player);
        if (view.HasItem) {
            if (iParts == TSnapshotParts::spPlayers || !repeats) {
                view.Item = IndexOf(player->GetItem());
            } else if (const auto at = first.find(player->GetItem().Get()); at != first.end()) {
                view.Item = at->second;
            }
        }
        result.Players.push_back(view);
    }
    return result;
}

TPlayerView TPlaybackControl::PlayerView(TOrdinaryPlayerControl& iPlayer) {
    TPlayerView result;
    result.State = iPlayer.GetState();
    result.AfterStartNext = iPlayer.IsAfterStartNext();
    result.PFL = iPlayer.GetPFL();
    result.Options = iPlayer.GetOptions();
    if (TRef<IPlaylistItem> item = iPlayer.GetItem()) {
        result.HasItem = true;
        result.Cueable = item->IsCueable();
        if (result.Cueable) {
            result.End = item->GetEffectivePlaybackEnd();
            result.StartNext = item->GetCuePosition(ptStartNext);
            result.FadeOut = item->GetCuePosition(ptFadeOut);
            result.CueOut = item->GetCuePosition(ptCueOut);
        }
    }
    if (TRef<IAudioSource> source = iPlayer.GetSource()) {
        result.HasSource = true;
        if (result.Cueable && result.State == psPlaying) result.Position = source->GetPosition();
    }
    if (TRef<ISourceControl> control = iPlayer.GetOnAirSourceControl()) {
        result.OnAir = true;
        result.StartTime = control->GetStartTime();
        result.StartPosition = control->GetStartPosition();
    }
    return result;
}

TAutomationState TPlaybackControl::AutomationState() {
    TAutomationState result;
    result.On = GetAutomation();
    result.Playing = fAutomationPlaying;
    result.ForceNext = fForceNext;
    result.AutomationPlayer = fAutomationPlayer;
    result.WaitUntil = fAutomationSteps.WaitUntil;
    result.JumpItem = fAutomationSteps.JumpItem ? IndexOf(fAutomationSteps.JumpItem) : -1;
    result.JumpStartAt = fAutomationSteps.JumpStartAt;
    result.JumpUnder = fAutomationSteps.JumpUnder;
    result.NoFillerFor = fAutomationSteps.NoFillerFor ? IndexOf(fAutomationSteps.NoFillerFor) : -1;
    return result;
}

TFixedTime TPlaybackControl::FixedTime() {
    TFixedTime result;
    result.Handle = GetOptions().Contains(plcoHandleFixedTime);
    if (!result.Handle) return result;
    TRef<IPlaylistItem> fixed = GetNextFixItem();
    result.HasItem = fixed.Get() != nullptr;
    result.IsJumpItem = fixed && fixed == fAutomationSteps.JumpItem;
    result.Due = GetNextFixTime();
    return result;
}

} // namespace korvandi
