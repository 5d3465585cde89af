/*
 * Builds, saves and loads the two stream kinds. Both turn the stored URL into the one to open just
 * before asking the device for a source; the finite kind then puts that source under a clock of
 * its Duration. The finite kind inherits its URL handling, while the infinite one has a different
 * base and repeats it with the same helpers. The time-out goes through one pair of XML helpers for
 * both.
 */
#include "playlist/items/stream_playlist_item.h"

#include <string>

#include "core/instance/placeholders.h"
#include "playlist/items/item_sources.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kTimeoutNode = "Timeout";

// The URL to open: with the option set, its placeholders filled in for this
// item at the instance's time.
std::string URLToPlay(TPlaylistItem& iItem, const std::string& iURL) {
    // The expansion is done anew for each source built and never stored, so the item keeps its
    // placeholders and saves them as they were typed.
    if (!iItem.GetOptions().Contains(pioExpandVariables)) return iURL;
    IInstanceData& instance = *iItem.GetInstance();
    return ExpandVariables(iURL, instance, &iItem, instance.FakeNow(), 0, {});
}

// Zero and negative values leave no element, and a missing element reads as 0. A time-out of 30
// therefore survives saving and loading, while -1 comes back as 0.
void AddTimeoutElement(const TRef<IXMLElement>& iItem, int32_t iTimeout) {
    if (iTimeout > 0) AddXMLTextElement(iItem, kTimeoutNode, std::to_string(iTimeout));
}

// The last "Timeout" child, or 0 without one.
int32_t ReadTimeoutElement(const TRef<IXMLNode>& iXML) {
    int32_t result = 0;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kTimeoutNode) result = StrToInt(iNode->GetText());
    });
    return result;
}

} // namespace

const TClassInfo TStreamPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TStreamPlaylistItem>("TStreamPlaylistItem", "Stream", "Stream");

TStreamPlaylistItem::TStreamPlaylistItem(const TCreateArgs& iArgs) : TURLPlaylistItem(iArgs) {
    // The title is passed on as the base constructor left it; what this kind adds is the stream
    // type.
    SetCreationDefaults(GetTitle(), pitStream);
}

TRef<IAudioSource> TStreamPlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                                    const TRef<IAudioDeviceList>& /*iRegionDevices*/) {
    RequireDevice(iDevice);
    TRef<IItemSourceMaker> maker = ItemSourceMaker(*GetInstance());
    TRef<IPlaylistItem> self(this);
    // The device gets the expanded URL, while the item passed along still answers GetURL with the
    // stored one.
    TRef<IAudioSource> stream = iDevice->BuildURLSource(self, URLToPlay(*this, GetURL()));
    return maker->CreateStreamAudioSource(self, GetDuration(), stream);
}

TRef<IXMLElement> TStreamPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                        TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TURLPlaylistItem::WriteFilteredXML(iDocument, iFilter);
    AddTimeoutElement(element, fTimeout);
    return element;
}

void TStreamPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TURLPlaylistItem::AssignContent(iItem);
    // The source must be a stream item of either kind, as both implement this interface.
    fTimeout = Required<IStreamPlaylistItem>(iItem)->GetTimeout();
}

void TStreamPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TURLPlaylistItem::LoadXMLContent(iXML);
    // Cleared before reading, so that an exception while reading leaves 0 and not the time-out of
    // the former content.
    fTimeout = 0;
    fTimeout = ReadTimeoutElement(iXML);
}

const TClassInfo TInfiniteStreamPlaylistItem::ClassInfo = PlaylistItemClassInfo<TInfiniteStreamPlaylistItem>(
    "TInfiniteStreamPlaylistItem", "InfiniteStream", "Stream (infinite)");

TInfiniteStreamPlaylistItem::TInfiniteStreamPlaylistItem(const TCreateArgs& iArgs)
    : TPlayablePlaylistItem(iArgs) {
    SetCreationDefaults(GetTitle(), pitStream);
}

TRef<IAudioSource>
TInfiniteStreamPlaylistItem::BuildSource(const TRef<IAudioDevice>& iDevice,
                                         const TRef<IAudioDeviceList>& /*iRegionDevices*/) {
    RequireDevice(iDevice);
    // No clock is put around the source, which is the whole difference from the finite kind's
    // playback.
    return iDevice->BuildURLSource(TRef<IPlaylistItem>(this), URLToPlay(*this, GetURL()));
}

TRef<IXMLElement> TInfiniteStreamPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                                TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = TPlayablePlaylistItem::WriteFilteredXML(iDocument, iFilter);
    // The base knows no URL, so it is written here, ahead of the time-out.
    AddURLElement(element, fURL);
    AddTimeoutElement(element, fTimeout);
    return element;
}

void TInfiniteStreamPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TPlayablePlaylistItem::AssignContent(iItem);
    // One interface supplies both values, so a finite stream item can be the source for this step
    // too.
    TRef<IStreamPlaylistItem> source = Required<IStreamPlaylistItem>(iItem);
    fURL = source->GetURL();
    fTimeout = source->GetTimeout();
}

void TInfiniteStreamPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TPlayablePlaylistItem::LoadXMLContent(iXML);
    // The empty default means that XML without a URL clears the current one, unlike
    // TURLPlaylistItem, which keeps it.
    fURL = ReadURLElement(iXML, {});
    fTimeout = 0;
    fTimeout = ReadTimeoutElement(iXML);
}

} // namespace korvandi
