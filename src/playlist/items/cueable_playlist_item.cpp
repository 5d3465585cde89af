/*
 * Keeps an item's tempo, pitch, cue positions and cue data list, and derives from the positions
 * where playback, display and fade end. The public getters take the read lock and call private
 * helpers that expect it to be held. The cue data list is made on first use, shares the item's
 * lock and reports changes through an uncounted back pointer, which must be cleared before the
 * item goes. In XML the list entries and the cue positions share one "CueData" element, told apart
 * by their class attribute.
 */
#include "playlist/items/cueable_playlist_item.h"

#include <algorithm>

#include "core/base/enum_text.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kTempoNode = "Tempo";
constexpr const char* kPitchNode = "Pitch";
// Must equal the class ID of TMarkerCueDataItem, by which TCueData::LoadItems leaves these
// elements out; otherwise the list would try to read the item's cue positions as entries.
constexpr const char* kMarkerClass = "Marker";
constexpr const char* kTypeAttribute = "Type";
constexpr const char* kPositionAttribute = "Position";
constexpr const char* kValueNode = "Value";
// Older documents had one ramp, the first.
constexpr const char* kOldRampNode = "Ramp";

// Zero stands for "not set", so a cue position at the very start of the audio cannot be told from
// a missing one. Negative values count as not set too.
bool IsSet(TTimeValue iPosition) {
    return iPosition > 0;
}

// Whether a cue data element holds entries the cue data list reads (markers
// are the item's cue positions): one without them leaves an empty list empty.
bool HasCueDataItems(const TRef<IXMLNode>& iNode) {
    bool result = false;
    ForEachChildElement(iNode, [&](const std::string& iName, const TRef<IXMLNode>& iChild) {
        if (iName == kCueDataItemNodeName && GetElementAttribute(iChild, kClassAttribute) != kMarkerClass)
            result = true;
    });
    return result;
}

} // namespace

const TClassInfo TPlaylistItemCueData::ClassInfo =
    ListClassInfo<TPlaylistItemCueData>("TPlaylistItemCueData").ClassID(kCueDataNodeName);

// The list is created with the item's own lock, so one lock covers both. The back pointer is
// stored only after construction; the release store pairs with the acquire load in NotifyChange.
TRef<TPlaylistItemCueData> TPlaylistItemCueData::Create(TCueablePlaylistItem& iItem) {
    TRef<TPlaylistItemCueData> result =
        CreateObjectWithLock<TPlaylistItemCueData>(iItem.GetInstance(), iItem.GetLock());
    result->fItem.store(&iItem, std::memory_order_release);
    return result;
}

TRef<IBaseList> TPlaylistItemCueData::CreateEmpty() {
    return CreateObject<TCueData>(GetInstance());
}

// The item is null until Create has stored it and again after ReleaseItem; the list then works on
// its own. Without change flags there is nothing to pass on.
void TPlaylistItemCueData::NotifyChange() {
    TCueData::NotifyChange();
    TCueablePlaylistItem* item = fItem.load(std::memory_order_acquire);
    if (item && GetChangeFlags() != 0) item->CueDataChanged();
}

// The bracket joins the flags from the base class and those added here into one notification. A
// sender that is not in the list adds no flags. The added flags are what makes NotifyChange reach
// the item.
void TPlaylistItemCueData::HandleItemChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    TCueData::HandleItemChange(iFlags, iSender);
    if (FindItemByObjectID(iSender)) AddChangeFlags(kAllChangeFlags);
}

const TClassInfo TCueablePlaylistItem::ClassInfo = PlaylistItemClassInfo<TCueablePlaylistItem>(
    "TCueablePlaylistItem", "TCueablePlaylistItem", "TCueablePlaylistItem");

TCueablePlaylistItem::TCueablePlaylistItem(const TCreateArgs& iArgs) : TPlayablePlaylistItem(iArgs) {}

// Use this only where the list is really needed, as it creates it. Code that merely wants to know
// whether there is one calls fCueData.Peek(), which gives null until then.
TPlaylistItemCueData& TCueablePlaylistItem::CueData() {
    return fCueData.Get([this] { return TPlaylistItemCueData::Create(*this); });
}

// The order matters. Marking first makes CueDataChanged return early, then the back pointer is
// cleared under the shared lock, since a caller may hold the list longer than the item lives. The
// inner block gives the lock back before the base class tears down.
void TCueablePlaylistItem::BeforeDestruction() {
    MarkDestroying();
    {
        TWriteLock lock(*fLock);
        if (TPlaylistItemCueData* cueData = fCueData.Peek()) cueData->ReleaseItem();
    }
    TPlayablePlaylistItem::BeforeDestruction();
}

void TCueablePlaylistItem::CueDataChanged() {
    if (IsDestroying()) return;
    AddChangeFlags(cdPICueData);
}

// Compares the sender with the item's own list, so list changes from elsewhere do not mark the cue
// data as changed. Peek suffices: a list that was never made cannot have sent anything.
void TCueablePlaylistItem::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TPlayablePlaylistItem::HandleMessage(iMessage);
    TPlaylistItemCueData* cueData = fCueData.Peek();
    if (cueData && iMessage->GetMessageType() == kMsgListChange &&
        iMessage->GetSender() == cueData->GetObjectID())
        AddChangeFlags(cdPICueData);
}

TRef<ICueData> TCueablePlaylistItem::GetCueData() {
    TReadLock lock(*fLock);
    return TRef<ICueData>(&CueData());
}

TTimeValue TCueablePlaylistItem::GetCuePosition(TCuePositionType iType) {
    TReadLock lock(*fLock);
    // at() throws std::out_of_range for a type outside the array instead of reading past it.
    return fCuePositions.at(iType);
}

void TCueablePlaylistItem::SetCuePosition(TCuePositionType iType, TTimeValue iValue) {
    SetTimeValueChanged(fCuePositions.at(iType), iValue, cdPIPositionValue);
}

TTimeValue TCueablePlaylistItem::CueIn() const {
    return IsSet(fCuePositions[ptCueIn]) ? fCuePositions[ptCueIn] : 0;
}

// Finds the earliest end among duration, cue out, start next and fade out, ignoring positions
// before the cue in. With duration 200, cue in 10, cue out 180, start next 170 and fade out 175
// the result goes from 200 to 180 to 170, and 175 no longer lowers it. A start next at 5 would be
// skipped. With duration 0 the result stays 0.
TTimeValue TCueablePlaylistItem::PlaybackEnd() const {
    const TTimeValue cueIn = CueIn();
    TTimeValue result = GetDurationUnlocked();
    auto usable = [&](TCuePositionType iType) {
        const TTimeValue p = fCuePositions[iType];
        return IsSet(p) && p >= cueIn;
    };
    if (usable(ptCueOut) && fCuePositions[ptCueOut] < result) result = fCuePositions[ptCueOut];
    for (TCuePositionType type : {ptStartNext, ptFadeOut})
        if (usable(type) && fCuePositions[type] <= result) result = fCuePositions[type];
    return result;
}

// Unlike PlaybackEnd, start next and fade out count only when their global option is on, and
// positions are not compared with the cue in. For cue out 180 and fade out 175 the end is 175 with
// goFadeOutEffectiveEnd, else 180.
TTimeValue TCueablePlaylistItem::DisplayEnd() {
    const TGlobalOptions options = GlobalOptions();
    TTimeValue result = GetDurationUnlocked();
    if (IsSet(fCuePositions[ptCueOut]) && fCuePositions[ptCueOut] < result) result = fCuePositions[ptCueOut];
    if (options.Contains(goStartNextEffectiveEnd) && IsSet(fCuePositions[ptStartNext]) &&
        fCuePositions[ptStartNext] <= result)
        result = fCuePositions[ptStartNext];
    if (options.Contains(goFadeOutEffectiveEnd) && IsSet(fCuePositions[ptFadeOut]) &&
        fCuePositions[ptFadeOut] <= result)
        result = fCuePositions[ptFadeOut];
    return result;
}

// Finds where the sound has died away. Without a fade out that is the cue out, or else the
// duration.
TTimeValue TCueablePlaylistItem::FadeEnd() {
    const TTimeValue duration = GetDurationUnlocked();
    const TTimeValue fadeOut = fCuePositions[ptFadeOut], cueOut = fCuePositions[ptCueOut];
    if (!IsSet(fadeOut)) return IsSet(cueOut) ? cueOut : duration;
    // This option stretches the fade up to the cue out, whatever the fade duration: fade out 170
    // and cue out 190 end at 190.
    if (GlobalOptions().Contains(goFadeOutToCueOut) && cueOut > fadeOut) return cueOut;
    const TTimeValue fadeDuration = GetFadeDurationUnlocked();
    const TTimeValue length = fadeDuration > 0 ? fadeDuration : DefaultFadeDuration();
    // The fade cannot run past the audio: with duration 200, a fade out at 195 lasting 10 ends at
    // 200, not 205.
    const TTimeValue end = fadeOut + length < duration ? fadeOut + length : duration;
    if (!IsSet(cueOut)) return end;
    // A cue out inside the fade cuts it short: fade out 170 lasting 10 with cue out 175 ends at
    // 175. A cue out at or before the fade out leaves no fade, so the end is the fade out itself.
    return cueOut <= fadeOut ? fadeOut : std::min(end, cueOut);
}

TTimeValue TCueablePlaylistItem::GetEffectivePlaybackEnd() {
    TReadLock lock(*fLock);
    return PlaybackEnd();
}

TTimeValue TCueablePlaylistItem::GetEffectivePlaybackDuration() {
    TReadLock lock(*fLock);
    // The clamp matters when the cue in lies beyond the end: cue in 250 with duration 200 would
    // give -50.
    return std::max<TTimeValue>(PlaybackEnd() - CueIn(), 0);
}

TTimeValue TCueablePlaylistItem::GetEffectiveDisplayEnd() {
    TReadLock lock(*fLock);
    return DisplayEnd();
}

TTimeValue TCueablePlaylistItem::GetEffectiveDisplayDuration() {
    TReadLock lock(*fLock);
    return std::max<TTimeValue>(DisplayEnd() - CueIn(), 0);
}

TTimeValue TCueablePlaylistItem::GetFadeEnd() {
    TReadLock lock(*fLock);
    return FadeEnd();
}

TTimeValue TCueablePlaylistItem::GetHearableDuration() {
    TReadLock lock(*fLock);
    return std::max<TTimeValue>(FadeEnd() - CueIn(), 0);
}

// The filter names the parts to leave out. Zero tempo and pitch are not written either, which is
// lossless because LoadXMLContent resets both to 0.
TRef<IXMLElement> TCueablePlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                         TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TPlayablePlaylistItem::WriteFilteredXML(iDocument, iFilter);
    if (!iFilter.Contains(pidTempo) && fTempo != 0)
        AddXMLTextElement(element, kTempoNode, ItemFloatToStr(fTempo));
    if (!iFilter.Contains(pidPitch) && fPitch != 0)
        AddXMLTextElement(element, kPitchNode, ItemFloatToStr(fPitch));
    if (iFilter.Contains(pidCueData)) return element;
    TPlaylistItemCueData* own = fCueData.Peek();
    // Without the persistent capability the list's entries are not saved, but an empty element is
    // still needed to carry the markers below.
    TRef<IXMLElement> cueData = own && GetCapabilities().Contains(picPersistentCueData)
                                    ? own->SaveAsXML(iDocument, false)
                                    : iDocument->CreateElement(kCueDataNodeName);
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        if (!IsSet(fCuePositions[t])) continue;
        TRef<IXMLElement> marker = iDocument->CreateElement(kCueDataItemNodeName);
        marker->SetAttribute(kClassAttribute, kMarkerClass);
        marker->SetAttribute(kTypeAttribute, EnumToStr(static_cast<TCuePositionType>(t)));
        marker->SetAttribute(kPositionAttribute, TimeValueToXMLStr(fCuePositions[t]));
        cueData->AppendChild(marker);
    }
    // Attached only when it holds something, so an item with neither entries nor cue positions
    // gets no element.
    if (cueData->HasChildNodes()) element->AppendChild(cueData);
    return element;
}

void TCueablePlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlayablePlaylistItem::AssignContent(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    if (!source) return;
    fTempo = source->GetTempo();
    fPitch = source->GetPitch();
    // A source whose cue data is not persistent leaves this item's list untouched; its cue
    // positions are still copied below.
    if (source->GetCapabilities().Contains(picPersistentCueData)) {
        // Cue data never made is empty: neither side needs it made for the copy.
        auto* cueable = dynamic_cast<TCueablePlaylistItem*>(source.Get());
        TRef<ICueData> from = cueable ? TRef<ICueData>(cueable->fCueData.Peek()) : source->GetCueData();
        // An existing list has to be overwritten even by an empty source, or old entries would
        // remain. If there is no list here and nothing to copy, none is made.
        if (fCueData.Peek() || (from && from->GetCount() > 0)) {
            if (from)
                CueData().Copy(from, true);
            else
                CueData().Clear();
        }
    }
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
        fCuePositions[t] = source->GetCuePosition(static_cast<TCuePositionType>(t));
}

void TCueablePlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPlayablePlaylistItem::LoadXMLContent(iXML);
    // Everything is reset first because saving omits unset values: an absent element has to mean
    // the default, not what this object held before.
    fTempo = 0;
    fPitch = 0;
    if (TPlaylistItemCueData* cueData = fCueData.Peek()) cueData->Clear();
    fCuePositions.fill(0);
    const bool persistentCueData = GetCapabilities().Contains(picPersistentCueData);
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kTempoNode) {
            fTempo = ItemTextToSingle(iNode);
        } else if (iName == kPitchNode) {
            fPitch = ItemTextToSingle(iNode);
        } else if (iName == kCueDataNodeName) {
            // An item whose cue data is derived (a container) still keeps
            // the cue positions it wrote as markers.
            if (persistentCueData && (fCueData.Peek() || HasCueDataItems(iNode)))
                CueData().LoadFromXML(iNode);
            ForEachChildElement(iNode, [&](const std::string& iChild, const TRef<IXMLNode>& iChildNode) {
                if (iChild != kCueDataItemNodeName ||
                    GetElementAttribute(iChildNode, kClassAttribute) != kMarkerClass)
                    return;
                // Markers with an unknown type are skipped. If a type occurs twice, the later one
                // wins.
                if (auto type =
                        FindEnumByName<TCuePositionType>(GetElementAttribute(iChildNode, kTypeAttribute)))
                    fCuePositions[*type] =
                        StrToTimeValue(GetElementAttribute(iChildNode, kPositionAttribute));
            });
        } else {
            // The older form has one element per cue position, named after its type, with the time
            // in a "Value" child. A "Ramp" element with the value 12.5 sets ptRamp1. Names that
            // match no position type are ignored here.
            const std::string name = iName == kOldRampNode ? EnumToStr(ptRamp1) : iName;
            if (auto type = FindEnumByName<TCuePositionType>(name))
                ForEachChildElement(iNode, [&](const std::string& iChild, const TRef<IXMLNode>& iValue) {
                    if (iChild == kValueNode) fCuePositions[*type] = StrToTimeValue(iValue->GetText());
                });
        }
    });
}

} // namespace korvandi
