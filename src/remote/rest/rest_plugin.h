#pragma once

// The REST plug-ins: each answers some of the routes of the REST server. A
// plug-in class is registered with the factory under IRESTPlugin; the server
// makes one object of each when it starts and offers every request to them in
// turn until one answers. The base holds the answer setters and the renderers
// of on-air playlists in XML and JSON that the routes share.
//
// Plug-ins run on the server's connection threads, several at once; they keep
// no state that requests change. The renderers hold a playlist's read lock
// only while they copy what they need from it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/base/enums_player.h"
#include "core/base/strings_adapter.h"
#include "core/base/time_value.h"
#include "core/base/xml_document.h"
#include "core/object/class_info.h"
#include "core/object/instance_object.h"

namespace korvandi {

class IActivePlaylist;
class IPlaylistItem;

enum TRESTFormat : int { rfXML, rfJSON, rfNone };

// A request as the server hands it to the plug-ins.
struct TRESTRequest {
    // The decoded path without the query, extension included.
    std::string Path;
    // Path without its extension.
    std::string Resource;
    // name=value entries of the query and form parameters.
    TRef<IStrings> Parameters;
    TRESTFormat Format = rfNone;
};

// The answer a plug-in fills; the server presets Code 200 and nothing else.
struct TRESTResponse {
    int Code = 200;
    std::string ContentType;
    std::string Text;
    // When set, this file goes out as an attachment instead of Text.
    std::string FileName;
    // Set by the plug-in that answers: no other is asked.
    bool Handled = false;
};

// The playback view of one item of an on-air playlist.
struct TPlaybackInfo {
    TPlaybackState State = pbsNone;
    // "played" for an item in the history, else the state's name in lower case.
    std::string StateText;
    // The real or calculated start time as a clock time; empty when none is shown.
    std::string TimeText;
    // Written out only when 0 or more.
    int PlayerIndex = -1;
    // The playback values are written out only when it is 0 or more.
    TTimeValue Position = -1;
    TTimeValue PlaybackEnd = 0;
    TTimeValue DisplayEnd = 0;
};

class IRESTPlugin : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{2A51B6E0-6FBB-44C4-B749-B1F4A7A0059A}");
    virtual std::string GetID() = 0;
    virtual void HandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) = 0;
    virtual void HandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) = 0;
};

// Shown translated.
inline constexpr const char* kRESTPluginTypeDescription = "REST plugin";
inline constexpr const char* kPlayedStateText = "played";
inline constexpr const char* kContentTypeXML = "application/xml";
inline constexpr const char* kContentTypeJSON = "application/json";
inline constexpr const char* kContentTypeText = "text/plain";

// The id of a plug-in class: its name without the leading "T" and the
// trailing "RESTPlugin" (TGeneralReadRESTPlugin: "GeneralRead").
std::string RESTPluginIDOf(const std::string& iClassName);

class TBaseRESTPlugin : public TInstanceObject, public virtual IRESTPlugin {
public:
    std::string GetID() override { return GetObjectClassID(); }
    void HandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        DoHandleGET(iRequest, ioResponse);
    }
    void HandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        DoHandlePOST(iRequest, ioResponse);
    }

    // The descriptor of a plug-in class, its id from the class name.
    template <class T> static TClassInfo PluginClassInfo(const std::string& iClassName, std::string iDescription) {
        TClassInfo info = TClassInfo::Of<T>(iClassName);
        info.ClassID(RESTPluginIDOf(iClassName))
            .Description(std::move(iDescription))
            .TypeDescription(kRESTPluginTypeDescription)
            .Queue(TQueueKind::qkNone);
        return info;
    }

    // The answer setters; each marks the response handled and leaves Code as it is.
    static void SetResponseText(TRESTResponse& ioResponse, const std::string& iText,
                                const std::string& iContentType);
    static void SetResponseInteger(TRESTResponse& ioResponse, int64_t iValue, const std::string& iContentType);
    static void SetResponseBoolean(TRESTResponse& ioResponse, bool iValue, const std::string& iContentType);
    // The document as indented UTF-8 text with its declaration.
    static void SetResponseXML(TRESTResponse& ioResponse, const TRef<IXMLDocument>& iDocument);
    // Indented, every character outside ASCII as a \u escape; bytes that are
    // not UTF-8 become U+FFFD.
    static void SetResponseJSON(TRESTResponse& ioResponse, const nlohmann::ordered_json& iObject);

    // The renderers. GetPlaybackInfo expects the caller to hold the
    // playlist's read lock; the others take it while they copy.
    static TPlaybackInfo GetPlaybackInfo(IActivePlaylist& iPlaylist, int iIndex);
    static nlohmann::ordered_json ItemToJSON(IPlaylistItem& iItem);
    static nlohmann::ordered_json PlaybackInfoToJSON(IActivePlaylist& iPlaylist, int iIndex);
    static nlohmann::ordered_json PlaylistToJSON(IActivePlaylist& iPlaylist);
    static TRef<IXMLElement> ItemToXML(IActivePlaylist& iPlaylist, int iIndex, const TRef<IXMLDocument>& iDocument);
    // The "Playlist" element, made in the document but not placed.
    static TRef<IXMLElement> PlaylistToXML(IActivePlaylist& iPlaylist, const TRef<IXMLDocument>& iDocument);

protected:
    explicit TBaseRESTPlugin(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}
    virtual void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {}
    virtual void DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {}
};

} // namespace korvandi
