#include "playlist/playable_playlist_item.h"

#include <fmt/format.h>

#include "core/factory.h"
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

TPlayablePlaylistItem::TPlayablePlaylistItem(const TCreateArgs& iArgs)
    : TPlaylistItem(iArgs), fStartActions(CreateActionList(GetInstance())),
      fStopActions(CreateActionList(GetInstance())) {}

TRef<IXMLElement> TPlayablePlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                          TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    if (!iFilter.Contains(pidFadeDuration) && fFadeDuration > 0)
        AddXMLTextElement(element, kFadeDurationNode, TimeValueToXMLStr(fFadeDuration));
    if (!iFilter.Contains(pidAmplification) && fAmplification != 0)
        AddXMLTextElement(element, kAmplificationNode, ItemFloatToStr(fAmplification));
    if (fStartActions->GetCount() > 0)
        element->AppendChild(fStartActions->SaveAsXMLRenamed(iDocument, kStartActionsNode, false));
    if (fStopActions->GetCount() > 0)
        element->AppendChild(fStopActions->SaveAsXMLRenamed(iDocument, kStopActionsNode, false));
    return element;
}

void TPlayablePlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItem::AssignContent(iItem);
    auto source = Supports<IPlaylistItem>(iItem);
    if (!source) return;
    fFadeDuration = source->GetFadeDuration();
    fAmplification = source->GetAmplification();
    fStartActions->Copy(source->GetStartActions(), true);
    fStopActions->Copy(source->GetStopActions(), true);
}

void TPlayablePlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPlaylistItem::LoadXMLContent(iXML);
    fStartActions->Clear();
    fStopActions->Clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kFadeDurationNode)
            fFadeDuration = StrToTimeValue(iNode->GetText());
        else if (iName == kAmplificationNode)
            fAmplification = ItemTextToSingle(iNode);
        else if (iName == kStartActionsNode)
            fStartActions->LoadFromXML(iNode);
        else if (iName == kStopActionsNode)
            fStopActions->LoadFromXML(iNode);
    });
}

} // namespace korvandi
