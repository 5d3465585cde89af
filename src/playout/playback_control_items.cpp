// The playback control's players and items: the handlers it installs on its
// players, loading a free player with the next item, where new items go,
// swapping, detached playing, marking items, and the list hooks that keep
// the players in line with every insertion, deletion and move.

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/interface_query.h"
#include "core/base/system_log.h"
#include "core/instance/audio_device_list.h"
#include "playlist/items/playlist_item.h"
#include "playout/playback_control.h"

namespace korvandi {

// --- helpers -------------------------------------------------------------------

TOrdinaryPlayerControl* TPlaybackControl::LastPlayerOfItem(const IPlaylistItem* iItem) const {
    // Without this test a null item would match the first player that holds nothing, since its
    // GetItem() is null as well.
    if (!iItem) return nullptr;
    // The index is unsigned, so it is tested and then lowered: three players are visited as 2, 1,
    // 0, and an empty vector ends the loop at once.
    for (size_t i = fPlayers.size(); i-- > 0;)
        if (fPlayers[i]->GetItem().Get() == iItem) return fPlayers[i].Get();
    return nullptr;
}

// Gives -1 both for a player without an item and for an item that is not in the list, so callers
// compare the result with a row or test it before using it as one.
int TPlaybackControl::IndexOfPlayerItem(TPlayerControl& iPlayer) {
    TRef<IPlaylistItem> item = iPlayer.GetItem();
    return item ? IndexOf(item) : -1;
}

// Passes over played rows and rows that cannot be played, such as breaks or commands. The row
// iIndex itself is not looked at, and -1 means that nothing follows.
int TPlaybackControl::NextActiveAfter(int iIndex) const {
    for (int i = iIndex + 1, count = CountUnlocked(); i < count; ++i)
        if (MetadataUnlocked(i).GetState() != pisHistory && ItemUnlocked(i).IsPlayable()) return i;
    return -1;
}

int TPlaybackControl::PreviousActiveBefore(int iIndex) const {
    // The clamp allows an index past the end: with 5 rows and iIndex 9 the search starts at row 4.
    for (int i = std::min(iIndex, CountUnlocked()) - 1; i >= 0; --i)
        if (MetadataUnlocked(i).GetState() != pisHistory && ItemUnlocked(i).IsPlayable()) return i;
    return -1;
}

// The result goes straight into OpenWithSource. It is null when the item is not in the list or its
// metadata is not of the active kind, so an item must be inserted before it is asked for here.
TRef<ISourceControl> TPlaybackControl::PrebufferedOf(const TRef<IPlaylistItem>& iItem) {
    const int index = IndexOf(iItem);
    if (index < 0) return nullptr;
    TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(index);
    return metadata ? metadata->GetSourceControl() : nullptr;
}

// Null items and items outside the list are ignored, so callers can pass on what a player holds
// without testing it first.
void TPlaybackControl::SetItemState(const TRef<IPlaylistItem>& iItem, TPlaylistItemState iState) {
    if (!iItem) return;
    const int index = IndexOf(iItem);
    if (index >= 0) MetadataUnlocked(index).SetState(iState);
}

// --- the item filter -----------------------------------------------------------

TRef<IPlaylistItem> TPlaybackControl::FindNextItem(const TItemFilter& iFilter) {
    // Returns the first row in list order that passes every test of the filter. The bracket keeps
    // the rows in place while they are read by index.
    TUpdateBracket bracket(*this);
    // Whether the nearest earlier unplayed playable item is linked.
    bool afterLinked = false;
    for (int i = 0, count = CountUnlocked(); i < count; ++i) {
        IPlaylistItem& item = ItemUnlocked(i);
        TPlaylistItemMetadata& metadata = MetadataUnlocked(i);
        const TPlaylistItemState state = metadata.GetState();
        const TPlaylistItemOptions options = item.GetOptions();
        // Taken before afterLinked is updated for this row, so it speaks of the predecessor. With
        // A linked and B after it, A sees false and B sees true.
        const bool followsLinked = afterLinked;
        // Updated ahead of the filter tests, so a row they reject, such as one already in a
        // player, still counts as predecessor. Played and unplayable rows leave the value as it
        // was.
        if (state != pisHistory && item.IsPlayable()) afterLinked = options.Contains(pioLinked);

        if (state == pisHistory && !iFilter.AdmitPlayed) continue;
        const TPlaylistItemStatusFlags status = metadata.GetStatusFlags();
        if (status.Contains(pisfError)) continue;
        // An empty capability set asks for nothing. Otherwise one shared capability is enough,
        // unlike the required options, flags and status below, which must all be present.
        if (!iFilter.Capabilities.Empty() && (item.GetCapabilities() & iFilter.Capabilities).Empty())
            continue;
        if (!iFilter.Types.Contains(item.GetItemType())) continue;
        // One excluded option is enough to reject the row, while the required ones must be there
        // in full: with two required and one present, the row is passed over.
        if (!(options & iFilter.ExcludedOptions).Empty() ||
            (options & iFilter.RequiredOptions) != iFilter.RequiredOptions)
            continue;
        const TPlaylistItemFlags flags = metadata.GetFlags();
        if (!(flags & iFilter.ExcludedFlags).Empty() ||
            (flags & iFilter.RequiredFlags) != iFilter.RequiredFlags)
            continue;
        if (!(status & iFilter.ExcludedStatus).Empty() ||
            (status & iFilter.RequiredStatus) != iFilter.RequiredStatus)
            continue;
        // An item that a player already holds is not offered again, which is why repeated loads
        // move on down the list.
        if (PlayerOfItemUnlocked(&item) >= 0) continue;
        bool supported = true;
        for (const TGUID& iid : iFilter.Interfaces)
            supported = supported && SupportsGUID(&item, iid);
        if (!supported) continue;
        if (iFilter.RefuseAfterLinked && followsLinked) continue;
        return TRef<IPlaylistItem>(&item);
    }
    return nullptr;
}

// --- loading and the insert position -------------------------------------------

bool TPlaybackControl::PlayerAutoLoad(int iPlayer, bool iAsync) {
    // Loads the first suitable item into an empty player and tries the next one when a load fails.
    // False means that the player was not empty or that no item was left to try.
    TUpdateBracket bracket(*this);
    if (iPlayer < 0 || iPlayer >= static_cast<int>(fPlayers.size()))
        throw ERangeError(fmt::sprintf(kPlayerIndexOutOfRange, iPlayer));
    TRef<TOrdinaryPlayerControl> player = fPlayers[static_cast<size_t>(iPlayer)];
    if (player->GetState() != psEmpty) return false;
    TItemFilter filter;
    // An item behind a linked one is left to the link handling, which brings it in as part of its
    // chain.
    filter.RefuseAfterLinked = true;
    filter.Capabilities = {picPlayable};
    filter.Types = player->GetAutoLoadItemTypes();
    // Adds the error flag to the flags already set. FindNextItem skips rows that carry it.
    auto markError = [this](const TRef<IPlaylistItem>& iItem) {
        const int index = IndexOf(iItem);
        if (index < 0) return;
        TPlaylistItemMetadata& metadata = MetadataUnlocked(index);
        metadata.SetStatusFlags(metadata.GetStatusFlags() | TPlaylistItemStatusFlags{pisfError});
    };
    // Each round either returns or marks one more item as faulty, so the loop ends at the latest
    // when the search runs out of rows.
    for (;;) {
        TRef<IPlaylistItem> item = FindNextItem(filter);
        if (!item) return false;
        try {
            player->OpenWithSource(item, iAsync, PrebufferedOf(item));
        } catch (const std::exception& e) {
            SystemLog(lcWarning, fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), e.what()));
            markError(item);
            continue;
        } catch (...) {
            SystemLog(lcWarning, fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), kUnknownError));
            markError(item);
            continue;
        }
        // An asynchronous load may still be running, so its state says nothing yet. True means
        // here that the load was begun; the recalculation follows its outcome through
        // FollowPlayerLoad.
        if (iAsync) return true;
        if (player->GetState() != psError) return true;
        SystemLog(lcWarning,
                  fmt::sprintf(kSkippingErroneousItem, item->GetTitle(), player->GetErrorMessage()));
        // Marked, the item is passed over by every later search.
        markError(item);
    }
}

// The place for a new item: the row of the player flagged next, or else the row after the last one
// held by a player, but not inside the history. With 2 history rows, players on rows 2 and 4 and
// none flagged, the result goes 2, 3, 5. If the second player is flagged, it is 4.
int TPlaybackControl::GetNextIndex() {
    TReadLock lock(*GetLock());
    int result = GetHistoryCount();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        TRef<IPlaylistItem> item = player->GetItem();
        const int index = item ? IndexOf(item) : -1;
        if (player->GetIsNext()) return index;
        if (index >= 0) result = std::max(result, index + 1);
    }
    return result;
}

// --- operations on players -------------------------------------------------------

void TPlaybackControl::AssistNext() {
    TUpdateBracket bracket(*this);
    if (GetAutomation()) return;
    // Chosen before anything starts or fades, as both change the player states the planner reads.
    // With no next player the result is negative, matches no index below, and every playing player
    // fades out.
    const int next = fAssistPlanner.NextPlayer(Snapshot(TSnapshotParts::spPlayers));
    if (next >= 0) fPlayers[static_cast<size_t>(next)]->Start();
    for (size_t i = 0; i < fPlayers.size(); ++i)
        if (static_cast<int>(i) != next && fPlayers[i]->GetState() == psPlaying) fPlayers[i]->FadeOut();
}

// Exchanges the items of two players. Bad or equal indexes and a sounding player make it return
// without a change.
void TPlaybackControl::SwapPlayers(int iPlayer1, int iPlayer2) {
    TUpdateBracket bracket(*this);
    const int count = static_cast<int>(fPlayers.size());
    if (iPlayer1 < 0 || iPlayer2 < 0 || iPlayer1 >= count || iPlayer2 >= count || iPlayer1 == iPlayer2)
        return;
    TRef<TOrdinaryPlayerControl> first = fPlayers[static_cast<size_t>(iPlayer1)];
    TRef<TOrdinaryPlayerControl> second = fPlayers[static_cast<size_t>(iPlayer2)];
    // These close before the playlist's bracket, in reverse order of their making, so the
    // recalculation finds both players already exchanged.
    TUpdateBracket firstBracket(*first);
    TUpdateBracket secondBracket(*second);
    // A fading player still sounds: closing it would cut the item off.
    for (TOrdinaryPlayerControl* player : {first.Get(), second.Get()})
        if (IsOneOf(player->GetState(), {psPlaying, psFading})) return;
    // Both items are held here before the closing, because a closed player lets its item go.
    TRef<IPlaylistItem> item1 = first->GetItem();
    TRef<IPlaylistItem> item2 = second->GetItem();
    // Both players are closed before either is opened, so neither item is in two players at once.
    // If just one of them held an item, it changes over and the other player ends up empty.
    first->DoClose();
    second->DoClose();
    if (item2) first->OpenWithSource(item2, false, PrebufferedOf(item2));
    if (item1) second->OpenWithSource(item1, false, PrebufferedOf(item1));
}

// Plays an item through a source control of its own, without using a player or changing the list.
// The item need not belong to this playlist.
void TPlaybackControl::PlayItemDetached(const TRef<IPlaylistItem>& iItem, const TRef<IAudioDevice>& iDevice) {
    if (!iItem || !iItem->IsPlayable()) throw Exception(kDetachedItemNotPlayable);
    TRef<ISourceControl> control = TOnAirSourceControl::Create(GetInstance(), iItem, iDevice, nullptr);
    control->Play();
    // Creating and starting the control needs nothing of the list, so the bracket covers just the
    // handover. The liquidator takes the control on, as the local reference ends with this method.
    TUpdateBracket bracket(*this);
    fLiquidator->Add(control);
}

// --- marking items ---------------------------------------------------------------

void TPlaybackControl::MoveToHistory(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(*this);
    const int index = iItem ? IndexOf(iItem) : -1;
    if (index < 0 || MetadataUnlocked(index).GetState() == pisHistory) return;
    RetireItem(index);
}

// Runs the same hook as a deletion but leaves the row in place, so an item that could not be
// deleted now cannot be retired now either. Callers hold the bracket and pass a valid row.
void TPlaybackControl::RetireItem(int iIndex) {
    // Idle players let their item go; a busy one keeps it.
    bool allow = true;
    ItemRemoving(ItemAt(iIndex), MetadataAt(iIndex), iIndex, false, allow);
    if (allow) MetadataUnlocked(iIndex).SetState(pisHistory);
}

void TPlaybackControl::RecycleFromHistory(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(*this);
    const int index = iItem ? IndexOf(iItem) : -1;
    if (index < 0 || MetadataUnlocked(index).GetState() != pisHistory) return;
    // The item is up for playing again, so players loaded with rows from here on are emptied and
    // can be filled in list order. With row 2 recycled, an idle auto-load player holding row 5 is
    // closed, and the next search meets row 2 first.
    MetadataUnlocked(index).SetState(pisNormal);
    UnloadPlayersFrom(index);
}

void TPlaybackControl::SkipTo(const TRef<IPlaylistItem>& iItem) {
    TUpdateBracket bracket(*this);
    const int index = iItem ? IndexOf(iItem) : -1;
    // Rows are marked and not deleted here, so the indexes hold through the loop; a history
    // clean-up waits for the bracket to close. For an item at row 3, rows 0 to 2 are retired. An
    // unknown item gives -1 and nothing happens.
    for (int i = 0; i < index; ++i)
        RetireItem(i);
}

void TPlaybackControl::MarkItemStarted(int iIndex, TDateTime iStartedAt) {
    // Callers pass the result of a lookup directly, so -1 has to be accepted here.
    if (iIndex < 0 || iIndex >= CountUnlocked()) return;
    TPlaylistItemMetadata& metadata = MetadataUnlocked(iIndex);
    // Joins the three changes below into one change of the metadata.
    TUpdateBracket bracket(metadata);
    metadata.SetState(pisPlaying);
    // A negative time stands for "now", taken from the instance's own clock.
    metadata.SetStartTime(sttStarted, iStartedAt >= 0 ? iStartedAt : GetInstance()->FakeNow());
    metadata.SetStatusFlags(metadata.GetStatusFlags() | TPlaylistItemStatusFlags{pisfWasStarted});
}

void TPlaybackControl::UnloadPlayersFrom(int iIndex) {
    if (iIndex >= CountUnlocked()) return; // an append unloads nothing: no lookups per added row
    const bool automation = GetAutomation();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        // A player that is sounding or in PFL is in use and keeps its item, whatever its row.
        if (player->GetPFL() || IsOneOf(player->GetState(), {psPlaying, psFading})) continue;
        // In assist, a player without auto-load would not be filled again by itself, so its item
        // stays.
        if (!automation && !player->GetOptions().Contains(poAutoLoad)) continue;
        // The item test comes first and spares an empty player the list lookup. For an insertion
        // at row 3, a player on row 2 stays loaded and one on row 4 is closed.
        if (player->GetItem() && IndexOfPlayerItem(*player) >= iIndex) player->DoClose();
    }
}

// --- the players' handlers ---------------------------------------------------------

void TPlaybackControl::DoPlayerCommand(TPlayerControl& iPlayer, TPlayerCommand iCommand) {
    // The playlist's own bracket: a change of an item's metadata (played,
    // started) is taken up when the command is done. Without it the
    // metadata's bracket would run the recalculation as it closes, and the
    // history clean-up could delete the item and its metadata under it.
    TUpdateBracket bracket(*this);
    const TPlayerControlOptions options = iPlayer.GetOptions();
    const bool automation = GetAutomation();
    switch (iCommand) {
    case pcPFLOn:
        // PFL is handled ahead of the automation test below: in assist it can be switched on for
        // any player, in automation just for those with independent PFL.
        if (options.Contains(poIndependentPFL) || !automation) {
            // Loaded synchronously, so that the item is there when PFL is switched on in the next
            // step. The start command below does the same.
            if (!automation && iPlayer.GetState() == psEmpty && options.Contains(poAutoLoadOnDemand))
                PlayerAutoLoad(iPlayer.GetIndex(), false);
            iPlayer.SwitchPFL(true);
        }
        return;
    case pcPFLOff:
        iPlayer.SwitchPFL(false);
        return;
    default:
        break;
    }
    // In automation the playlist runs its players itself.
    if (automation) return;
    switch (iCommand) {
    case pcStart:
        if (options.Contains(poAutoPFLOff)) iPlayer.SwitchPFL(false);
        if (iPlayer.GetState() == psEmpty && options.Contains(poAutoLoadOnDemand))
            PlayerAutoLoad(iPlayer.GetIndex(), false);
        // The item is marked when the player really started. A player without an item gives index
        // -1, which MarkItemStarted ignores.
        if (iPlayer.DoStart()) MarkItemStarted(IndexOfPlayerItem(iPlayer));
        break;
    case pcPause:
        // A paused item is waiting again and must not stay marked as playing.
        if (iPlayer.DoPause()) SetItemState(iPlayer.GetItem(), pisNormal);
        break;
    case pcStop: {
        TRef<IPlaylistItem> item = iPlayer.GetItem();
        TRef<ISourceControl> control = iPlayer.GetOnAirSourceControl();
        const TTimeValue grace = fGracePeriod;
        // A grace period of 0 switches this off. With a grace of 3, an item stopped after 2 is
        // reset, while one stopped after exactly 3 takes the ordinary stop below.
        if (grace > 0 && item && iPlayer.GetSource() && item->IsCueable() && control &&
            control->GetPlaybackDuration() < grace) {
            // Stopped at once: loaded again at its start, not played. It
            // waits again, so backtiming no longer counts it as started.
            iPlayer.DoPause();
            iPlayer.DoReset();
            SetItemState(item, pisNormal);
            break;
        }
        if (item && item->GetOptions().Contains(pioFadeOnStop))
            iPlayer.FadeOut();
        else
            iPlayer.DoStop();
        break;
    }
    case pcFadeOut:
        iPlayer.DoFadeOut();
        break;
    case pcReset:
        iPlayer.DoReset();
        break;
    case pcClose: {
        // State and item are read before DoClose, which changes both. The old state decides which
        // of the two history options applies: one for an item that was merely loaded, the other
        // for one that was paused, stopped, ended or failed.
        const TPlayerState state = iPlayer.GetState();
        if (!IsOneOf(state, {psLoaded, psEOF, psError, psPaused, psStopped})) break;
        TRef<IPlaylistItem> item = iPlayer.GetItem();
        iPlayer.DoClose();
        const bool history =
            state == psLoaded ? options.Contains(poHistoryOnCloseLoaded) : options.Contains(poHistoryOnClose);
        if (history) SetItemState(item, pisHistory);
        break;
    }
    default:
        break;
    }
}

void TPlaybackControl::DoPlayerCanOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem,
                                       bool& ioAccept) {
    // Refusal is the starting point, so each early return below means no. DoPlayerOpen runs this
    // same test, so the answer given in advance and the actual opening follow one rule.
    ioAccept = false;
    const TPlayerState state = iPlayer.GetState();
    if (IsOneOf(state, {psPlaying, psFading}) || GetAutomation() || !iItem || !iItem->IsPlayable()) return;
    const int index = IndexOf(iItem);
    if (index < 0) {
        // An item from outside the list will be inserted as a copy, so the player must be empty or
        // hold something that can be replaced. After an end or a stop it is refused.
        ioAccept = IsOneOf(state, {psEmpty, psLoaded, psError, psPaused});
        return;
    }
    // A link chain loads its items itself.
    if (MetadataUnlocked(index).GetStatusFlags().Contains(pisfInLinkChain)) return;
    // An item held by another player can be taken over if that player is loaded, paused or in
    // error. If iPlayer itself holds it, the answer stays no.
    TOrdinaryPlayerControl* holder = LastPlayerOfItem(iItem.Get());
    if (!holder)
        ioAccept = true;
    else if (holder != &iPlayer)
        ioAccept = IsOneOf(holder->GetState(), {psLoaded, psError, psPaused});
}

void TPlaybackControl::DoPlayerOpen(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem,
                                    const TRef<ISourceControl>&) {
    TUpdateBracket bracket(*this);
    // Tested again inside the bracket, since the state may have changed since the question was
    // first asked. A refusal throws before anything is altered.
    bool accept = false;
    DoPlayerCanOpen(iPlayer, iItem, accept);
    if (!accept) throw EMessage(kCannotOpenItem);
    TRef<IPlaylistItem> item = iItem;
    if (IndexOf(item) < 0) {
        // An item of another list is played as a copy of our own.
        item = Supports<IPlaylistItem>(iItem->Clone());
        if (!item) throw EMessage(kCannotOpenItem);
        // -1: the player flagged next holds nothing of the list.
        Insert(std::max(GetNextIndex(), 0), item);
    } else if (TOrdinaryPlayerControl* holder = LastPlayerOfItem(item.Get())) {
        // The item leaves its former player first, so that it is not held by two at once.
        holder->DoClose();
    }
    // An item taken out of the history counts as unplayed again; otherwise the searches for active
    // rows would go on skipping it.
    SetItemState(item, pisNormal);
    // The state is read afresh, because Insert reaches UnloadPlayersFrom through ItemAdding and
    // may already have emptied this player.
    if (iPlayer.GetState() != psEmpty) iPlayer.DoClose();
    iPlayer.OpenWithSource(item, true, PrebufferedOf(item));
}

// --- list hooks ----------------------------------------------------------------------

void TPlaybackControl::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                  int iIndex) {
    // The base refuses what is no playlist item before any player is touched.
    TBasePlaybackControl::ItemAdding(iItem, iMetadata, iIndex);
    // Runs before the insertion, so iIndex is compared with the rows as they still stand: items
    // from iIndex on are about to move down by one.
    if (!BeingDestroyed()) UnloadPlayersFrom(iIndex);
}

void TPlaybackControl::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                 int iIndex) {
    TBasePlaybackControl::ItemAdded(iItem, iMetadata, iIndex);
    // Deleted and inserted again in one change: not for the recycle bin.
    if (fRecycleCollector && fRecycleCollector->GetCount() > 0) fRecycleCollector->Remove(iItem);
    // Metadata may come in with the marks of an earlier playing. In this list the item begins as
    // not started and not played.
    if (TRef<IPlaylistItemMetadata> metadata = Supports<IPlaylistItemMetadata>(iMetadata)) {
        metadata->SetStartTime(sttStarted, kUnknownStartTime);
        metadata->SetState(pisNormal);
    }
    fRanEmpty = false;
}

// Called for real deletions and by RetireItem. It empties the players that hold the item, or
// refuses through oAccept if one of them must keep it. It does not set oAccept to true, so the
// caller has to do that beforehand.
void TPlaybackControl::ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                    int iIndex, bool iClearing, bool& oAccept) {
    if (BeingDestroyed()) return;
    // Objects with several interfaces can have different addresses for each, so both sides are
    // compared as IInterface pointers.
    IInterface* identity = iItem.Get();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        TRef<IPlaylistItem> held = player->GetItem();
        if (!held || static_cast<IInterface*>(held.Get()) != identity) continue;
        if (PlayerKeepsItem(player->GetState())) {
            oAccept = false;
            return;
        }
        player->DoClose();
    }
    if (!GetAutomation()) {
        // The link into the next item goes: a player loaded with it by the
        // chain is freed for the new order.
        const int previous = PreviousActiveBefore(iIndex);
        // With A linked at row 3, B at row 4 being removed and C at row 5, previous is 3 and next
        // is 5. C's player is closed if it is just loaded; in any other state it is left alone.
        if (previous >= 0 && ItemUnlocked(previous).GetOptions().Contains(pioLinked)) {
            const int next = NextActiveAfter(iIndex);
            if (next >= 0) {
                const int player = PlayerOfItemUnlocked(&ItemUnlocked(next));
                if (player >= 0 && fPlayers[static_cast<size_t>(player)]->GetState() == psLoaded)
                    fPlayers[static_cast<size_t>(player)]->DoClose();
            }
        }
    }
    TBasePlaybackControl::ItemRemoving(iItem, iMetadata, iIndex, iClearing, oAccept);
}

void TPlaybackControl::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                   int iIndex, bool iClearing) {
    // Items are gathered here and handed to the recycle bin by Recalculate, which lets ItemAdded
    // take back one that returns within the same change. Clearing the whole list bypasses the bin.
    if (!BeingDestroyed() && !iClearing && fRecycleCollector && GetOptions().Contains(plcoUseRecycleBin))
        fRecycleCollector->AddWithMetadata(iItem, iMetadata);
    // The base also lets the metadata go of this list: a deleted item's
    // metadata never keeps the playlist alive nor reports to it.
    TBasePlaybackControl::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
}

void TPlaybackControl::ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                 int iOldIndex, int iNewIndex) {
    TBasePlaybackControl::ItemMoved(iItem, iMetadata, iOldIndex, iNewIndex);
    if (BeingDestroyed()) return;
    // Rows outside this span keep their places. A move from 2 to 5 shifts rows 2 to 5, so players
    // on rows 1 and 6 stay as they are.
    const int low = std::min(iOldIndex, iNewIndex);
    const int high = std::max(iOldIndex, iNewIndex);
    const bool automation = GetAutomation();
    for (const TRef<TOrdinaryPlayerControl>& player : fPlayers) {
        if (player->GetPFL() || IsOneOf(player->GetState(), {psPlaying, psFading})) continue;
        if (!automation && !player->GetOptions().Contains(poAutoLoad)) continue;
        const int index = IndexOfPlayerItem(*player);
        // A player without an item has index -1, which lies below any valid row and so is not
        // closed.
        if (index >= low && index <= high) player->DoClose();
    }
}

} // namespace korvandi
