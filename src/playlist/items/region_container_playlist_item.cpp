/*
 * Holds one playlist per region, made on demand, and presents them together as a single item. A
 * region's slot may be null or hold an empty playlist, and FilledUnlocked counts both as no
 * content. UpdateFromContent derives the item's duration and start-next position from the filled
 * regions, and GetAggregatedPlaylist joins the playlists into one multi playlist, using that
 * duration to work out gaps. The methods named Unlocked leave locking to their callers.
 */
#include "playlist/items/region_container_playlist_item.h"

#include <fmt/printf.h>

#include <algorithm>
#include <string>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "playlist/multi_playlist.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr int kFirstRegion = 1;
constexpr int kLastRegion = 255;

void CheckRegion(TRegion iRegion) {
    if (iRegion < kFirstRegion) throw ERangeError(fmt::sprintf(kRegionOutOfRange, iRegion));
}

} // namespace

const TClassInfo TRegionContentPlaylist::ClassInfo =
    ListClassInfo<TRegionContentPlaylist>("TRegionContentPlaylist");

const TClassInfo TRegionContainerPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TRegionContainerPlaylistItem>("TRegionContainerPlaylistItem",
                                                        kRegionContainerClassID, kRegionContainerDescription);

TRegionContainerPlaylistItem::TRegionContainerPlaylistItem(const TCreateArgs& iArgs)
    : TAggregatedPlaylistItem(iArgs) {}

void TRegionContainerPlaylistItem::BeforeDestruction() {
    MarkDestroying();
    {
        // The inner block gives the lock up again before the parent's teardown begins.
        TWriteLock lock(*fLock);
        for (const TRef<TRegionContentPlaylist>& content : fContents)
            if (content) ReleaseContent(*content);
    }
    TAggregatedPlaylistItem::BeforeDestruction();
}

bool TRegionContainerPlaylistItem::FilledUnlocked(int iRegion) const {
    return fContents[iRegion] && fContents[iRegion]->GetCount() > 0;
}

// Never yields null: the region's playlist is created and stored if missing, so callers need write
// access even when they only want to look at it.
TRegionContentPlaylist& TRegionContainerPlaylistItem::ContentUnlocked(TRegion iRegion) {
    TRef<TRegionContentPlaylist>& content = fContents[iRegion];
    if (!content) content = CreateContent<TRegionContentPlaylist>();
    return *content;
}

void TRegionContainerPlaylistItem::RemoveContent(int iRegion) {
    TRef<TRegionContentPlaylist>& content = fContents[iRegion];
    if (!content) return;
    // Must come before the Reset, while the reference still keeps the playlist reachable. A region
    // without a playlist returned earlier, so it sets no change flags.
    ReleaseContent(*content);
    content.Reset();
    AddChangeFlags(AllPlaylistItemChangedDetails);
}

bool TRegionContainerPlaylistItem::HasContent(TRegion iRegion) {
    CheckRegion(iRegion);
    TReadLock lock(*fLock);
    return FilledUnlocked(iRegion);
}

TRef<IPlaylist> TRegionContainerPlaylistItem::GetContent(TRegion iRegion) {
    CheckRegion(iRegion);
    // A read lock would not do, because asking for a region not used before creates its playlist.
    // That new playlist is empty, so HasContent stays false until an item is added.
    TUpdateBracket bracket(*this);
    return TRef<IPlaylist>(&ContentUnlocked(iRegion));
}

TRegions TRegionContainerPlaylistItem::GetRegions(TRegion /*iDefault*/) {
    TReadLock lock(*fLock);
    TRegions result;
    // Each filled playlist gets its own region number as the default, and the results are united;
    // with no filled region the set is empty.
    for (int r = kFirstRegion; r <= kLastRegion; ++r)
        if (FilledUnlocked(r)) result.merge(fContents[r]->GetRegions(static_cast<TRegion>(r)));
    return result;
}

TRef<IMultiPlaylist> TRegionContainerPlaylistItem::GetAggregatedPlaylist() {
    TReadLock lock(*fLock);
    TRef<TMultiPlaylist> result = CreateObject<TMultiPlaylist>(GetInstance());
    for (int r = kFirstRegion; r <= kLastRegion; ++r) {
        const TRef<TRegionContentPlaylist>& content = fContents[r];
        if (!content) continue;
        // The missing time is divided among the gaps between items. With an item duration of 100
        // and a region of 4 items lasting 70, each of the 3 gaps gets 10. A count of 0 or 1 has no
        // gap and would otherwise divide by zero or by a negative number.
        const int count = content->GetCount();
        // Silence spreads the items of a shorter region evenly over the
        // longest region's length.
        const TTimeValue extra = fAutoFill == afmSilence && count > 1
                                     ? (GetDurationUnlocked() - content->GetDuration()) / (count - 1)
                                     : 0;
        result->AddPlaylist(content, 0, true, static_cast<TRegion>(r), 0, extra);
    }
    return result;
}

// The two maxima are taken independently and may come from different regions: durations 90 and 80
// with effective durations 70 and 75 give 90 and 75. Both are 0 when no region is filled.
void TRegionContainerPlaylistItem::UpdateFromContent() {
    TTimeValue duration = 0, startNext = 0;
    for (int r = kFirstRegion; r <= kLastRegion; ++r) {
        if (!FilledUnlocked(r)) continue;
        duration = std::max(duration, fContents[r]->GetDuration());
        startNext = std::max(startNext, fContents[r]->GetEffectiveDuration());
    }
    SetDuration(duration);
    SetCuePosition(ptStartNext, startNext);
}

TRef<IXMLElement> TRegionContainerPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                                 TPlaylistItemDataFilter iFilter) {
    // The filter acts only on the parent's part; filled regions and the auto fill are written
    // whatever it holds.
    TRef<IXMLElement> element = TAggregatedPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    for (int r = kFirstRegion; r <= kLastRegion; ++r) {
        if (!FilledUnlocked(r)) continue;
        TRef<IXMLElement> content = fContents[r]->SaveAsXML(iDocument, false);
        content->SetAttribute(kRegionAttribute, std::to_string(r));
        element->AppendChild(content);
    }
    if (fAutoFill != afmNone) AddXMLTextElement(element, kAutoFillNodeName, AutoFillMethodToStr(fAutoFill));
    return element;
}

void TRegionContainerPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TAggregatedPlaylistItem::AssignContent(iItem);
    const TRef<IRegionContainerPlaylistItem> source = Required<IRegionContainerPlaylistItem>(iItem);
    for (int r = kFirstRegion; r <= kLastRegion; ++r) {
        // HasContent is asked first because GetContent would create an empty playlist in the
        // source for each unused region.
        const auto region = static_cast<TRegion>(r);
        // Copies of the items: a copy of the container must not share them
        // with the original, or editing one would change the other.
        if (source->HasContent(region))
            ContentUnlocked(region).Copy(source->GetContent(region), true);
        else
            RemoveContent(r);
    }
    fAutoFill = source->GetAutoFill();
}

void TRegionContainerPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TAggregatedPlaylistItem::LoadXMLContent(iXML);
    // Regions absent from the XML must end up without content, so all are dropped before any is
    // read.
    for (int r = kFirstRegion; r <= kLastRegion; ++r)
        RemoveContent(r);
    fAutoFill = afmNone;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kRegionContentNodeName) {
            int32_t region = 0;
            // An unreadable number counts as 0, and an element for region 0 is skipped, whereas
            // 256 or -1 aborts the load with ERangeError.
            if (!TryStrToInt(GetElementAttribute(iNode, kRegionAttribute), region)) region = 0;
            if (region < 0 || region > kLastRegion)
                throw ERangeError(fmt::sprintf(kRegionOutOfRange, region));
            if (region != 0) ContentUnlocked(static_cast<TRegion>(region)).LoadFromXML(iNode);
        } else if (iName == kAutoFillNodeName) {
            fAutoFill = StrToAutoFillMethod(iNode->GetText(), afmNone);
        }
    });
}

} // namespace korvandi
