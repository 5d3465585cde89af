// What the on-air playlist view copies from the engine, and the 50 ms pass
// (playback_view_copies.h).

#include "playout/gui/playback_view_copies.h"

#include <algorithm>
#include <functional>

#include "core/base/date_time_format.h"
#include "core/base/time_value.h"
#include "gui/beat_skip.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playlist/items/inline_data.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_parts.h"

namespace korvandi {

using namespace playback_view;

namespace {

bool OnAir(TPlayerState iState) {
    return iState == psPlaying || iState == psFading || iState == psEOF;
}

bool Playing(TPlayerState iState) {
    return iState == psPlaying || iState == psFading;
}

// Whether the player's position moves: it plays, fades or pre-listens.
bool Moves(const TPlaybackPlayerCopy& iPlayer) {
    return iPlayer.PFL || Playing(iPlayer.State);
}

} // namespace

namespace playback_view {

TPlaylistItemCategory CategoryOf(const TRef<IPlaylistItem>& iItem) {
    if (!iItem) return picOther;
    if (Supports<IFilePlaylistItem>(iItem)) return picFile;
    if (Supports<IStreamPlaylistItem>(iItem)) return picStream;
    if (Supports<IBreakPlaylistItem>(iItem)) return picBreak;
    if (Supports<ICommandPlaylistItem>(iItem)) return picCommand;
    if (Supports<IContainerPlaylistItem>(iItem)) return picContainer;
    if (Supports<IDummyPlaylistItem>(iItem)) return picDummy;
    return picOther;
}

TRampTimeSource RampSource(const TPlaybackPlayerCopy* iPlayer, const IInterface* iItem,
                           const TRampTimeSource& iOwn) {
    if (!iPlayer || !iPlayer->Item || static_cast<const IInterface*>(iPlayer->Item.Get()) != iItem) return iOwn;
    TRampTimeSource result;
    result.Cueable = iPlayer->ItemCueable;
    result.CuePositions = iPlayer->CuePositions;
    result.EffectiveDisplayEnd = iPlayer->DisplayEnd;
    if (iPlayer->SourceCueable) result.SourcePosition = iPlayer->Position;
    return result;
}

} // namespace playback_view

TPlaybackViewCopies::TPlaybackViewCopies(TPlaybackTreeView& iView, TRef<IPlaybackControl> iControl)
    : fView(iView), fControl(std::move(iControl)) {}

TPlaybackViewCopies::~TPlaybackViewCopies() = default;

// ---- Rows ------------------------------------------------------------------

void TPlaybackViewCopies::CopyItem(TListTreeNode* iNode) {
    TPlaybackRowCopy& copy = fView.DataOf(iNode).Copy;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) {
        copy = {};
        return;
    }
    std::string iconHash;
    TRef<IInlineData> iconData;
    TReadBracket read(*item);
    copy.Title = item->GetTitle();
    copy.Artists = item->GetArtistsString();
    copy.Comment = item->GetComment();
    copy.EndType = item->GetEndType();
    copy.Category = CategoryOf(item);
    copy.ItemType = item->GetItemType();
    copy.Timing = item->GetTiming();
    copy.Colored = item->GetColored();
    copy.Color = item->GetColor();
    copy.Linked = item->GetOptions().Contains(pioLinked);
    copy.DisplayDuration = item->GetEffectiveDisplayDuration();
    copy.Ramps = RampSourceOf(*item);
    // The icon's data is decoded again only when it changed.
    const std::string filename = item->GetIconFilename();
    if (TRef<IInlineData> inline_ = Supports<IInlineData>(item->GetIconData())) {
        iconHash = inline_->GetHash();
        if (filename != copy.IconFilename || iconHash != copy.IconDataHash || copy.IconData.isEmpty())
            copy.IconData = inline_->HasData()
                                ? QByteArray::fromBase64(QByteArray::fromStdString(inline_->GetBase64String()))
                                : QByteArray();
    } else {
        copy.IconData.clear();
    }
    copy.IconFilename = filename;
    copy.IconDataHash = iconHash;
}

void TPlaybackViewCopies::CopyMetadata(TListTreeNode* iNode) {
    TPlaybackRowCopy& copy = fView.DataOf(iNode).Copy;
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    if (!metadata) {
        copy.ItemState = pisNormal;
        copy.Flags = {};
        copy.Start = -1;
        copy.SinceLastBreak = 0;
        copy.Underrun = 0;
        copy.Prebuffered = false;
        return;
    }
    copy.ItemState = metadata->GetState();
    copy.Flags = metadata->GetStatusFlags();
    copy.Start = metadata->GetStartTime(sttCalculated);
    copy.SinceLastBreak = metadata->GetStartTime(sttSinceLastBreak);
    copy.Underrun = metadata->GetCalculatedDuration(cdtUnderrun);
    const TRef<IActivePlaylistItemMetadata> active = Supports<IActivePlaylistItemMetadata>(metadata);
    copy.Prebuffered = active && active->GetSourceControl();
}

void TPlaybackViewCopies::CopyState(TListTreeNode* iNode) {
    TPlaybackNodeData& data = fView.DataOf(iNode);
    if (iNode->Kind != kListNodeKind || iNode->Parent != fView.Model().Root() || !fControl) return;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    TReadBracket read(*fControl);
    const int index = PlaceOf(item, iNode->Row);
    data.Odd = index >= 0 && index % 2 == 1;
    data.PlayerIndex = -1;
    data.State = psEmpty;
    if (index < 0) return;
    data.PlayerIndex = fControl->GetPlayerOfItem(item);
    const TRef<IPlaylistPlayerControl> player = data.PlayerIndex >= 0 && data.PlayerIndex < fControl->GetPlayerCount()
                                                    ? fControl->GetPlayer(data.PlayerIndex)
                                                    : nullptr;
    const TPlaylistItemStatusFlags flags = data.Copy.Flags;
    if (data.Copy.ItemState == pisHistory) {
        data.State = psHistory;
    } else if (!player) {
        data.State = flags.Contains(pisfError) || flags.Contains(pisfPrebufferError) ? psError
                     : flags.Contains(pisfOverflow)                                  ? psOverflow
                                                                                     : psEmpty;
    } else {
        data.State = player->GetState();
        if (player->GetIsNext()) data.State = psNext;
        if (player->GetPFL()) data.State = psPFL;
    }
}

int TPlaybackViewCopies::PlaceOf(const TRef<IPlaylistItem>& iItem, int iRow) {
    // Rows are copied in list order (a rebuild, every row again, the rows
    // an append adds): the place after the last row's is tried first, so
    // such a pass reads each place once rather than searching the list
    // from its top for every row. A row copied on its own stands at its
    // item's place, or below it by the underrun rows shown above it: the
    // places just above its row come next, and only then the whole list.
    const IInterface* identity = iItem.Get();
    const int count = fControl->GetCount();
    const auto holds = [&](int iIndex) {
        return iIndex >= 0 && iIndex < count && fControl->GetListItem(iIndex).Get() == identity;
    };
    int index = fNextPlace;
    if (!holds(index)) {
        index = -1;
        for (int i = std::min(iRow, count - 1), last = iRow - kNearRows; i >= 0 && i >= last; --i) {
            if (holds(i)) {
                index = i;
                break;
            }
        }
        if (index < 0) index = fControl->IndexOf(iItem);
    }
    fNextPlace = index + 1;
    return index;
}

void TPlaybackViewCopies::CopyRow(TListTreeNode* iNode) {
    // The item under its own bracket first, then the metadata (its list's
    // lock) and the player: a list's lock is never taken inside an item's.
    CopyItem(iNode);
    CopyMetadata(iNode);
    CopyState(iNode);
}

bool TPlaybackViewCopies::RecopyRow(TListTreeNode* iNode) {
    const TPlaybackNodeData& data = fView.DataOf(iNode);
    const TPlaybackRowCopy before = data.Copy;
    const TPlayerState state = data.State;
    const int player = data.PlayerIndex;
    const bool odd = data.Odd;
    CopyRow(iNode);
    const TPlaybackRowCopy& after = data.Copy;
    if (after.Title != before.Title || after.Artists != before.Artists || after.Comment != before.Comment ||
        after.EndType != before.EndType || after.ItemType != before.ItemType || after.Timing != before.Timing ||
        after.Colored != before.Colored || after.Color != before.Color || after.Linked != before.Linked ||
        after.IconFilename != before.IconFilename || after.IconDataHash != before.IconDataHash ||
        after.ItemState != before.ItemState || !(after.Flags == before.Flags) || after.Underrun != before.Underrun ||
        after.Prebuffered != before.Prebuffered || data.State != state || data.PlayerIndex != player ||
        data.Odd != odd) {
        fView.Look().InitializeRow(iNode);
        fView.RepaintRow(iNode);
        return true;
    }
    return after.Start != before.Start || after.SinceLastBreak != before.SinceLastBreak ||
           after.DisplayDuration != before.DisplayDuration;
}

void TPlaybackViewCopies::RecopyAllRows() {
    bool times = false;
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        for (const auto& child : iParent->Children) {
            if (child->Kind != kPlaybackRegionKind && RecopyRow(child.get())) times = true;
            walk(child.get());
        }
    };
    walk(fView.Model().Root());
    // Start times and durations stand in the Time and Duration columns only.
    if (times) {
        fView.RepaintColumn(pcTime);
        fView.RepaintColumn(pcDuration);
    }
}

// ---- Players and the 50 ms pass ---------------------------------------------

void TPlaybackViewCopies::CopyPlayers() {
    if (!fControl) return;
    TReadBracket read(*fControl);
    fAutomation = fControl->GetAutomation();
    const int count = fControl->GetPlayerCount();
    fPlayers.resize(count);
    for (int index = 0; index < count; ++index) {
        TPlaybackPlayerCopy& copy = fPlayers[index];
        const TRef<IPlaylistPlayerControl> player = fControl->GetPlayer(index);
        copy.State = player->GetState();
        copy.IsNext = player->GetIsNext();
        copy.PFL = player->GetPFL();
        copy.HookMode = player->GetHookMode();
        copy.Caption = player->GetCaption();
        copy.Color = player->GetColor();
        copy.EOFWarning = player->GetEOFWarning();
        copy.Source = player->GetSource();
        copy.PFLSource = copy.PFL ? player->GetPFLSource() : nullptr;
        TRef<IPlaylistItem> item = player->GetItem();
        if (item.Get() != copy.Item.Get()) {
            copy.Item = item;
            const TRampTimeSource ramps = item ? RampSourceOf(*item) : TRampTimeSource{};
            copy.ItemCueable = item && ramps.Cueable;
            copy.CuePositions = ramps.CuePositions;
        }
        copy.DisplayEnd = item ? item->GetEffectiveDisplayEnd() : 0;
        copy.SourceCueable = copy.Source && copy.Source->IsCueable();
        copy.Position = copy.SourceCueable ? copy.Source->GetPosition() : 0;
        copy.Bar.reset();
        if (fView.ProgressBarOptions().Contains(pboEnabled) && (copy.PFL || OnAir(copy.State)))
            copy.Bar = ReadProgressBarTimes(item, fView.GetInstance().Get(), OnAir(copy.State) ? copy.Source : copy.PFLSource,
                                            copy.HookMode);
    }
    CopyRate();
}

const TPlaybackPlayerCopy* TPlaybackViewCopies::PlayerCopy(int iIndex) const {
    return iIndex >= 0 && iIndex < static_cast<int>(fPlayers.size()) ? &fPlayers[iIndex] : nullptr;
}

void TPlaybackViewCopies::TimerTick() {
    if (!fControl) return;
    CopyPlayers();
    MovingCellsPass();
}

void TPlaybackViewCopies::CopyPositions() {
    // Reads the sources only: what else the copies hold changes with a
    // player's or an item's change message, which copies it all again.
    for (TPlaybackPlayerCopy& copy : fPlayers) {
        if (copy.SourceCueable) copy.Position = copy.Source->GetPosition();
        if (copy.Bar)
            if (IAudioSource* source = (OnAir(copy.State) ? copy.Source : copy.PFLSource).Get())
                copy.Bar->Position = source->GetPosition();
    }
    CopyRate();
}

void TPlaybackViewCopies::CopyRate() {
    fRate = 1;
    for (const TPlaybackPlayerCopy& copy : fPlayers)
        for (IAudioSource* source : {copy.Source.Get(), copy.PFLSource.Get()})
            if (source && Moves(copy))
                fRate = std::max(fRate, PositionRate(*source));
}

void TPlaybackViewCopies::PositionTick() {
    if (!fControl) return;
    CopyPositions();
    MovingCellsPass();
}

void TPlaybackViewCopies::SetSeen(bool iSeen) {
    if (iSeen == fSeen) return;
    fSeen = iSeen;
    // Out of sight the cells keep what they showed last; back in sight they
    // show the present positions before the first beat.
    if (fSeen)
        PositionTick();
    else
        fTimer.reset();
}

QString TPlaybackViewCopies::OverlayTextOf(const TPlaybackPlayerCopy& iPlayer) const {
    QStringList parts;
    const bool truncate = fView.GUIOptions().Contains(plgoTruncateTime);
    if (fView.GUIOptions().Contains(plgoEOFWarningOverlay) && iPlayer.State == psEOF) {
        parts << QStringLiteral("EOF");
    } else if (Playing(iPlayer.State)) {
        if (fView.GUIOptions().Contains(plgoRampOverlay) && iPlayer.SourceCueable && iPlayer.Item) {
            const std::string ramp = FormatPlayerRampTime(RampSource(&iPlayer, iPlayer.Item.Get(), {}),
                                                          fView.Look().TimeFormatRampOverlay(), fView.Look().RampSeparator(), false,
                                                          truncate, fView.GUIOptions().Contains(plgoNearestRamp));
            if (!ramp.empty()) parts << Text(ramp);
        }
        if (fView.GUIOptions().Contains(plgoEOFWarningOverlay) && iPlayer.EOFWarning > 0 && iPlayer.SourceCueable &&
            iPlayer.Position > iPlayer.DisplayEnd - iPlayer.EOFWarning) {
            if (iPlayer.Position <= iPlayer.DisplayEnd)
                parts << QStringLiteral("-") +
                             Text(FormatTimeValue(fView.Look().TimeFormatEOFWarningOverlay(), truncate,
                                                  iPlayer.DisplayEnd - iPlayer.Position));
            else
                parts << QStringLiteral("EOF");
        }
    }
    return parts.join(QStringLiteral(" / "));
}

std::string TPlaybackViewCopies::CountdownOf(const TPlaybackPlayerCopy& iPlayer) const {
    return iPlayer.SourceCueable ? FormatTimeValue(fView.Look().TimeFormatDuration(), fView.GUIOptions().Contains(plgoTruncateTime),
                                                   iPlayer.DisplayEnd - iPlayer.Position)
                                 : std::string();
}

bool TPlaybackViewCopies::OverlayShown() const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    return options.Contains(plgoRampOverlay) || options.Contains(plgoEOFWarningOverlay);
}

void TPlaybackViewCopies::MovingCellsPass() {
    QStringList parts;
    const bool enabled = fView.ProgressBarOptions().Contains(pboEnabled);
    if (enabled || fView.GUIOptions().Contains(plgoShowPosition) || OverlayShown()) {
        for (const TPlaybackPlayerCopy& player : fPlayers) {
            TListTreeNode* node = player.Item ? fView.FindNodeOfItem(player.Item) : nullptr;
            if (QString part = OverlayTextOf(player); !part.isEmpty()) parts << std::move(part);
            // The countdowns move by the second: painted when their text turns.
            if (Playing(player.State) && fView.GUIOptions().Contains(plgoShowPosition) && player.ItemCueable && node) {
                // A cell that is not painted (hidden, scrolled away) keeps
                // its old text: it is asked for again only when the
                // countdown turns, not on every pass.
                TPlaybackNodeData& data = fView.DataOf(node);
                std::string countdown = CountdownOf(player);
                // What a repaint is asked for counts as shown: a cell out of
                // sight is not painted, and is painted whole when it comes back.
                if (countdown != data.CountdownSeen) {
                    data.CountdownSeen = std::move(countdown);
                    bool bold = false;
                    if (QString text = fView.Look().DurationText(node, bold); text != data.DurationShown) {
                        fView.RepaintCell(node, pcDuration);
                        data.DurationShown = std::move(text);
                    }
                }
                if (player.CuePositions[ptRamp1] > 0)
                    if (QString text = fView.Look().RampText(node); text != data.RampShown) {
                        fView.RepaintCell(node, pcRamp);
                        data.RampShown = std::move(text);
                    }
            }
            if (enabled && node && Moves(player))
                RepaintProgressBar(node);
        }
    }
    const QString overlay = parts.join(QStringLiteral(" / "));
    if (overlay != fOverlayText) {
        fOverlayText = overlay;
        fView.viewport()->update();
    }
    // Positions move only while a player plays, fades or pre-listens; a
    // change of that comes as a player change message. Nobody sees a view
    // that is hidden or whose window is minimised: its seen watch starts the
    // pass again.
    const bool moving = std::any_of(fPlayers.begin(), fPlayers.end(), Moves);
    if (moving && fSeen && !fTimer)
        fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { PositionTick(); }); },
                                               kMovingCellsMs);
    else if (!moving || !fSeen)
        fTimer.reset();
    if (fTimer) SkipBeats(*fTimer, UnchangedBeats([this](double iSeconds) { return LooksSameAhead(iSeconds); },
                                                  kMovingCellsMs, fRate, kMaxQuietBeats),
                          kMovingCellsMs);
}

bool TPlaybackViewCopies::LooksSameAhead(double iSeconds) {
    // The moving players' copies are moved on, looked at as the pass looks
    // at them, and put back.
    const auto shift = [&](double iBy) {
        for (TPlaybackPlayerCopy& player : fPlayers) {
            if (!Moves(player)) continue;
            player.Position += iBy;
            if (player.Bar) player.Bar->Position += iBy;
        }
    };
    shift(iSeconds);
    bool same = true;
    QStringList parts;
    const bool enabled = fView.ProgressBarOptions().Contains(pboEnabled);
    for (const TPlaybackPlayerCopy& player : fPlayers) {
        if (QString part = OverlayTextOf(player); !part.isEmpty()) parts << std::move(part);
        if (!Moves(player) || !player.Item) continue;
        TListTreeNode* node = fView.FindNodeOfItem(player.Item);
        if (!node) continue;
        const TPlaybackNodeData& data = fView.DataOf(node);
        if (Playing(player.State) && fView.GUIOptions().Contains(plgoShowPosition) && player.ItemCueable &&
            (CountdownOf(player) != data.CountdownSeen ||
             (player.CuePositions[ptRamp1] > 0 && fView.Look().RampText(node) != data.RampShown)))
            same = false;
        if (same && enabled && !data.ProgressRect.isEmpty()) {
            ProgressBarFillsInto(player.Bar, fView.ProgressBarOptions(), fView.Look().ProgressBarColors(),
                                 data.ProgressRect.size(), fFillsScratch);
            if (fFillsScratch != data.ProgressFills) same = false;
        }
        if (!same) break;
    }
    if (same && parts.join(QStringLiteral(" / ")) != fOverlayText) same = false;
    shift(-iSeconds);
    return same;
}

void TPlaybackViewCopies::RepaintProgressBar(TListTreeNode* iNode) {
    TPlaybackNodeData& data = fView.DataOf(iNode);
    const TPlaybackPlayerCopy* player = PlayerCopy(fView.Look().GetNodePlayerIndex(iNode));
    // A bar not painted yet comes with its cell; a painted one only when one
    // of its pixels would change, which for a song is about once a second.
    if (data.ProgressRect.isEmpty() || !player) {
        fView.RepaintCell(iNode, pcTitle);
        return;
    }
    ProgressBarFillsInto(player->Bar, fView.ProgressBarOptions(), fView.Look().ProgressBarColors(), data.ProgressRect.size(),
                         fFillsScratch);
    if (fFillsScratch == data.ProgressFills) return;
    const QRect cell = fView.visualRect(fView.Model().IndexOf(iNode, pcTitle));
    fView.viewport()->update(data.ProgressRect.translated(0, cell.top()));
    // Counts as shown: the paint makes the same fills, and a row out of sight
    // is painted whole when it comes back.
    std::swap(data.ProgressFills, fFillsScratch);
}

} // namespace korvandi
