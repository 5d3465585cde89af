#include "playout/playback_control_base.h"

#include <fmt/printf.h>

#include <algorithm>
#include <vector>

#include "core/base/system_log.h"
#include "platform/exception.h"
#include "playlist/items/playlist_item.h"

namespace korvandi {

const TClassInfo TBasePlaybackControlItemMetadata::ClassInfo =
    TClassInfo::Of<TBasePlaybackControlItemMetadata>("TBasePlaybackControlItemMetadata");

TBasePlaybackControl::TBasePlaybackControl(const TCreateArgs& iArgs) : TPlaylist(iArgs) {}

void TBasePlaybackControl::AfterConstruction() {
    TPlaylist::AfterConstruction();
    fPrebufferThread = std::make_unique<TSimpleThread>(
        true, [this] { PrebufferLoop(); }, "Prebuffer", "TBasePlaybackControl");
    fPrebufferThread->Start();
}

void TBasePlaybackControl::StopPrebuffering() {
    fBeingDestroyed.store(true, std::memory_order_release);
    StopThread(fPrebufferThread);
}

void TBasePlaybackControl::StopThread(std::unique_ptr<TSimpleThread>& ioThread) {
    // Stopped before it is released: the loop reads the pointer until it ends.
    if (ioThread) ioThread->TerminateAndWait();
    // Taken out under the lock: a bracket closing on another thread wakes it.
    std::unique_ptr<TSimpleThread> thread;
    {
        TWriteLock lock(*GetLock());
        thread = std::move(ioThread);
    }
}

void TBasePlaybackControl::BeforeDestruction() {
    StopPrebuffering();
    TPlaylist::BeforeDestruction();
}

// Under the write lock (a closing bracket).
void TBasePlaybackControl::WakePrebuffer() {
    if (fPrebufferThread) fPrebufferThread->WakeUp();
}

void TBasePlaybackControl::IncUpdateState() {
    TPlaylist::IncUpdateState();
    ++fChangeCount;
    // Items came, went or were played: the next ones may need building.
    WakePrebuffer();
}

void TBasePlaybackControl::MarkLoadFailure(IPlaylistItemMetadata& ioMetadata, const std::string& iLine) {
    const TPlaylistItemStatusFlags flags = ioMetadata.GetStatusFlags();
    if (flags.Contains(pisfPrebufferError)) return;
    // An item the error check or a skipping load marked was told of already.
    if (!flags.Contains(pisfError)) SystemLog(lcWarning, iLine);
    TUpdateBracket bracket(ioMetadata);
    ioMetadata.SetStatusFlags(ioMetadata.GetStatusFlags() | TPlaylistItemStatusFlags{pisfPrebufferError});
}

void TBasePlaybackControl::FollowPlayerLoad(int iIndex, TPlayerState iState, const std::string& iError) {
    TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(iIndex);
    if (!metadata) return;
    if (iState == psError) {
        MarkLoadFailure(*metadata, fmt::sprintf(kErrorLoadingItem, ItemUnlocked(iIndex).GetTitle(), iError));
    } else if (IsOneOf(iState, {psLoaded, psPlaying, psPaused, psFading, psEOF, psStopped}) &&
               metadata->GetStatusFlags().Contains(pisfPrebufferError)) {
        TUpdateBracket bracket(*metadata);
        metadata->SetStatusFlags(metadata->GetStatusFlags() - TPlaylistItemStatusFlags{pisfPrebufferError});
    }
}

TRef<IInterface> TBasePlaybackControl::CreateMetadata(const TRef<IInterface>&) {
    return CreateOwnedMetadata<TBasePlaybackControlItemMetadata>();
}

TRef<IActivePlaylistItemMetadata> TBasePlaybackControl::GetActiveMetadata(int iIndex) {
    return Supports<IActivePlaylistItemMetadata>(MetadataAt(iIndex));
}

TRef<ISourceControl> TBasePlaybackControl::GetSourceControl(int iIndex) {
    TReadLock lock(*GetLock());
    TRef<IActivePlaylistItemMetadata> metadata = GetActiveMetadata(iIndex);
    return metadata ? metadata->GetSourceControl() : nullptr;
}

TRef<IActivePlaylistItemMetadata> TBasePlaybackControl::GetActivePlaylistItemMetadata(int iIndex) {
    TReadLock lock(*GetLock());
    return GetActiveMetadata(iIndex);
}

void TBasePlaybackControl::PrebufferLoop() {
    while (!BeingDestroyed() && !fPrebufferThread->Terminated()) {
        if (!PrebufferStep())
            fPrebufferThread->Sleep(PrebufferQuiet() ? kPrebufferQuietMs : kPrebufferIdleMs);
    }
}

bool TBasePlaybackControl::PrebufferQuiet() {
    TReadLock lock(*GetLock());
    return fScanFrom == 0 && fChangeCount == fScannedAt;
}

bool TBasePlaybackControl::PrebufferStep() {
    TRef<IPlaylistItem> item;
    TRef<IActivePlaylistItemMetadata> metadata;
    std::vector<TRef<IActivePlaylistItemMetadata>> played;
    {
        TReadLock lock(*GetLock());
        if (fScanFrom == 0) {
            // Items, their states and the players' loads all change the list.
            if (fChangeCount == fScannedAt) return false;
            fScanBegunAt = fChangeCount;
            fScanReady = 0;
        }
        int ready = fScanReady;
        int i = std::min(fScanFrom, CountUnlocked());
        for (; i < CountUnlocked(); ++i) {
            TRef<IActivePlaylistItemMetadata> md = GetActiveMetadata(i);
            if (!md) continue;
            TRef<ISourceControl> control = md->GetSourceControl();
            if (md->GetState() == pisHistory) {
                // A played item will not be loaded again: its source goes
                // (below: the read lock is not given up inside the walk).
                if (control) played.push_back(md);
                continue;
            }
            IPlaylistItem& candidate = ItemUnlocked(i);
            if (candidate.GetOptions().Contains(pioNoPrebuffering) ||
                md->GetStatusFlags().Contains(pisfPrebufferError) || !candidate.IsPlayable())
                continue;
            TPlaybackState state = pbsNone;
            int player = -1;
            TTimeValue position = -1;
            GetItemPlaybackState(i, state, player, position);
            if (state != pbsNone) continue;
            if (control) {
                if (control->GetState() == scsStopped && ++ready >= kPrebufferCount) break;
                continue;
            }
            item = TRef<IPlaylistItem>(&candidate);
            metadata = md;
            break;
        }
        if (item) {
            fScanFrom = i + 1;
            fScanReady = ready;
        } else {
            // Complete. Changes made since it began (its own builds among
            // them) call for one more pass.
            fScanFrom = 0;
            fScannedAt = fScanBegunAt;
        }
    }
    if (!played.empty()) {
        TUpdateBracket bracket(*this);
        for (const TRef<IActivePlaylistItemMetadata>& md : played)
            if (md->GetState() == pisHistory) md->SetSourceControl(nullptr);
    }
    if (!item) return false;

    auto changeStatus = [&](TPlaylistItemStatusFlags iAdd, TPlaylistItemStatusFlags iRemove) {
        TUpdateBracket bracket(*metadata);
        metadata->SetStatusFlags((metadata->GetStatusFlags() | iAdd) - iRemove);
    };
    changeStatus({pisfPrebuffering}, {});
    TRef<ISourceControl> built;
    std::string error;
    bool failed = false;
    try {
        built = CreateSourceControl(item);
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
    } catch (...) {
        failed = true;
    }
    if (failed && error.empty()) error = kUnknownError;
    changeStatus({}, {pisfPrebuffering});
    if (BeingDestroyed() || fPrebufferThread->Terminated()) return false;

    const TRecalculationDeferral::TScope deferring(fDeferral);
    TUpdateBracket bracket(*this);
    // The list may have changed while the source was built.
    const int index = IndexOf(item);
    if (index < 0 || metadata->GetState() == pisHistory || metadata->GetSourceControl()) return true;
    if (failed) {
        // A player that loaded the item meanwhile may have told of it already.
        MarkLoadFailure(*metadata, fmt::sprintf(kErrorPrebufferingItem, item->GetTitle(), error));
        // The pass goes on after the item.
        return true;
    }
    // A new source counts among the ready ones: the next pass starts at the top.
    fScanFrom = 0;
    TPlaybackState state = pbsNone;
    int player = -1;
    TTimeValue position = -1;
    GetItemPlaybackState(index, state, player, position);
    {
        TUpdateBracket metadataBracket(*metadata);
        metadata->SetSourceControl(built);
        // The failure of the player that holds the item stays marked.
        if (state != pbsError)
            metadata->SetStatusFlags(metadata->GetStatusFlags() -
                                     TPlaylistItemStatusFlags{pisfError, pisfPrebufferError});
    }
    HandleItemChange(cdPIUnknown, item->GetObjectID());
    return true;
}

} // namespace korvandi
