/*
 * Keeps, compares, saves and loads what a playlist notes beside each item. Setters of the
 * calculated values write into one timing record inside an update bracket; opening the bracket
 * takes a snapshot, and closing it compares the record with that snapshot to work out the change
 * flags. DetailsForOwner then decides how the owning list hears of them. The persistent fields
 * travel separately, either as an XML element of their own or as attributes of an item element.
 */
#include "playlist/playlist_item_metadata.h"

#include <algorithm>
#include <cmath>

#include "core/object/base_list.h"
#include "playlist/items/envelope.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

// Calculated values come from sums of doubles: a value recomputed to within
// rounding is no change, and neither is a value left as it was, infinite or not a number.
bool SameValue(double iA, double iB) {
    // Equality has to come first: the difference of two equal infinities is not a number, and the
    // comparison below would call them different. A number against NaN falls through and counts as
    // a change.
    if (iA == iB || (std::isnan(iA) && std::isnan(iB))) return true;
    // The tolerance grows with the smaller value and never drops below 1e-12. For 3600 and
    // 3600.000000001 it is 3.6e-9, so the difference of about 1e-9 is no change; for 0 and 0.001
    // the floor applies and the change counts.
    const double tolerance = std::max(std::min(std::fabs(iA), std::fabs(iB)) * 1e-12, 1e-12);
    return std::fabs(iA - iB) <= tolerance;
}

template <size_t N> bool SameValues(const std::array<double, N>& iA, const std::array<double, N>& iB) {
    return std::equal(iA.begin(), iA.end(), iB.begin(), SameValue);
}

// An index into one of the per-type arrays; casts from outside must not reach memory beyond them.
size_t CheckedIndex(int iIndex, int iCount) {
    // The test runs on the signed value, before the cast would turn a negative index into a huge
    // one. An index equal to iCount is refused too.
    if (iIndex < 0 || iIndex >= iCount) throw ERangeError(kRangeCheckError);
    return static_cast<size_t>(iIndex);
}

} // namespace

// --- TPersistentPlaylistItemMetadata -----------------------------------------

const TClassInfo TPersistentPlaylistItemMetadata::ClassInfo =
    TClassInfo::Of<TPersistentPlaylistItemMetadata>("TPersistentPlaylistItemMetadata");

void TPersistentPlaylistItemMetadata::AssignContent(const TRef<IPersistentListItem>& iItem) {
    // Reads through the interface, so any class that offers it can be the source. An item without
    // it leaves all the fields as they were. The fields are stored directly, so no change flag is
    // added here.
    TRef<IPersistentPlaylistItemMetadata> source = Supports<IPersistentPlaylistItemMetadata>(iItem);
    if (!source) return;
    fUniqueID = source->GetUniqueID();
    fOriginalHash = source->GetOriginalHash();
    fState = source->GetState();
    fFlags = source->GetFlags();
}

void TPersistentPlaylistItemMetadata::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    // Everything goes back to its default first, so an element missing from the XML does not leave
    // the old value behind. Children with other names are skipped.
    fUniqueID.clear();
    fOriginalHash.clear();
    fState = pisNormal;
    fFlags = {};
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iChild) {
        if (iName == kMetadataIDNodeName) {
            fUniqueID = iChild->GetText();
        } else if (iName == kMetadataOriginalHashNodeName) {
            fOriginalHash = iChild->GetText();
        } else if (iName == kMetadataStateNodeName) {
            // A Playing state is kept as read here, whereas LoadMetadataAttributes turns it into
            // Normal.
            fState = StrToEnum(iChild->GetText(), pisNormal);
        } else if (iName == kMetadataFlagsNodeName) {
            ForEachChildElement(iChild, [&](const std::string& iFlagName, const TRef<IXMLNode>& iFlag) {
                if (iFlagName != kMetadataFlagNodeName) return;
                // A flag name that matches no enumeration value is passed over, and the other
                // flags are still read.
                if (auto flag = FindEnumByName<TPlaylistItemFlag>(
                        GetElementAttribute(iFlag, kMetadataFlagNameAttribute)))
                    fFlags.Include(*flag);
            });
        }
    });
}

TRef<IXMLElement> TPersistentPlaylistItemMetadata::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TPersistentListItemMetadata::SaveXMLContent(iDocument);
    if (!fUniqueID.empty()) AddExactTextElement(element, kMetadataIDNodeName, fUniqueID);
    if (!fOriginalHash.empty()) AddExactTextElement(element, kMetadataOriginalHashNodeName, fOriginalHash);
    AddXMLTextElement(element, kMetadataStateNodeName, EnumToStr(fState));
    if (!fFlags.Empty()) {
        TRef<IXMLElement> flags = iDocument->CreateElement(kMetadataFlagsNodeName);
        // Walks the enumeration by number, which relies on its values running from 0 without gaps.
        // The flags are therefore written in enumeration order.
        for (int i = 0; i < EnumCount<TPlaylistItemFlag>; ++i) {
            const auto flag = static_cast<TPlaylistItemFlag>(i);
            if (!fFlags.Contains(flag)) continue;
            TRef<IXMLElement> child = iDocument->CreateElement(kMetadataFlagNodeName);
            child->SetAttribute(kMetadataFlagNameAttribute, EnumToStr(flag));
            flags->AppendChild(child);
        }
        element->AppendChild(flags);
    }
    return element;
}

// --- TPlaylistItemMetadata ---------------------------------------------------

const TClassInfo TPlaylistItemMetadata::ClassInfo =
    TClassInfo::Of<TPlaylistItemMetadata>("TPlaylistItemMetadata");

template <class T> void TPlaylistItemMetadata::Store(T& ioField, const T& iValue) {
    TUpdateBracket bracket(*this);
    // Must follow the opening of the bracket: an outermost bracket clears this mark in
    // DoBeginUpdate, so setting it earlier would lose it.
    fOtherStore = true;
    ioField = iValue;
}

void TPlaylistItemMetadata::SetOffset(TTimeValue iValue) {
    Store(fTiming.Offset, iValue);
}

void TPlaylistItemMetadata::SetStatusFlags(TPlaylistItemStatusFlags iValue) {
    Store(fTiming.StatusFlags, iValue);
}

TDateTime TPlaylistItemMetadata::GetStartTime(TStartTimeType iType) {
    return GetDateTimeLocked(fTiming.StartTimes[CheckedIndex(iType, kStartTimeTypeCount)]);
}

void TPlaylistItemMetadata::SetStartTime(TStartTimeType iType, TDateTime iValue) {
    // The index is checked while the argument is evaluated, before Store opens its bracket, so a
    // bad type throws with nothing stored.
    Store(fTiming.StartTimes[CheckedIndex(iType, kStartTimeTypeCount)], iValue);
}

TTimeValue TPlaylistItemMetadata::GetCalculatedDuration(TCalculatedDurationType iType) {
    return GetTimeValueLocked(fTiming.CalculatedDurations[CheckedIndex(iType, kCalculatedDurationTypeCount)]);
}

void TPlaylistItemMetadata::SetCalculatedDuration(TCalculatedDurationType iType, TTimeValue iValue) {
    Store(fTiming.CalculatedDurations[CheckedIndex(iType, kCalculatedDurationTypeCount)], iValue);
}

bool TPlaylistItemMetadata::SameDerivedTiming(const TDerivedTiming& iA, const TDerivedTiming& iB) {
    return SameValue(iA.Offset, iB.Offset) && iA.StatusFlags == iB.StatusFlags &&
           SameValues(iA.StartTimes, iB.StartTimes) && SameValues(iA.CalculatedDurations, iB.CalculatedDurations);
}

void TPlaylistItemMetadata::SetDerivedTiming(const TDerivedTiming& iValue) {
    // Compares before any bracket is opened, so an unchanged item costs one read and no update.
    // Once a single value differs the whole record is stored, and DoEndUpdate still flags only the
    // groups that moved beyond rounding.
    if (SameDerivedTiming(GetLocked(fTiming), iValue)) return;
    // Not through Store: what the pass stored alone is told to the list as a
    // start time is (DetailsForOwner).
    TUpdateBracket bracket(*this);
    fTiming = iValue;
}

void TPlaylistItemMetadata::DoBeginUpdate() {
    TPersistentPlaylistItemMetadata::DoBeginUpdate();
    fSnapshot = fTiming;
    // Each outermost bracket starts with no setter recorded; from here on only Store sets the
    // mark.
    fOtherStore = false;
}

void TPlaylistItemMetadata::DoEndUpdate() {
    TPersistentPlaylistItemMetadata::DoEndUpdate();
    uint32_t flags = 0;
    const bool offset = !SameValue(fTiming.Offset, fSnapshot.Offset);
    const bool status = !(fTiming.StatusFlags == fSnapshot.StatusFlags) ||
                        !SameValues(fTiming.CalculatedDurations, fSnapshot.CalculatedDurations);
    // A lone SetOffset from 10 to 20 gives true, because nothing else in the status group changed.
    // SetStatusFlags with a new value gives false, as does a new offset together with new flags
    // through the setters. When only SetDerivedTiming stored, fOtherStore is still false and the
    // result is true whatever changed.
    fDerivedOnly = (offset && !status) || !fOtherStore;
    if (offset || status) flags |= cdMDStatus;
    if (!SameValues(fTiming.StartTimes, fSnapshot.StartTimes)) flags |= cdMDBacktiming;
    if (flags != 0) AddChangeFlags(flags);
}

uint32_t TPlaylistItemMetadata::DetailsForOwner(uint32_t iFlags) {
    // Any flag besides these two blocks the swap, so a real edit is passed on in full. With
    // fDerivedOnly set, 0x40 and 0x42 both become 0x2, while 0x44 stays 0x44 because the state
    // changed as well.
    if (fDerivedOnly && (iFlags & cdMDStatus) != 0 && (iFlags & ~(cdMDStatus | cdMDBacktiming)) == 0)
        iFlags = (iFlags & ~cdMDStatus) | cdMDBacktiming;
    return iFlags;
}

void TPlaylistItemMetadata::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPersistentPlaylistItemMetadata::AssignContent(iItem);
    // A source that has only the persistent part leaves the start time held here unchanged.
    if (TRef<IPlaylistItemMetadata> source = Supports<IPlaylistItemMetadata>(iItem))
        fTiming.StartTimes[sttStarted] = source->GetStartTime(sttStarted);
}

// --- playlist document attributes --------------------------------------------

void SaveMetadataAttributes(const TRef<IXMLElement>& iItemElement,
                            IPersistentPlaylistItemMetadata& iMetadata) {
    // One bracket spans all the reads, so the attributes written describe the same moment.
    TReadBracket lock(iMetadata);
    const std::string id = iMetadata.GetUniqueID();
    const std::string hash = iMetadata.GetOriginalHash();
    const TPlaylistItemState state = iMetadata.GetState();
    // This is the only flag a playlist document carries; the others are saved only by
    // SaveXMLContent.
    const bool customized = iMetadata.GetFlags().Contains(pifCustomized);
    if (!id.empty()) iItemElement->SetAttribute(kMetadataIDAttribute, id);
    // A customized item's original hash no longer describes it.
    if (!hash.empty() && !customized) iItemElement->SetAttribute(kMetadataOriginalHashAttribute, hash);
    if (state != pisNormal) iItemElement->SetAttribute(kMetadataStateAttribute, EnumToStr(state));
    if (customized) iItemElement->SetAttribute(kMetadataCustomizedAttribute, kMetadataTrueText);
}

void LoadMetadataAttributes(const TRef<IXMLNode>& iItemNode, IPersistentPlaylistItemMetadata& iMetadata) {
    TUpdateBracket bracket(iMetadata);
    // The ID and the hash are set whatever the item element holds, so values from before the load
    // do not survive.
    iMetadata.SetUniqueID(GetElementAttribute(iItemNode, kMetadataIDAttribute));
    iMetadata.SetOriginalHash(GetElementAttribute(iItemNode, kMetadataOriginalHashAttribute));
    TPlaylistItemState state = StrToEnum(GetElementAttribute(iItemNode, kMetadataStateAttribute), pisNormal);
    if (state == pisPlaying) state = pisNormal;
    iMetadata.SetState(state);
    TPlaylistItemFlags flags = iMetadata.GetFlags();
    // The text must match exactly: "True" or "1" reads as not customized and clears the flag.
    if (GetElementAttribute(iItemNode, kMetadataCustomizedAttribute) == kMetadataTrueText)
        flags.Include(pifCustomized);
    else
        flags.Exclude(pifCustomized);
    iMetadata.SetFlags(flags);
}

} // namespace korvandi
