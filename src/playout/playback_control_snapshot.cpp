// What the planners of a playback control see: the list and the players as
// plain values, the automation fields and the next fixed time. Read inside
// the bracket; the planners decide from it, the playback control carries
// the decisions out.

#include <algorithm>
#include <cassert>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "audio/audio_source.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

// The items of a playback control's list as the planners come to them.
class TListItemViews final : public TItemViewSource {
public:
    using TEntry = std::pair<IPlaylistItem*, TPlaylistItemMetadata*>;
    // iEntry gives the item and metadata at a place; iRepeats: some item may
    // stand in the list more than once; iLinked: the items linked at the
    // last assist recalculation.
    TListItemViews(int iCount, bool iRepeats, std::unordered_set<const IPlaylistItem*> iLinked,
                   std::function<TEntry(int)> iEntry, std::function<int()> iHistoryCount)
        : fCount(iCount), fRepeats(iRepeats), fLinked(std::move(iLinked)), fEntry(std::move(iEntry)),
          fHistoryCount(std::move(iHistoryCount)) {}

    int Count() const override { return fCount; }

    void Read(std::deque<TItemView>& ioItems, int iIndex) override {
        // A few more than asked: a planner that reads one item reads the next.
        constexpr int kReadAhead = 64;
        const int to = std::min(fCount, std::max(iIndex + 1, static_cast<int>(ioItems.size()) + kReadAhead));
        for (int i = static_cast<int>(ioItems.size()); i < to; ++i)
            ioItems.push_back(View(i));
    }

    int HistoryCount() override { return fHistoryCount(); }

private:
    TItemView View(int iIndex) {
        const auto [item, metadata] = fEntry(iIndex);
        TItemView view;
        if (fRepeats)
            if (const auto [at, added] = fFirst.try_emplace(item, iIndex); !added) view.First = at->second;
        view.State = metadata->GetState();
        view.Status = metadata->GetStatusFlags();
        view.Options = item->GetOptions();
        view.Playable = item->IsPlayable();
        if (!view.Playable) {
            if (Supports<IBreakPlaylistItem>(TRef<IPlaylistItem>(item)))
                view.Kind = TItemKind::ikBreak;
            else if (Supports<ICommandPlaylistItem>(TRef<IPlaylistItem>(item)))
                view.Kind = TItemKind::ikCommand;
        }
        if (view.Status.Contains(pisfFixedStart)) view.Start = metadata->GetStartTime(sttCalculated);
        view.WasLinked = !fLinked.empty() && fLinked.contains(item);
        return view;
    }

    const int fCount;
    const bool fRepeats;
    const std::unordered_set<const IPlaylistItem*> fLinked;
    const std::function<TEntry(int)> fEntry;
    // The first place of each item read, when some item may stand there twice.
    std::unordered_map<const IPlaylistItem*, int> fFirst;
    const std::function<int()> fHistoryCount;
};

} // namespace

TPlaybackSnapshot TPlaybackControl::Snapshot(TSnapshotParts iParts) {
    TPlaybackSnapshot result;
    if (iParts != TSnapshotParts::spPlayers) {
        std::unordered_set<const IPlaylistItem*> linked;
        for (const TRef<IPlaylistItem>& item : fLinkedItems)
            linked.insert(item.Get());
        const int count = CountUnlocked();
        result.Source = std::make_shared<TListItemViews>(count, MayRepeatItems(), std::move(linked), [this, count](int i) {
            // Read in the bracket the snapshot was taken in, before the list changed.
            assert(CountUnlocked() == count);
            (void)count;
            return TListItemViews::TEntry{&ItemUnlocked(i), &MetadataUnlocked(i)};
        }, [this] { return HistoryCountUnlocked(); });
    }
    if (iParts == TSnapshotParts::spItems) return result;
    result.Players.reserve(fPlayers.size());
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        TPlayerView view = PlayerView(*player);
        if (view.HasItem) view.Item = IndexOf(player->GetItem());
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
