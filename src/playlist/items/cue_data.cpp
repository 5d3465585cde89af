/*
 * Implements cue points, which carry a position plus data of their own, and the list that holds
 * them. Creation goes through a class info with a parameter list, from which the constructors take
 * the position and, for markers, a position type. Copying, loading and saving are layered: a
 * derived class runs the base version for the position, then handles its own fields. The list gets
 * its entries either from XML, with marker elements filtered out, or from a CUE sheet that is
 * read, converted to UTF-8 and turned into one track item per sheet track.
 */
#include "playlist/items/cue_data.h"

#include "core/base/stream.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "playlist/formats/cue_sheet.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kCueDataItemTypeDescription = "Cue data item";
constexpr const char* kPositionAttribute = "Position";
constexpr const char* kTypeAttribute = "Type";
constexpr const char* kArtistNodeName = "Artist";
constexpr const char* kTitleNodeName = "Title";
constexpr const char* kArtistSeparator = "/";
constexpr const char* kParametersSeparator = " - ";

// The cue point classes' descriptors differ only in these.
template <class T> TClassInfo CueDataItemClassInfo(std::string iClassName) {
    TClassInfo result = TClassInfo::Of<T>(std::move(iClassName));
    result.TypeDescription(kCueDataItemTypeDescription);
    return result;
}

// Returns the raw bytes with no decoding; the caller converts them. The length is passed
// explicitly, so zero bytes inside the file, as in UTF-16 text, do not cut the string short.
// Writers are denied while the file is open, so the content does not change during the copy.
std::string ReadFileBytes(const std::string& iFilename) {
    TFileStream file(iFilename, fmOpenRead | fmShareDenyWrite);
    TMemoryStream memory;
    memory.LoadFromStream(file);
    return {static_cast<const char*>(memory.GetMemory()), static_cast<size_t>(memory.GetSize())};
}

} // namespace

// --- TBaseCueDataItem --------------------------------------------------------

const TClassInfo TBaseCueDataItem::ClassInfo = CueDataItemClassInfo<TBaseCueDataItem>("TBaseCueDataItem");

// Parameters are optional: without them the position stays 0. Index 0 is the position for each cue
// point class, and markers add their type at index 1, so this order must not change.
TBaseCueDataItem::TBaseCueDataItem(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {
    if (iArgs.Parameters && !iArgs.Parameters->empty()) fPosition = (*iArgs.Parameters)[0].AsDouble();
}

// Builds the object through the class info, so the constructor of the class asked for picks the
// position out of the parameters.
TRef<ICueDataItem> TBaseCueDataItem::CreateAt(const TClassInfo& iClass, const TRef<IInstanceData>& iInstance,
                                              TTimeValue iPosition) {
    return Supports<ICueDataItem>(iClass.CreateWithParameters(iInstance, {TVariant(iPosition)}));
}

std::string TBaseCueDataItem::GetDescription() {
    return Translate(GetObjectClassDescription());
}

// Takes the lock once and leaves the text to the virtual GetParametersText. The track version
// locks for reading again through GetArtistsString, so the lock has to allow nested read locks on
// one thread.
std::string TBaseCueDataItem::GetParameters() {
    TReadLock lock(*fLock);
    return GetParametersText();
}

// Any kind of cue point can be the source: a marker assigned from a track takes over just the
// position. An item that is no cue point changes nothing.
void TBaseCueDataItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    if (TRef<ICueDataItem> source = Supports<ICueDataItem>(iItem)) fPosition = source->GetPosition();
}

void TBaseCueDataItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    fPosition = StrToTimeValue(GetElementAttribute(iXML, kPositionAttribute));
}

// Derived classes add to the element returned here. The class ID written with it, such as "Track",
// is what TCueData::LoadItems looks at when it sorts out the markers.
TRef<IXMLElement> TBaseCueDataItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kCueDataItemNodeName);
    element->SetAttribute(kPositionAttribute, TimeValueToXMLStr(fPosition));
    element->SetAttribute(kClassAttribute, GetObjectClassID());
    return element;
}

// --- TTrackCueDataItem -------------------------------------------------------

const TClassInfo TTrackCueDataItem::ClassInfo =
    CueDataItemClassInfo<TTrackCueDataItem>("TTrackCueDataItem").ClassID("Track").Description("Track Marker");

// Works on a clone because GetArtists hands out the list itself, which a caller may change without
// holding this item's lock; the count and the items then stay consistent through the loop. Artists
// "A", "" and "B" give "A/B".
std::string TTrackCueDataItem::GetArtistsString() {
    TReadLock lock(*fLock);
    TRef<IStrings> artists = fArtists->Clone();
    std::string result;
    for (int i = 0; i < artists->GetCount(); ++i) {
        const std::string artist = artists->GetItem(i);
        if (artist.empty()) continue;
        if (!result.empty()) result += kArtistSeparator;
        result += artist;
    }
    return result;
}

// The separator appears only between two non-empty parts: "A/B" and "Intro" give "A/B - Intro",
// while a missing artist or title leaves the other part alone.
std::string TTrackCueDataItem::GetParametersText() {
    std::string result = GetArtistsString();
    if (!result.empty() && !fTitle.empty()) result += kParametersSeparator;
    return result + fTitle;
}

void TTrackCueDataItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseCueDataItem::AssignContent(iItem);
    TRef<ITrackCueDataItem> source = Supports<ITrackCueDataItem>(iItem);
    // A source that is no track has still passed on its position above; the artists and title here
    // stay as they were.
    if (!source) return;
    // A copy first: the two lists' locks are never held together.
    fArtists->Assign(source->GetArtists()->Clone().Get());
    fTitle = source->GetTitle();
}

void TTrackCueDataItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseCueDataItem::LoadXMLContent(iXML);
    // Artists are appended below, so without this clearing a second load into the same object
    // would add to the old ones. Of several Title elements the last one wins.
    fArtists->Clear();
    fTitle.clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iChild) {
        if (iName == kTitleNodeName)
            fTitle = iChild->GetText();
        else if (iName == kArtistNodeName)
            fArtists->Add(iChild->GetText());
    });
}

// Empty artists are written too, so the list comes back with the same entries, although
// GetArtistsString skips them. An empty title needs no element, since loading clears the title
// first.
TRef<IXMLElement> TTrackCueDataItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseCueDataItem::SaveXMLContent(iDocument);
    TRef<IStrings> artists = fArtists->Clone();
    for (int i = 0; i < artists->GetCount(); ++i)
        AddExactTextElement(element, kArtistNodeName, artists->GetItem(i));
    if (!fTitle.empty()) AddExactTextElement(element, kTitleNodeName, fTitle);
    return element;
}

// --- markers -----------------------------------------------------------------

const TClassInfo TBaseMarkerCueDataItem::ClassInfo =
    CueDataItemClassInfo<TBaseMarkerCueDataItem>("TBaseMarkerCueDataItem");

TBaseMarkerCueDataItem::TBaseMarkerCueDataItem(const TCreateArgs& iArgs) : TBaseCueDataItem(iArgs) {
    if (iArgs.Parameters && iArgs.Parameters->size() >= 2) {
        const int64_t type = (*iArgs.Parameters)[1].AsInteger();
        // The range is checked before the cast, so a value such as -1 never becomes an enum value;
        // the type then stays ptCueIn.
        if (type >= 0 && type < EnumCount<TCuePositionType>)
            fPositionType = static_cast<TCuePositionType>(type);
    }
}

// Gives the display name meant for users, whereas the XML uses the name from EnumToStr. The field
// is read directly because GetParameters already holds the lock.
std::string TBaseMarkerCueDataItem::GetParametersText() {
    return EnumToDisplayName(fPositionType);
}

void TBaseMarkerCueDataItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseCueDataItem::AssignContent(iItem);
    if (TRef<IBaseMarkerCueDataItem> source = Supports<IBaseMarkerCueDataItem>(iItem))
        fPositionType = source->GetPositionType();
}

void TBaseMarkerCueDataItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseCueDataItem::LoadXMLContent(iXML);
    // A missing or unknown type name keeps the current type, which is ptCueIn for a newly made
    // marker.
    if (auto type = FindEnumByName<TCuePositionType>(GetElementAttribute(iXML, kTypeAttribute)))
        fPositionType = *type;
}

TRef<IXMLElement> TBaseMarkerCueDataItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseCueDataItem::SaveXMLContent(iDocument);
    element->SetAttribute(kTypeAttribute, EnumToStr(fPositionType));
    return element;
}

const TClassInfo TMarkerCueDataItem::ClassInfo =
    CueDataItemClassInfo<TMarkerCueDataItem>("TMarkerCueDataItem")
        .ClassID("Marker")
        .Description("Cue Marker");

// The parameters must stay in the order the two constructors read them: position first, then the
// type as an integer.
TRef<TMarkerCueDataItem> TMarkerCueDataItem::Create(const TRef<IInstanceData>& iInstance,
                                                    TTimeValue iPosition, TCuePositionType iPositionType) {
    return Supports<TMarkerCueDataItem>(ClassInfo.CreateWithParameters(
        iInstance, {TVariant(iPosition), TVariant(static_cast<int32_t>(iPositionType))}));
}

const TClassInfo TEOFWarningCueDataItem::ClassInfo =
    CueDataItemClassInfo<TEOFWarningCueDataItem>("TEOFWarningCueDataItem");

// --- TCueData ----------------------------------------------------------------

const TClassInfo TCueData::ClassInfo = ListClassInfo<TCueData>("TCueData");

TRef<ICueDataItem> TCueData::GetItem(int iIndex) {
    return Supports<ICueDataItem>(GetListItem(iIndex));
}

// The class ID comes from the marker class itself. Marker elements are left for
// TCueablePlaylistItem::LoadXMLContent, which turns them into cue positions; they share the parent
// element with the tracks.
void TCueData::LoadItems(const TRef<IXMLNode>& iXML) {
    const std::string marker = TMarkerCueDataItem::ClassInfo.GetClassID();
    TPersistentList::LoadItems(KeepChildElements(iXML, [&](const TRef<IXMLElement>& iElement) {
        return iElement->GetTagName() == kCueDataItemNodeName && GetItemClassName(iElement) != marker;
    }));
}

void TCueData::LoadFromCueSheet(const std::string& iFilename) {
    const std::string text = TextFileBytesToUTF8(ReadFileBytes(iFilename));
    TUpdateBracket bracket(*this);
    Clear();
    ReadCueSheetTracks(text, [&](TCueSheetTrack& iTrack) {
        TRef<TTrackCueDataItem> track = Supports<TTrackCueDataItem>(
            TBaseCueDataItem::CreateAt(TTrackCueDataItem::ClassInfo, GetInstance(), iTrack.Position));
        track->SetTitle(iTrack.Title);
        for (const std::string& performer : iTrack.Performers)
            track->GetArtists()->Add(performer);
        // Added only once title and artists are filled in, so the track enters the list complete.
        // Artists added afterwards would go unnoticed, because changes of that list are not
        // announced.
        Add(track);
    });
}

// A further cue point class that should be read back from XML has to be registered here as well;
// markers and end-of-file warnings are created through their own class infos instead.
void RegisterCueDataItemClasses(IFactory& iFactory) {
    iFactory.RegisterClass(ICueDataItem::IID, TTrackCueDataItem::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
