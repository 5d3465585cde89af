// A playback control's element of the desktop document:
//   <PlaybackControl>
//     <Playlist ...> the items with their metadata </Playlist>
//     <EventList> ... </EventList>     only with plcoSaveEvents
//   </PlaybackControl>

#include "playlist/formats/playlist_storage.h"
#include "playout/playback_control.h"

namespace korvandi {

TRef<IXMLElement> TPlaybackControl::SaveAsXMLEx(const TRef<IXMLDocument>& iDocument) {
    TReadLock lock(*GetLock());
    TRef<IXMLElement> element = iDocument->CreateElement(kDesktopPlaybackControlNode);
    element->AppendChild(SaveAsXML(iDocument, true));
    if (fEventList && GetOptions().Contains(plcoSaveEvents))
        element->AppendChild(fEventList->SaveAsXML(iDocument, false));
    return element;
}

void TPlaybackControl::LoadFromXMLEx(const TRef<IXMLNode>& iXML) {
    TUpdateBracket bracket(*this);
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes()) {
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        const std::string name = child->GetNodeName();
        if (name == kPlaylistNodeName) LoadFromXML(child);
        // Read whatever the options say: they decide only what is written.
        else if (name == kEventListNodeName && fEventList)
            fEventList->LoadFromXML(child);
    }
}

} // namespace korvandi
