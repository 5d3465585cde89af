// Automation: switching the mode, the automation operations, the jump to an
// item, and the steps the recalculation runs in automation (releasing
// finished players, starting the next item, keeping players loaded).

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_source.h"
#include "core/date_time_format.h"
#include "core/remote_controller.h"
#include "core/system_log.h"
#include "playlist/silence_playlist_item.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kMsPerDay = 86400000;
constexpr double kMicrosPerDay = 86400000000.0;
// A fixed-time item this close waits for its moment; further ahead it waits
// behind an endless silence that the fixed-time jump ends.
constexpr double kShortWaitSeconds = 0.5;
constexpr const char* kWaitTimeFormat = "hh:nn:ss.zzz";
// A hand-over this close after a fixed time counts as at it: the sums of
// start times and positions in days are exact to microseconds, not to frames.
constexpr double kHandOverToleranceMs = 1;

// Seconds an item still plays in its player; 0 when it cannot be positioned.
TTimeValue RemainingTime(TOrdinaryPlayerControl& iPlayer) {
    TRef<IPlaylistItem> item = iPlayer.GetItem();
    TRef<IAudioSource> source = iPlayer.GetSource();
    if (!item || !source || !item->IsCueable()) return 0;
    return item->GetEffectivePlaybackEnd() - source->GetPosition();
}

// Every item type but weather reports (536870895).
constexpr TPlaylistItemTypes kAutomationItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

} // namespace

// --- the mode and the operations ---------------------------------------------------

void TPlaybackControl::SetAutomation(bool iValue) {
    TUpdateBracket bracket(*this);
    const TPlaybackControlOptions options = GetOptions();
    if (!options.Contains(plcoAllowAutomation) || iValue == GetAutomation()) return;
    fAutomation.store(iValue, std::memory_order_release);
    fAutomationPlaying = false;
    fAutomationPlayer = -1;
    fWaitUntil = -1;
    ForgetJump();
    fNoFillerFor.Reset();
    const bool single = options.Contains(plcoAutomationSinglePlayer);
    for (size_t i = 0; i < fPlayers.size(); ++i) {
        TOrdinaryPlayerControl& player = *fPlayers[i];
        if (player.GetPFL() && !player.GetOptions().Contains(poIndependentPFL)) player.SwitchPFL(false);
        // In automation every item fades out by itself at its fade-out point.
        player.SetAutoFadeOut(iValue);
        TRef<IPlaylistItem> item = player.GetItem();
        const TPlayerState state = player.GetState();
        if (item && (state == psEOF || state == psError)) {
            if (state == psError)
                SystemLog(lcWarning,
                          fmt::sprintf(kSkippingErroneousItem, item->GetSummary(), player.GetErrorMessage()));
            SetItemState(item, pisHistory);
            player.DoClose();
        } else if (state == psLoaded) {
            // Loaded again by the new mode's rules.
            player.DoClose();
        }
        if (iValue && player.GetState() == psPlaying) {
            // Automation carries on from what plays.
            fAutomationPlaying = true;
            if (single &&
                (fAutomationPlayer < 0 ||
                 RemainingTime(player) > RemainingTime(*fPlayers[static_cast<size_t>(fAutomationPlayer)])))
                fAutomationPlayer = static_cast<int>(i);
        }
    }
    if (single && fAutomationPlayer < 0)
        for (size_t i = 0; i < fPlayers.size(); ++i)
            if (fPlayers[i]->GetOptions().Contains(poUseInAutomation)) {
                fAutomationPlayer = static_cast<int>(i);
                break;
            }
    AddChangeFlags(cdPCAutomation);
    NotifyWithData(iValue ? kMsgPlaybackControlAutomationOn : kMsgPlaybackControlAutomationOff,
                   {TVariant(fIndex)});
}

void TPlaybackControl::AutomationPlay() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    fAutomationPlaying = true;
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationStop() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    fAutomationPlaying = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying) player->FadeOut();
    fLiquidator->FadeOutAll();
    AddChangeFlags(cdPCAutomationPlaying);
}

void TPlaybackControl::AutomationNext() {
    TUpdateBracket bracket(*this);
    if (!GetAutomation()) return;
    AutomationStop();
    fAutomationPlaying = true;
}

void TPlaybackControl::AutomationForceNext() {
    TUpdateBracket bracket(*this);
    fForceNext = true;
    AutomationNext();
}

void TPlaybackControl::AutomationBreak() {
    TUpdateBracket bracket(*this);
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
    const int index = iItem ? IndexOf(iItem) : -1;
    if (index < 0) throw Exception(kAutomationJumpInvalidItem);
    for (int i = 0; i < index; ++i)
        if (MetadataUnlocked(i).GetState() != pisHistory) RetireItem(i);
    if (!iSoft) AutomationNext();
}

// --- steps -------------------------------------------------------------------------

bool TPlaybackControl::ReleaseFinishedPlayers() {
    bool result = false;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        if (!IsOneOf(player->GetState(), {psEOF, psError, psStopped})) continue;
        SetItemState(player->GetItem(), pisHistory);
        player->DoStop();
        player->DoClose();
        result = true;
    }
    return result;
}

void TPlaybackControl::ForgetJump() {
    fJumpItem.Reset();
    fJumpStartAt = -1;
    fJumpUnder = false;
}

bool TPlaybackControl::HandsOverBy(TDateTime iMoment) {
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        if (player->GetState() != psPlaying || player->IsAfterStartNext()) continue;
        TRef<IPlaylistItem> item = player->GetItem();
        TRef<ISourceControl> control = player->GetOnAirSourceControl();
        const TPlayerControlOptions options = player->GetOptions();
        if (!item || !control || !item->IsCueable() || options.Contains(poHookMode) ||
            options.Contains(poLoopAudio))
            return false;
        // Where it hands over: its start-next point, fade-out point or end.
        const TDateTime handOver =
            control->GetStartTime() +
            (item->GetEffectivePlaybackEnd() - control->GetStartPosition()) / kSecondsPerDay;
        if (handOver > iMoment + kHandOverToleranceMs / kMsPerDay) return false;
    }
    return true;
}

void TPlaybackControl::FadeOutOthers(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || !iItem->GetOptions().Contains(pioFadeOutAll)) return;
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
        if (player->GetState() == psPlaying && player->GetItem() != iItem) player->FadeOut();
    fLiquidator->FadeOutAll();
}

void TPlaybackControl::AutomationAutoLoad() {
    TItemFilter filter;
    filter.ExcludedStatus = {pisfOverflow};
    filter.ExcludedOptions = {pioSkipInAutomation};
    filter.Capabilities = {picPlayable};
    filter.Types = kAutomationItemTypes;
    for (int i = 0; i < static_cast<int>(fPlayers.size());) {
        TOrdinaryPlayerControl& player = *fPlayers[static_cast<size_t>(i)];
        if (!player.GetOptions().Contains(poUseInAutomation) || player.GetState() != psEmpty ||
            (fAutomationPlayer >= 0 && fAutomationPlayer != i)) {
            ++i;
            continue;
        }
        TRef<IPlaylistItem> item = FindNextItem(filter);
        if (!item) {
            ++i;
            continue;
        }
        player.OpenWithSource(item, false, PrebufferedOf(item));
        if (player.GetState() != psError) {
            ++i;
            continue;
        }
        SystemLog(lcWarning,
                  fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), player.GetErrorMessage()));
        player.DoClose();
        SetItemState(item, pisHistory);
        // The same player tries the next item.
    }
}

void TPlaybackControl::AutomationLoadLoop() {
    do {
        AutomationAutoLoad();
    } while (ReleaseFinishedPlayers());
}

bool TPlaybackControl::AutomationStep() {
    fWaitUntil = -1;
    // A jump item that has left the running order (played, deleted) waits no more.
    if (fJumpItem) {
        const int at = IndexOf(fJumpItem);
        if (at < 0 || MetadataUnlocked(at).GetState() != pisNormal) ForgetJump();
    }
    auto anyAutomationPlayer = [this] {
        for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
            if (player->GetOptions().Contains(poUseInAutomation)) return true;
        return false;
    };
    bool result = false;
    // The fixed-time item a filler was put in for in this step.
    TRef<IPlaylistItem> fillerFor;
    while (anyAutomationPlayer() && fAutomationPlaying && (fJumpUnder || !IsPlaying()) &&
           CountUnlocked() > 0) {
        result = true;
        // 1. A load still under way: its result comes back as a player change.
        for (const TRef<TOrdinaryPlayerControl>& player : fPlayers)
            if (player->GetState() == psLoading) return false;

        // 2. The first waiting item that no player holds or that waits in an idle player.
        int index = -1;
        TOrdinaryPlayerControl* holder = nullptr;
        for (int i = 0, count = CountUnlocked(); i < count && index < 0; ++i) {
            if (MetadataUnlocked(i).GetState() != pisNormal) continue;
            const int player = PlayerOfItemUnlocked(&ItemUnlocked(i));
            TOrdinaryPlayerControl* candidateHolder =
                player >= 0 ? fPlayers[static_cast<size_t>(player)].Get() : nullptr;
            if (!candidateHolder || IsOneOf(candidateHolder->GetState(), {psLoaded, psPaused})) {
                index = i;
                holder = candidateHolder;
            }
        }
        // Under what plays only the jump item starts, nothing before it.
        if (fJumpUnder && (index < 0 || &ItemUnlocked(index) != fJumpItem.Get()) && IsPlaying()) return false;
        if (index < 0) {
            // 9. Nothing left to play.
            ReportRanEmpty();
            return false;
        }
        TRef<IPlaylistItem> candidate(&ItemUnlocked(index));
        TPlaylistItemMetadata& metadata = MetadataUnlocked(index);

        // 3. Items automation skips.
        if (metadata.GetStatusFlags().Contains(pisfOverflow) ||
            candidate->GetOptions().Contains(pioSkipInAutomation)) {
            if (holder) holder->DoClose();
            metadata.SetState(pisHistory);
            continue;
        }

        // 4. Items that play nothing act by their kind.
        if (!candidate->IsPlayable()) {
            if (Supports<IBreakPlaylistItem>(candidate)) {
                fAutomationPlaying = false;
                FadeOutOthers(candidate);
                metadata.SetState(pisHistory);
                return true;
            }
            if (TRef<ICommandPlaylistItem> command = Supports<ICommandPlaylistItem>(candidate)) {
                if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
                    remote->ExecuteCommand(command->GetCommand());
                FadeOutOthers(candidate);
            }
            metadata.SetState(pisHistory);
            continue;
        }

        // 5. A fixed start time to wait for. The item starts a lead time
        // ahead, scheduled for the frame of its time.
        TDateTime startAt = -1;
        if (candidate == fJumpItem) startAt = fJumpStartAt;
        const TPlaylistItemStatusFlags status = metadata.GetStatusFlags();
        if (!fForceNext && status.Contains(pisfFixedStart) && status.Contains(pisfFixedStartWait)) {
            const TDateTime now = GetInstance()->FakeNow();
            const TDateTime start = metadata.GetStartTime(sttCalculated);
            const double wait = (start - now) * kSecondsPerDay;
            if (wait > 0 && wait < kShortWaitSeconds) {
                // The same sum as the update thread's test, so its wake-up
                // always finds the wait within the lead.
                const TDateTime wakeAt = start - kFixedStartLeadMs / kMsPerDay;
                if (now < wakeAt) {
                    // The lock is not held meanwhile.
                    fWaitUntil = wakeAt;
                    return false;
                }
                startAt = start;
            } else if (wait >= kShortWaitSeconds) {
                // A filler that could not play is not put in again for the
                // same item: it waits without one (the jump still starts it)
                // instead of the recalculation inserting fillers without end.
                if (fNoFillerFor == candidate) return false;
                fillerFor = candidate;
                SystemLog(lcDebug, fmt::sprintf(kInfiniteWait, FormatDateTime(kWaitTimeFormat, start),
                                                FormatDateTime(kWaitTimeFormat, now)));
                TRef<IPlaylistItem> silence = CreateObject<TInfiniteSilencePlaylistItem>(GetInstance());
                Insert(index, silence);
                candidate = silence;
                // Inserting may have unloaded the fixed item's player.
                const int player = PlayerOfItemUnlocked(candidate.Get());
                holder = player >= 0 ? fPlayers[static_cast<size_t>(player)].Get() : nullptr;
            }
        }

        // 6. The player that takes it.
        TOrdinaryPlayerControl* player = holder;
        if (!player && fAutomationPlayer >= 0 && fAutomationPlayer < static_cast<int>(fPlayers.size()))
            player = fPlayers[static_cast<size_t>(fAutomationPlayer)].Get();
        if (!player)
            for (const TRef<TOrdinaryPlayerControl>& p : fPlayers)
                if (p->GetOptions().Contains(poUseInAutomation) && p->GetState() == psEmpty) {
                    player = p.Get();
                    break;
                }
        if (!player) {
            // The player of the first item that is done or about to be.
            int best = -1;
            for (const TRef<TOrdinaryPlayerControl>& p : fPlayers) {
                const TPlayerState state = p->GetState();
                if (!IsOneOf(state, {psFading, psEOF, psError, psPaused}) &&
                    !(state == psPlaying && p->IsAfterStartNext()))
                    continue;
                const int at = IndexOfPlayerItem(*p);
                if (at >= 0 && (best < 0 || at < best)) {
                    best = at;
                    player = p.Get();
                }
            }
        }
        if (!player) {
            // The player of the last item that waits.
            int best = -1;
            for (const TRef<TOrdinaryPlayerControl>& p : fPlayers) {
                if (!IsOneOf(p->GetState(), {psLoaded, psPaused})) continue;
                const int at = IndexOfPlayerItem(*p);
                if (at > best) {
                    best = at;
                    player = p.Get();
                }
            }
        }
        if (!player) throw Exception(kDidNotFindPlayer);

        // 7. Loading it there; what the player held sounds on in the liquidator.
        if (player != holder) {
            if (TRef<IPlaylistItem> old = player->GetItem()) {
                const TPlayerState state = player->GetState();
                // An item that waited unplayed in its player stays in the running order.
                if (state != psLoaded) SetItemState(old, pisHistory);
                if (state == psPlaying || state == psFading)
                    fLiquidator->AddFromPlayer(TRef<IPlayerControl>(player));
            }
            player->DoClose();
            player->OpenWithSource(candidate, false, PrebufferedOf(candidate));
        }

        // 8. Starting.
        const TPlayerState state = player->GetState();
        if (state == psLoaded || state == psPaused) {
            const TDateTime now = GetInstance()->FakeNow();
            if (startAt <= now) startAt = -1;
            if (startAt >= 0 && !Supports<IScheduledStartSource>(player->GetSource())) {
                // A source that cannot wait for its moment starts at it, when
                // the update thread wakes then.
                fWaitUntil = startAt;
                return false;
            }
            const uint64_t atMicros =
                startAt < 0
                    ? 0
                    : MicroTickCount() + static_cast<uint64_t>(std::llround((startAt - now) * kMicrosPerDay));
            if (!player->DoStart(atMicros)) return false;
            if (candidate == fJumpItem) ForgetJump();
            // When it sounds: the scheduled moment, or now where the source could not wait for it.
            if (startAt >= 0)
                if (TRef<ISourceControl> control = player->GetOnAirSourceControl())
                    startAt = control->GetStartTime();
            MarkItemStarted(IndexOf(candidate), startAt);
            FadeOutOthers(candidate);
            return true;
        }
        if (state == psError) {
            if (fillerFor && Supports<IInfiniteSilencePlaylistItem>(candidate)) fNoFillerFor = fillerFor;
            SystemLog(lcWarning,
                      fmt::sprintf(kSkippingErroneousItem, candidate->GetTitle(), player->GetErrorMessage()));
            SetItemState(candidate, pisHistory);
            player->DoClose();
            continue;
        }
        // Not loaded: the next recalculation looks again.
        return false;
    }
    return result;
}

void TPlaybackControl::UpdateChainedStart() {
    TChainedStart want;
    TRef<IAudioSource> leaderSource, followerSource;
    [&] {
        if (!GetAutomation() || !fAutomationPlaying || fForceNext || fAutomationPlayer >= 0) return;
        // The one item whose hand-over starts the next.
        TOrdinaryPlayerControl* leader = nullptr;
        for (const TRef<TOrdinaryPlayerControl>& p : fPlayers)
            if (p->GetState() == psPlaying && !p->IsAfterStartNext()) {
                if (leader) return;
                leader = p.Get();
            }
        if (!leader) return;
        TRef<IPlaylistItem> item = leader->GetItem();
        const TPlayerControlOptions leaderOptions = leader->GetOptions();
        if (!item || !item->IsCueable() || leaderOptions.Contains(poHookMode) ||
            leaderOptions.Contains(poLoopAudio))
            return;
        const TTimeValue startNext = item->GetCuePosition(ptStartNext);
        const TTimeValue at = startNext > 0 ? startNext : item->GetEffectivePlaybackEnd();
        // A fade or cue-out before it hands over by a message of its own.
        for (TCuePositionType type : {ptFadeOut, ptCueOut}) {
            const TTimeValue point = item->GetCuePosition(type);
            if (point > 0 && point < at) return;
        }
        // The item the automation starts next, waiting in a loaded player.
        for (int i = 0, count = CountUnlocked(); i < count; ++i) {
            TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
            if (metadata.GetState() != pisNormal) continue;
            IPlaylistItem& next = ItemUnlocked(i);
            const int holder = PlayerOfItemUnlocked(&next);
            if (holder < 0) return;
            TOrdinaryPlayerControl* follower = fPlayers[static_cast<size_t>(holder)].Get();
            const TPlaylistItemStatusFlags status = metadata.GetStatusFlags();
            if (follower == leader || follower->GetState() != psLoaded ||
                !follower->GetOptions().Contains(poUseInAutomation) || !next.IsPlayable() ||
                status.Contains(pisfOverflow) || next.GetOptions().Contains(pioSkipInAutomation) ||
                (status.Contains(pisfFixedStart) && status.Contains(pisfFixedStartWait)))
                return;
            leaderSource = leader->GetSource();
            followerSource = follower->GetSource();
            if (!leaderSource || !followerSource) return;
            want = {follower, followerSource.Get(), leaderSource.Get(), at};
            return;
        }
    }();
    const bool same = want.Player == fChain.Player && want.Source == fChain.Source &&
                      want.Leader == fChain.Leader && want.At == fChain.At;
    if (same) return;
    if (fChain.Player && std::any_of(fPlayers.begin(), fPlayers.end(),
                                     [&](const auto& p) { return p.Get() == fChain.Player; })) {
        TRef<IAudioSource> armed = fChain.Player->GetSource();
        if (armed.Get() == fChain.Source)
            if (TRef<IChainedStart> chained = Supports<IChainedStart>(armed)) chained->CancelStartAfter();
    }
    fChain = {};
    if (!want.Player) return;
    if (TRef<IChainedStart> chained = Supports<IChainedStart>(followerSource))
        if (chained->StartAfter(leaderSource, want.At)) fChain = want;
}

} // namespace korvandi
