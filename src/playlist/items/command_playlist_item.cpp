#include "playlist/items/command_playlist_item.h"

#include "core/base/enum_text.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

// Titles of new items; not translated, as they stand out in any language.
constexpr const char* kBreakTitle = "BREAK";
constexpr const char* kCommandTitle = "COMMAND";
constexpr const char* kCommandNode = "Command";

} // namespace

const TClassInfo TBreakPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TBreakPlaylistItem>("TBreakPlaylistItem", "Break", "Automation Break Point");

TBreakPlaylistItem::TBreakPlaylistItem(const TCreateArgs& iArgs) : TPlaylistItem(iArgs) {
    SetCreationDefaults(kBreakTitle, pitBreak);
}

const TClassInfo TCommandPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TCommandPlaylistItem>("TCommandPlaylistItem", "Command", "Command");

// A command takes no part in backtiming.
TCommandPlaylistItem::TCommandPlaylistItem(const TCreateArgs& iArgs) : TPlaylistItem(iArgs) {
    SetCreationDefaults(kCommandTitle, pitCommand, timExcluded);
}

TRef<IXMLElement> TCommandPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                         TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    // A command is created excluded from backtiming, so a normal timing is
    // written too: left out, it would read back as excluded.
    if (!iFilter.Contains(pidTiming) && GetTimingUnlocked() == timNormal)
        AddXMLTextElement(element, kTimingNodeName, EnumToStr(timNormal));
    AddExactTextElement(element, kCommandNode, fCommand);
    return element;
}

void TCommandPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlaylistItem::AssignContent(iItem);
    fCommand = Required<ICommandPlaylistItem>(iItem)->GetCommand();
}

void TCommandPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPlaylistItem::LoadXMLContent(iXML);
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kCommandNode) fCommand = iNode->GetText();
    });
}

const TClassInfo TDummyPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TDummyPlaylistItem>("TDummyPlaylistItem", "Dummy", "Dummy");

TDummyPlaylistItem::TDummyPlaylistItem(const TCreateArgs& iArgs) : TPlaylistItem(iArgs) {
    SetCreationDefaults(GetTitle(), pitDummy);
}

} // namespace korvandi
