#include "playlist/items/playable_playlist_item.h"

#include <fmt/format.h>

#include "core/object/factory.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kFadeDurationNode = "FadeDuration";
constexpr const char* kAmplificationNode = "Amplification";
constexpr const char* kStartActionsNode = "StartActions";
constexpr const char* kStopActionsNode = "StopActions";

// The playout engine's lists, through the instance's factory.
TRef<IActionList> CreateActionList(const TRef<IInstanceData>& iInstance) {
    return iInstance->GetFactory()->CreateActionList();
}

} // namespace

std::string ItemFloatToStr(double iValue) {
    return fmt::format("{:.15g}", iValue);
}

float ItemTextToSingle(const TRef<IXMLNode>& iNode) {
    return StrToSingleAnySeparator(iNode->GetText());
}

const TClassInfo TPlayablePlaylistItem::ClassInfo = PlaylistItemClassInfo<TPlayablePlaylistItem>(
    "TPlayablePlaylistItem", "TPlayablePlaylistItem", "TPlayablePlaylistItem");

TPlayablePlaylistItem::TPlayablePlaylistItem(const TCreateArgs& iArgs) : TPlaylistItem(iArgs) {}

IActionList& TPlayablePlaylistItem::Actions(TLazyRef<IActionList>& ioList) {
    return ioList.Get([this] { return CreateActionList(GetInstance()); });
}

TRef<IXMLElement> TPlayablePlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                          TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    if (!iFilter.Contains(pidFadeDuration) && fFadeDuration > 0)
        AddXMLTextElement(element, kFadeDurationNode, TimeValueToXMLStr(fFadeDuration));
    if (!iFilter.Contains(pidAmplification) && fAmplification != 0)
        AddXMLTextElement(element, kAmplificationNode, ItemFloatToStr(fAmplification));
    if (IActionList* start = fStartActions.Peek(); start && start->GetCount() > 0)
        element->AppendChild(start->SaveAsXMLRenamed(iDocument, kStartActionsNode, false));
    if (IActionList* stop = fStopActions.Peek(); stop && stop->GetCount() > 0)
        element->AppendChild(stop->SaveAsXMLRenamed(iDocument, kStopActionsNode, false));
    return element;
}

void TPlayablePlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItem::AssignContent(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    if (!source) return;
    fFadeDuration = source->GetFadeDuration();
    fAmplification = source->GetAmplification();
    // A list never made is empty: neither side needs one made for the copy.
    auto* playable = dynamic_cast<TPlayablePlaylistItem*>(source.Get());
    auto copy = [&](TLazyRef<IActionList>& ioTarget, TLazyRef<IActionList>* iSource,
                    TRef<IActionList> (IPlaylistItem::*iGet)()) {
        TRef<IActionList> from = iSource ? TRef<IActionList>(iSource->Peek()) : ((*source).*iGet)();
        if (ioTarget.Peek() || (from && from->GetCount() > 0)) {
            IActionList& target = Actions(ioTarget);
            if (from)
                target.Copy(from, true);
            else
                target.Clear();
        }
    };
    copy(fStartActions, playable ? &playable->fStartActions : nullptr, &IPlaylistItem::GetStartActions);
    copy(fStopActions, playable ? &playable->fStopActions : nullptr, &IPlaylistItem::GetStopActions);
}

void TPlayablePlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPlaylistItem::LoadXMLContent(iXML);
    if (IActionList* start = fStartActions.Peek()) start->Clear();
    if (IActionList* stop = fStopActions.Peek()) stop->Clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kFadeDurationNode)
            fFadeDuration = StrToTimeValue(iNode->GetText());
        else if (iName == kAmplificationNode)
            fAmplification = ItemTextToSingle(iNode);
        else if (iName == kStartActionsNode)
            Actions(fStartActions).LoadFromXML(iNode);
        else if (iName == kStopActionsNode)
            Actions(fStopActions).LoadFromXML(iNode);
    });
}

} // namespace korvandi
