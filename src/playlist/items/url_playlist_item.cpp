/*
 * Stores the URL of an item, shows it without credentials and moves it to and from XML. The two
 * element functions are free functions so that item kinds with another base can use the same
 * format. Each override lets the cueable base do its part first and then handles the URL.
 */
#include "playlist/items/url_playlist_item.h"

#include "core/base/value_conversions.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kURLNode = "URL";

} // namespace

void AddURLElement(const TRef<IXMLElement>& iItem, const std::string& iURL) {
    AddExactTextElement(iItem, kURLNode, iURL);
}

// The by-value parameter is both the default and the result: each match overwrites it, even with
// an empty text.
std::string ReadURLElement(const TRef<IXMLNode>& iXML, std::string iURL) {
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kURLNode) iURL = iNode->GetText();
    });
    return iURL;
}

const TClassInfo TURLPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TURLPlaylistItem>("TURLPlaylistItem", "Stream", "Stream");

std::string TURLPlaylistItem::GetSummary() {
    // Only the returned text is stripped; fURL stays complete, because playback and saving use it.
    return HideURLCredentials(GetURL());
}

TRef<IXMLElement> TURLPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                     TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TCueablePlaylistItem::WriteFilteredXML(iDocument, iFilter);
    AddURLElement(element, fURL);
    return element;
}

void TURLPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TCueablePlaylistItem::AssignContent(iItem);
    fURL = Required<IURLPlaylistItem>(iItem)->GetURL();
}

void TURLPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TCueablePlaylistItem::LoadXMLContent(iXML);
    // Passing the current URL as the default keeps it when the XML has no such child.
    fURL = ReadURLElement(iXML, fURL);
}

} // namespace korvandi
