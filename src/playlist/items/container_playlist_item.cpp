/*
 * Plays a list of items as one item: the inner playlist is flattened into a multi playlist, from
 * which the devices build audio sources region by region. Edits of the inner list pass through its
 * hooks, which refuse circular nesting, keep a program-wide record of which item holds which, and
 * mirror the entries' metadata into the container's cue data. A change message from the list only
 * flags the item; duration and start-next point are recomputed when IncUpdateState finds that
 * flag. The list must be untied before its item goes, because list and record know the owner by
 * bare address.
 */
#include "playlist/items/container_playlist_item.h"

#include <fmt/printf.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/instance/audio_device_list.h"
#include "core/object/message_queue.h"
#include "playlist/items/item_sources.h"
#include "playlist/multi_playlist.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

// Region numbers a player has outputs for.
constexpr int kMaxRegionDevices = 255;

// --- nesting -----------------------------------------------------------------

// Which item's content holds which item, for every content playlist with an
// owner: enough to tell whether an item encloses another without locking
// either. Its lock is taken last and nothing is called while it is held.
// An add is checked against what is recorded when it starts; two threads
// nesting two items into each other at the same moment are not told apart.
class TContentRecord {
public:
    // Counts instead of just marking, as one owner may list the same item several times. A pair
    // not yet known starts at 0, so the first call makes it 1.
    void Hold(const IPlaylistItem* iOwner, const IPlaylistItem* iItem) {
        std::lock_guard lock(fLock);
        ++fHolders[iItem][iOwner];
    }
    // Undoes one Hold: an item listed twice goes from 2 to 1 and still counts as held, and the
    // second call removes the pair. A pair that was never recorded is ignored. Emptied entries
    // must go, since the keys are plain addresses and a later item could be created at the same
    // one.
    void Release(const IPlaylistItem* iOwner, const IPlaylistItem* iItem) {
        std::lock_guard lock(fLock);
        auto found = fHolders.find(iItem);
        if (found == fHolders.end()) return;
        auto owner = found->second.find(iOwner);
        if (owner != found->second.end() && --owner->second <= 0) found->second.erase(owner);
        if (found->second.empty()) fHolders.erase(found);
    }
    // Whether iOuter is iItem or holds it at any depth.
    bool Encloses(const IPlaylistItem* iOuter, const IPlaylistItem* iItem) {
        std::lock_guard lock(fLock);
        // Walks upwards from iItem through its holders. If A holds B and B holds C, Encloses(A, C)
        // visits C, then B, then A and returns true, while Encloses(C, A) finds no holder of A and
        // returns false.
        std::vector<const IPlaylistItem*> pending{iItem};
        // An item reached along several paths is queued once, which also ends the walk should the
        // record contain a circle.
        std::unordered_set<const IPlaylistItem*> seen{iItem};
        while (!pending.empty()) {
            const IPlaylistItem* item = pending.back();
            pending.pop_back();
            if (item == iOuter) return true;
            auto found = fHolders.find(item);
            if (found == fHolders.end()) continue;
            for (const auto& [holder, count] : found->second)
                if (seen.insert(holder).second) pending.push_back(holder);
        }
        return false;
    }

private:
    std::mutex fLock;
    // Item -> the items whose content holds it, with how often.
    std::unordered_map<const IPlaylistItem*, std::unordered_map<const IPlaylistItem*, int>> fHolders;
};

TContentRecord& ContentRecord() {
    // Never destroyed: lists may still go while the program exits.
    static TContentRecord* record = new TContentRecord;
    return *record;
}

} // namespace

// A null owner is accepted and does nothing, so SetOwner can call this for both the old and the
// new owner without testing either.
void TContentPlaylist::RecordEntries(const IPlaylistItem* iOwner, bool iHeld) {
    if (!iOwner) return;
    for (int i = 0, count = CountUnlocked(); i < count; ++i)
        if (auto* item = dynamic_cast<IPlaylistItem*>(ItemAt(i).Get()))
            iHeld ? ContentRecord().Hold(iOwner, item) : ContentRecord().Release(iOwner, item);
}

void TContentPlaylist::SetOwner(const IPlaylistItem* iOwner) {
    TWriteLock lock(*GetLock());
    // The old owner's entries are released before fOwner changes; otherwise their counts would
    // stay in the record under an item that no longer has this list.
    RecordEntries(fOwner, false);
    fOwner = iOwner;
    RecordEntries(fOwner, true);
}

// Runs before the entry is in the list and refuses by throwing, so a refused item leaves no trace
// in the record. With A holding B, adding A to B's list asks whether A encloses B, which is true;
// adding A to its own list is caught too, as an item encloses itself.
void TContentPlaylist::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                  int iIndex) {
    TOnlyCueablePlaylist::ItemAdding(iItem, iMetadata, iIndex);
    auto item = Supports<IPlaylistItem>(iItem);
    // Named by its kind only: its title is under the lock of an item that
    // encloses this list, which must not be taken while this one's is held.
    if (fOwner && item && ContentRecord().Encloses(item.Get(), fOwner))
        throw EMessage(
            fmt::sprintf(Translate(kItemInsideItself), Translate(item->GetObjectClassDescription())));
}

// Without an owner nothing is recorded here; SetOwner catches up on entries that are already
// present.
void TContentPlaylist::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                 int iIndex) {
    TOnlyCueablePlaylist::ItemAdded(iItem, iMetadata, iIndex);
    if (auto* item = dynamic_cast<IPlaylistItem*>(iItem.Get()); item && fOwner)
        ContentRecord().Hold(fOwner, item);
}

// Releases one count per removed entry, so an item still listed elsewhere in the same content
// stays recorded.
void TContentPlaylist::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                   int iIndex, bool iClearing) {
    TOnlyCueablePlaylist::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    if (auto* item = dynamic_cast<IPlaylistItem*>(iItem.Get()); item && fOwner)
        ContentRecord().Release(fOwner, item);
}

void TContentPlaylist::BeforeDestruction() {
    {
        // The entries go without removal hooks: forget them now.
        TWriteLock lock(*GetLock());
        RecordEntries(fOwner, false);
        // With the owner gone, a removal hook that still runs later cannot release the same
        // entries a second time.
        fOwner = nullptr;
    }
    TOnlyCueablePlaylist::BeforeDestruction();
}

// --- the aggregated item -----------------------------------------------------

void TAggregatedPlaylistItem::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TCueablePlaylistItem::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgPlaylistChange || type == kMsgPlaylistListItemChange) AddChangeFlags(cdPIContent);
}

// The flag is tested after the base has run. Without cdPIContent among the changes, duration and
// start-next point are left as they are.
void TAggregatedPlaylistItem::IncUpdateState() {
    TCueablePlaylistItem::IncUpdateState();
    if (GetChangeFlags() & cdPIContent) UpdateFromContent();
}

// Needs the list alive, as it is unsubscribed by its address. Clearing the owner also takes its
// entries out of the nesting record.
void TAggregatedPlaylistItem::ReleaseContent(TContentPlaylist& iList) {
    iList.SetOwner(nullptr);
    if (TMessageQueue* queue = GetMessageQueue()) queue->Unsubscribe(&iList);
}

TRef<IAudioSource> TAggregatedPlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                                        const TRef<IAudioDeviceList>& iRegionDevices) {
    RequireDevice(iDevice);
    // Held until the sources are built: the inner playlist shares this lock, so its content cannot
    // be edited halfway through.
    TReadLock lock(*fLock);
    const TRef<IMultiPlaylist> items = GetAggregatedPlaylist();
    if (items->GetCount() == 0) throw EMessage(Translate(kContainerIsEmpty));
    const TRef<IPlaylistItem> self(this);
    if (iDevice->GetCapabilities().Contains(asdMultiRegion))
        return iDevice->BuildMultiRegionSource(self, items, false);

    const TRegions regions = items->GetRegions();
    const bool failsafe = GlobalOptions().Contains(goFailsafeContainers);
    // Region 0 plays on iDevice and region r on entry r - 1 of the list, so three region devices
    // serve regions 0 to 3. A null list leaves region 0 alone.
    const int outputs = iRegionDevices ? std::min(iRegionDevices->GetCount(), kMaxRegionDevices) : 0;
    std::vector<TRef<IAudioSource>> sources;
    for (int r = 0; r <= outputs; ++r) {
        const auto region = static_cast<TRegion>(r);
        if (!regions.contains(region)) continue;
        const TRef<IAudioDevice> device = r == 0 ? iDevice : iRegionDevices->GetItem(r - 1);
        // A region whose output is missing stays silent, as one beyond the outputs does.
        if (!device) continue;
        TRef<IAudioSource> source = device->BuildMultiSource(self, items, TRegions{region}, failsafe);
        if (!source) continue;
        source->SetRegion(region);
        sources.push_back(std::move(source));
    }
    // Content in regions 0 and 2 with one region device yields only the source of region 0, which
    // is returned unwrapped. If no region gave a source, the slave source gets an empty list but
    // still the content's duration.
    if (sources.size() == 1) return sources.front();
    return ItemSourceMaker(*GetInstance())->CreateSlaveAudioSource(self, items->GetDuration(), sources);
}

// --- the container -----------------------------------------------------------

const TClassInfo TContainerPlaylist::ClassInfo = ListClassInfo<TContainerPlaylist>("TContainerPlaylist");

// The metadata object itself becomes the cue point, so its position needs no copying when the
// item's offset changes.
void TContainerPlaylist::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                   int iIndex) {
    TContentPlaylist::ItemAdded(iItem, iMetadata, iIndex);
    if (fCueData && iMetadata) fCueData->Add(iMetadata);
}

void TContainerPlaylist::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                     int iIndex, bool iClearing) {
    TContentPlaylist::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    if (fCueData && iMetadata) fCueData->Remove(iMetadata);
}

// Remembers the item so that the cue point can give its title; for an object that is no playlist
// item the reference is null and the text empty.
TRef<IInterface> TContainerPlaylist::CreateMetadata(const TRef<IInterface>& iItem) {
    TRef<TContainerPlaylistItemMetadata> result = CreateOwnedMetadata<TContainerPlaylistItemMetadata>();
    result->SetItem(Supports<IPlaylistItem>(iItem));
    return TRef<IInterface>(result);
}

const TClassInfo TContainerPlaylistItemMetadata::ClassInfo =
    TClassInfo::Of<TContainerPlaylistItemMetadata>("TContainerPlaylistItemMetadata");

const TClassInfo TContainerPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TContainerPlaylistItem>("TContainerPlaylistItem", kContainerClassID, "Container");

TContainerPlaylistItem::TContainerPlaylistItem(const TCreateArgs& iArgs)
    : TAggregatedPlaylistItem(iArgs), fPlaylist(CreateContent<TContainerPlaylist>()) {
    SetCreationDefaults(Translate(kContainerClassID), pitContainer);
    // Must come before the first entry is added: ItemAdded skips the cue data while none is set,
    // and nothing adds those entries afterwards.
    fPlaylist->SetCueData(GetCueData());
}

void TContainerPlaylistItem::BeforeDestruction() {
    MarkDestroying();
    // GetPlaylist hands out references, so the list may outlive this item; it must not keep the
    // item's address.
    ReleaseContent(*fPlaylist);
    TAggregatedPlaylistItem::BeforeDestruction();
}

TRef<IPlaylist> TContainerPlaylistItem::GetPlaylist() {
    TReadLock lock(*fLock);
    return fPlaylist;
}

TRegions TContainerPlaylistItem::GetRegions(TRegion iDefault) {
    TReadLock lock(*fLock);
    return fPlaylist->GetRegions(iDefault);
}

TRef<IMultiPlaylist> TContainerPlaylistItem::GetAggregatedPlaylist() {
    TRef<TMultiPlaylist> result = CreateObject<TMultiPlaylist>(GetInstance());
    result->AddPlaylist(fPlaylist, 0, true, 0, 0, 0);
    return result;
}

// If the inner list lasts 180 s and its last item lets the next start at 175 s, the duration
// becomes 180 and start-next 175. If both are 180, start-next is set to 0, which also clears an
// earlier value.
void TContainerPlaylistItem::UpdateFromContent() {
    const TTimeValue duration = fPlaylist->GetDuration();
    const TTimeValue effective = fPlaylist->GetEffectiveDuration();
    SetDuration(duration);
    // Without a difference there is nothing to start the next item early for.
    SetCuePosition(ptStartNext, effective != duration ? effective : 0);
}

TRef<IXMLElement> TContainerPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                           TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TAggregatedPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    // The inner items are written whole: the filter is about this item.
    element->AppendChild(fPlaylist->SaveAsXML(iDocument, false));
    // Written whatever the filter says, and also when it equals the default.
    AddXMLTextElement(element, kInnerFadeDurationNodeName, TimeValueToXMLStr(fInnerFadeDuration));
    return element;
}

void TContainerPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TAggregatedPlaylistItem::AssignContent(iItem);
    const TRef<IContainerPlaylistItem> source = Required<IContainerPlaylistItem>(iItem);
    fPlaylist->Copy(source->GetPlaylist(), true);
    fInnerFadeDuration = source->GetInnerFadeDuration();
}

void TContainerPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TAggregatedPlaylistItem::LoadXMLContent(iXML);
    // Cleared first, so that an element without a playlist node leaves the container empty instead
    // of keeping its former items. A missing fade node, by contrast, keeps the present value, 2.0
    // in a new item.
    fPlaylist->Clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kPlaylistNodeName)
            fPlaylist->LoadFromXML(iNode);
        else if (iName == kInnerFadeDurationNodeName)
            fInnerFadeDuration = StrToTimeValue(iNode->GetText());
    });
}

} // namespace korvandi
