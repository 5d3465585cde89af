#pragma once

// The base of the item kinds whose audio is reached through a URL (streams
// and network files). It adds the URL to the cueable item; the URL, without
// the credentials it may hold, is the item's summary. It is always written:
//
//   <PlaylistItem Class="NetworkFile"><Title>T</Title><URL>http://host/a.mp3</URL></PlaylistItem>
//
// The base itself is never created; each kind builds its own source.

#include "playlist/items/cueable_playlist_item.h"

namespace korvandi {

class TURLPlaylistItem : public TCueablePlaylistItem, public virtual IURLPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TCueablePlaylistItem::TCueablePlaylistItem;

    std::string GetURL() override { return GetStringLocked(fURL); }
    // A new URL is a change of the item's data like any other and is announced.
    void SetURL(const std::string& iValue) override { SetStringChanged(fURL, iValue, cdPIItemData); }
    // The URL as shown: without a user name and password in it.
    std::string GetSummary() override;

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;

private:
    std::string fURL;
};

// The "URL" element of an item, written also when the URL is empty.
void AddURLElement(const TRef<IXMLElement>& iItem, const std::string& iURL);
// The text of the last "URL" child of iXML; iURL when it has none.
std::string ReadURLElement(const TRef<IXMLNode>& iXML, std::string iURL);

} // namespace korvandi
