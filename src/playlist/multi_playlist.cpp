/*
 * Lays items out on a common time line, measures its length and describes it as a CUE sheet.
 * AddPlaylist works out each item's offset and hands the item to AddItem, which either stores it
 * with its metadata or, for a container to be expanded, calls AddPlaylist again one level deeper.
 * The stored offsets are what the duration and the CUE sheet are later computed from, so both
 * depend on offsets that refer to audio position 0 and not to the cue-in.
 */
#include "playlist/multi_playlist.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"

namespace korvandi {

namespace {

constexpr const char* kCueFileLine = "FILE \"%s\" %s";
constexpr const char* kCueTrackLine = "  TRACK %.2d AUDIO";
constexpr const char* kCueTitleLine = "    TITLE \"%s\"";
constexpr const char* kCuePerformerLine = "    PERFORMER \"%s\"";
constexpr const char* kCueIndexLine = "    INDEX 01 %s";
constexpr const char* kCueWaveType = "WAVE";
constexpr const char* kWavExtension = "WAV";
constexpr int kCueFramesPerSecond = 75;
constexpr TRegion kLastRegion = 255;

// The file name without its folder, and its extension without the dot in
// upper case, as the FILE line names them.
std::pair<std::string, std::string> CueFileNameAndType(const std::string& iFilename) {
    const size_t slash = iFilename.find_last_of("/\\");
    std::string name = slash == std::string::npos ? iFilename : iFilename.substr(slash + 1);
    const size_t dot = name.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // Only ASCII letters are changed, whatever the locale.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); });
    if (type == kWavExtension) type = kCueWaveType;
    return {std::move(name), std::move(type)};
}

} // namespace

// The position is rounded to milliseconds first and a negative one becomes 0. For 3725.5 s that is
// 3725500 ms: 62 minutes, 5 seconds and 500 * 75 / 1000 = 37 frames, so "62:05:37". Frames are cut
// off, not rounded, so they reach at most 74 and never carry into the seconds.
std::string CueSheetIndexTime(TTimeValue iPosition) {
    const int64_t milliseconds = std::max<int64_t>(std::llround(iPosition * 1000.0), 0);
    const int64_t minutes = milliseconds / 60000;
    const int64_t seconds = milliseconds / 1000 % 60;
    const int64_t frames = milliseconds % 1000 * kCueFramesPerSecond / 1000;
    return fmt::sprintf("%.2d:%.2d:%.2d", minutes, seconds, frames);
}

std::string CueSheetText(const std::string& iText) {
    std::string result = iText;
    // Each character is replaced by exactly one other, so a CR LF pair becomes two spaces.
    for (char& c : result) {
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return result;
}

// --- metadata ----------------------------------------------------------------

const TClassInfo TMultiPlaylistItemMetadata::ClassInfo =
    TClassInfo::Of<TMultiPlaylistItemMetadata>("TMultiPlaylistItemMetadata");

void TMultiPlaylistItemMetadata::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItemMetadata::AssignContent(iItem);
    auto source = Supports<IMultiPlaylistItemMetadata>(iItem);
    // A source without these fields is accepted; the four values here then stay as they are.
    if (!source) return;
    fLevel = source->GetLevel();
    fRegion = source->GetRegion();
    fExpanded = source->GetExpanded();
    fOffset = source->GetOffset();
}

// --- the list ----------------------------------------------------------------

const TClassInfo TMultiPlaylist::ClassInfo = ListClassInfo<TMultiPlaylist>("TMultiPlaylist");

TRef<IPlaylistItem> TMultiPlaylist::GetItem(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IPlaylistItem>(ItemAt(iIndex));
}

TRef<IMultiPlaylistItemMetadata> TMultiPlaylist::GetMetadata(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IMultiPlaylistItemMetadata>(MetadataAt(iIndex));
}

TRegions TMultiPlaylist::GetRegions() {
    TReadLock lock(*fLock);
    TRegions result;
    for (int i = 0, count = CountUnlocked(); i < count; ++i)
        if (auto metadata = Supports<IMultiPlaylistItemMetadata>(MetadataAt(i)))
            result.insert(metadata->GetRegion());
    return result;
}

// This metadata has region, level and offset 0. AddItem does not rely on it and passes its own.
TRef<IInterface> TMultiPlaylist::CreateMetadata(const TRef<IInterface>&) {
    return CreateOwnedMetadata<TMultiPlaylistItemMetadata>();
}

// An expanded container gets no entry itself: its content takes its place at the same offset, one
// level deeper. An item that is no container is stored as it is even with iExpand set.
void TMultiPlaylist::AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                             TRegion iRegion, int iLevel) {
    TUpdateBracket bracket(*this);
    if (iExpand) {
        if (auto container = Supports<IContainerPlaylistItem>(iItem)) {
            AddPlaylist(container->GetPlaylist(), iOffset, true, iRegion, iLevel + 1, 0);
            return;
        }
        if (auto regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
            // The counter is an int because a byte-sized region would wrap from 255 to 0 and the
            // loop would never end. All regions start at the same offset, since they play at once,
            // and their own number replaces iRegion.
            for (int r = 1; r <= kLastRegion; ++r) {
                const auto region = static_cast<TRegion>(r);
                if (regions->HasContent(region))
                    AddPlaylist(regions->GetContent(region), iOffset, true, region, iLevel + 1, 0);
            }
            return;
        }
    }
    // The metadata is filled in before the item joins the list, so no entry is ever there with a
    // default offset.
    TRef<TMultiPlaylistItemMetadata> metadata = CreateObject<TMultiPlaylistItemMetadata>(GetInstance());
    metadata->SetOffset(iOffset);
    metadata->SetRegion(iRegion);
    metadata->SetLevel(iLevel);
    AddWithMetadata(iItem, TRef<IInterface>(metadata));
}

// With iOffset 10, a first item with cue-in 2 and effective end 30 is placed at 10 and ends at 40.
// A second one with cue-in 5 is placed at 35, so that it becomes audible at 40. An iExtraOffset of
// 3 would move it to 38, leaving a gap of 3 seconds.
void TMultiPlaylist::AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand,
                                 TRegion iRegion, int iLevel, TTimeValue iExtraOffset) {
    TUpdateBracket bracket(*this);
    // Keeps the source list readable and its count valid during the whole walk.
    TReadBracket source(*iList);
    TTimeValue position = iOffset;
    for (int i = 0, count = iList->GetCount(); i < count; ++i) {
        TRef<IPlaylistItem> item = iList->GetItem(i);
        // The chain is computed from cue positions, so an item that cannot be cued stops the
        // adding. Items before it have already been added by then.
        if (!item->IsCueable()) throw EMessage(fmt::sprintf(kItemNotCueableFormat, item->GetSummary()));
        // The audible start meets the previous item's end; the first item's
        // audio starts at the offset itself.
        if (i > 0) position -= item->GetCuePosition(ptCueIn);
        AddItem(item, position, iExpand, iRegion, iLevel);
        // The effective end is counted from audio position 0, as the offset is, so the cue-in must
        // not be added again.
        position += item->GetEffectivePlaybackEnd() + iExtraOffset;
    }
}

void TMultiPlaylist::IncUpdateState() {
    TPersistentList::IncUpdateState();
    // The end of an entry on the line is its offset plus the position where
    // its audio ends, which lies its cue-in later than offset plus length.
    TTimeValue duration = 0;
    // The maximum over all entries is needed, as the last one need not end last: regions run in
    // parallel. An entry at offset 35 with effective end 20 reaches 55. An empty list gives 0.
    for (int i = 0, count = CountUnlocked(); i < count; ++i) {
        auto item = Supports<IPlaylistItem>(ItemAt(i));
        auto metadata = Supports<IMultiPlaylistItemMetadata>(MetadataAt(i));
        if (item && metadata)
            duration = std::max(duration, metadata->GetOffset() + item->GetEffectivePlaybackEnd());
    }
    fDuration = duration;
}

// Writes one FILE line and then four lines for each entry whose type and region are both wanted.
// If none match, the FILE line stands alone.
TRef<IStrings> TMultiPlaylist::CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                              const TRegions& iRegions, TPlaylistItemTypes iItemTypes) {
    TReadLock lock(*fLock);
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    const auto [name, type] = CueFileNameAndType(iFilename);
    result->Add(fmt::sprintf(kCueFileLine, name, type));
    int track = 1;
    for (int i = 0, count = CountUnlocked(); i < count; ++i) {
        auto item = Supports<IPlaylistItem>(ItemAt(i));
        auto metadata = Supports<IMultiPlaylistItemMetadata>(MetadataAt(i));
        if (!item || !metadata || !iItemTypes.Contains(item->GetItemType()) ||
            !iRegions.contains(metadata->GetRegion()))
            continue;
        // The audible start on the line, counted from iMinCueIn: cue-in 5 at offset 35 with
        // iMinCueIn 10 gives 30, written as "00:30:00". An entry that starts before iMinCueIn is
        // put at 0.
        const TTimeValue position =
            std::max<TTimeValue>(item->GetCuePosition(ptCueIn) + metadata->GetOffset() - iMinCueIn, 0);
        result->Add(fmt::sprintf(kCueTrackLine, track));
        result->Add(fmt::sprintf(kCueTitleLine, CueSheetText(item->GetTitle())));
        result->Add(fmt::sprintf(kCuePerformerLine, CueSheetText(item->GetArtistsString())));
        result->Add(fmt::sprintf(kCueIndexLine, CueSheetIndexTime(position)));
        // Counted only for entries written, so skipped ones leave no hole in the track numbers.
        ++track;
    }
    return result;
}

} // namespace korvandi
