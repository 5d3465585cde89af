#pragma once

// Item kinds that play a live network stream. The stream item plays it for
// its Duration and can be cued; the infinite stream item plays it until it is
// stopped or the stream ends. Both carry a connection time-out that the
// audio engine applies when the connection is lost; it is written only when
// set:
//
//   <PlaylistItem Class="InfiniteStream">...<URL>http://host/live</URL><Timeout>30</Timeout></PlaylistItem>

#include "playlist/items/url_playlist_item.h"

namespace korvandi {

class TStreamPlaylistItem final : public TURLPlaylistItem, public virtual IStreamPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TStreamPlaylistItem(const TCreateArgs& iArgs);

    int32_t GetTimeout() override { return GetIntegerLocked(fTimeout); }
    void SetTimeout(int32_t iValue) override {
        SetIntegerChanged(fTimeout, iValue, AllPlaylistItemChangedDetails);
    }
    TPlaylistItemCapabilities GetCapabilities() override {
        return TURLPlaylistItem::GetCapabilities().Include(picEditDuration);
    }
    // The device's stream source under a clock of the item's Duration, which
    // ends the playback while the stream goes on.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;

private:
    int32_t fTimeout = 0;
};

class TInfiniteStreamPlaylistItem final : public TPlayablePlaylistItem, public virtual IStreamPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    explicit TInfiniteStreamPlaylistItem(const TCreateArgs& iArgs);

    std::string GetURL() override { return GetStringLocked(fURL); }
    void SetURL(const std::string& iValue) override {
        SetStringChanged(fURL, iValue, AllPlaylistItemChangedDetails);
    }
    int32_t GetTimeout() override { return GetIntegerLocked(fTimeout); }
    void SetTimeout(int32_t iValue) override {
        SetIntegerChanged(fTimeout, iValue, AllPlaylistItemChangedDetails);
    }
    // The device's stream source itself: it plays until stopped or the stream ends.
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;

private:
    std::string fURL;
    int32_t fTimeout = 0;
};

} // namespace korvandi
