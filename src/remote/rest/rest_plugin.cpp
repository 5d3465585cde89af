#include "remote/rest/rest_plugin.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/playback_control_base.h"

namespace korvandi {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view kPluginSuffix = "RESTPlugin";
constexpr const char* kJSONTimeValueFormat = "hh:nn:ss.zzz";

// Under the playlist's read lock for the whole scope.
class TReadHold {
public:
    explicit TReadHold(IActivePlaylist& iPlaylist) : fPlaylist(iPlaylist) { fPlaylist.BeginRead(); }
    ~TReadHold() { fPlaylist.EndRead(); }
    TReadHold(const TReadHold&) = delete;
    TReadHold& operator=(const TReadHold&) = delete;

private:
    IActivePlaylist& fPlaylist;
};

// A clock time in the house's fixed long time format.
std::string ClockTimeText(TDateTime iValue) {
    return FormatDateTime("tt", iValue, InvariantFormatSettings());
}

std::string ObjectIDText(TObjectID iID) {
    return fmt::format("{:016X}", static_cast<uint64_t>(iID));
}

// What JSON shows of one entry, copied under the list's read lock.
struct TItemCopy {
    std::string ID;
    std::string Version;
    std::string Title;
    std::string Artist;
    TPlaybackInfo Info;
};

TItemCopy CopyItem(IActivePlaylist& iPlaylist, int iIndex) {
    TItemCopy copy;
    const TRef<IPlaylistItem> item = iPlaylist.GetItem(iIndex);
    copy.ID = ObjectIDText(item->GetObjectID());
    copy.Version = std::to_string(item->GetUpdateState());
    copy.Title = item->GetTitle();
    copy.Artist = item->GetArtistsString();
    copy.Info = TBaseRESTPlugin::GetPlaybackInfo(iPlaylist, iIndex);
    return copy;
}

json ItemCopyToJSON(const TItemCopy& iCopy) {
    json result = json::object();
    result["ID"] = iCopy.ID;
    result["Version"] = iCopy.Version;
    result["Title"] = iCopy.Title;
    result["Artist"] = iCopy.Artist;
    return result;
}

json PlaybackCopyToJSON(const TItemCopy& iCopy) {
    json result = ItemCopyToJSON(iCopy);
    result["State"] = iCopy.Info.StateText;
    result["Time"] = iCopy.Info.TimeText;
    if (iCopy.Info.Position >= 0) {
        result["PlaybackPosition"] = FormatTimeValue(kJSONTimeValueFormat, false, iCopy.Info.Position);
        result["PlaybackEnd"] = FormatTimeValue(kJSONTimeValueFormat, false, iCopy.Info.PlaybackEnd);
        result["DisplayEnd"] = FormatTimeValue(kJSONTimeValueFormat, false, iCopy.Info.DisplayEnd);
    }
    return result;
}

std::string SecondsText(TTimeValue iValue) {
    return fmt::format("{:.3f}", static_cast<double>(iValue));
}

} // namespace

std::string RESTPluginIDOf(const std::string& iClassName) {
    std::string id = iClassName;
    if (!id.empty()) id.erase(0, 1);
    if (id.size() >= kPluginSuffix.size()) id.erase(id.size() - kPluginSuffix.size());
    return id;
}

void TBaseRESTPlugin::SetResponseText(TRESTResponse& ioResponse, const std::string& iText,
                                      const std::string& iContentType) {
    ioResponse.ContentType = iContentType;
    ioResponse.Text = iText;
    ioResponse.Handled = true;
}

void TBaseRESTPlugin::SetResponseInteger(TRESTResponse& ioResponse, int64_t iValue,
                                         const std::string& iContentType) {
    SetResponseText(ioResponse, std::to_string(iValue), iContentType);
}

void TBaseRESTPlugin::SetResponseBoolean(TRESTResponse& ioResponse, bool iValue,
                                         const std::string& iContentType) {
    SetResponseInteger(ioResponse, iValue ? 1 : 0, iContentType);
}

void TBaseRESTPlugin::SetResponseXML(TRESTResponse& ioResponse, const TRef<IXMLDocument>& iDocument) {
    ioResponse.ContentType = kContentTypeXML;
    ioResponse.Text = SaveXMLToUTF8(iDocument, ofIndent);
    ioResponse.Handled = true;
}

void TBaseRESTPlugin::SetResponseJSON(TRESTResponse& ioResponse, const json& iObject) {
    ioResponse.ContentType = kContentTypeJSON;
    ioResponse.Text = iObject.dump(2, ' ', true, json::error_handler_t::replace);
    ioResponse.Handled = true;
}

TPlaybackInfo TBaseRESTPlugin::GetPlaybackInfo(IActivePlaylist& iPlaylist, int iIndex) {
    TPlaybackInfo info;
    iPlaylist.GetItemPlaybackState(iIndex, info.State, info.PlayerIndex, info.Position);
    const TRef<IPlaylistItem> item = iPlaylist.GetItem(iIndex);
    info.PlaybackEnd = item->GetEffectivePlaybackEnd();
    info.DisplayEnd = item->GetEffectiveDisplayEnd();
    const TRef<IPlaylistItemMetadata> metadata = Supports<IPlaylistItemMetadata>(iPlaylist.GetMetadata(iIndex));
    const bool history = metadata && metadata->GetState() == pisHistory;
    info.StateText = history ? std::string(kPlayedStateText) : LowerCase(PlaybackStateToStr(info.State));
    TDateTime start = kUnknownStartTime;
    bool shown = false;
    if (history) {
        start = metadata->GetStartTime(sttReal);
        shown = true;
    } else if (metadata && item->GetTiming() != timExcluded && !metadata->GetStatusFlags().Contains(pisfError)) {
        const bool started = info.State == pbsPlaying || info.State == pbsFading || info.State == pbsEOF;
        start = metadata->GetStartTime(started ? sttReal : sttCalculated);
        shown = true;
    }
    if (shown) info.TimeText = ClockTimeText(start);
    return info;
}

json TBaseRESTPlugin::ItemToJSON(IPlaylistItem& iItem) {
    TItemCopy copy;
    copy.ID = ObjectIDText(iItem.GetObjectID());
    copy.Version = std::to_string(iItem.GetUpdateState());
    copy.Title = iItem.GetTitle();
    copy.Artist = iItem.GetArtistsString();
    return ItemCopyToJSON(copy);
}

json TBaseRESTPlugin::PlaybackInfoToJSON(IActivePlaylist& iPlaylist, int iIndex) {
    TItemCopy copy;
    {
        TReadHold hold(iPlaylist);
        copy = CopyItem(iPlaylist, iIndex);
    }
    return PlaybackCopyToJSON(copy);
}

json TBaseRESTPlugin::PlaylistToJSON(IActivePlaylist& iPlaylist) {
    int32_t version = 0;
    std::vector<TItemCopy> items;
    {
        TReadHold hold(iPlaylist);
        version = iPlaylist.GetUpdateState();
        const int count = iPlaylist.GetCount();
        items.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            items.push_back(CopyItem(iPlaylist, i));
    }
    json result = json::object();
    result["Version"] = version;
    json list = json::array();
    for (const TItemCopy& item : items)
        list.push_back(PlaybackCopyToJSON(item));
    result["Items"] = std::move(list);
    return result;
}

TRef<IXMLElement> TBaseRESTPlugin::ItemToXML(IActivePlaylist& iPlaylist, int iIndex,
                                             const TRef<IXMLDocument>& iDocument) {
    TReadHold hold(iPlaylist);
    const TRef<IXMLElement> element = iPlaylist.GetItem(iIndex)->SaveAsXML(iDocument);
    const TPlaybackInfo info = GetPlaybackInfo(iPlaylist, iIndex);
    element->SetAttribute("Version", std::to_string(iPlaylist.GetUpdateState()));
    element->SetAttribute("State", info.StateText);
    element->SetAttribute("Time", info.TimeText);
    if (info.PlayerIndex >= 0) element->SetAttribute("Player", std::to_string(info.PlayerIndex));
    if (info.Position >= 0) {
        element->SetAttribute("PlaybackPosition", SecondsText(info.Position));
        element->SetAttribute("PlaybackEnd", SecondsText(info.PlaybackEnd));
        element->SetAttribute("DisplayEnd", SecondsText(info.DisplayEnd));
    }
    return element;
}

TRef<IXMLElement> TBaseRESTPlugin::PlaylistToXML(IActivePlaylist& iPlaylist, const TRef<IXMLDocument>& iDocument) {
    TReadHold hold(iPlaylist);
    const TRef<IXMLElement> element = iDocument->CreateElement("Playlist");
    element->SetAttribute("Version", std::to_string(iPlaylist.GetUpdateState()));
    const int count = iPlaylist.GetCount();
    for (int i = 0; i < count; ++i)
        element->AppendChild(ItemToXML(iPlaylist, i, iDocument));
    return element;
}

} // namespace korvandi
